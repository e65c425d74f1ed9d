// The greedy loop: one bell at a time where the library's search puts it.
#include <ameq.h>

#include <algorithm>
#include <cmath>

#include "fit/fit.h"

namespace autoeq {

namespace {


struct Candidate {
  Bell bell;
  std::int32_t point = 0;
  double score = 0;
};

}  // namespace

GreedyResult greedyBells(const FitPoints& p, const FitLimits& lim) {
  GreedyResult out;
  if (lim.budget <= 0) {
    out.stopReason = "no bells were asked for";
    return out;
  }
  const auto n = static_cast<std::int32_t>(p.freq.size());
  const int maxGainIdx = largestGainIdx(lim.maxBoostDb);
  const auto fLo = static_cast<std::int32_t>(std::ceil(lim.centreLo));
  const auto fHi = static_cast<std::int32_t>(std::floor(lim.centreHi));
  std::vector<double> corr = p.corr, phase(p.freq.size(), 0.0), score(p.freq.size()), find(p.freq.size());

  // The gain the correction asks for, within the grid and the boost limit.
  auto gainFor = [&](double c) {
    long g = kGainIdxFlat + std::lround(2 * c);
    return static_cast<int>(std::clamp<long>(g, 0, maxGainIdx));
  };
  // The best Q index at one gain, within the Q limit.
  auto scoreOne = [&](Candidate& c, int g) {
    const int qMax = largestAllowedQIdx(g, lim.maxQAt(c.bell.freqHz, g));
    if (qMax < 0) return false;
    std::int32_t q = -1;
    const double s = fdAeqIirFindBellQ(c.point, score.data(), p.phi.data(), c.bell.freqHz, g, &q, qMax, p.fs, n);
    if (q < 0) return false;
    c.bell.gainIdx = g;
    c.bell.qIdx = q;
    c.score = s;
    return true;
  };
  // Where no Q index holds the limit at the gain asked for, larger gains of the same sign are tried.
  auto scoreAt = [&](Candidate& c, int gainIdx) {
    const int step = gainIdx > kGainIdxFlat ? 1 : -1;
    for (int g = gainIdx; g >= 0 && g <= maxGainIdx; g += step)
      if (scoreOne(c, g)) return true;
    return false;
  };

  // A stretch no bell within the limits can correct is taken out of the search (a third of an
  // octave either side of its bins), and the search goes on.
  std::vector<char> blocked(p.freq.size(), 0);
  bool anyBlocked = false;
  auto block = [&](std::int32_t peak, std::int32_t centre) {
    anyBlocked = true;
    for (std::int32_t point : {peak, centre})
      for (std::size_t k = 1; k < p.freq.size(); ++k)
        if (std::fabs(std::log2(p.freq[k] / p.freq[static_cast<std::size_t>(point)])) <= 1.0 / 3) blocked[k] = 1;
  };
  for (int tries = 0; static_cast<int>(out.bells.size()) < lim.budget; ++tries) {
    // The stretches are looked for with boosts capped at the largest allowed (what a bell cannot
    // boost draws no bell); candidates are scored on the weighted correction.
    for (std::size_t k = 0; k < corr.size(); ++k) {
      score[k] = corr[k] * p.weight[k];
      find[k] = blocked[k] ? 0.0 : std::min(corr[k], lim.maxBoostDb) * p.weight[k];
    }
    std::int32_t peak = -1, centre = -1;
    if (tries >= 4 * lim.budget || fdAeqIirFindBellFreq(p.freq.data(), find.data(), &peak, &centre, n) <= 0) {
      out.stopReason = anyBlocked ? "no stretch is left that a bell within the limits can correct"
                                  : "no stretch of the correction curve is left to correct";
      out.nothingLeft = !anyBlocked;
      return out;
    }
    Candidate best;
    bool found = false;
    for (std::int32_t point : {peak, centre}) {
      if (point < 1 || point >= n) continue;
      Candidate c;
      c.point = point;
      c.bell.freqHz = std::clamp(static_cast<std::int32_t>(std::lround(p.freq[static_cast<std::size_t>(point)])), fLo, fHi);
      const int g = gainFor(score[static_cast<std::size_t>(point)]);
      if (g == kGainIdxFlat || !scoreAt(c, g)) continue;
      if (!found || c.score > best.score) {
        best = c;
        found = true;
      }
    }
    if (!found || !(best.score > 0)) {
      block(peak, centre);
      continue;
    }
    // A boost that would lift the summed level above the limit is lowered until it holds.
    std::vector<Bell> with = out.bells;
    with.push_back(best.bell);
    bool holds = true;
    while (holds && best.bell.gainIdx > kGainIdxFlat && summedBoostDb(with, p.fs) > lim.maxBoostDb) {
      bool lowered = false;
      for (int g = best.bell.gainIdx - 1; g > kGainIdxFlat && !lowered; --g) lowered = scoreOne(best, g);
      holds = lowered && best.score > 0;
      with.back() = best.bell;
    }
    if (!holds) {
      block(peak, centre);
      continue;
    }
    fdAeqIirApplyBell(corr.data(), p.phi.data(), p.trig.data(), best.bell.freqHz, best.bell.gainIdx,
                      best.bell.qIdx, phase.data(), p.fs, n);
    out.bells.push_back(best.bell);
  }
  out.stopReason = "the bell budget is used";
  return out;
}

}  // namespace autoeq
