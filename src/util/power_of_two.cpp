/*
 * Rounds a length up to a power of two, handed out as exponent or as size.
 */
#include "core/export.h"
#include "core/power_of_two.h"
#include "util/util.h"

namespace ameq {

PowerOfTwo nextPowerOfTwo(int32_t n) noexcept {
  const int32_t e = ceilLog2(n);
  // For n = 1000 this is {10, 1024}; a shift by 31 would leave int32_t's positive range.
  return {e, e <= 30 ? int32_t{1} << e : 0};
}

}  // namespace ameq

AMEQ_EXPORT int32_t NextPowerOfTwo(int32_t n) noexcept { return ameq::nextPowerOfTwo(n).exponent; }

AMEQ_EXPORT int32_t NextNumPowerOfTwo(int32_t n) noexcept { return ameq::nextPowerOfTwo(n).size; }
