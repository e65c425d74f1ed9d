// AVX2 variants of the transform loops, two complex values per register. Every value sees the scalar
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

inline __m256d swapHalves(__m256d v) noexcept { return _mm256_permute2f128_pd(v, v, 0x01); }
inline __m256d swapParts(__m256d v) noexcept { return _mm256_permute_pd(v, 0x5); }
inline __m256d conj(__m256d v) noexcept {
  return _mm256_xor_pd(v, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}
// Real parts from a, imaginary parts from b.
inline __m256d reIm(__m256d a, __m256d b) noexcept { return _mm256_blend_pd(a, b, 0xA); }

// Two twiddles, their real parts and their imaginary parts each repeated in both lanes of a value.
struct Tw {
  __m256d re, im;
};
inline Tw split(__m256d w) noexcept { return {_mm256_movedup_pd(w), _mm256_permute_pd(w, 0xF)}; }
inline Tw twiddles(const double* tw, std::size_t a, std::size_t b) noexcept {
  return split(gather2(tw, a, b));
}

// w*y for two complex values at once.
inline __m256d mul(Tw w, __m256d y) noexcept {
  return _mm256_addsub_pd(_mm256_mul_pd(w.re, y), _mm256_mul_pd(w.im, swapParts(y)));
}

inline void groupsOfFour(double* buf, double* mid, std::size_t i0, std::size_t h, Tw w1, Tw w2,
                         Tw w3) noexcept {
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
  Tw w1[H / 2], w2[H / 2], w3[H / 2];
  const std::size_t half = stride / 2;
  for (std::size_t j = 0; j < H; j += 2) {
    w1[j / 2] = twiddles(tw, j * stride, (j + 1) * stride);
    w2[j / 2] = twiddles(tw, j * half, (j + 1) * half);
    w3[j / 2] = twiddles(tw, (j + H) * half, (j + 1 + H) * half);
  }
  for (std::size_t b = begin; b < end; b += 4 * H)
    for (std::size_t j = 0; j < H; j += 2)
      groupsOfFour(buf, nullptr, b + j, H, w1[j / 2], w2[j / 2], w3[j / 2]);
}

// Two bins of the split (forward) or merge (inverse) step, as in the SSE2 loops: z holds Z[k]
// and Z[k+1], zc their partners Z[m-k] and Z[m-k-1], w the twiddles W[k] and W[k+1].
template <bool kMerge>
inline __m256d splitBins(__m256d z, __m256d zc, Tw w) noexcept {
  const __m256d p = _mm256_add_pd(z, zc), m = _mm256_sub_pd(z, zc);
  const __m256d first = reIm(p, m);  // (a + c, b - d)
  const __m256d y = reIm(m, p);      // (a - c, b + d)
  const __m256d s = _mm256_mul_pd(w.re, swapParts(y));  // (wr*(b + d), wr*(a - c))
  const __m256d sum = kMerge ? _mm256_addsub_pd(first, s)
                             : reIm(_mm256_add_pd(first, s), _mm256_sub_pd(first, s));
  return _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_add_pd(sum, _mm256_mul_pd(w.im, y)));
}

}  // namespace

void reorderFirstTwoPasses(const double* src, double* dst, const int32_t* rev, bool scaled,
                           double scale, const double* wA, const double* wB, std::size_t begin,
                           std::size_t end, std::size_t regions, std::size_t regionStride) noexcept {
  // (wA, wB) side by side: the twiddles of outputs i and i+1 in the pass of half-length 2.
  const Tw w = split(_mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(wA)), _mm_loadu_pd(wB), 1));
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
    const Tw w = twiddles(tw, (j + k) * stride, (j + k + 1) * stride);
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
  const std::size_t half = stride / 2;
  if (end - begin <= 8 * h) {  // one or two blocks: the twiddles are used where they are gathered
    for (std::size_t b = begin; b < end; b += 4 * h)
      for (std::size_t j = 0; j < h; j += 2)
        groupsOfFour(buf, mid, b + j, h, twiddles(tw, j * stride, (j + 1) * stride),
                     twiddles(tw, j * half, (j + 1) * half),
                     twiddles(tw, (j + h) * half, (j + 1 + h) * half));
    return;
  }
  // The twiddles of a run of kChunk indices j are gathered once and serve every block: read in
  // place, their table entries lie n/(2h) apart, and each block would fetch them again.
  constexpr std::size_t kChunk = 64;
  Tw w1[kChunk / 2], w2[kChunk / 2], w3[kChunk / 2];
  for (std::size_t j0 = 0; j0 < h; j0 += kChunk) {
    const std::size_t count = h - j0 < kChunk ? h - j0 : kChunk;
    for (std::size_t j = 0; j < count; j += 2) {
      const std::size_t jj = j0 + j;
      w1[j / 2] = twiddles(tw, jj * stride, (jj + 1) * stride);
      w2[j / 2] = twiddles(tw, jj * half, (jj + 1) * half);
      w3[j / 2] = twiddles(tw, (jj + h) * half, (jj + 1 + h) * half);
    }
    for (std::size_t b = begin; b < end; b += 4 * h)
      for (std::size_t j = 0; j < count; j += 2)
        groupsOfFour(buf, mid, b + j0 + j, h, w1[j / 2], w2[j / 2], w3[j / 2]);
  }
}

void realSplit(const double* z, double* out, const double* w, std::size_t m, bool halfOnly) noexcept {
  const std::size_t size = 2 * m;
  std::size_t k = 1, kk = m - 1;
  // Bins k, k+1 and their partners m-k, m-k-1, while the four are distinct.
  for (; k + 2 < kk; k += 2, kk -= 2) {
    const __m256d zk = load2(z, k), zkk = swapHalves(load2(z, kk - 1));
    const __m256d bins = splitBins<false>(zk, zkk, twiddles(w, k, k + 1));
    const __m256d mirrors = splitBins<false>(zkk, zk, twiddles(w, kk, kk - 1));
    store2(out, k, bins);
    store2(out, kk - 1, swapHalves(mirrors));
    if (!halfOnly) {
      store2(out, size - k - 1, swapHalves(conj(bins)));
      store2(out, size - kk, conj(mirrors));
    }
  }
  passes::realSplitFrom(z, out, w, m, halfOnly, k);
}

void realMerge(const double* in, double* work, const double* w, std::size_t m) noexcept {
  std::size_t k = 1, kk = m - 1;
  for (; k + 2 < kk; k += 2, kk -= 2) {
    const __m256d xk = load2(in, k), xkk = swapHalves(load2(in, kk - 1));
    store2(work, k, splitBins<true>(xk, xkk, twiddles(w, k, k + 1)));
    store2(work, kk - 1, swapHalves(splitBins<true>(xkk, xk, twiddles(w, kk, kk - 1))));
  }
  passes::realMergeFrom(in, work, w, m, k);
}

void pairSeparate(double* outA, double* outB, std::size_t size, bool halfOnly) noexcept {
  const __m256d half = _mm256_set1_pd(0.5);
  const std::size_t m = size / 2;
  std::size_t k = 1;
  // Bins k, k+1 with their partners size-k, size-k-1, which no other bin reads: their mirror
  // bins are written at once.
  for (; k + 1 < m; k += 2) {
    const __m256d z = load2(outA, k), zc = swapHalves(load2(outA, size - k - 1));
    const __m256d p = _mm256_add_pd(z, zc), d = _mm256_sub_pd(z, zc), n = _mm256_sub_pd(zc, z);
    const __m256d a = _mm256_mul_pd(half, reIm(p, d));             // (0.5*(a + c), 0.5*(b - d))
    const __m256d b = _mm256_mul_pd(half, swapParts(reIm(n, p)));  // (0.5*(b + d), 0.5*(c - a))
    store2(outA, k, a);
    store2(outB, k, b);
    if (!halfOnly) {
      store2(outA, size - k - 1, swapHalves(conj(a)));
      store2(outB, size - k - 1, swapHalves(conj(b)));
    }
  }
  passes::pairSeparateFrom(outA, outB, size, halfOnly, k);
}

}  // namespace ameq::fft::passes::avx2
