// The transform loops for processors with AVX2: two complex values per 256-bit register. Compiled
// with -mavx2 and without FMA (a multiply and an add stay two roundings); chosen at run time
// (fft/dispatch.cpp), and everything it compiles is internal to it.
#include <immintrin.h>

#include "fft/loops.h"
#include "fft/passes.h"

namespace ameq::fft::passes {
namespace {

// Complex values a and b of p as one register.
inline __m256d gather2(const double* p, std::size_t a, std::size_t b) noexcept {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2 * a)),
                              _mm_loadu_pd(p + 2 * b), 1);
}

struct Avx2Lanes {
  using V = __m256d;
  struct Tw {
    V re, im;
  };
  static constexpr std::size_t W = 2;
  static V load(const double* p, std::size_t i) noexcept { return _mm256_loadu_pd(p + 2 * i); }
  static void store(double* p, std::size_t i, V v) noexcept { _mm256_storeu_pd(p + 2 * i, v); }
  static V set1(double x) noexcept { return _mm256_set1_pd(x); }
  static V add(V a, V b) noexcept { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) noexcept { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) noexcept { return _mm256_mul_pd(a, b); }
  static V swapParts(V v) noexcept { return _mm256_permute_pd(v, 0x5); }
  static V reIm(V a, V b) noexcept { return _mm256_blend_pd(a, b, 0xA); }
  static V subAdd(V a, V b) noexcept { return _mm256_addsub_pd(a, b); }
  static V conj(V v) noexcept { return _mm256_xor_pd(v, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)); }
  static V reverse(V v) noexcept { return _mm256_permute2f128_pd(v, v, 0x01); }
  static Tw split(V w) noexcept { return {_mm256_movedup_pd(w), _mm256_permute_pd(w, 0xF)}; }
  static Tw twiddles(const double* tw, std::size_t i, std::size_t step) noexcept {
    return split(gather2(tw, i, i + step));
  }
};

// The reordering copy with the first two passes, two outputs per register: (v0, v2) and (v1, v3)
// give (a0, a2) and (a1, a3) in one addition and one subtraction each, and the pass of
// half-length 2 takes (a0, a1) and (a2, a3) with the twiddles (wA, wB) side by side.
void reorderFirstTwoPassesAvx2(const double* src, double* dst, const int32_t* rev, bool scaled,
                               double scale, const double* wA, const double* wB,
                               std::size_t begin, std::size_t end, std::size_t regions,
                               std::size_t regionStride) noexcept {
  const Avx2Lanes::Tw w = Avx2Lanes::split(
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(wA)), _mm_loadu_pd(wB), 1));
  const __m256d s = _mm256_set1_pd(scale);
  const auto at = [rev](std::size_t i) { return static_cast<std::size_t>(rev[i]); };
  for (std::size_t g = begin; g < end; g += 4) {
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t i = g + q * regionStride;
      __m256d v02 = gather2(src, at(i), at(i + 2));
      __m256d v13 = gather2(src, at(i + 1), at(i + 3));
      if (scaled) {
        v02 = _mm256_mul_pd(v02, s);
        v13 = _mm256_mul_pd(v13, s);
      }
      const __m256d a02 = _mm256_add_pd(v02, v13), a13 = _mm256_sub_pd(v02, v13);
      __m256d a01 = _mm256_permute2f128_pd(a02, a13, 0x20);  // (a0, a1)
      __m256d a23 = _mm256_permute2f128_pd(a02, a13, 0x31);  // (a2, a3)
      butterfly<Avx2Lanes>(a01, a23, w);
      Avx2Lanes::store(dst, i, a01);      // outputs i, i+1
      Avx2Lanes::store(dst, i + 2, a23);  // outputs i+2, i+3
    }
  }
}

}  // namespace

extern const Kernels avx2Loops = loopSetOf<Avx2Lanes>(&reorderFirstTwoPassesAvx2);

}  // namespace ameq::fft::passes
