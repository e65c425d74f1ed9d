/*
 * Reduces a fitted set of bells and judges each removal by the RMS error the remaining set leaves
 * on the fit's points. Merging, dropping and settling share one shape: measure the set as it
 * stands, try smaller sets through rmsWith, take a change the error permits, then search again
 * from the new set. The cap routine instead compares summed levels with a limit and does not look
 * at the error. The routines take the bells by value, return the new set and append to notes what
 * they decided, so each one judges only the set it is handed.
 */
#include "room/fighting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace autoeq {

namespace {

// The error of a whole set: the bells' levels are added in dB and scored by fitRms. Only points
// first to last - 1 are filled; the rest of sum stays 0. An empty set gives the error with no
// bells.
double rmsWith(const FitPoints& p, const std::vector<Bell>& bells) {
  std::vector<double> sum(p.freq.size(), 0.0), one(p.freq.size());
  for (const Bell& b : bells) {
    bellLevels(b, p.fs, p.phi.data(), p.trig.data(), p.first, p.last, one.data());
    for (std::size_t k = p.first; k < p.last; ++k) sum[k] += one[k];
  }
  return fitRms(p, sum);
}

// Both indices refer to the list as passed in, so dropping i does not shift j. The order of the
// bells left is preserved, which the kept pairs in settleFightingPairs rely on.
std::vector<Bell> without(const std::vector<Bell>& bells, std::size_t i, std::size_t j, bool dropI, bool dropJ) {
  std::vector<Bell> out;
  for (std::size_t k = 0; k < bells.size(); ++k)
    if (!((k == i && dropI) || (k == j && dropJ))) out.push_back(bells[k]);
  return out;
}

// Gain indices lie either side of kGainIdxFlat, so the product is negative only for a boost with a
// cut. A flat bell gives 0 and is opposite to nothing.
bool opposite(const Bell& a, const Bell& b) {
  return (a.gainIdx - kGainIdxFlat) * (b.gainIdx - kGainIdxFlat) < 0;
}

// The cast keeps the division from being done in integers, which would turn 118 / 100 into 1 and
// the distance into 0.
double octavesApart(const Bell& a, const Bell& b) {
  return std::fabs(std::log2(static_cast<double>(a.freqHz) / b.freqHz));
}

std::string describe(const Bell& b) {
  char text[80];
  std::snprintf(text, sizeof text, "%d Hz (%+.1f dB, Q %.2f)", b.freqHz, gridGainDb(b.gainIdx), writtenQ(b));
  return text;
}

// The one bell at a centre, of the sign given, that leaves the least error beside the others (the
// summed boost checked in order of error, the costly check last).
bool bestOneBell(const FitPoints& p, const FitLimits& lim, const std::vector<Bell>& others, int centreHz, bool boost,
                 Bell& best, double& bestRms) {
  // The other bells are summed once here, so each candidate costs one bell's levels and not the
  // whole set's.
  std::vector<double> base(p.freq.size(), 0.0), one(p.freq.size()), sum(p.freq.size(), 0.0);
  for (const Bell& b : others) {
    bellLevels(b, p.fs, p.phi.data(), p.trig.data(), p.first, p.last, one.data());
    for (std::size_t k = p.first; k < p.last; ++k) base[k] += one[k];
  }
  std::vector<std::pair<double, Bell>> tried;
  const int top = largestGainIdx(lim.maxBoostDb);
  // Cuts run from index 0 up to just below flat, boosts from just above flat to the largest index
  // the boost limit allows. If that limit leaves no index above flat, nothing is tried and the
  // function returns false.
  for (int g = boost ? kGainIdxFlat + 1 : 0; boost ? g <= top : g < kGainIdxFlat; ++g) {
    const int qMax = largestAllowedQIdx(g, lim.maxQAt(centreHz, g));
    for (int q = 0; q <= qMax; ++q) {
      const Bell b{centreHz, g, q};
      bellLevels(b, p.fs, p.phi.data(), p.trig.data(), p.first, p.last, one.data());
      for (std::size_t k = p.first; k < p.last; ++k) sum[k] = base[k] + one[k];
      tried.emplace_back(fitRms(p, sum), b);
    }
  }
  // Stable, so candidates of equal error keep the order they were tried in and the result is
  // repeatable.
  std::stable_sort(tried.begin(), tried.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Bell> with = others;
  // A placeholder slot that each candidate overwrites in turn, so the list is not rebuilt for
  // every check.
  with.push_back(Bell{});
  for (const auto& [rms, b] : tried) {
    with.back() = b;
    // The summed boost is tested with the other bells included, since a boost within the limit
    // alone may exceed it beside them. The first candidate to pass has the least error, so the
    // search ends there.
    if (boost && summedBoostDb(with, p.fs) > lim.maxBoostDb) continue;
    best = b;
    bestRms = rms;
    return true;
  }
  return false;
}

}  // namespace

std::vector<Bell> mergeBellsAtOneCentre(const FitPoints& p, const FitLimits& lim, std::vector<Bell> bells,
                                        std::vector<std::string>& notes) {
  for (std::size_t i = 0; i < bells.size(); ++i)
    for (std::size_t j = i + 1; j < bells.size(); ++j) {
      // Copies, because bells is replaced further down while a and b are still needed for the
      // note.
      const Bell a = bells[i], b = bells[j];
      // The tiny addition absorbs rounding at the limit. With a twelfth of an octave (0.083), 100
      // and 105 Hz are at one centre (0.070), 100 and 106 Hz are not (0.084).
      if (a.gainIdx == kGainIdxFlat || b.gainIdx == kGainIdxFlat || opposite(a, b) ||
          octavesApart(a, b) > kOneCentreOctaves + 1e-12)
        continue;
      const double pair = rmsWith(p, bells);
      // On equal magnitudes the earlier bell of the list gives the centre.
      const Bell& stronger = std::fabs(gridGainDb(a.gainIdx)) >= std::fabs(gridGainDb(b.gainIdx)) ? a : b;
      std::vector<Bell> rest = without(bells, i, j, true, true);
      Bell one{};
      double oneRms = HUGE_VAL;
      // The new bell is scored beside the rest, against the set with both old bells. An error of
      // 0.500 dB with the pair therefore permits at most 0.505 dB after the merge.
      if (!bestOneBell(p, lim, rest, stronger.freqHz, a.gainIdx > kGainIdxFlat, one, oneRms) ||
          oneRms > pair + kOneCentreMarginDb)
        continue;
      char text[300];
      std::snprintf(text, sizeof text,
                    "bells at %s and %s at one centre merged into one at %s: the fit's error %.2f dB against %.2f "
                    "with both",
                    describe(a).c_str(), describe(b).c_str(), describe(one).c_str(), oneRms, pair);
      notes.push_back(text);
      rest.push_back(one);
      // The merged bell was appended at the end; sorting puts the list back in order of frequency.
      std::sort(rest.begin(), rest.end(), [](const Bell& x, const Bell& y) { return x.freqHz < y.freqHz; });
      bells = std::move(rest);
      // The loop's own ++j makes the next pair (0, 1). Each merge leaves one bell fewer, so the
      // restarts come to an end.
      i = 0;
      j = 0;  // look again from the start: the merged bell may sit at one centre with another
    }
  return bells;
}

namespace {

// The groups of bells that may go together: each bell alone, each boost and cut within
// kFightOctaves of each other, and each bell with every bell of the other sign within kFightOctaves
// of it (a boost that shapes the edge of the cuts beside it, which alone none buys little).
std::vector<std::vector<std::size_t>> dropGroups(const std::vector<Bell>& bells) {
  // For a cut at 80 Hz, a boost at 90 Hz and a cut at 100 Hz the groups are {0}, {0,1}, {1},
  // {1,2}, {1,0,2} and {2}.
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < bells.size(); ++i) {
    groups.push_back({i});
    std::vector<std::size_t> cluster{i};
    for (std::size_t j = 0; j < bells.size(); ++j)
      if (j != i && opposite(bells[i], bells[j]) && octavesApart(bells[i], bells[j]) <= kFightOctaves + 1e-12) {
        // Each pair is met from both of its bells; j > i lists it once.
        if (j > i) groups.push_back({i, j});
        cluster.push_back(j);
      }
    // A cluster of two is a pair already listed.
    if (cluster.size() > 2) groups.push_back(cluster);
  }
  return groups;
}

std::vector<Bell> withoutGroup(const std::vector<Bell>& bells, const std::vector<std::size_t>& group) {
  std::vector<Bell> out;
  for (std::size_t k = 0; k < bells.size(); ++k)
    if (std::find(group.begin(), group.end(), k) == group.end()) out.push_back(bells[k]);
  return out;
}

}  // namespace

std::vector<Bell> dropBellsThatBuyLittle(const FitPoints& p, std::vector<Bell> bells, std::vector<std::string>& notes) {
  // Measured once, before anything is dropped, so that small losses cannot add up unnoticed. Three
  // bells costing 0.015 dB each lose only two: the third would bring the total to 0.045 dB, over
  // the 0.04 allowed.
  const double all = rmsWith(p, bells);
  for (;;) {
    const double with = rmsWith(p, bells);
    double cheapest = HUGE_VAL;
    std::vector<std::size_t> best;
    for (const std::vector<std::size_t>& g : dropGroups(bells)) {
      const double left = rmsWith(p, withoutGroup(bells, g));
      // The loss is shared among the group's bells, so a pair costing 0.03 dB together counts as
      // 0.015 and may go, even where dropping either one alone would cost more than the margin.
      const double perBell = (left - with) / static_cast<double>(g.size());
      if (perBell < cheapest && left <= all + kFewerTotalDb) {
        cheapest = perBell;
        best = g;
      }
    }
    // Also ends the loop when no group qualified or no bells are left, as cheapest is then still
    // HUGE_VAL.
    if (!(cheapest < kFewerMarginDb)) return bells;
    std::string which;
    for (std::size_t k : best) which += (which.empty() ? "" : " and ") + describe(bells[k]);
    char text[400];
    // A negative loss means the fit improves without the group; the note then shows 0.
    std::snprintf(text, sizeof text, "%s %s dropped: %s the fit's error by %.3f dB only",
                  best.size() == 1 ? "bell at" : "bells at", which.c_str(),
                  best.size() == 1 ? "it lowers" : "together they lower",
                  std::max(0.0, cheapest * static_cast<double>(best.size())));
    notes.push_back(text);
    bells = withoutGroup(bells, best);
  }
}

namespace {

// One gain step less, the written Q kept as near as the grid allows (never above it).
void lowerOneStep(Bell& b) {
  // Read before the gain changes, as writtenQ depends on the whole bell and not on qIdx alone.
  const double q = writtenQ(b);
  --b.gainIdx;
  int best = 0;
  double bestD = HUGE_VAL;
  for (int i = 0; i <= kQIdxMax && b.gainIdx != kGainIdxFlat; ++i) {
    const double qi = writtenQ(Bell{b.freqHz, b.gainIdx, i});
    // Distance as a ratio: half and double the Q count as equally far. The factor 1.0001 below
    // lets an equal Q through despite rounding. If no grid Q is low enough, index 0 stays.
    const double d = std::fabs(std::log(qi / q));
    if (d < bestD && qi <= q * 1.0001) {
      bestD = d;
      best = i;
    }
  }
  b.qIdx = best;
}

}  // namespace

std::vector<Bell> holdBoostsUnderTheCap(const FitPoints& p, const std::vector<double>& capOnPoints,
                                        std::vector<Bell> bells, std::vector<std::string>& notes,
                                        const char* where) {
  // Each round recomputes the sum, finds the point furthest over the cap and lowers one boost by
  // one step. A boost that reaches flat is erased, so the rounds are limited by the gain steps
  // there are to give up.
  std::vector<double> sum(p.freq.size()), one(p.freq.size());
  std::vector<int> lowered;  // centres of the bells lowered, for the note
  for (;;) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (const Bell& b : bells) {
      bellLevels(b, p.fs, p.phi.data(), p.trig.data(), p.first, p.last, one.data());
      for (std::size_t k = p.first; k < p.last; ++k) sum[k] += one[k];
    }
    std::size_t worstAt = p.last;
    // Starting from the tolerance means that only a point beyond it can become the worst.
    double worst = kCapToleranceDb;
    for (std::size_t k = p.first; k < p.last; ++k)
      if (p.weight[k] > 0 && sum[k] - capOnPoints[k] > worst) {
        worst = sum[k] - capOnPoints[k];
        worstAt = k;
      }
    if (worstAt == p.last) break;
    std::size_t most = bells.size();
    double mostDb = 0;
    for (std::size_t i = 0; i < bells.size(); ++i) {
      if (bells[i].gainIdx <= kGainIdxFlat) continue;
      // Levels are computed for the worst point alone; the result is read at the point's own
      // index, not at 0.
      bellLevels(bells[i], p.fs, p.phi.data(), p.trig.data(), worstAt, worstAt + 1, one.data());
      if (one[worstAt] > mostDb) {
        mostDb = one[worstAt];
        most = i;
      }
    }
    if (most == bells.size()) break;  // cuts alone there: nothing to lower
    // The centre is recorded before the bell can be erased, and once only, so a boost lowered by
    // many steps gives a single note.
    if (std::find(lowered.begin(), lowered.end(), bells[most].freqHz) == lowered.end())
      lowered.push_back(bells[most].freqHz);
    lowerOneStep(bells[most]);
    if (bells[most].gainIdx == kGainIdxFlat) bells.erase(bells.begin() + static_cast<std::ptrdiff_t>(most));
  }
  for (int hz : lowered) {
    char text[200];
    std::snprintf(text, sizeof text, "the boost at %d Hz lowered so that the bells boost at most %.2f dB more than %s allows",
                  hz, kCapToleranceDb, where);
    notes.push_back(text);
  }
  return bells;
}

// Both gains must reach the threshold: +6 with -3 dB does not fight. At 0.25 octave, 100 and 118
// Hz are near enough (0.239), 100 and 120 Hz are not (0.263).
bool fighting(const Bell& a, const Bell& b) {
  const double ga = gridGainDb(a.gainIdx), gb = gridGainDb(b.gainIdx);
  if (!(ga * gb < 0) || std::fabs(ga) < kFightGainDb || std::fabs(gb) < kFightGainDb) return false;
  return std::fabs(std::log2(static_cast<double>(a.freqHz) / b.freqHz)) <= kFightOctaves + 1e-12;
}

std::vector<Bell> settleFightingPairs(const FitPoints& p, std::vector<Bell> bells, std::vector<std::string>& notes) {
  // Pairs are remembered by their values, since indices shift when a bell is dropped. Every round
  // either adds a pair here or removes a bell, so the loop ends.
  std::vector<std::pair<Bell, Bell>> kept;  // pairs that earn their place, not looked at again
  auto same = [](const Bell& x, const Bell& y) { return x.freqHz == y.freqHz && x.gainIdx == y.gainIdx && x.qIdx == y.qIdx; };
  auto isKept = [&](const Bell& x, const Bell& y) {
    for (const auto& k : kept)
      if (same(k.first, x) && same(k.second, y)) return true;
    return false;
  };
  for (;;) {
    // The strongest pair left: the largest of the two gains' smaller magnitude.
    std::size_t bi = 0, bj = 0;
    double strongest = -1;
    for (std::size_t i = 0; i < bells.size(); ++i)
      for (std::size_t j = i + 1; j < bells.size(); ++j)
        if (fighting(bells[i], bells[j]) && !isKept(bells[i], bells[j])) {
          // A pair is as strong as its weaker bell: +6 with -5 dB (5) is settled before +12 with
          // -4.5 dB (4.5).
          const double s = std::min(std::fabs(gridGainDb(bells[i].gainIdx)), std::fabs(gridGainDb(bells[j].gainIdx)));
          if (s > strongest) {
            strongest = s;
            bi = i;
            bj = j;
          }
        }
    if (strongest < 0) return bells;
    const double with = rmsWith(p, bells);
    std::vector<Bell> best;
    double bestRms = HUGE_VAL;
    // The bits of drop choose what goes: 1 the first bell, 2 the second, 3 both. On equal errors
    // the earlier choice stands.
    for (int drop = 1; drop <= 3; ++drop) {
      std::vector<Bell> alt = without(bells, bi, bj, drop & 1, drop & 2);
      const double r = rmsWith(p, alt);
      if (r < bestRms) {
        bestRms = r;
        best = std::move(alt);
      }
    }
    const Bell a = bells[bi], b = bells[bj];
    char text[300];
    // With 0.50 dB for the full set, a best alternative of 0.62 keeps the pair and one of 0.58
    // replaces it.
    if (bestRms - with >= kFightMarginDb) {
      std::snprintf(text, sizeof text,
                    "bells at %d Hz (%+.1f dB) and %d Hz (%+.1f dB) fight but are kept: together they lower the fit's "
                    "error from %.2f to %.2f dB",
                    a.freqHz, gridGainDb(a.gainIdx), b.freqHz, gridGainDb(b.gainIdx), bestRms, with);
      // Two bells at one centre can each be kept beside the same one: the decision is noted once.
      if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
      kept.emplace_back(a, b);
      continue;
    }
    std::snprintf(text, sizeof text,
                  "bells at %d Hz (%+.1f dB) and %d Hz (%+.1f dB) fought (a boost and a cut within %.2f octave): "
                  "without %s the fit's error is %.2f dB against %.2f with both",
                  a.freqHz, gridGainDb(a.gainIdx), b.freqHz, gridGainDb(b.gainIdx), kFightOctaves,
                  best.size() + 2 == bells.size() ? "both" : "one of them", bestRms, with);
    notes.push_back(text);
    bells = std::move(best);
  }
}

}  // namespace autoeq
