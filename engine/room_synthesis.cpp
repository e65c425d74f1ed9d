/*
 * Shapes and sums a whole pulse before mixing it into a signal, so cutting it at either end leaves
 * the remaining samples' scale unchanged.
 */
#include "room_synthesis.h"

#include <cmath>

#include "constants.h"

namespace autoeq {

void addHannPulse(std::vector<double>& x, long centre, double gain, long len) {
  double area = 0;
  std::vector<double> p(static_cast<std::size_t>(len));
  // No sample is zero: len 3 gives 0.5, 1, 0.5, area 2.
  for (long j = 0; j < len; ++j) area += p[static_cast<std::size_t>(j)] = 0.5 - 0.5 * std::cos(2 * kPi * (j + 1) / (len + 1));
  // An even len sits half a sample early: len 4 covers centre - 2 to centre + 1.
  const long start = centre - len / 2;
  for (long j = 0; j < len; ++j)
    if (start + j >= 0 && start + j < static_cast<long>(x.size()))
      x[static_cast<std::size_t>(start + j)] += gain * p[static_cast<std::size_t>(j)] / area;
}

}  // namespace autoeq
