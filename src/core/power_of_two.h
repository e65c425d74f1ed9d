// Power-of-two sizes: the transform-size rule and the exponent of the next power of two.
#pragma once

#include <cstdint>

namespace ameq {

// The largest transform, 2^23 points.
constexpr int32_t kMaxTransformLog2 = 23;
constexpr int32_t kMaxTransformSize = int32_t{1} << kMaxTransformLog2;

// True when n is a power of two from 2^minLog2 to 2^23 (the real transforms start at 2).
constexpr bool isTransformSize(int32_t n, int32_t minLog2 = 1) noexcept {
  return n >= (int32_t{1} << minLog2) && n <= kMaxTransformSize && (n & (n - 1)) == 0;
}

// The smallest e >= 1 with 2^e >= n (log2 n for a power of two n >= 2; 1 for every n <= 2). For n
// above 2^30 no such power fits an int32 and the result is 31.
constexpr int32_t ceilLog2(int32_t n) noexcept {
  int32_t e = 1;
  for (int64_t p = 2; n > p; p *= 2) ++e;
  return e;
}

}  // namespace ameq
