// The inner loops of the complex transform, used by the pass schedule in complex_fft.cpp. Each
// works on interleaved complex arrays and defines the arithmetic of every value it writes: every
// butterfly is the radix-2 one, t = w*y as (w.re*y.re - w.im*y.im, w.re*y.im + w.im*y.re), then
// x + t and x - t, with w an entry of the twiddle table. Loops that fuse two passes keep the values
// of the first in registers; they compute exactly what the two passes compute one after the other.
// A faster variant of a loop must produce the same bits for every value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ameq::fft::passes {

// dst[i] = src[rev[i]] for complex indices i in [begin, end).
void reorder(const double* src, double* dst, const int32_t* rev, std::size_t begin,
             std::size_t end) noexcept;

// dst[i] = src[rev[i]] * scale (both parts) for complex indices i in [begin, end).
void reorderScaled(const double* src, double* dst, const int32_t* rev, double scale,
                   std::size_t begin, std::size_t end) noexcept;

// Two-point butterflies without multiplications over complex indices [begin, end) (begin and end
// even): dst[2j] = src[2j] + src[2j+1], dst[2j+1] = src[2j] - src[2j+1].
void firstPass(const double* src, double* dst, std::size_t begin, std::size_t end) noexcept;

// The reordering copy (times scale when `scaled`), the two-point pass and the pass of half-length
// 2 in one, for the groups of four outputs in [begin, end) (multiples of 4): with v_q the reordered
// value i+q, a = (v0 + v1, v0 - v1, v2 + v3, v2 - v3), and the twiddles wA = entry 0 and wB =
// entry n/4 of the table: dst[i] = a0 + wA*a2, dst[i+2] = a0 - wA*a2, dst[i+1] = a1 + wB*a3,
// dst[i+3] = a1 - wB*a3.
// The groups of `regions` regions `regionStride` values apart run side by side (groups i, i +
// regionStride, ...): with four regions a quarter of the size apart, their inputs share cache lines.
void reorderFirstTwoPasses(const double* src, double* dst, const int32_t* rev, bool scaled,
                           double scale, const double* wA, const double* wB, std::size_t begin,
                           std::size_t end, std::size_t regions, std::size_t regionStride) noexcept;

// `count` butterflies of one pass of half-length h, from src to dst: for k in [0, count), with
// x = src[a+k], y = src[a+h+k] and w = tw[(j+k)*stride], dst[a+k] = x + w*y and
// dst[a+h+k] = x - w*y.
void butterflies(const double* src, double* dst, std::size_t a, std::size_t h, const double* tw,
                 std::size_t j, std::size_t stride, std::size_t count) noexcept;

// The passes of half-lengths h and 2h in place, over the blocks of 4h values in [begin, end): in a
// block at b, the group of four values at b+j, b+j+h, b+j+2h, b+j+3h (j in [0, h)) runs the first
// pass on pairs (0, 1) and (2, 3) with the twiddle tw[j*stride] (stride = n/(2h)), then the second
// on pairs (0, 2) with tw[j*stride/2] and (1, 3) with tw[(j+h)*stride/2]. With `mid` non-null the
// values of the first pass are also stored there, at the same indices.
void twoPassesInPlace(double* buf, double* mid, std::size_t begin, std::size_t end, std::size_t h,
                      const double* tw, std::size_t stride) noexcept;

// The same loops for processors with AVX2 (fft/passes_avx2.cpp), giving the same bits.
namespace avx2 {
void reorderFirstTwoPasses(const double* src, double* dst, const int32_t* rev, bool scaled,
                           double scale, const double* wA, const double* wB, std::size_t begin,
                           std::size_t end, std::size_t regions, std::size_t regionStride) noexcept;
void butterflies(const double* src, double* dst, std::size_t a, std::size_t h, const double* tw,
                 std::size_t j, std::size_t stride, std::size_t count) noexcept;
void twoPassesInPlace(double* buf, double* mid, std::size_t begin, std::size_t end, std::size_t h,
                      const double* tw, std::size_t stride) noexcept;
}  // namespace avx2

// The loops that the pass schedule calls, as one set per instruction set.
struct Kernels {
  decltype(&passes::reorderFirstTwoPasses) reorderFirstTwoPasses;
  decltype(&passes::butterflies) butterflies;
  decltype(&passes::twoPassesInPlace) twoPassesInPlace;
};

// The plain loops, and the fastest set this processor runs (chosen on first use, never changed).
const Kernels& scalarKernels() noexcept;
const Kernels& kernels() noexcept;

}  // namespace ameq::fft::passes
