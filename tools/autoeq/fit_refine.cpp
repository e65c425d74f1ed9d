// The refinement: a joint continuous fit from fixed starts, snapped to the grid and polished by
// coordinate passes, each change kept only where the library's error goes down within the limits.
#include <algorithm>
#include <cmath>
#include <set>

#include "fit.h"

namespace autoeq {

namespace {

constexpr int kPolishPassesMax = 12;

int largestGainIdx(const FitLimits& lim) {
  return std::min(kGainIdxMax, kGainIdxFlat + static_cast<int>(std::floor(2 * lim.maxBoostDb + 1e-9)));
}

// The Q index at a gain whose written Q lies nearest to q (on a log scale), within the limit; -1
// when no index holds the limit at that gain.
int nearestQIdx(int gainIdx, double q, double maxQ) {
  const int top = largestAllowedQIdx(gainIdx, maxQ);
  int best = -1;
  double bestD = HUGE_VAL;
  for (int i = 0; i <= top; ++i) {
    const double d = std::fabs(std::log(writtenQ(Bell{1000, gainIdx, i}) / q));
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Bells with their levels on the fit's points, kept so that one bell can be changed cheaply. A bell
// of 0 dB is an empty slot: it changes nothing and is not written.
class Polisher {
 public:
  Polisher(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells)
      : p_(p), lim_(lim), bells_(std::move(bells)), maxGainIdx_(largestGainIdx(lim)),
        fLo_(static_cast<std::int32_t>(std::ceil(lim.centreLo))),
        fHi_(static_cast<std::int32_t>(std::floor(lim.centreHi))) {
    const std::size_t n = p_.freq.size();
    sum_.assign(n, 0.0);
    lev_.assign(bells_.size(), std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < bells_.size(); ++i) {
      levelOf(bells_[i], lev_[i]);
      for (std::size_t k = p_.first; k < p_.last; ++k) sum_[k] += lev_[i][k];
    }
    err_ = fitError(p_, sum_);
  }

  double error() const { return err_; }
  std::vector<Bell> bells() const {
    std::vector<Bell> out;
    for (const Bell& b : bells_)
      if (b.gainIdx != kGainIdxFlat) out.push_back(b);
    std::sort(out.begin(), out.end(), [](const Bell& a, const Bell& b) {
      return a.freqHz != b.freqHz ? a.freqHz < b.freqHz : a.gainIdx != b.gainIdx ? a.gainIdx < b.gainIdx : a.qIdx < b.qIdx;
    });
    return out;
  }

  void polish() {
    for (int pass = 0; pass < kPolishPassesMax; ++pass) {
      bool changed = false;
      for (std::size_t i = 0; i < bells_.size(); ++i) changed |= improve(i);
      if (!changed) break;
    }
  }

 private:
  void levelOf(const Bell& b, std::vector<double>& out) const {
    if (b.gainIdx == kGainIdxFlat)
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(p_.first), out.begin() + static_cast<std::ptrdiff_t>(p_.last), 0.0);
    else
      bellLevels(b, p_.fs, p_.phi.data(), p_.trig.data(), p_.first, p_.last, out.data());
  }

  std::vector<Bell> candidates(std::size_t i) const {
    const Bell b = bells_[i];
    std::vector<Bell> out;
    auto add = [&](Bell c) {
      if (c.freqHz < fLo_ || c.freqHz > fHi_ || c.gainIdx < 0 || c.gainIdx > maxGainIdx_) return;
      if (c.gainIdx != kGainIdxFlat && (c.qIdx < 0 || c.qIdx > largestAllowedQIdx(c.gainIdx, lim_.maxQ))) return;
      if (c.freqHz == b.freqHz && c.gainIdx == b.gainIdx && c.qIdx == b.qIdx) return;
      out.push_back(c);
    };
    if (b.gainIdx == kGainIdxFlat) {
      // An empty slot goes where the deviation left is largest, at the gain it asks for.
      double m = 0, sw = 0, worst = -1;
      for (std::size_t k = p_.first; k < p_.last; ++k) {
        m += p_.weight[k] * p_.weight[k] * (p_.corr[k] - sum_[k]);
        sw += p_.weight[k] * p_.weight[k];
      }
      m = sw > 0 ? m / sw : 0;
      std::size_t at = p_.first;
      for (std::size_t k = p_.first; k < p_.last; ++k) {
        const double d = std::fabs(p_.weight[k] * (p_.corr[k] - sum_[k] - m));
        if (d > worst) {
          worst = d;
          at = k;
        }
      }
      const double want = p_.corr[at] - sum_[at] - m;
      const auto f = std::clamp(static_cast<std::int32_t>(std::lround(p_.freq[at])), fLo_, fHi_);
      const int g0 = std::clamp(kGainIdxFlat + static_cast<int>(std::lround(2 * want)), 0, maxGainIdx_);
      for (int g : {g0, g0 + 1, g0 - 1}) {
        if (g == kGainIdxFlat) continue;
        for (int q = 0; q <= kQIdxMax; q += 4) add(Bell{f, g, q});
      }
      return out;
    }
    // Centres: wide and narrow steps on a log scale, and the next whole hertz.
    std::set<std::int32_t> freqs;
    for (int s : {1, 2, 4, 8, 16})
      for (int sign : {-1, 1})
        freqs.insert(static_cast<std::int32_t>(std::lround(b.freqHz * std::pow(2.0, sign * s / 96.0))));
    for (int d : {-2, -1, 1, 2}) freqs.insert(b.freqHz + d);
    for (std::int32_t f : freqs) add(Bell{f, b.gainIdx, b.qIdx});
    // Gains, keeping the Q index or the written Q; a gain of 0 dB empties the slot.
    const double q = writtenQ(b);
    for (int d : {-4, -2, -1, 1, 2, 4}) {
      const int g = b.gainIdx + d;
      if (g < 0 || g > maxGainIdx_) continue;
      if (g == kGainIdxFlat) {
        add(Bell{b.freqHz, g, 0});
        continue;
      }
      add(Bell{b.freqHz, g, b.qIdx});
      add(Bell{b.freqHz, g, nearestQIdx(g, q, lim_.maxQ)});
      add(Bell{b.freqHz, g, largestAllowedQIdx(g, lim_.maxQ)});
    }
    // Q indices, wide and narrow steps.
    for (int d : {-8, -4, -2, -1, 1, 2, 4, 8}) add(Bell{b.freqHz, b.gainIdx, b.qIdx + d});
    return out;
  }

  // The best candidate for bell i that lowers the error and holds the boost limit replaces it.
  bool improve(std::size_t i) {
    const std::vector<Bell> cands = candidates(i);
    std::vector<std::pair<double, std::size_t>> ranked;
    std::vector<std::vector<double>> levels(cands.size(), std::vector<double>(p_.freq.size(), 0.0));
    std::vector<double> trial(p_.freq.size(), 0.0);
    for (std::size_t c = 0; c < cands.size(); ++c) {
      levelOf(cands[c], levels[c]);
      for (std::size_t k = p_.first; k < p_.last; ++k) trial[k] = sum_[k] - lev_[i][k] + levels[c][k];
      const double e = fitError(p_, trial);
      if (e < err_ * (1 - 1e-12)) ranked.emplace_back(e, c);
    }
    std::sort(ranked.begin(), ranked.end());
    for (const auto& [e, c] : ranked) {
      for (std::size_t k = p_.first; k < p_.last; ++k) trial[k] = sum_[k] - lev_[i][k] + levels[c][k];
      // On the fit's points first, then everywhere.
      bool over = false;
      for (std::size_t k = p_.first; k < p_.last && !over; ++k) over = trial[k] > lim_.maxBoostDb;
      if (over) continue;
      if (cands[c].gainIdx > kGainIdxFlat) {
        std::vector<Bell> all;
        for (std::size_t j = 0; j < bells_.size(); ++j)
          if (j != i && bells_[j].gainIdx != kGainIdxFlat) all.push_back(bells_[j]);
        all.push_back(cands[c]);
        if (summedBoostDb(all, p_.fs) > lim_.maxBoostDb) continue;
      }
      bells_[i] = cands[c];
      lev_[i].swap(levels[c]);
      for (std::size_t k = p_.first; k < p_.last; ++k) sum_[k] = trial[k];
      err_ = e;
      return true;
    }
    return false;
  }

  const FitPoints& p_;
  const FitLimits& lim_;
  std::vector<Bell> bells_;
  std::vector<std::vector<double>> lev_;
  std::vector<double> sum_;
  double err_ = 0;
  int maxGainIdx_;
  std::int32_t fLo_, fHi_;
};

// A free bell on the grid: the nearest centre, gain and written Q within the limits (a gain where
// no Q index holds the Q limit moves to larger gains).
Bell snap(const FreeBell& f, const FitLimits& lim) {
  const int maxGainIdx = largestGainIdx(lim);
  Bell b;
  b.freqHz = std::clamp(static_cast<std::int32_t>(std::lround(f.fHz)), static_cast<std::int32_t>(std::ceil(lim.centreLo)),
                        static_cast<std::int32_t>(std::floor(lim.centreHi)));
  const int g0 = std::clamp(kGainIdxFlat + static_cast<int>(std::lround(2 * f.gainDb)), 0, maxGainIdx);
  b.gainIdx = kGainIdxFlat;
  b.qIdx = 0;
  if (g0 == kGainIdxFlat) return b;
  const int step = g0 > kGainIdxFlat ? 1 : -1;
  for (int g = g0; g >= 0 && g <= maxGainIdx; g += step) {
    const int q = nearestQIdx(g, f.q, lim.maxQ);
    if (q >= 0) {
      b.gainIdx = g;
      b.qIdx = q;
      break;
    }
  }
  return b;
}

// Lowers boosts, one gain step at a time, where the summed level breaks the limit: the boost
// highest at the place of the excess first.
void holdBoost(std::vector<Bell>& bells, const FitLimits& lim, int fs) {
  for (int guard = 0; guard < 61 * static_cast<int>(bells.size()) + 1; ++guard) {
    std::vector<Bell> active;
    for (const Bell& b : bells)
      if (b.gainIdx != kGainIdxFlat) active.push_back(b);
    double at = 0;
    if (summedBoostDb(active, fs, &at) <= lim.maxBoostDb) return;
    std::size_t worst = bells.size();
    double worstLevel = 0;
    for (std::size_t i = 0; i < bells.size(); ++i) {
      if (bells[i].gainIdx <= kGainIdxFlat) continue;
      const double l = bellsLevelDb({bells[i]}, {at}, fs)[0];
      if (l > worstLevel) {
        worstLevel = l;
        worst = i;
      }
    }
    if (worst == bells.size()) return;
    Bell& b = bells[worst];
    const double q = writtenQ(b);
    --b.gainIdx;
    if (b.gainIdx != kGainIdxFlat) {
      const int qi = nearestQIdx(b.gainIdx, q, lim.maxQ);
      if (qi < 0)
        b.gainIdx = kGainIdxFlat;
      else
        b.qIdx = qi;
    }
  }
}

}  // namespace

std::vector<Bell> refineBells(const FitPoints& p, const FitLimits& lim, const std::vector<Bell>& greedy) {
  if (greedy.empty()) return greedy;
  // The greedy bells polished as they are: never worse than the greedy loop.
  Polisher polished(p, lim, greedy);
  polished.polish();
  std::vector<Bell> best = polished.bells();
  double bestError = polished.error();

  // Fixed starts for the joint fit: the greedy bells, and the same broader and narrower.
  std::vector<FreeBell> start;
  for (const Bell& b : greedy) start.push_back(toFree(b));
  for (double qScale : {1.0, 0.5, 2.0}) {
    std::vector<FreeBell> s = start;
    for (FreeBell& b : s) b.q *= qScale;
    const std::vector<FreeBell> joint = jointLeastSquares(p, lim, s);
    std::vector<Bell> snapped;
    for (const FreeBell& b : joint) snapped.push_back(snap(b, lim));
    holdBoost(snapped, lim, p.fs);
    Polisher candidate(p, lim, snapped);
    candidate.polish();
    if (candidate.error() < bestError) {
      bestError = candidate.error();
      best = candidate.bells();
    }
  }
  return best;
}

}  // namespace autoeq
