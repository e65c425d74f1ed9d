// The transform loops for any complex lane type of fft/lanes.h (a register of W complex values).
// Every value a loop writes sees the plain loops' operations on the same operands in the same
// order: the twiddle product t = w*y is (w.re*y.re - w.im*y.im, w.re*y.im + w.im*y.re), two
// multiplications then one subtraction and one addition (the subtraction as the addition of the
// negated product, which is the same to the bit), never a fused multiply-add.
//
// Each instruction-set file includes this header and instantiates it with its own lane types.
// Every name here is in an unnamed namespace, so each file compiles its own internal copy and no
// function built for a wider vector unit can be shared with, or picked by the linker for, baseline
// code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "fft/lanes.h"
#include "fft/kernels.h"

namespace ameq::fft::passes {
namespace {

// t = w*y, with w turned (L::turned): (w.re*y.re + (-w.im)*y.im, w.re*y.im + w.im*y.re), which is
// (w.re*y.re - w.im*y.im, w.re*y.im + w.im*y.re) to the bit: a - b is a + (-b), and (-w.im)*y.im
// is -(w.im*y.im), rounding being symmetric.
template <class L>
inline typename L::V twiddled(const typename L::Tw& w, typename L::V y) noexcept {
  return L::add(L::mul(w.re, y), L::mul(w.im, L::swapParts(y)));
}

// The radix-2 butterfly: (x, y) becomes (x + w*y, x - w*y).
template <class L>
inline void butterfly(typename L::V& x, typename L::V& y, const typename L::Tw& w) noexcept {
  const typename L::V t = twiddled<L>(w, y);
  const typename L::V top = L::add(x, t);
  y = L::sub(x, t);
  x = top;
}

// The reordering copy with the passes of half-lengths 1 and 2, for lanes of one complex value.
template <class L>
void reorderFirstTwoPassesLanes(const double* src, double* dst, const int32_t* rev, bool scaled,
                                double scale, const double* wA, const double* wB,
                                std::size_t begin, std::size_t end, std::size_t regions,
                                std::size_t regionStride) noexcept {
  static_assert(L::W == 1, "one complex value per lane");
  const typename L::Tw w0 = L::turned(L::twiddles(wA, 0, 0));
  const typename L::Tw w1 = L::turned(L::twiddles(wB, 0, 0));
  const typename L::V s = L::set1(scale);
  for (std::size_t g = begin; g < end; g += 4) {
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t i = g + q * regionStride;
      typename L::V v[4];
      for (std::size_t r = 0; r < 4; ++r) {
        v[r] = L::load(src, static_cast<std::size_t>(rev[i + r]));
        if (scaled) v[r] = L::mul(v[r], s);
      }
      typename L::V a0 = L::add(v[0], v[1]), a1 = L::sub(v[0], v[1]);
      typename L::V a2 = L::add(v[2], v[3]), a3 = L::sub(v[2], v[3]);
      butterfly<L>(a0, a2, w0);
      butterfly<L>(a1, a3, w1);
      L::store(dst, i, a0);
      L::store(dst, i + 1, a1);
      L::store(dst, i + 2, a2);
      L::store(dst, i + 3, a3);
    }
  }
}

// The reordering copy with the first two passes for the four groups of four outputs at i + q*n/4,
// q = 0 .. 3 (i a multiple of 4 below n/4, quarter = n/4). With s = rev[i], the rows of group
// rev(s + g) are source values s + g + (0, n/2, n/4, 3n/4): row r of W neighbouring groups is one
// load of W neighbouring source values. The two passes run on the rows, each lane one group, then
// the rows are turned into each group's four outputs.
template <class L>
inline void reorderQuarterGroups(const double* src, double* dst, const int32_t* rev, bool scaled,
                                 typename L::V scale, const typename L::Tw& w0,
                                 const typename L::Tw& w1, std::size_t i,
                                 std::size_t quarter) noexcept {
  constexpr std::size_t W = L::W;
  const std::size_t s = static_cast<std::size_t>(rev[i]);
  // rev(i + r) - rev(i) for the rows, and equally the offset of group rev(s + g) from i.
  const std::size_t offset[4] = {0, 2 * quarter, quarter, 3 * quarter};
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; k += W) {
    typename L::V v[4];
#pragma GCC unroll 4
    for (std::size_t r = 0; r < 4; ++r) {
      v[r] = L::load(src, s + offset[r] + k);
      if (scaled) v[r] = L::mul(v[r], scale);
    }
    typename L::V f[4] = {L::add(v[0], v[1]), L::sub(v[0], v[1]), L::add(v[2], v[3]),
                          L::sub(v[2], v[3])};
    butterfly<L>(f[0], f[2], w0);
    butterfly<L>(f[1], f[3], w1);
    typename L::V c[4];
    L::columns(f, c);
    constexpr std::size_t kPerGroup = 4 / W;
#pragma GCC unroll 4
    for (std::size_t g = 0; g < W; ++g)
#pragma GCC unroll 4
      for (std::size_t q = 0; q < kPerGroup; ++q)
        L::store(dst, i + offset[k + g] + q * W, c[g * kPerGroup + q]);
  }
}

// The reordering copy with the first two passes, four groups a quarter of the size apart at a
// time (fewer than four regions: one group at a time).
template <class L>
void reorderQuartersLanes(const double* src, double* dst, const int32_t* rev, bool scaled,
                          double scale, const double* wA, const double* wB, std::size_t begin,
                          std::size_t end, std::size_t regions, std::size_t regionStride) noexcept {
  using One = std::conditional_t<L::W == 1, L, PlainLanes>;
  if (regions < 4)
    return reorderFirstTwoPassesLanes<One>(src, dst, rev, scaled, scale, wA, wB, begin, end,
                                           regions, regionStride);
  const typename L::Tw w0 = L::turned({L::set1(wA[0]), L::set1(wA[1])});
  const typename L::Tw w1 = L::turned({L::set1(wB[0]), L::set1(wB[1])});
  const typename L::V s = L::set1(scale);
  const std::size_t quarter = regions / 4 * regionStride;
  for (std::size_t g = begin; g < end; g += 4)
    for (std::size_t q = 0; q < regions / 4; ++q)
      reorderQuarterGroups<L>(src, dst, rev, scaled, s, w0, w1, g + q * regionStride, quarter);
}

// One group of 2^P values h apart (rows r = 0 .. 2^P-1 at i0 + r*h) through P passes; w holds
// the twiddles of stage s = 0 .. P-1 one after the other, 2^s of them per stage (for the rows
// r mod 2^s). With mid non-null the values before the last stage are stored there as well.
template <class L, int P>
inline void group(const double* src, double* dst, double* mid, std::size_t i0, std::size_t h,
                  const typename L::Tw* w) noexcept {
  constexpr std::size_t R = std::size_t{1} << P;
  typename L::V v[R];
#pragma GCC unroll 16
  for (std::size_t r = 0; r < R; ++r) v[r] = L::load(src, i0 + r * h);
  std::size_t first = 0;
#pragma GCC unroll 4
  for (int s = 0; s < P; ++s) {
    const std::size_t d = std::size_t{1} << s;
    if (s == P - 1 && mid != nullptr) {
#pragma GCC unroll 16
      for (std::size_t r = 0; r < R; ++r) L::store(mid, i0 + r * h, v[r]);
    }
#pragma GCC unroll 16
    for (std::size_t r = 0; r < R; ++r)
      if ((r & d) == 0) butterfly<L>(v[r], v[r + d], w[first + (r & (d - 1))]);
    first += d;
  }
#pragma GCC unroll 16
  for (std::size_t r = 0; r < R; ++r) L::store(dst, i0 + r * h, v[r]);
}

// passGroupOf for the columns [first, last) of every block (last - first a multiple of W).
template <class L, int P>
void passColumnsOf(const double* src, double* dst, double* mid, std::size_t begin,
                   std::size_t end, std::size_t h, const double* tw, std::size_t stride,
                   std::size_t first, std::size_t last) noexcept {
  constexpr std::size_t W = L::W;
  constexpr std::size_t kPerColumn = (std::size_t{1} << P) - 1;
  const std::size_t span = h << P;
  const auto gather = [&](typename L::Tw* w, std::size_t j) {
    std::size_t k = 0;
    for (int s = 0; s < P; ++s) {
      const std::size_t step = stride >> s;
      for (std::size_t q = 0; q < (std::size_t{1} << s); ++q)
        w[k++] = L::turned(L::twiddles(tw, (j + q * h) * step, step));
    }
  };
  if (end - begin <= 2 * span) {  // one or two blocks: each twiddle is used where it is gathered
    for (std::size_t b = begin; b < end; b += span) {
      for (std::size_t j = first; j < last; j += W) {
        typename L::Tw w[kPerColumn];
        gather(w, j);
        group<L, P>(src, dst, mid, b + j, h, w);
      }
    }
    return;
  }
  // The twiddles of a run of columns are gathered once and serve every block: in the table they
  // lie n/(2h) entries apart and each block would fetch them again.
  constexpr std::size_t kChunk = 32;
  typename L::Tw w[kChunk / W * kPerColumn];
  for (std::size_t j0 = first; j0 < last; j0 += kChunk) {
    const std::size_t count = last - j0 < kChunk ? last - j0 : kChunk;
    for (std::size_t j = 0; j < count; j += W) gather(w + j / W * kPerColumn, j0 + j);
    if (count <= 2 * W) {  // few columns: the blocks in the inner loop, not the loop overheads
      for (std::size_t j = 0; j < count; j += W)
        for (std::size_t b = begin; b < end; b += span)
          group<L, P>(src, dst, mid, b + j0 + j, h, w + j / W * kPerColumn);
      continue;
    }
    for (std::size_t b = begin; b < end; b += span)
      for (std::size_t j = 0; j < count; j += W)
        group<L, P>(src, dst, mid, b + j0 + j, h, w + j / W * kPerColumn);
  }
}

// Half-lengths from which a pass group lines its registers up with the cache lines of dst (below,
// the columns left to run one at a time cost more than the straddling stores).
constexpr std::size_t kLinedUpFrom = 64;

// The passes of half-lengths h, 2h, ..., 2^(P-1)*h over the blocks of 2^P*h values in
// [begin, end), from src into dst (which may be src). In the pass of half-length h*2^s, row r of
// column j (bit s of r clear) is the x of the butterfly at position j + (r mod 2^s)*h of its
// block, with twiddle entry (j + (r mod 2^s)*h)*(stride >> s), stride = n/(2h), and row r + 2^s
// is its y: the plain pass's pairs and twiddles, the passes in their order.
// Where dst does not start a register's width into a cache line, the registers start `lead`
// columns into each block, so that none of their stores straddles two lines; the W columns left
// at the two ends of each block run one at a time.
template <class L, int P>
void passGroupOf(const double* src, double* dst, double* mid, std::size_t begin, std::size_t end,
                 std::size_t h, const double* tw, std::size_t stride) noexcept {
  constexpr std::size_t W = L::W;
  constexpr std::size_t kBytes = 16 * W;
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(dst) % kBytes;
  const std::size_t lead =
      W > 1 && h >= kLinedUpFrom && offset % 16 == 0 ? (kBytes - offset) % kBytes / 16 : 0;
  if (lead == 0) return passColumnsOf<L, P>(src, dst, mid, begin, end, h, tw, stride, 0, h);
  passColumnsOf<PlainLanes, P>(src, dst, mid, begin, end, h, tw, stride, 0, lead);
  passColumnsOf<L, P>(src, dst, mid, begin, end, h, tw, stride, lead, h - W + lead);
  passColumnsOf<PlainLanes, P>(src, dst, mid, begin, end, h, tw, stride, h - W + lead, h);
}

template <class L>
void passGroupLanes(const double* src, double* dst, double* mid, std::size_t begin,
                    std::size_t end, std::size_t h, int passes, const double* tw,
                    std::size_t stride) noexcept {
  switch (passes) {
    case 1: return passGroupOf<L, 1>(src, dst, nullptr, begin, end, h, tw, stride);
    case 2: return passGroupOf<L, 2>(src, dst, mid, begin, end, h, tw, stride);
    case 3: return passGroupOf<L, 3>(src, dst, mid, begin, end, h, tw, stride);
    default: return passGroupOf<L, 4>(src, dst, mid, begin, end, h, tw, stride);
  }
}

// Two bins of the split (forward) or merge (inverse) step, from z = Z[k] = (a, b), zc = Z[m-k] =
// (c, d) and w = W[k]: with P = z + zc and M = z - zc,
//   0.5*(((a + c) + wr*(b + d)) + wi*(a - c), ((b - d) - wr*(a - c)) + wi*(b + d))   split
//   0.5*(((a + c) - wr*(b + d)) + wi*(a - c), ((b - d) + wr*(a - c)) + wi*(b + d))   merge
template <class L, bool kMerge>
inline typename L::V splitBins(typename L::V z, typename L::V zc, const typename L::Tw& w) noexcept {
  const typename L::V p = L::add(z, zc), m = L::sub(z, zc);
  const typename L::V first = L::reIm(p, m);  // (a + c, b - d)
  const typename L::V y = L::reIm(m, p);      // (a - c, b + d)
  const typename L::V s = L::mul(w.re, L::swapParts(y));  // (wr*(b + d), wr*(a - c))
  const typename L::V sum = kMerge ? L::subAdd(first, s) : L::reIm(L::add(first, s), L::sub(first, s));
  return L::mul(L::set1(0.5), L::add(sum, L::mul(w.im, y)));
}

// Bins k .. k+W-1 and their partners m-k .. m-k-(W-1) (partners in reverse order in one value).
template <class L, bool kMerge>
inline void splitPairs(const double* z, double* out, const double* w, std::size_t m,
                       std::size_t size, bool halfOnly, std::size_t k) noexcept {
  constexpr std::size_t W = L::W;
  const std::size_t kk = m - k;
  const typename L::V zk = L::load(z, k), zkk = L::reverse(L::load(z, kk - (W - 1)));
  // The twiddles of bins k .. and of the partners lie side by side in the table: one load each.
  const typename L::V bins = splitBins<L, kMerge>(zk, zkk, L::split(L::load(w, k)));
  const typename L::V mirrors =
      splitBins<L, kMerge>(zkk, zk, L::split(L::reverse(L::load(w, kk - (W - 1)))));
  L::store(out, k, bins);
  L::store(out, kk - (W - 1), L::reverse(mirrors));
  if (!kMerge && !halfOnly) {
    L::store(out, size - k - (W - 1), L::reverse(L::conj(bins)));
    L::store(out, size - kk, L::conj(mirrors));
  }
}

// The split step of the real forward transform (kMerge false, into out) or the merge step of the
// inverse one (kMerge true, into work, never the mirror bins): pairs of bins (k, m-k) from k = 1
// while the W bins at k and the W at m-k are distinct, the rest one pair at a time.
template <class L, bool kMerge>
void splitOrMerge(const double* z, double* out, const double* w, std::size_t m,
                  bool halfOnly) noexcept {
  constexpr std::size_t W = L::W;
  const std::size_t size = 2 * m;
  std::size_t k = 1;
  for (; k + 2 * (W - 1) < m - k; k += W) splitPairs<L, kMerge>(z, out, w, m, size, halfOnly, k);
  for (; k <= m - k; ++k) splitPairs<PlainLanes, kMerge>(z, out, w, m, size, halfOnly, k);
}

template <class L>
void realSplitLanes(const double* z, double* out, const double* w, std::size_t m,
                    bool halfOnly) noexcept {
  splitOrMerge<L, false>(z, out, w, m, halfOnly);
}

template <class L>
void realMergeLanes(const double* in, double* work, const double* w, std::size_t m) noexcept {
  splitOrMerge<L, true>(in, work, w, m, true);
}

// Bins k .. k+W-1 of the separation of two real spectra with their partners size-k ..
// size-k-(W-1), which no other bin reads: their mirror bins are written at once.
template <class L>
inline void separateBins(double* outA, double* outB, std::size_t size, bool halfOnly,
                         std::size_t k) noexcept {
  constexpr std::size_t W = L::W;
  const typename L::V half = L::set1(0.5);
  const typename L::V z = L::load(outA, k), zc = L::reverse(L::load(outA, size - k - (W - 1)));
  const typename L::V p = L::add(z, zc), d = L::sub(z, zc), n = L::sub(zc, z);
  const typename L::V a = L::mul(half, L::reIm(p, d));                // (0.5*(a + c), 0.5*(b - d))
  const typename L::V b = L::mul(half, L::swapParts(L::reIm(n, p)));  // (0.5*(b + d), 0.5*(c - a))
  L::store(outA, k, a);
  L::store(outB, k, b);
  if (!halfOnly) {
    L::store(outA, size - k - (W - 1), L::reverse(L::conj(a)));
    L::store(outB, size - k - (W - 1), L::reverse(L::conj(b)));
  }
}

template <class L>
void pairSeparateLanes(double* outA, double* outB, std::size_t size, bool halfOnly) noexcept {
  constexpr std::size_t W = L::W;
  const std::size_t m = size / 2;
  std::size_t k = 1;
  for (; k + (W - 1) < m; k += W) separateBins<L>(outA, outB, size, halfOnly, k);
  for (; k < m; ++k) separateBins<PlainLanes>(outA, outB, size, halfOnly, k);
}

// The set of loops of a lane type; `reorder` replaces the reordering copy where a lane type has
// its own.
template <class L>
constexpr Kernels loopSetOf(decltype(Kernels::reorderFirstTwoPasses) reorder) noexcept {
  return {reorder, &passGroupLanes<L>, &realSplitLanes<L>, &realMergeLanes<L>,
          &pairSeparateLanes<L>};
}

template <class L>
constexpr Kernels loopSetOf() noexcept {
  return loopSetOf<L>(&reorderQuartersLanes<L>);
}

}  // namespace
}  // namespace ameq::fft::passes
