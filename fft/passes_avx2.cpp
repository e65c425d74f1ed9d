// AVX2 variants of the pass loops, two complex values per register. Every value sees the scalar
// loops' operations in the same order: the twiddle product is (w.re*y.re - w.im*y.im,
// w.re*y.im + w.im*y.re), formed by two multiplications and one add-subtract, with no fused
// multiply-add. Compiled with -mavx2 alone and chosen at run time (fft/kernels.cpp); this file
// includes no header with inline code other than the intrinsics.
#include <immintrin.h>

#include "fft/passes.h"

namespace ameq::fft::passes::avx2 {
namespace {

// Two complex values: p[2i .. 2i+3].
inline __m256d load2(const double* p, std::size_t i) noexcept { return _mm256_loadu_pd(p + 2 * i); }
inline void store2(double* p, std::size_t i, __m256d v) noexcept { _mm256_storeu_pd(p + 2 * i, v); }
// Complex values a and b of p as one register.
inline __m256d gather2(const double* p, std::size_t a, std::size_t b) noexcept {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + 2 * a)),
                              _mm_loadu_pd(p + 2 * b), 1);
}

// w*y for two complex values at once.
inline __m256d mul(__m256d w, __m256d y) noexcept {
  const __m256d wr = _mm256_movedup_pd(w);           // (w.re, w.re) per value
  const __m256d wi = _mm256_permute_pd(w, 0xF);      // (w.im, w.im)
  const __m256d ys = _mm256_permute_pd(y, 0x5);      // (y.im, y.re)
  return _mm256_addsub_pd(_mm256_mul_pd(wr, y), _mm256_mul_pd(wi, ys));
}

inline void groupsOfFour(double* buf, double* mid, std::size_t i0, std::size_t h, __m256d w1,
                         __m256d w2, __m256d w3) noexcept {
  const std::size_t i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
  const __m256d x0 = load2(buf, i0), x2 = load2(buf, i2);
  const __m256d t1 = mul(w1, load2(buf, i1)), t3 = mul(w1, load2(buf, i3));
  const __m256d a0 = _mm256_add_pd(x0, t1), a1 = _mm256_sub_pd(x0, t1);
  const __m256d a2 = _mm256_add_pd(x2, t3), a3 = _mm256_sub_pd(x2, t3);
  if (mid != nullptr) {
    store2(mid, i0, a0);
    store2(mid, i1, a1);
    store2(mid, i2, a2);
    store2(mid, i3, a3);
  }
  const __m256d t2 = mul(w2, a2), t4 = mul(w3, a3);
  store2(buf, i0, _mm256_add_pd(a0, t2));
  store2(buf, i2, _mm256_sub_pd(a0, t2));
  store2(buf, i1, _mm256_add_pd(a1, t4));
  store2(buf, i3, _mm256_sub_pd(a1, t4));
}

template <std::size_t H>
void smallPairs(double* buf, std::size_t begin, std::size_t end, const double* tw,
                std::size_t stride) noexcept {
  __m256d w1[H / 2], w2[H / 2], w3[H / 2];
  const std::size_t half = stride / 2;
  for (std::size_t j = 0; j < H; j += 2) {
    w1[j / 2] = gather2(tw, j * stride, (j + 1) * stride);
    w2[j / 2] = gather2(tw, j * half, (j + 1) * half);
    w3[j / 2] = gather2(tw, (j + H) * half, (j + 1 + H) * half);
  }
  for (std::size_t b = begin; b < end; b += 4 * H)
    for (std::size_t j = 0; j < H; j += 2)
      groupsOfFour(buf, nullptr, b + j, H, w1[j / 2], w2[j / 2], w3[j / 2]);
}

}  // namespace

void reorderFirstTwoPasses(const double* src, double* dst, const int32_t* rev, bool scaled,
                           double scale, const double* wA, const double* wB, std::size_t begin,
                           std::size_t end, std::size_t regions, std::size_t regionStride) noexcept {
  // (wA, wB) side by side: the twiddles of outputs i and i+1 in the pass of half-length 2.
  const __m256d w = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(wA)), _mm_loadu_pd(wB), 1);
  const __m256d s = _mm256_set1_pd(scale);
  for (std::size_t g = begin; g < end; g += 4) {
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t i = g + q * regionStride;
      // (v0, v2) and (v1, v3): the two-point pass forms (a0, a2) and (a1, a3).
      __m256d v02 = gather2(src, static_cast<std::size_t>(rev[i]), static_cast<std::size_t>(rev[i + 2]));
      __m256d v13 = gather2(src, static_cast<std::size_t>(rev[i + 1]), static_cast<std::size_t>(rev[i + 3]));
      if (scaled) {
        v02 = _mm256_mul_pd(v02, s);
        v13 = _mm256_mul_pd(v13, s);
      }
      const __m256d a02 = _mm256_add_pd(v02, v13), a13 = _mm256_sub_pd(v02, v13);
      const __m256d a01 = _mm256_permute2f128_pd(a02, a13, 0x20);  // (a0, a1)
      const __m256d a23 = _mm256_permute2f128_pd(a02, a13, 0x31);  // (a2, a3)
      const __m256d t = mul(w, a23);
      store2(dst, i, _mm256_add_pd(a01, t));      // outputs i, i+1
      store2(dst, i + 2, _mm256_sub_pd(a01, t));  // outputs i+2, i+3
    }
  }
}

void butterflies(const double* src, double* dst, std::size_t a, std::size_t h, const double* tw,
                 std::size_t j, std::size_t stride, std::size_t count) noexcept {
  std::size_t k = 0;
  for (; k + 2 <= count; k += 2) {
    const __m256d w = gather2(tw, (j + k) * stride, (j + k + 1) * stride);
    const __m256d x = load2(src, a + k), t = mul(w, load2(src, a + h + k));
    store2(dst, a + k, _mm256_add_pd(x, t));
    store2(dst, a + h + k, _mm256_sub_pd(x, t));
  }
  if (k < count) passes::butterflies(src, dst, a + k, h, tw, j + k, stride, count - k);
}

void twoPassesInPlace(double* buf, double* mid, std::size_t begin, std::size_t end, std::size_t h,
                      const double* tw, std::size_t stride) noexcept {
  if (h < 2) return passes::twoPassesInPlace(buf, mid, begin, end, h, tw, stride);
  if (mid == nullptr && h == 4) return smallPairs<4>(buf, begin, end, tw, stride);
  if (mid == nullptr && h == 16) return smallPairs<16>(buf, begin, end, tw, stride);
  // The twiddles of a run of kChunk indices j are gathered once and serve every block: read in
  // place, their table entries lie n/(2h) apart, and each block would fetch them again.
  constexpr std::size_t kChunk = 64;
  const std::size_t half = stride / 2;
  __m256d w1[kChunk / 2], w2[kChunk / 2], w3[kChunk / 2];
  for (std::size_t j0 = 0; j0 < h; j0 += kChunk) {
    const std::size_t count = h - j0 < kChunk ? h - j0 : kChunk;
    for (std::size_t j = 0; j < count; j += 2) {
      const std::size_t jj = j0 + j;
      w1[j / 2] = gather2(tw, jj * stride, (jj + 1) * stride);
      w2[j / 2] = gather2(tw, jj * half, (jj + 1) * half);
      w3[j / 2] = gather2(tw, (jj + h) * half, (jj + 1 + h) * half);
    }
    for (std::size_t b = begin; b < end; b += 4 * h)
      for (std::size_t j = 0; j < count; j += 2)
        groupsOfFour(buf, mid, b + j0 + j, h, w1[j / 2], w2[j / 2], w3[j / 2]);
  }
}

}  // namespace ameq::fft::passes::avx2
