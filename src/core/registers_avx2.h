// The register primitives of core/registers_scalar.h for AVX2: four doubles, two pairs, per 256-bit
// register. Only files compiled with -mavx2 (and without FMA) include it; they run only after the
// processor check of core/vector_paths.cpp.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace ameq::registers {
namespace {

struct Avx2Registers {
  using V = __m256d;
  static constexpr int kDoubles = 4;
  static V load(const double* p) noexcept { return _mm256_loadu_pd(p); }
  static void store(double* p, V v) noexcept { _mm256_storeu_pd(p, v); }
  static V set1(double x) noexcept { return _mm256_set1_pd(x); }
  static V add(V a, V b) noexcept { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) noexcept { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) noexcept { return _mm256_mul_pd(a, b); }
  static V atLeast(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static V select(V mask, V yes, V no) noexcept { return _mm256_blendv_pd(no, yes, mask); }
  static V pin(V v) noexcept {
    __asm__("" : "+x"(v));
    return v;
  }
  static V swapPairs(V v) noexcept { return _mm256_permute_pd(v, 0x5); }
  static V evenOdd(V a, V b) noexcept { return _mm256_blend_pd(a, b, 0xA); }
  static V subAdd(V a, V b) noexcept { return _mm256_addsub_pd(a, b); }
  static V negateOdd(V v) noexcept { return _mm256_xor_pd(v, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)); }
  static V dupEven(V v) noexcept { return _mm256_movedup_pd(v); }
  static V dupOdd(V v) noexcept { return _mm256_permute_pd(v, 0xF); }
  static V reversePairs(V v) noexcept { return _mm256_permute2f128_pd(v, v, 0x01); }
  static V loadPairs(const double* p, std::ptrdiff_t stride) noexcept {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + stride), 1);
  }
  template <int I>
  static void storePair(double* p, V v) noexcept {
    _mm_storeu_pd(p, I == 0 ? _mm256_castpd256_pd128(v) : _mm256_extractf128_pd(v, 1));
  }
  // The first pairs of a and b, the second pairs of a and b.
  static V lowPairs(V a, V b) noexcept { return _mm256_permute2f128_pd(a, b, 0x20); }
  static V highPairs(V a, V b) noexcept { return _mm256_permute2f128_pd(a, b, 0x31); }
};

}  // namespace
}  // namespace ameq::registers
