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
    scanFreq_ = boostScanFreq(p_.fs);
    pointTables(scanFreq_, p_.fs, scanPhi_, scanTrig_);
    scanSum_.assign(scanFreq_.size(), 0.0);
    scanLev_.assign(bells_.size(), std::vector<double>(scanFreq_.size(), 0.0));
    for (std::size_t i = 0; i < bells_.size(); ++i) {
      scanLevelOf(bells_[i], scanLev_[i]);
      for (std::size_t k = 0; k < scanSum_.size(); ++k) scanSum_[k] += scanLev_[i][k];
    }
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

  // Coordinate passes over the bells one at a time, then moves of two neighbouring bells at once
  // (a step of one in gain, Q index or 1/96 octave for each), until neither gains.
  void polish() {
    for (int round = 0; round < kPolishPassesMax; ++round) {
      for (int pass = 0; pass < kPolishPassesMax; ++pass) {
        bool changed = false;
        // Every empty slot has the same candidates until something changes: one that finds none
        // speaks for the rest.
        bool emptyTried = false;
        for (std::size_t i = 0; i < bells_.size(); ++i) {
          const bool empty = bells_[i].gainIdx == kGainIdxFlat;
          if (empty && emptyTried) continue;
          const bool better = improve(i);
          changed |= better;
          emptyTried = better ? false : emptyTried || empty;
        }
        if (!changed) break;
      }
      if (!improvePair()) break;
    }
  }

 private:
  void levelOf(const Bell& b, std::vector<double>& out) const {
    if (b.gainIdx == kGainIdxFlat)
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(p_.first), out.begin() + static_cast<std::ptrdiff_t>(p_.last), 0.0);
    else
      bellLevels(b, p_.fs, p_.phi.data(), p_.trig.data(), p_.first, p_.last, out.data());
  }

  void scanLevelOf(const Bell& b, std::vector<double>& out) const {
    if (b.gainIdx == kGainIdxFlat)
      std::fill(out.begin(), out.end(), 0.0);
    else
      bellLevels(b, p_.fs, scanPhi_.data(), scanTrig_.data(), 0, out.size(), out.data());
  }

  // Bell `slot` becomes b: the caches follow.
  void replace(std::size_t slot, const Bell& b, std::vector<double>& level) {
    bells_[slot] = b;
    lev_[slot].swap(level);
    std::vector<double> scan(scanFreq_.size());
    scanLevelOf(b, scan);
    for (std::size_t k = 0; k < scan.size(); ++k) scanSum_[k] += scan[k] - scanLev_[slot][k];
    scanLev_[slot].swap(scan);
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
      double worst = -1;
      std::size_t at = p_.first;
      for (std::size_t k = p_.first; k < p_.last; ++k) {
        const double d = std::fabs(p_.weight[k] * (p_.corr[k] - sum_[k]));
        if (d > worst) {
          worst = d;
          at = k;
        }
      }
      const double want = p_.corr[at] - sum_[at];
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
      if (!holdsBoost(trial, {cands[c]}, {i})) continue;
      replace(i, cands[c], levels[c]);
      for (std::size_t k = p_.first; k < p_.last; ++k) sum_[k] = trial[k];
      err_ = e;
      return true;
    }
    return false;
  }

  // Whether the bells with those in `slots` changed hold the boost limit: on the fit's points
  // first (trial is the summed level there), then everywhere. Any change can raise the sum
  // somewhere (a cut that moves away uncovers the boosts beside it).
  bool holdsBoost(const std::vector<double>& trial, const std::vector<Bell>& changed,
                  const std::vector<std::size_t>& slots) const {
    for (std::size_t k = p_.first; k < p_.last; ++k)
      if (trial[k] > lim_.maxBoostDb) return false;
    std::vector<double> scan = scanSum_, one(scanFreq_.size());
    for (std::size_t s = 0; s < slots.size(); ++s) {
      scanLevelOf(changed[s], one);
      for (std::size_t k = 0; k < scan.size(); ++k) scan[k] += one[k] - scanLev_[slots[s]][k];
    }
    for (double v : scan)
      if (v > lim_.maxBoostDb) return false;
    std::vector<Bell> all;
    for (std::size_t j = 0; j < bells_.size(); ++j) {
      const auto it = std::find(slots.begin(), slots.end(), j);
      const Bell& b = it == slots.end() ? bells_[j] : changed[static_cast<std::size_t>(it - slots.begin())];
      if (b.gainIdx != kGainIdxFlat) all.push_back(b);
    }
    return summedBoostDb(all, p_.fs, nullptr, &scan) <= lim_.maxBoostDb;
  }

  bool improvePair() {
    struct Move {
      Bell bell;
      std::vector<double> level;
    };
    std::vector<std::vector<Move>> moves(bells_.size());
    for (std::size_t i = 0; i < bells_.size(); ++i) {
      const Bell b = bells_[i];
      if (b.gainIdx == kGainIdxFlat) continue;
      std::vector<Bell> v;
      for (int d : {-1, 1}) {
        const int g = b.gainIdx + d;
        if (g >= 0 && g <= maxGainIdx_ && g != kGainIdxFlat && b.qIdx <= largestAllowedQIdx(g, lim_.maxQ))
          v.push_back(Bell{b.freqHz, g, b.qIdx});
        const int q = b.qIdx + d;
        if (q >= 0 && q <= largestAllowedQIdx(b.gainIdx, lim_.maxQ)) v.push_back(Bell{b.freqHz, b.gainIdx, q});
        const auto f = static_cast<std::int32_t>(std::lround(b.freqHz * std::pow(2.0, d / 96.0)));
        if (f >= fLo_ && f <= fHi_ && f != b.freqHz) v.push_back(Bell{f, b.gainIdx, b.qIdx});
      }
      for (const Bell& c : v) {
        Move m{c, std::vector<double>(p_.freq.size(), 0.0)};
        levelOf(c, m.level);
        moves[i].push_back(std::move(m));
      }
    }
    struct Pair {
      double e;
      std::size_t i, j, a, b;
      bool operator<(const Pair& o) const { return e < o.e; }
    };
    std::vector<Pair> better;
    std::vector<double> trial(p_.freq.size(), 0.0);
    for (std::size_t i = 0; i < bells_.size(); ++i)
      for (std::size_t j = i + 1; j < bells_.size(); ++j) {
        if (moves[i].empty() || moves[j].empty()) continue;
        if (std::fabs(std::log2(static_cast<double>(bells_[i].freqHz) / bells_[j].freqHz)) > 1) continue;
        for (std::size_t a = 0; a < moves[i].size(); ++a)
          for (std::size_t b = 0; b < moves[j].size(); ++b) {
            for (std::size_t k = p_.first; k < p_.last; ++k)
              trial[k] = sum_[k] - lev_[i][k] - lev_[j][k] + moves[i][a].level[k] + moves[j][b].level[k];
            const double e = fitError(p_, trial);
            if (e < err_ * (1 - 1e-12)) better.push_back(Pair{e, i, j, a, b});
          }
      }
    std::sort(better.begin(), better.end());
    bool found = false;
    std::size_t bi = 0, bj = 0, mi = 0, mj = 0;
    for (const Pair& c : better) {
      for (std::size_t k = p_.first; k < p_.last; ++k)
        trial[k] = sum_[k] - lev_[c.i][k] - lev_[c.j][k] + moves[c.i][c.a].level[k] + moves[c.j][c.b].level[k];
      if (!holdsBoost(trial, {moves[c.i][c.a].bell, moves[c.j][c.b].bell}, {c.i, c.j})) continue;
      bi = c.i;
      bj = c.j;
      mi = c.a;
      mj = c.b;
      found = true;
      break;
    }
    if (!found) return false;
    for (std::size_t k = p_.first; k < p_.last; ++k)
      sum_[k] = sum_[k] - lev_[bi][k] - lev_[bj][k] + moves[bi][mi].level[k] + moves[bj][mj].level[k];
    replace(bi, moves[bi][mi].bell, moves[bi][mi].level);
    replace(bj, moves[bj][mj].bell, moves[bj][mj].level);
    err_ = fitError(p_, sum_);
    return true;
  }

  const FitPoints& p_;
  const FitLimits& lim_;
  std::vector<Bell> bells_;
  std::vector<std::vector<double>> lev_;
  std::vector<double> sum_;
  std::vector<double> scanFreq_, scanPhi_, scanTrig_, scanSum_;  // the boost scan of summedBoostDb
  std::vector<std::vector<double>> scanLev_;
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

std::vector<Bell> refineBells(const FitPoints& p, const FitLimits& lim, const std::vector<Bell>& greedyBells) {
  if (lim.budget <= 0) return {};
  // Where the greedy loop stopped short of the budget, the rest are empty slots that the polish
  // may fill. The greedy bells polished as they are: never worse than the greedy loop.
  std::vector<Bell> greedy = greedyBells;
  std::vector<std::size_t> empty;
  while (greedy.size() < static_cast<std::size_t>(lim.budget)) {
    empty.push_back(greedy.size());
    greedy.push_back(Bell{1000, kGainIdxFlat, 0});
  }
  Polisher polished(p, lim, greedy);
  polished.polish();
  std::vector<Bell> best = polished.bells();
  double bestError = polished.error();
  auto consider = [&](std::vector<Bell> bells) {
    holdBoost(bells, lim, p.fs);
    Polisher candidate(p, lim, bells);
    candidate.polish();
    if (candidate.error() < bestError) {
      bestError = candidate.error();
      best = candidate.bells();
    }
  };

  // The joint fit from fixed starts: the greedy bells, and the same broader and narrower.
  std::vector<FreeBell> joint;
  double jointRms = HUGE_VAL;
  // The joint fit's cost grows with the square of the bells: beyond a dozen, one start and fewer
  // iterations, so that a large budget stays interactive.
  const std::size_t count = greedy.size();
  const bool many = count > 12;
  const int iterations = many ? std::max(20, static_cast<int>(1800 / count)) : 150;
  const std::vector<double> scales = many ? std::vector<double>{1.0} : std::vector<double>{1.0, 0.5, 2.0};
  for (double qScale : scales) {
    std::vector<FreeBell> s;
    for (const Bell& b : greedy) {
      s.push_back(toFree(b));
      s.back().q *= qScale;
    }
    // Empty slots start as 0 dB bells spread evenly over the band on a log scale.
    for (std::size_t e = 0; e < empty.size(); ++e) {
      const double t = (static_cast<double>(e) + 0.5) / static_cast<double>(empty.size());
      s[empty[e]] = FreeBell{lim.centreLo * std::pow(lim.centreHi / lim.centreLo, t), 0.0, 1.0};
    }
    std::vector<FreeBell> fit = jointLeastSquares(p, lim, s, iterations);
    const double rms = freeFitRms(p, fit);
    if (rms < jointRms) {
      jointRms = rms;
      joint = fit;
    }
  }

  // Onto the grid: every bell at its nearest grid point at once; and one at a time, strongest
  // first, the others fitted again around those already on the grid.
  std::vector<Bell> snapped;
  for (const FreeBell& b : joint) snapped.push_back(snap(b, lim));
  consider(snapped);
  // Each goes to whichever of its neighbouring grid points (gain and written Q either side, the
  // nearest whole hertz) leaves the least error with the bells still free.
  std::vector<FreeBell> free = joint;
  std::vector<Bell> fixed;
  std::vector<double> fixedLevel(p.freq.size(), 0.0), one(p.freq.size());
  while (!free.empty()) {
    const auto strongest = std::max_element(free.begin(), free.end(), [](const FreeBell& a, const FreeBell& b) {
      return std::fabs(a.gainDb) < std::fabs(b.gainDb);
    });
    const FreeBell f = *strongest;
    free.erase(strongest);
    const std::vector<double> freeLevel = freeLevelsOnPoints(p, free);
    Bell chosen = snap(f, lim);
    double chosenError = HUGE_VAL;
    for (double dg : {-0.25, 0.25})
      for (double qs : {0.97, 1.03}) {
        const Bell c = snap(FreeBell{f.fHz, f.gainDb + dg, f.q * qs}, lim);
        std::vector<double> trial(p.freq.size(), 0.0);
        if (c.gainIdx != kGainIdxFlat) bellLevels(c, p.fs, p.phi.data(), p.trig.data(), p.first, p.last, trial.data());
        for (std::size_t k = p.first; k < p.last; ++k) trial[k] += fixedLevel[k] + freeLevel[k];
        const double e = fitError(p, trial);
        if (e < chosenError) {
          chosenError = e;
          chosen = c;
        }
      }
    fixed.push_back(chosen);
    if (chosen.gainIdx != kGainIdxFlat) {
      bellLevels(chosen, p.fs, p.phi.data(), p.trig.data(), 1, p.freq.size(), one.data());
      for (std::size_t k = 1; k < one.size(); ++k) fixedLevel[k] += one[k];
    }
    // The free bells are fitted again after each bell, or after every count/10 of them.
    if (!free.empty() && fixed.size() % std::max<std::size_t>(1, count / 10) == 0)
      free = jointLeastSquares(p, lim, free, many ? iterations / 2 : 60, &fixedLevel);
  }
  consider(fixed);
  return best;
}

}  // namespace autoeq
