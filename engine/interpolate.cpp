/*
 * Reads a tabulated curve by binary search and a straight line between neighbouring points.
 */
#include "interpolate.h"

#include <algorithm>

namespace autoeq {

double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at) {
  const auto it = std::lower_bound(x.begin(), x.end(), at);
  if (it == x.begin()) return y.front();
  if (it == x.end()) return y.back();
  // Here x[k - 1] < at <= x[k], so the divisor is positive.
  const std::size_t k = static_cast<std::size_t>(it - x.begin());
  return y[k - 1] + (at - x[k - 1]) / (x[k] - x[k - 1]) * (y[k] - y[k - 1]);
}

}  // namespace autoeq
