// Lane types for the smoothing loops (loops.h), over the register primitives of core/registers_*.h:
// a lane type holds W consecutive centre bins side by side, in a double or in a vector register of
// doubles, with the few operations the sums need. Narrower names the lane type that takes runs too
// short for this one. inRegister(x) gives x itself, held in a register from there on (a hint to
// the compiler, which would otherwise load a weight once for each of its two multiplies).
//
// kMaxVectors: the most registers of bins a block keeps in flight where the weights come from a
// table or are all 1; kMaxRotated: the same where each register also carries its own rotation (four
// more registers each). kGroupRuns: how many consecutive half-widths a weight table holds side by
// side, each kTableCopies times over (hannTableRuns is kGroupRuns*kTableCopies while a run fills a
// register).
//
// Everything here is in an unnamed namespace: each instruction-set file compiles its own copy, so
// no function built for a wider vector unit can be shared with, or picked by the linker for,
// baseline code.
#pragma once

#include <cstdint>

#include "core/registers_scalar.h"
#if defined(__SSE2__)
#include "core/registers_sse2.h"
#endif
#if defined(__AVX2__)
#include "core/registers_avx2.h"
#endif

namespace ameq::smoothing {
namespace {

template <class R>
struct SmoothingLanes {
  using V = typename R::V;
  static constexpr int32_t W = R::kDoubles;
  static V load(const double* p) { return R::load(p); }
  static V set1(double x) { return R::set1(x); }
  static V dupEven(V x) { return R::dupEven(x); }
  static V dupOdd(V x) { return R::dupOdd(x); }
  template <int I>
  static void storePair(double* p, V x) { R::template storePair<I>(p, x); }
  static V add(V a, V b) { return R::add(a, b); }
  static V sub(V a, V b) { return R::sub(a, b); }
  static V mul(V a, V b) { return R::mul(a, b); }
  static void store(double* p, V x) { R::store(p, x); }
  // Bins pos .. pos + W - 1, each read as bin half at or beyond it.
  static V clampedLoad(const double* in, int32_t pos, int32_t half) {
    if (pos + (W - 1) <= half) return R::load(in + pos);
    if (pos >= half) return R::set1(in[half]);
    double lanes[W];
    for (int32_t i = 0; i < W; ++i) lanes[i] = in[pos + i < half ? pos + i : half];
    return R::load(lanes);
  }
  static V atLeast(V a, V b) { return R::atLeast(a, b); }  // a mask: set where a >= b
  static V select(V mask, V yes, V no) { return R::select(mask, yes, no); }
  static V inRegister(V x) { return R::pin(x); }
  // How many times the weight table holds each weight (W: a register's weights are one plain
  // load), and whether the lanes place a table row's weights with a permute instead.
  static constexpr int32_t kTableCopies = W;
  static constexpr bool kPermutesRows = false;
};

// One centre bin per lane group: plain doubles.
struct ScalarLanes : SmoothingLanes<registers::ScalarRegisters> {
  static constexpr int kMaxVectors = 12;
  static constexpr int kMaxRotated = 4;
  static constexpr int32_t kGroupRuns = 4;
};

#if defined(__SSE2__)
// Two centre bins per 128-bit register.
struct Sse2Lanes : SmoothingLanes<registers::Sse2Registers> {
  using Narrower = ScalarLanes;
  static constexpr int kMaxVectors = 8;
  static constexpr int kMaxRotated = 3;
  static constexpr int32_t kGroupRuns = 4;
};
#endif

#if defined(__AVX2__)
// Four centre bins per 256-bit register; also the narrower lanes of the 512-bit ones.
struct Avx2Lanes : SmoothingLanes<registers::Avx2Registers> {
  using Narrower = Sse2Lanes;
  static constexpr int kMaxVectors = 8;
  static constexpr int kMaxRotated = 3;
  static constexpr int32_t kGroupRuns = 4;
};
#endif

}  // namespace
}  // namespace ameq::smoothing
