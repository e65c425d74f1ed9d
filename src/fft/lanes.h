// Complex lanes over a register type R of core/registers_*.h: R::kDoubles/2 consecutive complex
// values in one register, with the operations the transform loops (fft/loops.h) need:
//   load(p, i), store(p, i, v)   complex values i .. i+W-1 of p
//   set1(x)                      x in every double
//   add, sub, mul                element by element
//   swapParts(v)                 (re, im) -> (im, re) in every value
//   reIm(a, b)                   real parts of a, imaginary parts of b
//   subAdd(a, b)                 (a.re - b.re, a.im + b.im) in every value
//   conj(v)                      the sign of every imaginary part flipped
//   reverse(v)                   the W values in reverse order
//   split(v)                     the real parts and the imaginary parts of v, each repeated
//                                over a value, as a Tw
//   twiddles(tw, i, step)        entries i, i+step, ... of a twiddle table as a Tw: their real
//                                parts and their imaginary parts each repeated over a value
//   turned(w)                    w with its imaginary part negated in the first double of each
//                                value, (-wi, wi): the form the butterflies multiply by
//   columns(f, c)                four rows of W values as W columns of four values: column g
//                                (f[0][g], .., f[3][g]) in c[g*4/W] .. c[g*4/W + 4/W - 1]
#pragma once

#include <cstddef>

#include "core/registers_scalar.h"

namespace ameq::fft::passes {
namespace {

template <class R>
struct ComplexLanes {
  static_assert(R::kDoubles % 2 == 0, "whole complex values per register");
  using V = typename R::V;
  struct Tw {
    V re, im;
  };
  static constexpr std::size_t W = R::kDoubles / 2;
  static V load(const double* p, std::size_t i) noexcept { return R::load(p + 2 * i); }
  static void store(double* p, std::size_t i, V v) noexcept { R::store(p + 2 * i, v); }
  static V set1(double x) noexcept { return R::set1(x); }
  static V add(V a, V b) noexcept { return R::add(a, b); }
  static V sub(V a, V b) noexcept { return R::sub(a, b); }
  static V mul(V a, V b) noexcept { return R::mul(a, b); }
  static V swapParts(V v) noexcept { return R::swapPairs(v); }
  static V reIm(V a, V b) noexcept { return R::evenOdd(a, b); }
  static V subAdd(V a, V b) noexcept { return R::subAdd(a, b); }
  static V conj(V v) noexcept { return R::negateOdd(v); }
  static V reverse(V v) noexcept { return R::reversePairs(v); }
  static Tw split(V v) noexcept { return {R::dupEven(v), R::dupOdd(v)}; }
  static Tw twiddles(const double* tw, std::size_t i, std::size_t step) noexcept {
    if constexpr (W == 1) {
      return {R::set1(tw[2 * i]), R::set1(tw[2 * i + 1])};
    } else {
      return split(R::loadPairs(tw + 2 * i, static_cast<std::ptrdiff_t>(2 * step)));
    }
  }
  static Tw turned(Tw w) noexcept { return {w.re, R::swapPairs(R::negateOdd(w.im))}; }
  static void columns(const V (&f)[4], V (&c)[4]) noexcept {
    if constexpr (W == 1) {
      for (int r = 0; r < 4; ++r) c[r] = f[r];
    } else if constexpr (W == 2) {
      c[0] = R::lowPairs(f[0], f[1]);
      c[1] = R::lowPairs(f[2], f[3]);
      c[2] = R::highPairs(f[0], f[1]);
      c[3] = R::highPairs(f[2], f[3]);
    } else {
      static_assert(W == 4, "up to four complex values per register");
      const V t0 = R::lowHalves(f[0], f[1]), t1 = R::highHalves(f[0], f[1]);
      const V t2 = R::lowHalves(f[2], f[3]), t3 = R::highHalves(f[2], f[3]);
      c[0] = R::evenPairs(t0, t2);
      c[1] = R::oddPairs(t0, t2);
      c[2] = R::evenPairs(t1, t3);
      c[3] = R::oddPairs(t1, t3);
    }
  }
};

// Two doubles as a complex value: the lanes of the plain loops, and the tails of the others.
using PlainLanes = ComplexLanes<registers::PairRegisters>;

}  // namespace
}  // namespace ameq::fft::passes
