// The smoothing sum over a block of centre bins of one half-width, for any lane type: a lane type
// holds W consecutive centre bins side by side (a double, or a vector register of doubles), and a
// block keeps up to L::kMaxVectors of them in flight, so that the chains of dependent additions of
// different bins overlap. Every bin still gets exactly the scalar sum's operations in its order:
// acc = in[k]; for j = 1..n: acc += w[j]*in[k-j], then acc += w[j]*in[min(k+j, half)];
// out[k] = acc*scale (rectangular: no multiply by the weight 1).
//
// Each instruction-set file includes this header and instantiates it with its own lane types. Every
// name here is in an unnamed namespace, so each file compiles its own internal copy and no function
// built for a wider vector unit can be shared with, or picked by the linker for, baseline code.
#pragma once

#include <cstdint>

#include "smoothing/paths.h"

namespace ameq::smoothing {
namespace {

// Neighbour positions at or beyond half read bin half. Bins whose windows reach past it take
// this path; the others read the neighbours above them directly.
template <class L, bool Clamp>
inline typename L::V upperNeighbours(const double* in, int32_t pos, int32_t half) {
  if constexpr (Clamp) {
    return L::clampedLoad(in, pos, half);
  } else {
    (void)half;
    return L::load(in + pos);
  }
}

// A block of A lane groups. Group a starts at bin k0 + a*W, the last one at lastStart: when the
// bins of the block are not a multiple of W, the last group overlaps the one before it and works
// out some of its bins a second time, to the same bits.
template <class L, int A, bool Hann, bool Clamp>
void sumBlock(const RunArgs& r, int32_t k0, int32_t lastStart) {
  using V = typename L::V;
  const double* in = r.in;
  int32_t start[A];
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) start[a] = a + 1 < A ? k0 + a * L::W : lastStart;
  V acc[A];
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) acc[a] = L::load(in + start[a]);
  for (int32_t j = 1; j <= r.n; ++j) {
    if constexpr (Hann) {
      const V w = L::set1(r.weight[j]);
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) acc[a] = L::add(acc[a], L::mul(w, L::load(in + start[a] - j)));
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a)
        acc[a] = L::add(acc[a], L::mul(w, upperNeighbours<L, Clamp>(in, start[a] + j, r.half)));
    } else {
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) acc[a] = L::add(acc[a], L::load(in + start[a] - j));
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a)
        acc[a] = L::add(acc[a], upperNeighbours<L, Clamp>(in, start[a] + j, r.half));
    }
  }
  const V scale = L::set1(r.scale);
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) L::store(r.out + start[a], L::mul(acc[a], scale));
}

// The block of the fewest groups, up to the lane type's most, that covers `count` bins.
template <class L, bool Hann, bool Clamp, int A = 1>
void sumBlockOf(const RunArgs& r, int32_t count, int32_t k0, int32_t lastStart) {
  if constexpr (A < L::kMaxVectors) {
    if (count > A * L::W) {
      sumBlockOf<L, Hann, Clamp, A + 1>(r, count, k0, lastStart);
      return;
    }
  }
  sumBlock<L, A, Hann, Clamp>(r, k0, lastStart);
}

// Centre bins first..last of one half-width, all on one side of the top edge (Clamp: every window
// reaches past bin half; otherwise none does). Fewer bins than one lane group go to the narrower
// lane type; the rest are cut into blocks of at most kMaxVectors groups, two blocks of about equal
// size where one would not do, so that no block is left with a lone group.
template <class L, bool Hann, bool Clamp>
void sumBins(const RunArgs& r, int32_t first, int32_t last) {
  constexpr int32_t W = L::W;
  constexpr int32_t most = L::kMaxVectors * W;
  if (last - first + 1 < W) {
    if constexpr (W > 1) sumBins<typename L::Narrower, Hann, Clamp>(r, first, last);
    return;
  }
  int32_t k = first;
  while (last - k + 1 > most) {
    const int32_t left = last - k + 1;
    const int32_t take = left > 2 * most ? most : (left / 2 + W - 1) / W * W;
    sumBlockOf<L, Hann, Clamp>(r, take, k, k + take - W);  // take <= most, a multiple of W
    k += take;
  }
  int32_t count = last - k + 1;
  if (count < W) {  // only after a block: start the last one early, over bins already done
    k = last - W + 1;
    count = W;
  }
  sumBlockOf<L, Hann, Clamp>(r, count, k, last - W + 1);
}

// One run: the bins whose windows stay at or below bin half, then those that reach past it.
template <class L, bool Hann>
void sumRunOf(const RunArgs& r) {
  const int32_t lastInside = r.half - r.n;
  if (r.first <= lastInside) sumBins<L, Hann, false>(r, r.first, r.last < lastInside ? r.last : lastInside);
  if (r.last > lastInside) sumBins<L, Hann, true>(r, r.first > lastInside ? r.first : lastInside + 1, r.last);
}

template <class L>
void sumRunLanes(const RunArgs& r) {
  if (r.weight != nullptr) {
    sumRunOf<L, true>(r);
  } else {
    sumRunOf<L, false>(r);
  }
}

// One centre bin per lane group: plain doubles.
struct ScalarLanes {
  using V = double;
  static constexpr int32_t W = 1;
  static constexpr int kMaxVectors = 12;
  static V load(const double* p) { return *p; }
  static V set1(double x) { return x; }
  static V add(V a, V b) { return a + b; }
  static V mul(V a, V b) { return a * b; }
  static void store(double* p, V x) { *p = x; }
  static V clampedLoad(const double* in, int32_t pos, int32_t half) { return in[pos < half ? pos : half]; }
};

}  // namespace
}  // namespace ameq::smoothing
