// The refinement: a joint continuous fit from fixed starts, snapped to the grid and polished by
// coordinate passes, each change kept only where the library's error goes down within the limits.
#include <algorithm>
#include <cmath>
#include <set>

#include "fit/fit.h"

namespace autoeq {

namespace {

constexpr int kPolishPassesMax = 12;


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

// Two bells that do nearly the same thing: both boosts or both cuts, centres within 1/12 octave and
// written Q within a factor of 1.5. One bell of their summed gain does it with one section fewer.
constexpr double kDuplicateOctaves = 1.0 / 12;
constexpr double kDuplicateQRatio = 1.5;

bool nearDuplicate(const Bell& a, const Bell& b) {
  if (a.gainIdx == kGainIdxFlat || b.gainIdx == kGainIdxFlat) return false;
  if ((a.gainIdx > kGainIdxFlat) != (b.gainIdx > kGainIdxFlat)) return false;
  if (std::fabs(std::log2(static_cast<double>(a.freqHz) / b.freqHz)) > kDuplicateOctaves) return false;
  return std::fabs(std::log(writtenQ(a) / writtenQ(b))) <= std::log(kDuplicateQRatio);
}

// Bells with their levels on the fit's points, kept so that one bell can be changed cheaply. A bell
// of 0 dB is an empty slot: it changes nothing and is not written.
class Polisher {
 public:
  Polisher(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells, bool fill = true)
      : p_(p), lim_(lim), bells_(std::move(bells)), fill_(fill), maxGainIdx_(largestGainIdx(lim.maxBoostDb)),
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
          if (empty && (emptyTried || !fill_)) continue;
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
      if (c.gainIdx != kGainIdxFlat && (c.qIdx < 0 || c.qIdx > largestAllowedQIdx(c.gainIdx, lim_.maxQAt(c.freqHz, c.gainIdx)))) return;
      if (c.freqHz == b.freqHz && c.gainIdx == b.gainIdx && c.qIdx == b.qIdx) return;
      for (std::size_t j = 0; j < bells_.size(); ++j)
        if (j != i && nearDuplicate(c, bells_[j])) return;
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
      add(Bell{b.freqHz, g, nearestQIdx(g, q, lim_.maxQAt(b.freqHz, g))});
      add(Bell{b.freqHz, g, largestAllowedQIdx(g, lim_.maxQAt(b.freqHz, g))});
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

  // Whether bell b in slot i nearly duplicates a bell other than those in slots i and skip.
  bool makesDuplicate(const Bell& b, std::size_t i, std::size_t skip) const {
    for (std::size_t j = 0; j < bells_.size(); ++j)
      if (j != i && j != skip && nearDuplicate(b, bells_[j])) return true;
    return false;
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
        if (g >= 0 && g <= maxGainIdx_ && g != kGainIdxFlat && b.qIdx <= largestAllowedQIdx(g, lim_.maxQAt(b.freqHz, g)))
          v.push_back(Bell{b.freqHz, g, b.qIdx});
        const int q = b.qIdx + d;
        if (q >= 0 && q <= largestAllowedQIdx(b.gainIdx, lim_.maxQAt(b.freqHz, b.gainIdx))) v.push_back(Bell{b.freqHz, b.gainIdx, q});
        const auto f = static_cast<std::int32_t>(std::lround(b.freqHz * std::pow(2.0, d / 96.0)));
        if (f >= fLo_ && f <= fHi_ && f != b.freqHz && b.qIdx <= largestAllowedQIdx(b.gainIdx, lim_.maxQAt(f, b.gainIdx)))
          v.push_back(Bell{f, b.gainIdx, b.qIdx});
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
      if (makesDuplicate(moves[c.i][c.a].bell, c.i, c.j) || makesDuplicate(moves[c.j][c.b].bell, c.j, c.i) ||
          nearDuplicate(moves[c.i][c.a].bell, moves[c.j][c.b].bell))
        continue;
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
  bool fill_;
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
  const int maxGainIdx = largestGainIdx(lim.maxBoostDb);
  Bell b;
  b.freqHz = std::clamp(static_cast<std::int32_t>(std::lround(f.fHz)), static_cast<std::int32_t>(std::ceil(lim.centreLo)),
                        static_cast<std::int32_t>(std::floor(lim.centreHi)));
  const int g0 = std::clamp(kGainIdxFlat + static_cast<int>(std::lround(2 * f.gainDb)), 0, maxGainIdx);
  b.gainIdx = kGainIdxFlat;
  b.qIdx = 0;
  if (g0 == kGainIdxFlat) return b;
  const int step = g0 > kGainIdxFlat ? 1 : -1;
  for (int g = g0; g >= 0 && g <= maxGainIdx; g += step) {
    const int q = nearestQIdx(g, f.q, lim.maxQAt(b.freqHz, g));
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
      const int qi = nearestQIdx(b.gainIdx, q, lim.maxQAt(b.freqHz, b.gainIdx));
      if (qi < 0)
        b.gainIdx = kGainIdxFlat;
      else
        b.qIdx = qi;
    }
  }
}

// Near duplicates become one bell: the summed gain (on the grid, within the limits) at the centre
// weighted by gain, the Q between theirs; the boost limit then held again.
void mergeDuplicates(std::vector<Bell>& bells, const FitLimits& lim, int fs) {
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < bells.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < bells.size() && !merged; ++j) {
        if (!nearDuplicate(bells[i], bells[j])) continue;
        const FreeBell a = toFree(bells[i]), b = toFree(bells[j]);
        const double centre = std::exp2((a.gainDb * std::log2(a.fHz) + b.gainDb * std::log2(b.fHz)) / (a.gainDb + b.gainDb));
        bells[i] = snap(FreeBell{centre, a.gainDb + b.gainDb, std::sqrt(a.q * b.q)}, lim);
        bells.erase(bells.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
    if (merged) holdBoost(bells, lim, fs);
  }
  bells.erase(std::remove_if(bells.begin(), bells.end(), [](const Bell& b) { return b.gainIdx == kGainIdxFlat; }),
              bells.end());
}

// A bell is worth its section only if dropping it (the rest polished again, no slot refilled)
// raises the error by at least kBellWorthShare of the error left, and by at least what an RMS of
// kBellWorthDb over the window amounts to. Cheaper bells go, the cheapest first, while the error
// stays at most ceiling: a pair of small opposite bells side by side, or a 0.5 dB bell that
// flattens a 0.1 dB ripple, is not what a careful engineer writes.
constexpr double kBellWorthShare = 0.02;
constexpr double kBellWorthDb = 0.02;

std::vector<Bell> dropCheapBells(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells, double ceiling) {
  double window = 0;
  for (std::size_t k = p.first; k < p.last; ++k) window += p.weight[k] * p.weight[k];
  while (!bells.empty()) {
    // The candidates: each bell alone, and each pair of opposite bells within a third of an octave
    // (they may cancel, so that neither goes alone); the few cheapest before any polish are
    // polished and compared by their cost per bell dropped.
    const std::size_t n = bells.size();
    std::vector<double> sum(p.freq.size(), 0.0);
    std::vector<std::vector<double>> lev(n, std::vector<double>(p.freq.size(), 0.0));
    for (std::size_t i = 0; i < n; ++i) {
      bellLevels(bells[i], p.fs, p.phi.data(), p.trig.data(), p.first, p.last, lev[i].data());
      for (std::size_t k = p.first; k < p.last; ++k) sum[k] += lev[i][k];
    }
    const double err = fitError(p, sum);
    struct Drop {
      double raw;
      std::size_t i, j;  // j == i: one bell
      bool operator<(const Drop& o) const { return raw < o.raw; }
    };
    std::vector<Drop> singles, pairs;
    std::vector<double> trial(p.freq.size(), 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i; j < n; ++j) {
        if (j != i && ((bells[i].gainIdx > kGainIdxFlat) == (bells[j].gainIdx > kGainIdxFlat) ||
                       std::fabs(std::log2(static_cast<double>(bells[i].freqHz) / bells[j].freqHz)) > 1.0 / 3))
          continue;
        for (std::size_t k = p.first; k < p.last; ++k) trial[k] = sum[k] - lev[i][k] - (j != i ? lev[j][k] : 0.0);
        (j == i ? singles : pairs).push_back(Drop{fitError(p, trial) - err, i, j});
      }
    std::sort(singles.begin(), singles.end());
    std::sort(pairs.begin(), pairs.end());
    singles.resize(std::min<std::size_t>(singles.size(), 3));
    pairs.resize(std::min<std::size_t>(pairs.size(), 2));
    singles.insert(singles.end(), pairs.begin(), pairs.end());
    double bestCostPerBell = HUGE_VAL, bestErr = 0;
    std::vector<Bell> bestSet;
    for (const Drop& d : singles) {
      std::vector<Bell> fewer;
      for (std::size_t k = 0; k < n; ++k)
        if (k != d.i && k != d.j) fewer.push_back(bells[k]);
      if (summedBoostDb(fewer, p.fs) > lim.maxBoostDb) continue;  // a cut that holds boosts beside it
      Polisher t(p, lim, fewer, false);
      t.polish();
      const double perBell = (t.error() - err) / (d.j == d.i ? 1.0 : 2.0);
      if (perBell < bestCostPerBell) {
        bestCostPerBell = perBell;
        bestErr = t.error();
        bestSet = t.bells();
      }
    }
    const double worth = std::max(kBellWorthShare * err, kBellWorthDb * kBellWorthDb * window);
    if (!(bestCostPerBell < worth) || bestErr > ceiling) break;
    bells = bestSet;
  }
  return bells;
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
  const double greedyError = Polisher(p, lim, greedy).error();
  std::vector<Bell> start = greedy;
  mergeDuplicates(start, lim, p.fs);
  start.resize(greedy.size(), Bell{1000, kGainIdxFlat, 0});
  Polisher polished(p, lim, start);
  polished.polish();
  std::vector<Bell> best = polished.bells();
  double bestError = polished.error();
  auto consider = [&](std::vector<Bell> bells) {
    holdBoost(bells, lim, p.fs);
    mergeDuplicates(bells, lim, p.fs);
    bells.resize(greedy.size(), Bell{1000, kGainIdxFlat, 0});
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
  auto onTheGrid = [&](const std::vector<FreeBell>& joint) {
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
  };
  onTheGrid(joint);
  // The joint fit grown a bell at a time, from nothing: another basin than the greedy bells'.
  if (lim.growStart && !many) {
    std::vector<FreeBell> grown = growJointly(p, lim, count, iterations);
    grown.resize(count, FreeBell{lim.centreLo, 0.0, 1.0});
    onTheGrid(grown);
  }
  return dropCheapBells(p, lim, best, std::max(bestError, greedyError));
}

}  // namespace autoeq
