// The smoothing sums over blocks of centre bins, for any lane type of smoothing/lanes.h. A block keeps up to
// a few registers of bins in flight, so that the chains of dependent additions of different bins
// overlap. Every bin still gets exactly the scalar sum's operations in its order:
// acc = in[k]; for j = 1..n: acc += w[j]*in[k-j], then acc += w[j]*in[min(k+j, half)];
// out[k] = acc*scale (rectangular: every w[j] is 1 and is not multiplied). Lanes of one block may
// have different half-widths n; a lane whose window has ended keeps its sum by a blend, never by
// adding a zero (that would turn -0 into +0, and 0*inf into NaN).
//
// Where the Hann weights come from:
// - a table of several consecutive half-widths side by side (TableWeights), built by one rotation
//   per lane, the lanes of a register holding consecutive half-widths, each with its own c and s.
//   Each weight is stored W times over, so that the weights of a register of bins, whose lanes
//   hold one half-width or two consecutive ones, are one plain load; or, for lanes that permute a
//   register (PermutedTableWeights), once, a register's weights being its row placed by one
//   permute. Used while a half-width's run of bins fills a register. The table of the next group
//   of half-widths is built during the last block of the current group, so that the rotation's
//   chain of dependent steps overlaps the sums.
// - each lane's own rotation, carried along the sum (RotatedWeights), for windows so wide that the
//   half-width changes within a register.
// Either way each weight is the same double as the scalar rebuild's: the same operations on the
// same values in the same order.
//
// Each instruction-set file includes this header and instantiates it with its own lane types. Every
// name here is in an unnamed namespace, so each file compiles its own internal copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/truncate.h"
#include "smoothing/lanes.h"
#include "smoothing/kernels.h"

namespace ameq::smoothing {
namespace {

inline int32_t widthAt(int32_t k, double spread) { return truncToInt(k * spread); }

// One array's sums: input, output, the top bin and the width rule.
struct Geometry {
  const double* in;
  double* out;
  int32_t half;
  double spread;
};

// ---- where the weights come from ----------------------------------------------------------------
// A weight source for a block of A registers of lane type L: before(j) readies the weights of
// distance j, weight(a, j) is register a's weight there and term(weight, x) its term for the
// neighbour values x; after(j) runs once the terms of distance j are added, finish(j) once the
// block's last distance j - 1 is done.

// The bins of a block's registers: register a holds bins start[a] .. start[a] + W - 1, from k0 on
// in steps of W, the last one at lastStart (overlapping the one before it when the block's bins
// are not a multiple of W: a bin worked out twice gets the same bits twice).
template <int32_t W, int A>
struct Starts {
  int32_t k0;
  int32_t lastStart;
  int32_t operator[](int a) const { return a + 1 < A ? k0 + a * W : lastStart; }
};

struct NoContext {};

// Rectangular window: every weight is 1, the scale 1/(2n + 1).
template <class L, int A>
struct UnitWeights {
  using V = typename L::V;
  static constexpr int kMostVectors = L::kMaxVectors;
  static constexpr bool kStaggered = true;
  UnitWeights(const NoContext&, const int32_t*) {}
  static double scaleOf(int32_t n) { return 1.0 / (2 * n + 1); }
  void before(int32_t) {}
  V weight(int, int32_t) const { return V{}; }
  static V term(V, V x) { return x; }
  void after(int32_t) {}
  void finish(int32_t) {}
};

// The rotation's step of the last half-width asked for, kept for consecutive bins that share it.
struct StepCache {
  int32_t n = -1;
  double c = 0;
  double s = 0;
  void at(int32_t m) {
    if (m == n) return;
    rotationStep(m, &c, &s);
    n = m;
  }
};
struct RotatedContext {
  StepCache* cache;
};

// Hann window, each lane rotating its own unit phasor v = 1, u = 0 by its own theta:
// (v, u) = (c*v - s*u, c*u + s*v), then w = (v + 1)*0.5, once per distance.
template <class L, int A>
struct RotatedWeights {
  using V = typename L::V;
  static constexpr int kMostVectors = L::kMaxRotated;
  static constexpr bool kStaggered = false;  // every register's rotation steps with the distance
  V c[A], s[A], v[A], u[A], w[A];
  RotatedWeights(const RotatedContext& ctx, const int32_t* width) {
    for (int a = 0; a < A; ++a) {
      double cl[L::W], sl[L::W];
      for (int32_t i = 0; i < L::W; ++i) {
        ctx.cache->at(width[a * L::W + i]);
        cl[i] = ctx.cache->c;
        sl[i] = ctx.cache->s;
      }
      c[a] = L::load(cl);
      s[a] = L::load(sl);
      v[a] = L::set1(1.0);
      u[a] = L::set1(0.0);
    }
  }
  static double scaleOf(int32_t n) { return 1.0 / (n + 1); }
  void before(int32_t) {
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) {
      const V vNext = L::sub(L::mul(c[a], v[a]), L::mul(s[a], u[a]));
      const V uNext = L::add(L::mul(c[a], u[a]), L::mul(s[a], v[a]));
      v[a] = vNext;
      u[a] = uNext;
      w[a] = L::mul(L::add(v[a], L::set1(1.0)), L::set1(0.5));
    }
  }
  V weight(int a, int32_t) const { return w[a]; }
  static V term(V weight, V x) { return L::mul(weight, x); }
  void after(int32_t) {}
  void finish(int32_t) {}
};

// The rotation that builds a table's weights: P registers of L lanes, lane i of the group holding
// half-width m0 + i. Its weight of distance j is stored C = L::kTableCopies times over at
// table[j*stride + i*C], stride = P*L::W*C, for rows 1..rows.
template <class L, int P>
struct TableRotation {
  using V = typename L::V;
  static constexpr int32_t C = L::kTableCopies;
  static constexpr int32_t kStride = P * L::W * C;
  V c[P], s[P], v[P], u[P];
  double* table = nullptr;
  int32_t rows = 0;
  TableRotation() = default;
  TableRotation(double* t, int32_t m0, int32_t lastRow) : table(t) {
    rows = m0 + P * L::W - 1 < lastRow ? m0 + P * L::W - 1 : lastRow;
    for (int p = 0; p < P; ++p) {
      double cl[L::W], sl[L::W];
      for (int32_t i = 0; i < L::W; ++i) rotationStep(m0 + p * L::W + i, &cl[i], &sl[i]);
      c[p] = L::load(cl);
      s[p] = L::load(sl);
      v[p] = L::set1(1.0);
      u[p] = L::set1(0.0);
    }
  }
  // Each lane of w stored W times over, side by side. Within each pair of lanes the two are
  // duplicated in place and the pair is stored W/2 times: no shuffle crosses from one pair of
  // lanes to another.
  static void storeLanes(double* at, V w) {
    if constexpr (C == 1) {
      L::store(at, w);
    } else {
      const V even = L::dupEven(w), odd = L::dupOdd(w);
      storePairs(at, even, odd, std::make_integer_sequence<int, L::W / 2>{});
    }
  }
  template <int... I>
  static void storePairs(double* at, V even, V odd, std::integer_sequence<int, I...>) {
    (storePair<I>(at, even, odd), ...);
  }
  template <int I>
  static void storePair(double* at, V even, V odd) {
#pragma GCC unroll 8
    for (int32_t r = 0; r < L::W; r += 2) {
      L::template storePair<I>(at + (2 * I) * L::W + r, even);
      L::template storePair<I>(at + (2 * I + 1) * L::W + r, odd);
    }
  }
  void step(int32_t j) {
    double* row = table + static_cast<std::ptrdiff_t>(j) * kStride;
#pragma GCC unroll 8
    for (int p = 0; p < P; ++p) {
      const V vNext = L::sub(L::mul(c[p], v[p]), L::mul(s[p], u[p]));
      const V uNext = L::add(L::mul(c[p], u[p]), L::mul(s[p], v[p]));
      v[p] = vNext;
      u[p] = uNext;
      storeLanes(row + p * L::W * C, L::mul(L::add(v[p], L::set1(1.0)), L::set1(0.5)));
    }
  }
  void run(int32_t from) {
    for (int32_t j = from; j <= rows; ++j) step(j);
  }
};

// The table of one group of half-widths m0, m0 + 1, ..., each weight `copies` times over.
struct TableContext {
  const double* table;
  int32_t stride;
  int32_t copies;
  int32_t m0;
};

// Register a's lanes hold half-width n, or n in the first p lanes and n + 1 in the rest: its
// weights are the `copies`-fold copies of n's weight read from their last p, then n + 1's.
template <class L, int A>
struct TableWeights {
  using V = typename L::V;
  static constexpr int kMostVectors = L::kMaxVectors;
  static constexpr bool kStaggered = true;
  const double* column[A];
  int32_t stride;
  TableWeights(const TableContext& ctx, const int32_t* width) : stride(ctx.stride) {
    for (int a = 0; a < A; ++a) {
      const int32_t n = width[a * L::W];
      int32_t p = 1;
      while (p < L::W && width[a * L::W + p] == n) ++p;
      column[a] = ctx.table + (n - ctx.m0) * ctx.copies + (ctx.copies - p);
    }
  }
  static double scaleOf(int32_t n) { return 1.0 / (n + 1); }
  void before(int32_t) {}
  V weight(int a, int32_t j) const {
    if constexpr (L::W == 1) {
      // Single-bin registers: neighbours of one half-width share the load.
      if (a > 0 && column[a] == column[a - 1]) return last;
      last = L::inRegister(L::load(column[a] + static_cast<std::ptrdiff_t>(j) * stride));
      return last;
    } else {
      return L::inRegister(L::load(column[a] + static_cast<std::ptrdiff_t>(j) * stride));
    }
  }
  mutable V last{};
  static V term(V weight, V x) { return L::mul(weight, x); }
  void after(int32_t) {}
  void finish(int32_t) {}
};

// The permute indices of lane types that have them.
template <class L, bool kPermutes>
struct IndexOf {
  struct type {};
};
template <class L>
struct IndexOf<L, true> {
  using type = typename L::Index;
};

// The same from a table that holds each weight once (copies 1), a row of one distance holding the
// group's half-widths side by side: lane i of register a takes the row's place width - m0. Lanes
// that permute a register read the row once and place its weights with one permute; narrower
// lanes (the short runs at a group's edges) pick each lane's weight.
template <class L, int A>
struct PermutedTableWeights {
  using V = typename L::V;
  static constexpr int kMostVectors = L::kMaxVectors;
  static constexpr bool kStaggered = true;
  static constexpr bool kPermutes = L::kPermutesRows;
  static_assert(!kPermutes || L::kGroupRuns <= L::W, "a permuted row holds at most one register's doubles");
  const double* table;
  int32_t stride;
  int32_t place[A * L::W];
  PermutedTableWeights(const TableContext& ctx, const int32_t* width) : table(ctx.table), stride(ctx.stride) {
    for (int32_t i = 0; i < A * L::W; ++i) place[i] = width[i] - ctx.m0;
    if constexpr (kPermutes)
      for (int a = 0; a < A; ++a) index[a] = L::placeIndex(place + a * L::W);
  }
  static double scaleOf(int32_t n) { return 1.0 / (n + 1); }
  void before(int32_t) {}
  V weight(int a, int32_t j) const {
    const double* row = table + static_cast<std::ptrdiff_t>(j) * stride;
    if constexpr (kPermutes) {
      return L::inRegister(L::permuteRow(row, index[a]));
    } else {
      double lanes[L::W];
      for (int32_t i = 0; i < L::W; ++i) lanes[i] = row[place[a * L::W + i]];
      return L::inRegister(L::load(lanes));
    }
  }
  static V term(V weight, V x) { return L::mul(weight, x); }
  void after(int32_t) {}
  void finish(int32_t) {}

 private:
  typename IndexOf<L, kPermutes>::type index[A];
};

// The same, building the next group's table along: row j is overwritten once this block, the
// last to read the current table, has read it.
template <class L>
struct FusedContext {
  TableContext table;
  TableRotation<L, L::kGroupRuns / L::W> next;
};

template <template <class, int> class Table>
struct Fused {
  template <class L, int A>
  struct Weights : Table<L, A> {
    TableRotation<L, L::kGroupRuns / L::W> next;
    Weights(const FusedContext<L>& ctx, const int32_t* width) : Table<L, A>(ctx.table, width), next(ctx.next) {}
    void after(int32_t j) {
      if (j <= next.rows) next.step(j);
    }
    void finish(int32_t j) { next.run(j); }
  };
};

// ---- one block -----------------------------------------------------------------------------------

// Where the upper neighbours at distance j of a block's bins lie: all at or below bin half (read
// directly), some beyond it (each lane clamped), or all at or beyond it (bin half for all).
enum class Upper { Direct, Clamped, Top };

// Distances from..to of the sums of a block's A registers, whose lanes have the half-widths laneN.
// Masked: some lanes have reached their n before `to`; they keep their sums by a blend. Always
// inlined, so that the sums stay in registers.
template <class L, int A, Upper upper, bool Masked, class S, class Wt>
[[gnu::always_inline]] inline void sumSteps(typename L::V* acc, const S& start,
                                            [[maybe_unused]] const typename L::V* laneN,
                                            const Geometry& g, int32_t from, int32_t to, Wt& wt) {
  using V = typename L::V;
  const double* in = g.in;
  const int32_t half = g.half;
  [[maybe_unused]] const V top = L::set1(in[half]);
  for (int32_t j = from; j <= to; ++j) {
    wt.before(j);
    [[maybe_unused]] V live[A];
    if constexpr (Masked) {
      const V jv = L::set1(static_cast<double>(j));
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) live[a] = L::atLeast(laneN[a], jv);
    }
    // Each register's two terms one after the other: its weight is needed only there.
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) {
      const V lo = L::load(in + start[a] - j);
      V hi;
      if constexpr (upper == Upper::Top) {
        hi = top;
      } else if constexpr (upper == Upper::Direct) {
        hi = L::load(in + start[a] + j);
      } else {
        hi = L::clampedLoad(in, start[a] + j, half);
      }
      const V w = wt.weight(a, j);
      if constexpr (Masked) {
        acc[a] = L::select(live[a], L::add(acc[a], wt.term(w, lo)), acc[a]);
        acc[a] = L::select(live[a], L::add(acc[a], wt.term(w, hi)), acc[a]);
      } else {
        acc[a] = L::add(acc[a], wt.term(w, lo));
        acc[a] = L::add(acc[a], wt.term(w, hi));
      }
    }
    wt.after(j);
  }
}

// Distances from..to, unmasked up to nMin (the block's smallest half-width), masked beyond.
template <class L, int A, Upper upper, class S, class Wt>
[[gnu::always_inline]] inline void sumRange(typename L::V* acc, const S& start, const typename L::V* laneN,
                                            const Geometry& g, int32_t from, int32_t to, int32_t nMin, Wt& wt) {
  sumSteps<L, A, upper, false>(acc, start, laneN, g, from, to < nMin ? to : nMin, wt);
  if (to > nMin) sumSteps<L, A, upper, true>(acc, start, laneN, g, from > nMin ? from : nMin + 1, to, wt);
}

// One register's view of a block's weight source, for the distances it runs alone.
template <class Wt>
struct OneRegister {
  Wt& wt;
  int a;
  void before(int32_t) {}
  auto weight(int, int32_t j) const { return wt.weight(a, j); }
  template <class V>
  static V term(V weight, V x) { return Wt::term(weight, x); }
  void after(int32_t) {}
};

// Distances 1..n of the block's registers with their lower neighbours shared: register a,
// lead = start[a] - start[0] bins above register 0, is at distance t + lead at step t, so that at
// every step all registers read the same lower neighbours, start[0] - t, loaded once. Steps
// t = 1..T find every register there; before them (t <= 0) a register takes part once t + lead
// reaches 1, after them while t + lead stays within the smallest n of its lanes, so that the
// registers' first and last distances overlap too. Then each register runs alone the distances
// where some of its lanes have ended (masked). Each bin's terms keep their order; only the
// registers' steps are interleaved differently. wt.after runs for steps 1..T.
template <class L, int A, class S, class Wt>
[[gnu::always_inline]] inline void sumStaggered(typename L::V* acc, const S& start,
                                                const typename L::V* laneN, const Geometry& g,
                                                const int32_t* width, int32_t steps, Wt& wt) {
  using V = typename L::V;
  constexpr int32_t W = L::W;
  // Registers a < A-1 lead by a*W bins, the last by lastLead (it may overlap the one before).
  const int32_t lastLead = start[A - 1] - start[0];
  const auto lead = [lastLead](int a) { return a + 1 < A ? a * W : lastLead; };
  const double* lo = g.in + start[0];
  const double* hiLast = g.in + start[A - 1] + lastLead;
  const auto stepOf = [&](int a, int32_t t, V x) {
    const V w = wt.weight(a, t + lead(a));
    const double* hi = a + 1 < A ? lo + 2 * a * W : hiLast;
    acc[a] = L::add(acc[a], Wt::term(w, x));
    acc[a] = L::add(acc[a], Wt::term(w, L::load(hi + t)));
  };
  for (int32_t t = 1 - lastLead; t <= 0; ++t) {
    const V x = L::load(lo - t);
#pragma GCC unroll 16
    for (int a = 1; a < A; ++a)
      if (t + lead(a) >= 1) stepOf(a, t, x);
  }
  for (int32_t t = 1; t <= steps; ++t) {
    const V x = L::load(lo - t);
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) stepOf(a, t, x);
    wt.after(t);
  }
  int32_t lastStep = steps;
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) {
    const int32_t own = width[a * W] - lead(a);  // the last step where all of register a's lanes go on
    if (own > lastStep) lastStep = own;
  }
  for (int32_t t = steps + 1; t <= lastStep; ++t) {
    const V x = L::load(lo - t);
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a)
      if (t + lead(a) <= width[a * W]) stepOf(a, t, x);
  }
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) {
    OneRegister<Wt> one{wt, a};
    const Starts<W, 1> at{start[a], start[a]};
    const int32_t nLow = width[a * W], nHigh = width[a * W + W - 1];
    const int32_t done = steps + lead(a) > nLow ? steps + lead(a) : nLow;  // the distances summed so far
    sumRange<L, 1, Upper::Direct>(acc + a, at, laneN + a, g, done + 1, nHigh, nLow, one);
  }
}

// A block of A registers at `start`, lane i of register a with the half-width width[a*W + i].
// Every lane reads at distances up to the block's largest half-width nMax, so the caller makes
// sure that start[0] - nMax >= 0. With Clamp, neighbours beyond bin half read bin half.
template <class L, int A, bool Clamp, class Wt>
void sumBlock(const Geometry& g, const Starts<L::W, A>& start, const int32_t* width, Wt& wt) {
  using V = typename L::V;
  constexpr int32_t W = L::W;
  V acc[A], laneN[A], scale[A];
  int32_t scaled = -1;  // the half-width whose scale is at hand
  double lastScale = 0;
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) {
    double n[W], s[W];
    for (int32_t i = 0; i < W; ++i) {
      const int32_t m = width[a * W + i];
      if (m != scaled) {
        lastScale = Wt::scaleOf(m);
        scaled = m;
      }
      n[i] = m;
      s[i] = lastScale;
    }
    laneN[a] = L::load(n);
    scale[a] = L::load(s);
    acc[a] = L::load(g.in + start[a]);
  }
  const int32_t minBin = start[0];
  const int32_t maxBin = start[A - 1] + W - 1;
  const int32_t nMin = width[0];
  const int32_t nMax = width[A * W - 1];
  if constexpr (Clamp) {
    const auto clip = [&](int32_t j) { return j < 0 ? 0 : j > nMax ? nMax : j; };
    const int32_t lastDirect = clip(g.half - maxBin);  // every lane at or below half
    // the lowest lane still below half (single-bin registers go from Direct straight to Top)
    const int32_t lastClamped = clip(g.half - minBin - 1 > lastDirect ? g.half - minBin - 1 : lastDirect);
    sumRange<L, A, Upper::Direct>(acc, start, laneN, g, 1, lastDirect, nMin, wt);
    sumRange<L, A, Upper::Clamped>(acc, start, laneN, g, lastDirect + 1, lastClamped, nMin, wt);
    sumRange<L, A, Upper::Top>(acc, start, laneN, g, lastClamped + 1, nMax, nMin, wt);
  } else {
    // Shared lower neighbours pay where the steps outnumber the registers' leads by far.
    constexpr int32_t kLeastSteps = 4 * A * W;
    const int32_t steps = width[(A - 1) * W] - (start[A - 1] - start[0]);
    if (Wt::kStaggered && W > 1 && A > 1 && steps >= kLeastSteps) {
      sumStaggered<L, A>(acc, start, laneN, g, width, steps, wt);
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) L::store(g.out + start[a], L::mul(acc[a], scale[a]));
      wt.finish(steps + 1);
      return;
    }
    sumRange<L, A, Upper::Direct>(acc, start, laneN, g, 1, nMax, nMin, wt);
  }
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) L::store(g.out + start[a], L::mul(acc[a], scale[a]));
  wt.finish(nMax + 1);
}

// The block of exactly `count` registers from k0, the last at lastStart (count <= the weight
// source's most).
template <class L, bool Clamp, template <class, int> class Wt, int A = 1, class Ctx>
void sumBlockOf(const Geometry& g, int count, int32_t k0, int32_t lastStart, const Ctx& ctx) {
  if constexpr (A < Wt<L, 1>::kMostVectors) {
    if (count > A) {
      sumBlockOf<L, Clamp, Wt, A + 1>(g, count, k0, lastStart, ctx);
      return;
    }
  }
  const Starts<L::W, A> start{k0, lastStart};
  int32_t width[A * L::W];
  for (int a = 0; a < A; ++a)
    for (int32_t i = 0; i < L::W; ++i) width[a * L::W + i] = widthAt(start[a] + i, g.spread);
  Wt<L, A> wt(ctx, width);
  sumBlock<L, A, Clamp>(g, start, width, wt);
}

// A block of `count` registers from the weight source Wt. Near bin 0, where the widest lane would
// read below bin 0 at distances no other lane reaches, the bins go one by one instead, each with
// the weight source Fb (the same weights, made without a table). Returns false then.
template <class L, template <class, int> class Wt, template <class, int> class Fb, class Ctx, class FbCtx>
bool sumBlockAt(const Geometry& g, int count, int32_t k0, int32_t lastStart, const Ctx& ctx, const FbCtx& fb) {
  const int32_t lastBin = lastStart + L::W - 1;
  const int32_t nMax = widthAt(lastBin, g.spread);
  if (k0 < nMax) {
    for (int32_t k = k0; k <= lastBin; ++k) {
      if (k + widthAt(k, g.spread) > g.half) {
        sumBlockOf<ScalarLanes, true, Fb>(g, 1, k, k, fb);
      } else {
        sumBlockOf<ScalarLanes, false, Fb>(g, 1, k, k, fb);
      }
    }
    return false;
  }
  if (lastBin + nMax > g.half) {
    sumBlockOf<L, true, Wt>(g, count, k0, lastStart, ctx);
  } else {
    sumBlockOf<L, false, Wt>(g, count, k0, lastStart, ctx);
  }
  return true;
}

// ---- orders of work ------------------------------------------------------------------------------

// Consecutive centre bins first..last in blocks of consecutive registers. Fewer bins than one
// register go to the narrower lane type; the rest are cut into blocks of at most the weight
// source's registers, two blocks of about equal size where one would not do, so that no block is
// left with a lone register. The last block takes its weights from WtLast (with ctxLast); returns
// true when it did, false when it went to the narrower lanes or one bin at a time.
template <class L, template <class, int> class Wt, template <class, int> class WtLast,
          template <class, int> class Fb, class Ctx, class CtxLast, class FbCtx>
bool sumConsecutive(const Geometry& g, int32_t first, int32_t last, const Ctx& ctx,
                    const CtxLast& ctxLast, const FbCtx& fb) {
  constexpr int32_t W = L::W;
  constexpr int32_t most = Wt<L, 1>::kMostVectors * W;
  if (last - first + 1 < W) {
    if constexpr (W > 1) sumConsecutive<typename L::Narrower, Wt, Wt, Fb>(g, first, last, ctx, ctx, fb);
    return false;
  }
  const auto vectors = [](int32_t count) { return static_cast<int>((count + W - 1) / W); };
  int32_t k = first;
  while (last - k + 1 > most) {
    const int32_t left = last - k + 1;
    const int32_t take = left > 2 * most ? most : left / 2 / W * W;  // a multiple of W
    sumBlockAt<L, Wt, Fb>(g, vectors(take), k, k + take - W, ctx, fb);
    k += take;
  }
  if (last - k + 1 < W) k = last - W + 1;  // only after a block: start the last one early
  return sumBlockAt<L, WtLast, Fb>(g, vectors(last - k + 1), k, last - W + 1, ctxLast, fb);
}

// The last bin of first..last whose half-width is below m: from where k*spread reaches m, found
// with a few steps.
inline int32_t lastBelow(int32_t m, int32_t first, int32_t last, double spread) {
  const int32_t guess = truncToInt(m / spread);  // INT32_MAX for spread 0
  int32_t end = guess < first ? first : guess > last ? last : guess;
  while (end > first && widthAt(end, spread) >= m) --end;
  while (end < last && widthAt(end + 1, spread) < m) ++end;
  return end;
}

// Hann smoothing in groups of L::kGroupRuns consecutive half-widths, each group's bins in blocks
// of consecutive registers. The first group's table is built alone; every later one is built by
// the last block of the group before.
template <class L, template <class, int> class Table>
void hannInGroups(const SpanArgs& span) {
  constexpr int32_t W = L::W;
  constexpr int32_t R = L::kGroupRuns;
  using Rotation = TableRotation<L, R / W>;
  const double spread = span.spread;
  const int32_t lastRow = widthAt(span.last, spread);
  Rotation(span.table, widthAt(span.first, spread), lastRow).run(1);
  StepCache cache;
  const RotatedContext fb{&cache};
  for (int32_t k = span.first; k <= span.last;) {
    const int32_t m0 = widthAt(k, spread);
    // the group: the bins of half-widths m0 .. m0 + R - 1
    int32_t end = lastBelow(m0 + R, k, span.last, spread);
    const bool more = end < span.last;  // then the next group starts at half-width m0 + R
    const TableContext table{span.table, Rotation::kStride, L::kTableCopies, m0};
    FusedContext<L> fused{table, {}};
    if (more) fused.next = Rotation(span.table, m0 + R, lastRow);
    bool built = !more;
    for (int c = 0; c < span.arrays; ++c) {
      const Geometry g{span.in[c], span.out[c], span.half, spread};
      if (c == span.arrays - 1 && more) {
        built = sumConsecutive<L, Table, Fused<Table>::template Weights, RotatedWeights>(g, k, end, table, fused, fb);
      } else {
        sumConsecutive<L, Table, Table, RotatedWeights>(g, k, end, table, table, fb);
      }
    }
    if (!built) fused.next.run(1);
    k = end + 1;
  }
}

// The entry points of an instruction-set file.
template <class L>
void smoothHannLanes(const SpanArgs& span) noexcept {
  if (span.first > span.last) return;
  if (span.tableRuns >= L::kGroupRuns * L::kTableCopies) {
    if constexpr (L::kTableCopies < L::W) {
      hannInGroups<L, PermutedTableWeights>(span);
    } else {
      hannInGroups<L, TableWeights>(span);
    }
    return;
  }
  StepCache cache;
  const RotatedContext ctx{&cache};
  for (int c = 0; c < span.arrays; ++c) {
    const Geometry g{span.in[c], span.out[c], span.half, span.spread};
    sumConsecutive<L, RotatedWeights, RotatedWeights, RotatedWeights>(g, span.first, span.last, ctx, ctx, ctx);
  }
}

template <class L>
void smoothRectLanes(const SpanArgs& span) noexcept {
  if (span.first > span.last) return;
  for (int c = 0; c < span.arrays; ++c) {
    const Geometry g{span.in[c], span.out[c], span.half, span.spread};
    sumConsecutive<L, UnitWeights, UnitWeights, UnitWeights>(g, span.first, span.last, NoContext{},
                                                             NoContext{}, NoContext{});
  }
}

// A vector set shares one half-width's weights between the centre bins of its run while a run
// fills at least one register (spread*W <= 1, so that a register's lanes hold at most two
// half-widths); it then builds the weights of kGroupRuns consecutive half-widths at once, each
// stored once per lane, side by side in a table. Wider windows change the half-width within a
// register more often, and each lane rotates its own weights, with no table.
template <class L>
int32_t hannTableRunsOf(double spread) noexcept {
  return L::W == 1 || spread * L::W <= 1 ? L::kGroupRuns * L::kTableCopies : 1;
}

template <class L>
constexpr Kernels loopSetOf() noexcept {
  return {&smoothHannLanes<L>, &smoothRectLanes<L>, &hannTableRunsOf<L>};
}

}  // namespace
}  // namespace ameq::smoothing
