#include "core/truncate.h"

namespace ameq {

int32_t truncToInt(double x) noexcept {
  if (!(x == x)) return 0;  // NaN
  // Both bounds are exact doubles; anything strictly inside them truncates to a valid int32.
  if (x <= -2147483648.0) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(x);
}

}  // namespace ameq
