// Mixing time of a room impulse response: the block, counted from the peak, from which a sliding
// window's samples behave like Gaussian noise.
//
// Each window's Gaussianity ratio A/sqrt(Q) uses that window's own mean: A = sum |p - mu| and
// Q = sum (p - mu)^2. Keeping the deviations a sample had against the mean of the window it entered
// would let a strong direct sound stay in A for good, and the quiet tail that sets the threshold is
// where that left-over error dominates.
//
// Cost: the windows are handled in runs of up to L positions. A run starts with its window computed
// directly; its samples are then taken relative to that window's mean (v = p - ref) and ranked, and
// the run slides with
//  - T = sum v and P = sum v^2 over the window (Q = P - T^2/L),
//  - Fenwick trees over the ranks of the run's 2L-1 samples holding the count and the sum of v of
//    the window samples below each rank, so that A = sum over v <= m of (m - v) plus sum over
//    v > m of (v - m), m = T/L, costs O(log L) per position.
// Every sum is compensated (squares split exactly), so a large sample that has left the window
// leaves rounding of order eps^2 behind, not eps. A run restarts early when the mean moves far from
// ref compared with the spread (the sums relative to ref would cancel) or, as a safety net, when Q
// falls by twelve orders of magnitude. Total work O(n log L) whatever the window length.
//
// A window whose samples all hold one value c is taken directly and never from a run: its mean
// S*(1/L) is often a rounding step off c, so every deviation is that same step and the ratio is
// about sqrt(L), which no sum relative to a reference can reproduce. All windows of one constant
// stretch are the same window, so the first is computed and its ratio copied to the rest; the
// window after the stretch starts a new run.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/analysis.h"
#include "core/export.h"
#include "core/scratch.h"
#include "util/util.h"

namespace ameq {
namespace {

// A run restarts once Q drops below kRestartDrop times the largest Q seen in it, or once the mean
// lies more than sqrt(kRestartDrift) standard deviations from ref, unless that distance is within
// kDriftFloor of the mean itself (a window of nearly one value, where only rounding moves the mean).
constexpr double kRestartDrop = 1e-12;
constexpr double kRestartDrift = 100.0;
constexpr double kDriftFloor = 1e-12;

// Neumaier's compensated sum.
struct CompensatedSum {
  double sum = 0.0;
  double carry = 0.0;
  void add(double x) noexcept {
    const double t = sum + x;
    if (std::fabs(sum) >= std::fabs(x))
      carry += (sum - t) + x;
    else
      carry += (x - t) + sum;
    sum = t;
  }
  double value() const noexcept { return sum + carry; }
};

// x*x as hi + lo exactly (Dekker's split; the build never contracts into fused multiply-adds).
void exactSquare(double x, double& hi, double& lo) noexcept {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  hi = x * x;
  const double c = kSplit * x;
  const double xh = c - (c - x);
  const double xl = x - xh;
  lo = ((xh * xh - hi) + 2.0 * xh * xl) + xl * xl;
}

// The order-statistics structure of one run: its samples relative to ref, their ranks by value,
// and Fenwick trees (1-based over ranks) of how many window samples hold each rank and of their
// values, the latter compensated (sum and carry per node).
struct RunIndex {
  double* val;     // [cap] run samples minus ref
  double* sorted;  // [cap] val in ascending order
  double* sum;     // [cap + 1] Fenwick tree of values over ranks
  double* carry;   // [cap + 1] its compensation terms
  int32_t* rank;   // [cap] rank (1-based) of each run sample
  int32_t* order;  // [cap] run sample indices in ascending value order
  int32_t* tmp;    // [cap] merge buffer
  int32_t* cnt;    // [cap + 1] Fenwick tree of counts over ranks
  int32_t size = 0;

  // Stable bottom-up merge sort of the sample indices by value. It stays within its arrays whatever
  // the comparisons give (NaN included).
  void sortByValue() noexcept {
    int32_t* a = order;
    int32_t* b = tmp;
    for (int32_t i = 0; i < size; ++i) a[i] = i;
    for (int64_t width = 1; width < size; width *= 2) {
      for (int64_t lo = 0; lo < size; lo += 2 * width) {
        const int64_t mid = std::min<int64_t>(lo + width, size);
        const int64_t hi = std::min<int64_t>(lo + 2 * width, size);
        int64_t i = lo, j = mid, o = lo;
        while (i < mid && j < hi) b[o++] = val[a[j]] < val[a[i]] ? a[j++] : a[i++];
        while (i < mid) b[o++] = a[i++];
        while (j < hi) b[o++] = a[j++];
      }
      std::swap(a, b);
    }
    for (int32_t r = 0; r < size; ++r) {
      sorted[r] = val[a[r]];
      rank[a[r]] = r + 1;
    }
  }

  void addToNode(int32_t r, double x) noexcept {
    const double s = sum[r];
    const double t = s + x;
    if (std::fabs(s) >= std::fabs(x))
      carry[r] += (s - t) + x;
    else
      carry[r] += (x - t) + s;
    sum[r] = t;
  }

  // Index the run p[0 .. runSize-1] relative to ref, holding the window p[0 .. L-1].
  void build(const double* p, int32_t runSize, int32_t L, double ref) noexcept {
    size = runSize;
    for (int32_t i = 0; i < size; ++i) val[i] = p[i] - ref;
    sortByValue();
    for (int32_t r = 0; r <= size; ++r) {
      cnt[r] = 0;
      sum[r] = 0.0;
      carry[r] = 0.0;
    }
    for (int32_t i = 0; i < L; ++i) {
      cnt[rank[i]] = 1;
      sum[rank[i]] = val[i];
    }
    for (int32_t r = 1; r <= size; ++r) {
      const int32_t parent = r + (r & -r);
      if (parent <= size) {
        cnt[parent] += cnt[r];
        addToNode(parent, sum[r]);
        carry[parent] += carry[r];
      }
    }
  }

  void update(int32_t i, int32_t dc, double dv) noexcept {
    for (int32_t r = rank[i]; r <= size; r += r & -r) {
      cnt[r] += dc;
      addToNode(r, dv);
    }
  }

  // Sample i leaves the window, sample j enters it.
  void slide(int32_t i, int32_t j) noexcept {
    update(i, -1, -val[i]);
    update(j, 1, val[j]);
  }

  // Count and sum of the window samples whose value is at most m.
  void below(double m, int32_t& count, double& total) const noexcept {
    int32_t r = static_cast<int32_t>(std::upper_bound(sorted, sorted + size, m) - sorted);
    count = 0;
    CompensatedSum s;
    for (; r > 0; r -= r & -r) {
      count += cnt[r];
      s.add(sum[r]);
      s.add(carry[r]);
    }
    total = s.value();
  }
};

// Length of the stretch of equal consecutive samples ending at sample j, for j that never decreases.
class EqualStretch {
 public:
  explicit EqualStretch(const double* p) noexcept : p_(p) {}
  int64_t endingAt(int64_t j) noexcept {
    for (; at_ < j; ++at_) len_ = p_[at_ + 1] == p_[at_] ? len_ + 1 : 1;
    return len_;
  }

 private:
  const double* p_;
  int64_t at_ = 0;
  int64_t len_ = 1;
};

// The ratio of the window w[0 .. L-1] directly: S, mu = S*(1/L), then A and Q against mu in order.
double directRatio(const double* w, int32_t L, double invL) noexcept {
  double S = 0.0;
  for (int32_t i = 0; i < L; ++i) S += w[i];
  const double mu = S * invL;
  double A = 0.0, Q = 0.0;
  for (int32_t i = 0; i < L; ++i) {
    const double d = w[i] - mu;
    A += std::fabs(d);
    Q += d * d;
  }
  return A / std::sqrt(Q);
}

void addSquare(CompensatedSum& s, double x, double sign) noexcept {
  double hi = 0.0, lo = 0.0;
  exactSquare(x, hi, lo);
  s.add(sign * hi);
  s.add(sign * lo);
}

}  // namespace

bool gaussianityRatios(const double* p, int32_t L, int32_t M, double* ratio) noexcept {
  const int64_t samples = int64_t{M} + L - 1;
  const int32_t cap = static_cast<int32_t>(std::min<int64_t>(2 * int64_t{L} - 1, samples));
  const std::size_t ucap = static_cast<std::size_t>(cap);
  Scratch<double> dwork(4 * ucap + 2);
  Scratch<int32_t> iwork(4 * ucap + 1);
  if (!dwork.ok() || !iwork.ok()) return false;
  RunIndex index;
  index.val = dwork.get();
  index.sorted = index.val + ucap;
  index.sum = index.sorted + ucap;
  index.carry = index.sum + ucap + 1;
  index.rank = iwork.get();
  index.order = index.rank + ucap;
  index.tmp = index.order + ucap;
  index.cnt = index.tmp + ucap;

  const double invL = 1.0 / L;
  EqualStretch stretch(p);
  // Whether the window at position k holds one value throughout (its last sample ends a stretch
  // of at least L equal samples).
  auto constantAt = [&](int32_t k) { return stretch.endingAt(int64_t{k} + L - 1) >= L; };
  int32_t k = 0;
  while (k < M) {
    const double* w = p + k;
    if (constantAt(k)) {
      // The same window for as long as the stretch goes on (the sample before it equal too).
      const double r = directRatio(w, L, invL);
      ratio[k] = r;
      while (++k < M && stretch.endingAt(int64_t{k} + L - 1) > L) ratio[k] = r;
      continue;
    }
    // The run's first window, directly.
    ratio[k] = directRatio(w, L, invL);
    const int32_t runSize = static_cast<int32_t>(std::min<int64_t>(cap, samples - k));
    const int32_t last = k + runSize - L;  // last window position inside the run
    if (last == k) {
      ++k;
      continue;
    }

    // The run's reference level: the window mean from a compensated sum.
    CompensatedSum S;
    for (int32_t i = 0; i < L; ++i) S.add(w[i]);
    const double ref = S.value() * invL;
    index.build(w, runSize, L, ref);
    CompensatedSum T, P;
    for (int32_t i = 0; i < L; ++i) {
      T.add(index.val[i]);
      addSquare(P, index.val[i], 1.0);
    }
    double qPeak = P.value() - T.value() * T.value() * invL;

    int32_t next = k + 1;
    for (; next <= last; ++next) {
      if (constantAt(next)) break;
      const int32_t leave = next - 1 - k, enter = leave + L;
      const double a = index.val[leave], b = index.val[enter];
      T.add(-a);
      T.add(b);
      addSquare(P, a, -1.0);
      addSquare(P, b, 1.0);
      index.slide(leave, enter);
      const double t = T.value();
      const double m = t * invL;  // window mean relative to ref
      const double q = P.value() - t * m;
      if (q < kRestartDrop * qPeak) break;
      if (m * m * L > kRestartDrift * q && std::fabs(m) > kDriftFloor * std::fabs(ref + m)) break;
      if (q > qPeak) qPeak = q;
      int32_t cLo = 0;
      double sLo = 0.0;
      index.below(m, cLo, sLo);
      const double cHi = static_cast<double>(L - cLo);
      const double A = (m * cLo - sLo) + ((t - sLo) - m * cHi);
      ratio[next] = A / std::sqrt(q);
    }
    k = next;
  }
  return true;
}

int32_t mixingTimeMs(const double* ir, int32_t winMs, int32_t fs, int32_t n) noexcept {
  if (fs < 1000 || n < 1) return 0;
  const int64_t span = int64_t{winMs} * fs;
  if (span > INT32_MAX || span < INT32_MIN) return 0;
  const int32_t L = static_cast<int32_t>(span) / 1000;
  if (L < 1) return 0;
  const int32_t peak = findPeakIdx(ir, n);
  if (n - peak < L) return 0;
  const int32_t M = n - peak - L + 1;

  Scratch<double> ratio(static_cast<std::size_t>(M));
  if (!ratio.ok()) return 0;
  if (!gaussianityRatios(ir + peak, L, M, ratio.get())) return 0;

  const int32_t blockLen = fs / 1000;
  const int32_t B = M / blockLen;
  if (B < 1) return 0;  // no whole block, nothing can pass
  Scratch<double> block(static_cast<std::size_t>(B), Scratch<double>::Fill::Zeroed);
  if (!block.ok()) return 0;
  for (int32_t b = 0; b < B; ++b) {
    const double* r = ratio.get() + static_cast<std::size_t>(b) * blockLen;
    for (int32_t i = 0; i < blockLen; ++i) block[b] += r[i];
  }

  const int32_t start = static_cast<int32_t>(9 * int64_t{B} / 10);
  double tailSum = 0.0;
  for (int32_t b = start; b < B; ++b) tailSum += block[b];
  const int32_t cnt = B - start;
  const double thr = tailSum * 0.97 / cnt;
  for (int32_t b = 0; b < B; ++b)
    if (block[b] > thr) return b + 1;
  return 0;
}

}  // namespace ameq

AMEQ_EXPORT int32_t MixingTimeMs(const double* ir, int32_t winMs, int32_t fs, int32_t n) noexcept {
  return ameq::mixingTimeMs(ir, winMs, fs, n);
}
