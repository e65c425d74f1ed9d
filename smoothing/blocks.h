// The smoothing sums over blocks of consecutive centre bins, for any lane type: a lane type holds W
// consecutive centre bins side by side (a double, or a vector register of doubles), and a block
// keeps up to L::kMaxVectors of them in flight, so that the chains of dependent additions of
// different bins overlap. Every bin still gets exactly the scalar sum's operations in its order:
// acc = in[k]; for j = 1..n: acc += w[j]*in[k-j], then acc += w[j]*in[min(k+j, half)];
// out[k] = acc*scale (rectangular: no multiply by the weight 1). A Hann block holds bins of one
// half-width, which share the weights; a rectangular block may hold bins of several, each lane
// leaving its sum unchanged past its own n.
//
// Each instruction-set file includes this header and instantiates it with its own lane types. Every
// name here is in an unnamed namespace, so each file compiles its own internal copy and no function
// built for a wider vector unit can be shared with, or picked by the linker for, baseline code.
#pragma once

#include <cstdint>

#include "core/truncate.h"
#include "smoothing/paths.h"

namespace ameq::smoothing {
namespace {

// The rotation that builds the next Hann weights, held in locals for the loop (the stores of the
// weights could otherwise be taken to change c and s): weight[j] for j = 1..n, each step computing
// both new values from the old ones.
struct Phasor {
  double* weight = nullptr;
  int32_t n = 0;
  double c = 0;
  double s = 0;
  double v = 1;
  double u = 0;
  void step(int32_t j) {
    const double vNext = c * v - s * u;
    const double uNext = c * u + s * v;
    v = vNext;
    u = uNext;
    weight[j] = (v + 1) * 0.5;
  }
};

// Where the upper neighbours at distance j of a block's bins lie: all below bin half (read
// directly), some at or beyond it (each lane clamped), or all at or beyond it (bin half for all).
enum class Upper { Direct, Clamped, Top };

// Distances j = from..to of the sums of a block's A lane groups (see sumBlock).
template <class L, int A, bool Hann, Upper upper, bool Fuse>
inline void sumSteps(typename L::V* acc, const int32_t* start, const RunArgs& r, int32_t from,
                     int32_t to, [[maybe_unused]] Phasor& phasor) {
  using V = typename L::V;
  const double* in = r.in;
  [[maybe_unused]] const double* weight = r.weight;
  const int32_t half = r.half;
  [[maybe_unused]] const V top = L::set1(in[half]);
  for (int32_t j = from; j <= to; ++j) {
    [[maybe_unused]] V w;
    if constexpr (Hann) w = L::set1(weight[j]);
    const auto term = [&](V x) {
      if constexpr (Hann) {
        return L::mul(w, x);
      } else {
        return x;
      }
    };
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) acc[a] = L::add(acc[a], term(L::load(in + start[a] - j)));
    if constexpr (upper == Upper::Top) {
      const V t = term(top);  // the same term in every lane, as each bin's own sum has it
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) acc[a] = L::add(acc[a], t);
    } else {
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) {
        const V x = upper == Upper::Direct ? L::load(in + start[a] + j)
                                           : L::clampedLoad(in, start[a] + j, half);
        acc[a] = L::add(acc[a], term(x));
      }
    }
    if constexpr (Fuse) {
      if (j <= phasor.n) phasor.step(j);
    }
  }
}

// A block of A lane groups. Group a starts at bin k0 + a*W, the last one at lastStart: when the
// bins of the block are not a multiple of W, the last group overlaps the one before it and works
// out some of its bins a second time, to the same bits. With Clamp (windows that reach past bin
// half) the distances are cut where the upper neighbours of the highest lane reach half and where
// those of the lowest lane do. With Fuse (Hann only, the run's last block) the next weights are
// built along: weight[j] is overwritten once this block has read it, and the rotation's latency
// hides behind the sums'.
template <class L, int A, bool Hann, bool Clamp, bool Fuse = false>
void sumBlock(const RunArgs& r, int32_t k0, int32_t lastStart, const FusedRebuild* next = nullptr) {
  using V = typename L::V;
  int32_t start[A];
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) start[a] = a + 1 < A ? k0 + a * L::W : lastStart;
  V acc[A];
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) acc[a] = L::load(r.in + start[a]);
  Phasor phasor;
  if constexpr (Fuse) {
    phasor.weight = next->weight;
    phasor.n = next->n;
    phasor.c = next->c;
    phasor.s = next->s;
  }
  if constexpr (Clamp) {
    const auto clip = [&](int32_t j) { return j < 0 ? 0 : j > r.n ? r.n : j; };
    const int32_t lastDirect = clip(r.half - (lastStart + L::W - 1));  // every lane below half
    // the lowest lane still below half (single-bin groups go from Direct straight to Top)
    const int32_t lastClamped = clip(r.half - k0 - 1 > lastDirect ? r.half - k0 - 1 : lastDirect);
    sumSteps<L, A, Hann, Upper::Direct, Fuse>(acc, start, r, 1, lastDirect, phasor);
    sumSteps<L, A, Hann, Upper::Clamped, Fuse>(acc, start, r, lastDirect + 1, lastClamped, phasor);
    sumSteps<L, A, Hann, Upper::Top, Fuse>(acc, start, r, lastClamped + 1, r.n, phasor);
  } else {
    sumSteps<L, A, Hann, Upper::Direct, Fuse>(acc, start, r, 1, r.n, phasor);
  }
  const V scale = L::set1(r.scale);
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) L::store(r.out + start[a], L::mul(acc[a], scale));
  if constexpr (Fuse) {
    for (int32_t j = r.n + 1; j <= phasor.n; ++j) phasor.step(j);
  }
}

// The block of the fewest groups, up to the lane type's most, that covers `count` bins.
template <class L, bool Hann, bool Clamp, int A = 1>
void sumBlockOf(const RunArgs& r, int32_t count, int32_t k0, int32_t lastStart,
                const FusedRebuild* next) {
  if constexpr (A < L::kMaxVectors) {
    if (count > A * L::W) {
      sumBlockOf<L, Hann, Clamp, A + 1>(r, count, k0, lastStart, next);
      return;
    }
  }
  if constexpr (Hann) {
    if (next != nullptr) {
      sumBlock<L, A, Hann, Clamp, true>(r, k0, lastStart, next);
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
void sumBins(const RunArgs& r, int32_t first, int32_t last, const FusedRebuild* next) {
  constexpr int32_t W = L::W;
  constexpr int32_t most = L::kMaxVectors * W;
  if (last - first + 1 < W) {
    if constexpr (W > 1) sumBins<typename L::Narrower, Hann, Clamp>(r, first, last, next);
    return;
  }
  int32_t k = first;
  while (last - k + 1 > most) {
    const int32_t left = last - k + 1;
    const int32_t take = left > 2 * most ? most : (left / 2 + W - 1) / W * W;
    sumBlockOf<L, Hann, Clamp>(r, take, k, k + take - W, nullptr);  // take <= most, a multiple of W
    k += take;
  }
  int32_t count = last - k + 1;
  if (count < W) {  // only after a block: start the last one early, over bins already done
    k = last - W + 1;
    count = W;
  }
  sumBlockOf<L, Hann, Clamp>(r, count, k, last - W + 1, next);  // the run's last block
}

// One run: the bins whose windows stay at or below bin half, then those that reach past it. The
// last block of all builds the next weights, if asked.
template <class L, bool Hann>
void sumRunOf(const RunArgs& r, const FusedRebuild* next) {
  const int32_t lastInside = r.half - r.n;
  const bool reachesPast = r.last > lastInside;
  if (r.first <= lastInside)
    sumBins<L, Hann, false>(r, r.first, r.last < lastInside ? r.last : lastInside, reachesPast ? nullptr : next);
  if (reachesPast) sumBins<L, Hann, true>(r, r.first > lastInside ? r.first : lastInside + 1, r.last, next);
}

template <class L>
void sumRunLanes(const RunArgs& r, const FusedRebuild* next) {
  if (r.weight != nullptr) {
    sumRunOf<L, true>(r, next);
  } else {
    sumRunOf<L, false>(r, nullptr);
  }
}

// ---- rectangular window: blocks across runs of half-widths -------------------------------------

// Distances j = from..to of the sums of a block's A lane groups whose lanes have the half-widths
// laneN. Masked: some lanes have reached their n before `to`; they keep their sums unchanged.
template <class L, int A, Upper upper, bool Masked>
inline void spanSteps(typename L::V* acc, const int32_t* start, [[maybe_unused]] const typename L::V* laneN,
                      const SpanArgs& r, int32_t from, int32_t to) {
  using V = typename L::V;
  const double* in = r.in;
  const int32_t half = r.half;
  [[maybe_unused]] const V top = L::set1(in[half]);
  for (int32_t j = from; j <= to; ++j) {
    [[maybe_unused]] V live[A];
    if constexpr (Masked) {
      const V jv = L::set1(static_cast<double>(j));
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) live[a] = L::atLeast(laneN[a], jv);
    }
    const auto accumulate = [&](int a, V x) {
      if constexpr (Masked) {
        acc[a] = L::select(live[a], L::add(acc[a], x), acc[a]);
      } else {
        acc[a] = L::add(acc[a], x);
      }
    };
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) accumulate(a, L::load(in + start[a] - j));
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) {
      if constexpr (upper == Upper::Top) {
        accumulate(a, top);
      } else if constexpr (upper == Upper::Direct) {
        accumulate(a, L::load(in + start[a] + j));
      } else {
        accumulate(a, L::clampedLoad(in, start[a] + j, half));
      }
    }
  }
}

// Distances from..to, unmasked up to nMin (the smallest half-width of the block), masked beyond.
template <class L, int A, Upper upper>
inline void spanRange(typename L::V* acc, const int32_t* start, const typename L::V* laneN,
                      const SpanArgs& r, int32_t from, int32_t to, int32_t nMin) {
  const int32_t split = to < nMin ? to : nMin;
  spanSteps<L, A, upper, false>(acc, start, laneN, r, from, split);
  spanSteps<L, A, upper, true>(acc, start, laneN, r, from > split + 1 ? from : split + 1, to);
}

// A block of A lane groups placed as in sumBlock, over bins whose half-widths run from nMin (the
// first bin) to nMax (the last). Every lane reads at distances up to nMax, so the caller makes sure
// that k0 - nMax >= 0; with Clamp, neighbours at or beyond half read bin half.
template <class L, int A, bool Clamp>
void spanBlock(const SpanArgs& r, int32_t k0, int32_t lastStart, int32_t nMin, int32_t nMax) {
  using V = typename L::V;
  constexpr int32_t W = L::W;
  int32_t start[A];
  V acc[A], laneN[A], scale[A];
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) {
    start[a] = a + 1 < A ? k0 + a * W : lastStart;
    double n[W], s[W];
    for (int32_t i = 0; i < W; ++i) {
      const int32_t width = truncToInt((start[a] + i) * r.spread);
      n[i] = width;
      s[i] = 1.0 / (2 * width + 1);
    }
    laneN[a] = L::load(n);
    scale[a] = L::load(s);
    acc[a] = L::load(r.in + start[a]);
  }
  if constexpr (Clamp) {
    const auto clip = [&](int32_t j) { return j < 0 ? 0 : j > nMax ? nMax : j; };
    const int32_t lastDirect = clip(r.half - (lastStart + W - 1));
    const int32_t lastClamped = clip(r.half - k0 - 1 > lastDirect ? r.half - k0 - 1 : lastDirect);
    spanRange<L, A, Upper::Direct>(acc, start, laneN, r, 1, lastDirect, nMin);
    spanRange<L, A, Upper::Clamped>(acc, start, laneN, r, lastDirect + 1, lastClamped, nMin);
    spanRange<L, A, Upper::Top>(acc, start, laneN, r, lastClamped + 1, nMax, nMin);
  } else {
    spanRange<L, A, Upper::Direct>(acc, start, laneN, r, 1, nMax, nMin);
  }
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) L::store(r.out + start[a], L::mul(acc[a], scale[a]));
}

template <class L, bool Clamp, int A = 1>
void spanBlockOf(const SpanArgs& r, int32_t count, int32_t k0, int32_t lastStart, int32_t nMin,
                 int32_t nMax) {
  if constexpr (A < L::kMaxVectors) {
    if (count > A * L::W) {
      spanBlockOf<L, Clamp, A + 1>(r, count, k0, lastStart, nMin, nMax);
      return;
    }
  }
  spanBlock<L, A, Clamp>(r, k0, lastStart, nMin, nMax);
}

// The `count` bins from k0, the last group at lastStart. Near bin 0, where the widest lane would
// read below bin 0 at distances no other lane reaches, the bins go run by run instead.
template <class L>
void spanChunk(const SpanArgs& r, int32_t count, int32_t k0, int32_t lastStart) {
  const int32_t lastBin = lastStart + L::W - 1;
  const int32_t nMin = truncToInt(k0 * r.spread);
  const int32_t nMax = truncToInt(lastBin * r.spread);
  if (k0 - nMax < 0) {
    for (int32_t k = k0; k <= lastBin;) {
      const int32_t n = truncToInt(k * r.spread);
      int32_t last = k;
      while (last < lastBin && truncToInt((last + 1) * r.spread) == n) ++last;
      sumRunOf<L, false>(RunArgs{r.in, r.out, nullptr, n, 1.0 / (2 * n + 1), r.half, k, last}, nullptr);
      k = last + 1;
    }
  } else if (lastBin + nMax > r.half) {
    spanBlockOf<L, true>(r, count, k0, lastStart, nMin, nMax);
  } else {
    spanBlockOf<L, false>(r, count, k0, lastStart, nMin, nMax);
  }
}

// Centre bins first..last of the rectangular window, cut into blocks as sumBins cuts a run.
template <class L>
void sumSpan(const SpanArgs& r, int32_t first, int32_t last) {
  constexpr int32_t W = L::W;
  constexpr int32_t most = L::kMaxVectors * W;
  if (last - first + 1 < W) {
    if constexpr (W > 1) sumSpan<typename L::Narrower>(r, first, last);
    return;
  }
  int32_t k = first;
  while (last - k + 1 > most) {
    const int32_t left = last - k + 1;
    const int32_t take = left > 2 * most ? most : (left / 2 + W - 1) / W * W;
    spanChunk<L>(r, take, k, k + take - W);
    k += take;
  }
  int32_t count = last - k + 1;
  if (count < W) {
    k = last - W + 1;
    count = W;
  }
  spanChunk<L>(r, count, k, last - W + 1);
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
  static V atLeast(V a, V b) { return a >= b ? 1.0 : 0.0; }  // a mask: 1 where a >= b
  static V select(V mask, V yes, V no) { return mask != 0 ? yes : no; }
};

}  // namespace
}  // namespace ameq::smoothing
