// The plain register primitives in portable C++: one double (the smoothing's one centre bin), and
// a pair of doubles (the FFT's one complex value). Every instruction set has a file like this one
// with the same names (core/registers_sse2.h, core/registers_avx2.h, core/registers_neon.h); the
// complex lanes (fft/lanes.h) and the smoothing lanes (smoothing/lanes.h) are written once on top
// of them.
//   V, kDoubles              the register type and the doubles it holds
//   load(p), store(p, v)     kDoubles consecutive doubles, unaligned
//   set1(x)                  x in every double
//   add, sub, mul            double by double, one rounding each (never fused)
//   atLeast(a, b), select(mask, yes, no)   a mask where a >= b, and a choice by it
//   pin(v)                   v itself, kept in a register from there on (a hint to the compiler)
// With pairs of doubles (kDoubles even), lane 2i and 2i+1 of a register are one pair:
//   swapPairs(v)             (a, b) -> (b, a) in every pair
//   evenOdd(a, b)            the even doubles of a, the odd doubles of b
//   subAdd(a, b)             a - b in the even doubles, a + b in the odd ones
//   negateOdd(v)             the sign of every odd double flipped
//   dupEven(v), dupOdd(v)    each pair's first (second) double in both of its places
//   reversePairs(v)          the pairs in reverse order
//   loadPairs(p, stride)     pair i of the register from p + i*stride
//   storePair<I>(p, v)       pair I of v to p
// Everything is in an unnamed namespace: each file that includes it compiles its own copy, so
// nothing built for a wider vector unit can be shared with, or picked by the linker for, baseline
// code.
#pragma once

#include <cstddef>

namespace ameq::registers {
namespace {

struct ScalarRegisters {
  using V = double;
  static constexpr int kDoubles = 1;
  static V load(const double* p) noexcept { return *p; }
  static void store(double* p, V v) noexcept { *p = v; }
  static V set1(double x) noexcept { return x; }
  static V add(V a, V b) noexcept { return a + b; }
  static V sub(V a, V b) noexcept { return a - b; }
  static V mul(V a, V b) noexcept { return a * b; }
  static V atLeast(V a, V b) noexcept { return a >= b ? 1.0 : 0.0; }  // 1 where a >= b
  static V select(V mask, V yes, V no) noexcept { return mask != 0 ? yes : no; }
  static V pin(V v) noexcept { return v; }
};

struct PairRegisters {
  struct V {
    double lo, hi;
  };
  static constexpr int kDoubles = 2;
  static V load(const double* p) noexcept { return {p[0], p[1]}; }
  static void store(double* p, V v) noexcept {
    p[0] = v.lo;
    p[1] = v.hi;
  }
  static V set1(double x) noexcept { return {x, x}; }
  static V add(V a, V b) noexcept { return {a.lo + b.lo, a.hi + b.hi}; }
  static V sub(V a, V b) noexcept { return {a.lo - b.lo, a.hi - b.hi}; }
  static V mul(V a, V b) noexcept { return {a.lo * b.lo, a.hi * b.hi}; }
  static V swapPairs(V v) noexcept { return {v.hi, v.lo}; }
  static V evenOdd(V a, V b) noexcept { return {a.lo, b.hi}; }
  static V subAdd(V a, V b) noexcept { return {a.lo - b.lo, a.hi + b.hi}; }
  static V negateOdd(V v) noexcept { return {v.lo, -v.hi}; }
  static V dupEven(V v) noexcept { return {v.lo, v.lo}; }
  static V dupOdd(V v) noexcept { return {v.hi, v.hi}; }
  static V reversePairs(V v) noexcept { return v; }
  static V loadPairs(const double* p, std::ptrdiff_t) noexcept { return load(p); }
  template <int I>
  static void storePair(double* p, V v) noexcept { store(p, v); }
  static V pin(V v) noexcept { return v; }
};

}  // namespace
}  // namespace ameq::registers
