/*
 * Rounds up to a power of two, at least 2: 5 gives exponent 3, size 8.
 */
#include "core/export.h"
#include "util/util.h"

namespace ameq {

PowerOfTwo nextPowerOfTwo(int32_t n) noexcept {
  constexpr int32_t kLargest = int32_t{1} << 30;
  // Doubling past 2^30 would overflow int32_t, so size becomes 0.
  if (n > kLargest) return {31, 0};
  int32_t e = 1, p = 2;
  while (n > p) {
    ++e;
    p *= 2;
  }
  return {e, p};
}

}  // namespace ameq

AMEQ_EXPORT int32_t NextPowerOfTwo(int32_t n) noexcept { return ameq::nextPowerOfTwo(n).exponent; }

AMEQ_EXPORT int32_t NextNumPowerOfTwo(int32_t n) noexcept { return ameq::nextPowerOfTwo(n).size; }
