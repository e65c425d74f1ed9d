// Lane types for the smoothing blocks (blocks.h): a lane type holds W consecutive centre bins side
// by side, in a double or in a vector register of doubles, with the few operations the sums need.
// Narrower names the lane type that takes runs too short for this one. inRegister(x) gives x
// itself, held in a register from there on (a hint to the compiler, which would otherwise load a
// weight once for each of its two multiplies).
//
// kMaxVectors: the most registers of bins a block keeps in flight where the weights come from a
// table or are all 1; kMaxRotated: the same where each register also carries its own rotation (four
// more registers each). kGroupRuns: how many consecutive half-widths a weight table holds side by
// side, each W times over (a multiple of W; hannTableRuns in paths.cpp is kGroupRuns*W).
//
// Everything here is in an unnamed namespace: each instruction-set file compiles its own copy, so
// no function built for a wider vector unit can be shared with, or picked by the linker for,
// baseline code.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ameq::smoothing {
namespace {

// One centre bin per lane group: plain doubles.
struct ScalarLanes {
  using V = double;
  static constexpr int32_t W = 1;
  static constexpr int kMaxVectors = 12;
  static constexpr int kMaxRotated = 4;
  static constexpr int32_t kGroupRuns = 4;
  static V load(const double* p) { return *p; }
  static V set1(double x) { return x; }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V mul(V a, V b) { return a * b; }
  static void store(double* p, V x) { *p = x; }
  static V clampedLoad(const double* in, int32_t pos, int32_t half) { return in[pos < half ? pos : half]; }
  static V atLeast(V a, V b) { return a >= b ? 1.0 : 0.0; }  // a mask: 1 where a >= b
  static V select(V mask, V yes, V no) { return mask != 0 ? yes : no; }
  template <int I>
  static V broadcastLane(V x) { return x; }
  static V inRegister(V x) { return x; }
};

#if defined(__SSE2__)
// Two centre bins per 128-bit register.
struct Sse2Lanes {
  using V = __m128d;
  using Narrower = ScalarLanes;
  static constexpr int32_t W = 2;
  static constexpr int kMaxVectors = 8;
  static constexpr int kMaxRotated = 3;
  static constexpr int32_t kGroupRuns = 4;
  static V load(const double* p) { return _mm_loadu_pd(p); }
  static V set1(double x) { return _mm_set1_pd(x); }
  static V add(V a, V b) { return _mm_add_pd(a, b); }
  static V sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  static void store(double* p, V x) { _mm_storeu_pd(p, x); }
  // Bins pos and pos + 1, each read as bin half at or beyond it: with two lanes either both are
  // below half or both read it.
  static V clampedLoad(const double* in, int32_t pos, int32_t half) {
    return pos < half ? _mm_loadu_pd(in + pos) : _mm_set1_pd(in[half]);
  }
  static V atLeast(V a, V b) { return _mm_cmpge_pd(a, b); }  // all ones where a >= b
  static V select(V mask, V yes, V no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
  template <int I>
  static V broadcastLane(V x) { return I == 0 ? _mm_unpacklo_pd(x, x) : _mm_unpackhi_pd(x, x); }  // lane I in both
  static V inRegister(V x) { return x; }
};
#endif

}  // namespace
}  // namespace ameq::smoothing
