// The refinement: a joint continuous fit from fixed starts, snapped to the grid and polished by
// coordinate passes, each change kept only where the library's error goes down within the limits.
#include <algorithm>
#include <cmath>
#include <set>

#include "fit/fit.h"
#include "fit/polisher.h"

namespace autoeq {

namespace {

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

std::vector<Bell> dropCheapBells(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells, double ceiling,
                                 BellLevelCache& levels) {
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
      levels.fitLevel(bells[i], lev[i]);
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
      Polisher t(p, lim, fewer, levels, false);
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

namespace {

// How hard the joint fit works: its cost grows with the square of the bells, so beyond a dozen it
// takes one start and fewer iterations, and a large budget stays interactive.
struct JointEffort {
  std::size_t count = 0;
  bool many = false;
  int iterations = 150;
  std::vector<double> qScales{1.0, 0.5, 2.0};
  explicit JointEffort(std::size_t bells) : count(bells), many(bells > 12) {
    if (many) {
      iterations = std::max(20, static_cast<int>(1800 / count));
      qScales = {1.0};
    }
  }
};

constexpr double kCandidateTieShare = 1e-9;

// The best bells polished so far, and their error.
struct BestBells {
  const FitPoints& p;
  const FitLimits& lim;
  BellLevelCache& levels;
  std::size_t slots;
  std::vector<Bell> bells;
  double error = HUGE_VAL;
  // Bells held within the boost limit, merged where two do nearly the same, polished; kept when
  // they beat the best.
  void consider(std::vector<Bell> candidate) {
    holdBoost(candidate, lim, p.fs);
    mergeDuplicates(candidate, lim, p.fs);
    candidate.resize(slots, Bell{1000, kGainIdxFlat, 0});
    Polisher polished(p, lim, candidate, levels);
    polished.polish();
    // Near ties keep the earlier candidate, so the choice does not hang on the last bits of the
    // errors (the C library's logarithm differs by one there between platforms).
    if (polished.error() < error * (1 - kCandidateTieShare)) {
      error = polished.error();
      bells = polished.bells();
    }
  }
};

// The joint fit from fixed starts: the greedy bells, and the same broader and narrower; empty slots
// start as 0 dB bells spread evenly over the band on a log scale. Each start's fit, in that order,
// and which of them fits best (of those within 1e-9 of each other's RMS, the first).
struct JointFits {
  std::vector<std::vector<FreeBell>> fits;
  std::size_t best = 0;
};

JointFits jointFromStarts(const FitPoints& p, const FitLimits& lim, const std::vector<Bell>& greedy,
                          const std::vector<std::size_t>& empty, const JointEffort& effort) {
  JointFits out;
  double bestRms = HUGE_VAL;
  for (double qScale : effort.qScales) {
    std::vector<FreeBell> s;
    for (const Bell& b : greedy) {
      s.push_back(toFree(b));
      s.back().q *= qScale;
    }
    for (std::size_t e = 0; e < empty.size(); ++e) {
      const double t = (static_cast<double>(e) + 0.5) / static_cast<double>(empty.size());
      s[empty[e]] = FreeBell{lim.centreLo * std::pow(lim.centreHi / lim.centreLo, t), 0.0, 1.0};
    }
    out.fits.push_back(jointLeastSquares(p, lim, s, effort.iterations));
    const double rms = freeFitRms(p, out.fits.back());
    if (rms < bestRms * (1 - kCandidateTieShare)) {
      bestRms = rms;
      out.best = out.fits.size() - 1;
    }
  }
  return out;
}

// Of a free bell's neighbouring grid points (gain and written Q either side, the nearest whole
// hertz), the one that leaves the least error with the bells fixed and the bells still free.
Bell nearestGoodGridBell(const FitPoints& p, const FitLimits& lim, const FreeBell& f,
                         const std::vector<double>& fixedLevel, const std::vector<double>& freeLevel) {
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
  return chosen;
}

// The joint fit onto the grid one bell at a time, strongest first, the free bells fitted again
// around those already on the grid after each bell (or after every count/10 of them).
std::vector<Bell> snapOneByOne(const FitPoints& p, const FitLimits& lim, std::vector<FreeBell> free,
                               const JointEffort& effort) {
  std::vector<Bell> fixed;
  std::vector<double> fixedLevel(p.freq.size(), 0.0), one(p.freq.size());
  while (!free.empty()) {
    const auto strongest = std::max_element(free.begin(), free.end(), [](const FreeBell& a, const FreeBell& b) {
      return std::fabs(a.gainDb) < std::fabs(b.gainDb);
    });
    const FreeBell f = *strongest;
    free.erase(strongest);
    const Bell chosen = nearestGoodGridBell(p, lim, f, fixedLevel, freeLevelsOnPoints(p, free));
    fixed.push_back(chosen);
    if (chosen.gainIdx != kGainIdxFlat) {
      bellLevels(chosen, p.fs, p.phi.data(), p.trig.data(), 1, p.freq.size(), one.data());
      for (std::size_t k = 1; k < one.size(); ++k) fixedLevel[k] += one[k];
    }
    if (!free.empty() && fixed.size() % std::max<std::size_t>(1, effort.count / 10) == 0)
      free = jointLeastSquares(p, lim, free, effort.many ? effort.iterations / 2 : 60, &fixedLevel);
  }
  return fixed;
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
  BellLevelCache levels(p);
  const double greedyError = Polisher(p, lim, greedy, levels).error();
  std::vector<Bell> start = greedy;
  mergeDuplicates(start, lim, p.fs);
  start.resize(greedy.size(), Bell{1000, kGainIdxFlat, 0});
  Polisher polished(p, lim, start, levels);
  polished.polish();
  BestBells best{p, lim, levels, greedy.size(), polished.bells(), polished.error()};

  // The joint fits, then onto the grid: every bell at its nearest grid point at once, and for the
  // best fit one at a time as well.
  const JointEffort effort(greedy.size());
  auto onTheGrid = [&](const std::vector<FreeBell>& joint, bool oneByOne) {
    std::vector<Bell> snapped;
    for (const FreeBell& b : joint) snapped.push_back(snap(b, lim));
    best.consider(snapped);
    if (oneByOne) best.consider(snapOneByOne(p, lim, joint, effort));
  };
  const JointFits joint = jointFromStarts(p, lim, greedy, empty, effort);
  for (std::size_t i = 0; i < joint.fits.size(); ++i) onTheGrid(joint.fits[i], i == joint.best);
  // The deep search can leave the start's basin for a worse one (three seats' average of a
  // headphone: 1.47 dB against 1.38); the plain damping's fits from the same starts compete too.
  if (lim.growStart) {
    FitLimits plain = lim;
    plain.growStart = false;
    const JointFits near = jointFromStarts(p, plain, greedy, empty, effort);
    for (std::size_t i = 0; i < near.fits.size(); ++i) onTheGrid(near.fits[i], i == near.best);
  }
  // And where the limits ask for it, the joint fit grown a bell at a time from nothing (fit_grow.cpp),
  // another basin than the greedy bells'.
  if (lim.growStart && !effort.many) {
    std::vector<FreeBell> grown = growJointly(p, lim, effort.count, effort.iterations);
    grown.resize(effort.count, FreeBell{lim.centreLo, 0.0, 1.0});
    onTheGrid(grown, true);
  }
  return dropCheapBells(p, lim, best.bells, std::max(best.error, greedyError), levels);
}

}  // namespace autoeq
