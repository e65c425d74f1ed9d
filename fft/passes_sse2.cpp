// SSE2 variants of the transform loops, one complex value per register: the x86-64 baseline.
// Every value sees the plain loops' operations in the same order and with the same operands: the
// twiddle product is (w.re*y.re - w.im*y.im, w.re*y.im + w.im*y.re), its two lanes formed by one
// subtraction and one addition of the two products; no fused multiply-add.
#include <emmintrin.h>

#include "fft/passes.h"

namespace ameq::fft::passes::sse2 {
namespace {

inline __m128d load(const double* p, std::size_t i) noexcept { return _mm_loadu_pd(p + 2 * i); }
inline void store(double* p, std::size_t i, __m128d v) noexcept { _mm_storeu_pd(p + 2 * i, v); }
inline __m128d swapParts(__m128d v) noexcept { return _mm_shuffle_pd(v, v, 1); }
// (lo of a, hi of b)
inline __m128d loHi(__m128d a, __m128d b) noexcept { return _mm_move_sd(b, a); }
inline __m128d conj(__m128d v) noexcept { return _mm_xor_pd(v, _mm_set_pd(-0.0, 0.0)); }

// A twiddle with its real and its imaginary part each in both lanes.
struct Tw {
  __m128d re, im;
};
inline Tw twiddle(const double* w) noexcept { return {_mm_set1_pd(w[0]), _mm_set1_pd(w[1])}; }

inline __m128d mul(Tw w, __m128d y) noexcept {
  const __m128d p = _mm_mul_pd(w.re, y);             // (w.re*y.re, w.re*y.im)
  const __m128d q = _mm_mul_pd(w.im, swapParts(y));  // (w.im*y.im, w.im*y.re)
  return loHi(_mm_sub_pd(p, q), _mm_add_pd(p, q));
}

inline void groupOfFour(double* buf, double* mid, std::size_t i0, std::size_t h, Tw w1, Tw w2,
                        Tw w3) noexcept {
  const std::size_t i1 = i0 + h, i2 = i1 + h, i3 = i2 + h;
  const __m128d x0 = load(buf, i0), x2 = load(buf, i2);
  const __m128d t1 = mul(w1, load(buf, i1)), t3 = mul(w1, load(buf, i3));
  const __m128d a0 = _mm_add_pd(x0, t1), a1 = _mm_sub_pd(x0, t1);
  const __m128d a2 = _mm_add_pd(x2, t3), a3 = _mm_sub_pd(x2, t3);
  if (mid != nullptr) {
    store(mid, i0, a0);
    store(mid, i1, a1);
    store(mid, i2, a2);
    store(mid, i3, a3);
  }
  const __m128d t2 = mul(w2, a2), t4 = mul(w3, a3);
  store(buf, i0, _mm_add_pd(a0, t2));
  store(buf, i2, _mm_sub_pd(a0, t2));
  store(buf, i1, _mm_add_pd(a1, t4));
  store(buf, i3, _mm_sub_pd(a1, t4));
}

// One bin of the split (forward) or merge (inverse) step from Z[k] = z = (a, b), Z[m-k] = zc =
// (c, d) and W[k]: with P = (a + c, b + d) and M = (a - c, b - d), the value is
// 0.5*(((a + c) +- wr*(b + d)) + wi*(a - c), ((b - d) -+ wr*(a - c)) + wi*(b + d)).
template <bool kMerge>
inline __m128d splitBin(__m128d z, __m128d zc, Tw w) noexcept {
  const __m128d p = _mm_add_pd(z, zc), m = _mm_sub_pd(z, zc);
  const __m128d first = loHi(p, m);   // (a + c, b - d)
  const __m128d y = loHi(m, p);       // (a - c, b + d)
  const __m128d s = _mm_mul_pd(w.re, swapParts(y));  // (wr*(b + d), wr*(a - c))
  const __m128d sum = kMerge ? loHi(_mm_sub_pd(first, s), _mm_add_pd(first, s))
                             : loHi(_mm_add_pd(first, s), _mm_sub_pd(first, s));
  return _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(sum, _mm_mul_pd(w.im, y)));
}

}  // namespace

void reorderFirstTwoPasses(const double* src, double* dst, const int32_t* rev, bool scaled,
                           double scale, const double* wA, const double* wB, std::size_t begin,
                           std::size_t end, std::size_t regions, std::size_t regionStride) noexcept {
  const Tw w0 = twiddle(wA), w1 = twiddle(wB);
  const __m128d s = _mm_set1_pd(scale);
  for (std::size_t g = begin; g < end; g += 4) {
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t i = g + q * regionStride;
      __m128d v0 = load(src, static_cast<std::size_t>(rev[i]));
      __m128d v1 = load(src, static_cast<std::size_t>(rev[i + 1]));
      __m128d v2 = load(src, static_cast<std::size_t>(rev[i + 2]));
      __m128d v3 = load(src, static_cast<std::size_t>(rev[i + 3]));
      if (scaled) {
        v0 = _mm_mul_pd(v0, s);
        v1 = _mm_mul_pd(v1, s);
        v2 = _mm_mul_pd(v2, s);
        v3 = _mm_mul_pd(v3, s);
      }
      const __m128d a0 = _mm_add_pd(v0, v1), a1 = _mm_sub_pd(v0, v1);
      const __m128d a2 = _mm_add_pd(v2, v3), a3 = _mm_sub_pd(v2, v3);
      const __m128d t0 = mul(w0, a2), t1 = mul(w1, a3);
      store(dst, i, _mm_add_pd(a0, t0));
      store(dst, i + 1, _mm_add_pd(a1, t1));
      store(dst, i + 2, _mm_sub_pd(a0, t0));
      store(dst, i + 3, _mm_sub_pd(a1, t1));
    }
  }
}

void butterflies(const double* src, double* dst, std::size_t a, std::size_t h, const double* tw,
                 std::size_t j, std::size_t stride, std::size_t count) noexcept {
  for (std::size_t k = 0; k < count; ++k) {
    const Tw w = twiddle(tw + 2 * (j + k) * stride);
    const __m128d x = load(src, a + k), t = mul(w, load(src, a + h + k));
    store(dst, a + k, _mm_add_pd(x, t));
    store(dst, a + h + k, _mm_sub_pd(x, t));
  }
}

void twoPassesInPlace(double* buf, double* mid, std::size_t begin, std::size_t end, std::size_t h,
                      const double* tw, std::size_t stride) noexcept {
  // The twiddles of a run of kChunk indices j are gathered once and serve every block.
  constexpr std::size_t kChunk = 64;
  const std::size_t half = stride / 2;
  Tw w1[kChunk], w2[kChunk], w3[kChunk];
  for (std::size_t j0 = 0; j0 < h; j0 += kChunk) {
    const std::size_t count = h - j0 < kChunk ? h - j0 : kChunk;
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t jj = j0 + j;
      w1[j] = twiddle(tw + 2 * jj * stride);
      w2[j] = twiddle(tw + 2 * jj * half);
      w3[j] = twiddle(tw + 2 * (jj + h) * half);
    }
    for (std::size_t b = begin; b < end; b += 4 * h)
      for (std::size_t j = 0; j < count; ++j) groupOfFour(buf, mid, b + j0 + j, h, w1[j], w2[j], w3[j]);
  }
}

void realSplit(const double* z, double* out, const double* w, std::size_t m, bool halfOnly) noexcept {
  const std::size_t size = 2 * m;
  for (std::size_t k = 1, kk = m - 1; k <= kk; ++k, --kk) {
    const __m128d zk = load(z, k), zkk = load(z, kk);
    const __m128d bin = splitBin<false>(zk, zkk, twiddle(w + 2 * k));
    const __m128d mirror = splitBin<false>(zkk, zk, twiddle(w + 2 * kk));
    store(out, k, bin);
    store(out, kk, mirror);
    if (!halfOnly) {
      store(out, size - k, conj(bin));
      store(out, size - kk, conj(mirror));
    }
  }
}

void realMerge(const double* in, double* work, const double* w, std::size_t m) noexcept {
  for (std::size_t k = 1, kk = m - 1; k <= kk; ++k, --kk) {
    const __m128d xk = load(in, k), xkk = load(in, kk);
    const __m128d bin = splitBin<true>(xk, xkk, twiddle(w + 2 * k));
    const __m128d mirror = splitBin<true>(xkk, xk, twiddle(w + 2 * kk));
    store(work, k, bin);
    store(work, kk, mirror);
  }
}

void pairSeparate(double* outA, double* outB, std::size_t size, bool halfOnly) noexcept {
  const __m128d half = _mm_set1_pd(0.5);
  for (std::size_t k = 1; k < size / 2; ++k) {
    // Z[k] = (a, b), Z[size-k] = (c, d); Z[size-k] is read by this bin only, so its mirror bin can
    // be written at once.
    const __m128d z = load(outA, k), zc = load(outA, size - k);
    const __m128d p = _mm_add_pd(z, zc), m = _mm_sub_pd(z, zc), n = _mm_sub_pd(zc, z);
    const __m128d a = _mm_mul_pd(half, loHi(p, m));             // (0.5*(a + c), 0.5*(b - d))
    const __m128d b = _mm_mul_pd(half, swapParts(loHi(n, p)));  // (0.5*(b + d), 0.5*(c - a))
    store(outA, k, a);
    store(outB, k, b);
    if (!halfOnly) {
      store(outA, size - k, conj(a));
      store(outB, size - k, conj(b));
    }
  }
}

}  // namespace ameq::fft::passes::sse2
