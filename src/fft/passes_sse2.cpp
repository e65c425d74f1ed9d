// The transform loops for SSE2, the x86-64 baseline: one complex value per 128-bit register.
#include <emmintrin.h>

#include "fft/loops.h"
#include "fft/passes.h"

namespace ameq::fft::passes {
namespace {

// Gives the shared loop templates their arithmetic on one complex value per register, real part in
// the low half, and instantiates them as sse2Loops; twiddles are held split, each part duplicated
// across a register.
struct Sse2Lanes {
  using V = __m128d;
  struct Tw {
    V re, im;
  };
  static constexpr std::size_t W = 1;
  static V load(const double* p, std::size_t i) noexcept { return _mm_loadu_pd(p + 2 * i); }
  static void store(double* p, std::size_t i, V v) noexcept { _mm_storeu_pd(p + 2 * i, v); }
  static V set1(double x) noexcept { return _mm_set1_pd(x); }
  static V add(V a, V b) noexcept { return _mm_add_pd(a, b); }
  static V sub(V a, V b) noexcept { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) noexcept { return _mm_mul_pd(a, b); }
  static V swapParts(V v) noexcept { return _mm_shuffle_pd(v, v, 1); }
  // _mm_move_sd takes its low half from the second operand, hence the swapped arguments: the
  // result is (a.re, b.im).
  static V reIm(V a, V b) noexcept { return _mm_move_sd(b, a); }
  // SSE2 has no addsub instruction, so both results are computed and reIm picks (a.re - b.re, a.im
  // + b.im).
  static V subAdd(V a, V b) noexcept { return reIm(_mm_sub_pd(a, b), _mm_add_pd(a, b)); }
  // _mm_set_pd lists the high half first, so only the imaginary sign bit flips.
  static V conj(V v) noexcept { return _mm_xor_pd(v, _mm_set_pd(-0.0, 0.0)); }
  static V reverse(V v) noexcept { return v; }
  static Tw split(V v) noexcept { return {_mm_unpacklo_pd(v, v), _mm_unpackhi_pd(v, v)}; }
  static Tw twiddles(const double* tw, std::size_t i, std::size_t) noexcept {
    return {_mm_set1_pd(tw[2 * i]), _mm_set1_pd(tw[2 * i + 1])};
  }
};

}  // namespace

extern const Kernels sse2Loops = loopSetOf<Sse2Lanes>();

}  // namespace ameq::fft::passes
