// The register primitives of core/registers_scalar.h for AVX-512 (F and DQ): eight doubles, four
// pairs, per 512-bit register; the ones the complex and the smoothing lanes use. Only files
// compiled with -mavx512f -mavx512dq (and without FMA) include it; they run only after the
// processor check of core/vector_paths.cpp.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace ameq::registers {
namespace {

struct Avx512Registers {
  using V = __m512d;
  static constexpr int kDoubles = 8;
  static V load(const double* p) noexcept { return _mm512_loadu_pd(p); }
  static void store(double* p, V v) noexcept { _mm512_storeu_pd(p, v); }
  static V set1(double x) noexcept { return _mm512_set1_pd(x); }
  static V add(V a, V b) noexcept { return _mm512_add_pd(a, b); }
  static V sub(V a, V b) noexcept { return _mm512_sub_pd(a, b); }
  static V mul(V a, V b) noexcept { return _mm512_mul_pd(a, b); }
  // A mask as a register: every bit set in the doubles where a >= b (DQ's mask-to-vector move).
  static V atLeast(V a, V b) noexcept {
    return _mm512_castsi512_pd(_mm512_movm_epi64(_mm512_cmp_pd_mask(a, b, _CMP_GE_OQ)));
  }
  static V select(V mask, V yes, V no) noexcept {
    return _mm512_mask_blend_pd(_mm512_movepi64_mask(_mm512_castpd_si512(mask)), no, yes);
  }
  static V pin(V v) noexcept { return v; }
  static V swapPairs(V v) noexcept { return _mm512_permute_pd(v, 0x55); }
  static V evenOdd(V a, V b) noexcept { return _mm512_mask_blend_pd(0xAA, a, b); }
  // a - b is a + (-b), exactly: the even doubles of b negated, then one addition.
  static V subAdd(V a, V b) noexcept {
    return _mm512_add_pd(a, _mm512_xor_pd(b, _mm512_set_pd(0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0)));
  }
  static V negateOdd(V v) noexcept {
    return _mm512_xor_pd(v, _mm512_set_pd(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0));
  }
  static V dupEven(V v) noexcept { return _mm512_movedup_pd(v); }
  static V dupOdd(V v) noexcept { return _mm512_permute_pd(v, 0xFF); }
  static V reversePairs(V v) noexcept { return _mm512_shuffle_f64x2(v, v, 0x1B); }
  static V loadPairs(const double* p, std::ptrdiff_t stride) noexcept {
    const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + stride), 1);
    const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2 * stride)),
                                            _mm_loadu_pd(p + 3 * stride), 1);
    return _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1);
  }
  // With a = (a0, a1, a2, a3) and b = (b0, b1, b2, b3) in pairs: (a0, a1, b0, b1), (a2, a3, b2, b3),
  // (a0, a2, b0, b2) and (a1, a3, b1, b3).
  static V lowHalves(V a, V b) noexcept { return _mm512_shuffle_f64x2(a, b, 0x44); }
  static V highHalves(V a, V b) noexcept { return _mm512_shuffle_f64x2(a, b, 0xEE); }
  static V evenPairs(V a, V b) noexcept { return _mm512_shuffle_f64x2(a, b, 0x88); }
  static V oddPairs(V a, V b) noexcept { return _mm512_shuffle_f64x2(a, b, 0xDD); }
  template <int I>
  static void storePair(double* p, V v) noexcept {
    _mm_storeu_pd(p, I == 0 ? _mm512_castpd512_pd128(v) : _mm512_extractf64x2_pd(v, I));
  }
};

}  // namespace
}  // namespace ameq::registers
