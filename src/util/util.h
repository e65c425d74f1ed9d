// Array helpers that other subsystems share: the power-of-two size rule and the peak search.
#pragma once

#include <cstdint>

namespace ameq {

// The smallest power of two 2^exponent >= n with exponent >= 1 (so n <= 2 gives 2^1). For n above
// 2^30 no such power fits an int32: exponent is 31 and size is 0, which marks "no such size".
struct PowerOfTwo {
  int32_t exponent;
  int32_t size;
};
PowerOfTwo nextPowerOfTwo(int32_t n) noexcept;

// Index of the peak of a signal that may swing either way (first occurrence of the extreme; a
// positive peak beats a negative one of equal magnitude). 0 for n <= 0.
int32_t findPeakIdx(const double* in, int32_t n) noexcept;

}  // namespace ameq
