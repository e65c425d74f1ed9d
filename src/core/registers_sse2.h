// The register primitives of core/registers_scalar.h for SSE2 (baseline x86-64): two doubles, one
// pair, per 128-bit register.
#pragma once

#include <emmintrin.h>

#include <cstddef>

namespace ameq::registers {
namespace {

struct Sse2Registers {
  using V = __m128d;
  static constexpr int kDoubles = 2;
  static V load(const double* p) noexcept { return _mm_loadu_pd(p); }
  static void store(double* p, V v) noexcept { _mm_storeu_pd(p, v); }
  static V set1(double x) noexcept { return _mm_set1_pd(x); }
  static V add(V a, V b) noexcept { return _mm_add_pd(a, b); }
  static V sub(V a, V b) noexcept { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
  static V atLeast(V a, V b) noexcept { return _mm_cmpge_pd(a, b); }  // all ones where a >= b
  static V select(V mask, V yes, V no) noexcept {
    // A bitwise choice, so each double of mask must be all ones or all zeros, as atLeast gives;
    // comparing a NaN gives zeros and picks no.
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
  }
  static V pin(V v) noexcept { return v; }
  static V swapPairs(V v) noexcept { return _mm_shuffle_pd(v, v, 1); }
  // _mm_move_sd takes the low double from its second argument and the high one from its first,
  // hence b before a.
  static V evenOdd(V a, V b) noexcept { return _mm_move_sd(b, a); }
  // SSE2 has no alternating add and subtract, so both are computed and merged: (5, 1) and (2, 3)
  // give (3, 4).
  static V subAdd(V a, V b) noexcept { return evenOdd(_mm_sub_pd(a, b), _mm_add_pd(a, b)); }
  // _mm_set_pd lists the high double first, so -0.0 lands on the odd one.
  static V negateOdd(V v) noexcept { return _mm_xor_pd(v, _mm_set_pd(-0.0, 0.0)); }
  static V dupEven(V v) noexcept { return _mm_unpacklo_pd(v, v); }
  static V dupOdd(V v) noexcept { return _mm_unpackhi_pd(v, v); }
  static V reversePairs(V v) noexcept { return v; }
  // One pair fills the register, so the stride is not needed.
  static V loadPairs(const double* p, std::ptrdiff_t) noexcept { return load(p); }
  template <int I>
  static void storePair(double* p, V v) noexcept { store(p, v); }
};

}  // namespace
}  // namespace ameq::registers
