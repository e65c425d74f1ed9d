// The inner loops of the transforms: the passes of the complex transform (scheduled in
// complex_fft.cpp), the split and merge steps of the real transforms and the separation of two
// real spectra. Each works on interleaved complex arrays and defines the arithmetic of every value
// it writes: every butterfly is the radix-2 one, t = w*y as (w.re*y.re - w.im*y.im,
// w.re*y.im + w.im*y.re), then x + t and x - t, with w an entry of the twiddle table. Loops that
// fuse passes keep the values in between in registers; they compute exactly what the passes
// compute one after the other. A faster variant of a loop must produce the same bits for every
// value.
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
// With four regions or more, regions*regionStride is the size (the loops take the four groups a
// quarter of the size apart together).
using ReorderFirstTwoPasses = void (*)(const double* src, double* dst, const int32_t* rev,
                                       bool scaled, double scale, const double* wA,
                                       const double* wB, std::size_t begin, std::size_t end,
                                       std::size_t regions, std::size_t regionStride) noexcept;

// `passes` (1 ..= 4) consecutive passes of half-lengths h, 2h, ..., 2^(passes-1)*h, over the
// blocks of 2^passes*h values in [begin, end), reading src and writing the last pass's values to
// dst (src itself for passes in place); the values in between stay in registers. The pass of
// half-length g pairs x = value b+j and y = value b+g+j of each block of 2g values at b, j in
// [0, g), with w = tw[j*(n/(2g))]: x + w*y and x - w*y. stride = n/(2h). With `mid` non-null
// (passes >= 2) the values of the pass before the last are also stored there, at the same indices.
using PassGroup = void (*)(const double* src, double* dst, double* mid, std::size_t begin,
                           std::size_t end, std::size_t h, int passes, const double* tw,
                           std::size_t stride) noexcept;

// The split step of the real forward transform: with z the half-size spectrum Z (m values, in
// the upper half of out, z = out + 2m) and w the forward twiddle table of size 2m, for every pair
// (k, m-k), k = 1 .. m/2: out[k] and out[m-k] from Z[k] = (a, b), Z[m-k] = (c, d) and W[k] as
//   (0.5*((a + c) + wr*(b + d) + wi*(a - c)), 0.5*((b - d) - wr*(a - c) + wi*(b + d)))
// (bin m-k the same with Z[k] and Z[m-k] exchanged), and unless halfOnly the conjugates into bins
// 2m-k and 2m-(m-k), over the Z values of the same pair, once both bins of the pair are made.
using RealSplit = void (*)(const double* z, double* out, const double* w, std::size_t m,
                           bool halfOnly) noexcept;

// The merge step of the real inverse transform, for k = 1 .. m-1 with X[k] = (a, b),
// X[m-k] = (c, d): work[k] = (0.5*((a + c) - wr*(b + d) + wi*(a - c)),
// 0.5*((b - d) + wr*(a - c) + wi*(b + d))). in and work do not overlap.
using RealMerge = void (*)(const double* in, double* work, const double* w, std::size_t m) noexcept;

// The separation of two real sequences' spectra from Z = outA (size values), for k = 1 .. size/2-1
// with Z[k] = (a, b), Z[size-k] = (c, d): outA[k] = (0.5*(a + c), 0.5*(b - d)),
// outB[k] = (0.5*(b + d), 0.5*(c - a)); unless halfOnly, bins size-k of both get the conjugates.
using PairSeparate = void (*)(double* outA, double* outB, std::size_t size, bool halfOnly) noexcept;

// The loops that the transforms call, as one set per instruction set (fft/loops.h writes them
// once for any lane type of fft/lanes.h; each instruction-set file instantiates them with its own):
// plain (fft/scalar.cpp, the definition of every result), SSE2 (fft/sse2.cpp, the x86-64 baseline),
// AVX2 (fft/avx2.cpp) and NEON (fft/neon.cpp, 64-bit ARM). The one table of them is
// core/vector_paths.cpp.
struct Kernels {
  ReorderFirstTwoPasses reorderFirstTwoPasses;
  PassGroup passGroup;
  RealSplit realSplit;
  RealMerge realMerge;
  PairSeparate pairSeparate;
};

extern const Kernels plainLoops;

// The fastest set this processor runs (chosen on first use, never changed).
const Kernels& kernels() noexcept;

}  // namespace ameq::fft::passes
