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

// The loop's state: the correction left, the weighted scores, and the stretches taken out.
class GreedyLoop {
 public:
  GreedyLoop(const FitPoints& p, const FitLimits& lim)
      : p_(p), lim_(lim), n_(static_cast<std::int32_t>(p.freq.size())), maxGainIdx_(largestGainIdx(lim.maxBoostDb)),
        fLo_(static_cast<std::int32_t>(std::ceil(lim.centreLo))), fHi_(static_cast<std::int32_t>(std::floor(lim.centreHi))),
        corr_(p.corr), phase_(p.freq.size(), 0.0), score_(p.freq.size()), find_(p.freq.size()), blocked_(p.freq.size(), 0) {}

  GreedyResult run() {
    GreedyResult out;
    for (int tries = 0; static_cast<int>(out.bells.size()) < lim_.budget; ++tries) {
      std::int32_t peak = -1, centre = -1;
      if (tries >= 4 * lim_.budget || !findStretch(peak, centre)) {
        out.stopReason = anyBlocked_ ? "no stretch is left that a bell within the limits can correct"
                                     : "no stretch of the correction curve is left to correct";
        out.nothingLeft = !anyBlocked_;
        return out;
      }
      Candidate best;
      if (!bestAt(peak, centre, best) || !lowerToHold(out.bells, best)) {
        block(peak, centre);
        continue;
      }
      fdAeqIirApplyBell(corr_.data(), p_.phi.data(), p_.trig.data(), best.bell.freqHz, best.bell.gainIdx,
                        best.bell.qIdx, phase_.data(), p_.fs, n_);
      out.bells.push_back(best.bell);
    }
    out.stopReason = "the bell budget is used";
    return out;
  }

 private:
  // The stretches are looked for with boosts capped at the largest allowed (what a bell cannot
  // boost draws no bell); candidates are scored on the weighted correction.
  bool findStretch(std::int32_t& peak, std::int32_t& centre) {
    for (std::size_t k = 0; k < corr_.size(); ++k) {
      score_[k] = corr_[k] * p_.weight[k];
      find_[k] = blocked_[k] ? 0.0 : std::min(corr_[k], lim_.maxBoostDb) * p_.weight[k];
    }
    return fdAeqIirFindBellFreq(p_.freq.data(), find_.data(), &peak, &centre, n_) > 0;
  }

  // The gain the correction asks for, within the grid and the boost limit.
  int gainFor(double c) const {
    long g = kGainIdxFlat + std::lround(2 * c);
    return static_cast<int>(std::clamp<long>(g, 0, maxGainIdx_));
  }

  // The best Q index at one gain, within the Q limit.
  bool scoreOne(Candidate& c, int g) {
    const int qMax = largestAllowedQIdx(g, lim_.maxQAt(c.bell.freqHz, g));
    if (qMax < 0) return false;
    std::int32_t q = -1;
    const double s = fdAeqIirFindBellQ(c.point, score_.data(), p_.phi.data(), c.bell.freqHz, g, &q, qMax, p_.fs, n_);
    if (q < 0) return false;
    c.bell.gainIdx = g;
    c.bell.qIdx = q;
    c.score = s;
    return true;
  }

  // Where no Q index holds the limit at the gain asked for, larger gains of the same sign are tried.
  bool scoreAt(Candidate& c, int gainIdx) {
    const int step = gainIdx > kGainIdxFlat ? 1 : -1;
    for (int g = gainIdx; g >= 0 && g <= maxGainIdx_; g += step)
      if (scoreOne(c, g)) return true;
    return false;
  }

  // The better of the bells at the stretch's peak and at its centre; false when neither scores.
  bool bestAt(std::int32_t peak, std::int32_t centre, Candidate& best) {
    bool found = false;
    for (std::int32_t point : {peak, centre}) {
      if (point < 1 || point >= n_) continue;
      Candidate c;
      c.point = point;
      c.bell.freqHz = std::clamp(static_cast<std::int32_t>(std::lround(p_.freq[static_cast<std::size_t>(point)])), fLo_, fHi_);
      const int g = gainFor(score_[static_cast<std::size_t>(point)]);
      if (g == kGainIdxFlat || !scoreAt(c, g)) continue;
      if (!found || c.score > best.score) {
        best = c;
        found = true;
      }
    }
    return found && best.score > 0;
  }

  // A boost that would lift the summed level above the limit is lowered until it holds; false
  // when it cannot be.
  bool lowerToHold(const std::vector<Bell>& bells, Candidate& best) {
    std::vector<Bell> with = bells;
    with.push_back(best.bell);
    bool holds = true;
    while (holds && best.bell.gainIdx > kGainIdxFlat && summedBoostDb(with, p_.fs) > lim_.maxBoostDb) {
      bool lowered = false;
      for (int g = best.bell.gainIdx - 1; g > kGainIdxFlat && !lowered; --g) lowered = scoreOne(best, g);
      holds = lowered && best.score > 0;
      with.back() = best.bell;
    }
    return holds;
  }

  // A stretch no bell within the limits can correct is taken out of the search (a third of an
  // octave either side of its bins), and the search goes on.
  void block(std::int32_t peak, std::int32_t centre) {
    anyBlocked_ = true;
    for (std::int32_t point : {peak, centre})
      for (std::size_t k = 1; k < p_.freq.size(); ++k)
        if (std::fabs(std::log2(p_.freq[k] / p_.freq[static_cast<std::size_t>(point)])) <= 1.0 / 3) blocked_[k] = 1;
  }

  const FitPoints& p_;
  const FitLimits& lim_;
  const std::int32_t n_;
  const int maxGainIdx_;
  const std::int32_t fLo_, fHi_;
  std::vector<double> corr_, phase_, score_, find_;
  std::vector<char> blocked_;
  bool anyBlocked_ = false;
};

}  // namespace

GreedyResult greedyBells(const FitPoints& p, const FitLimits& lim) {
  if (lim.budget <= 0) {
    GreedyResult out;
    out.stopReason = "no bells were asked for";
    return out;
  }
  return GreedyLoop(p, lim).run();
}

}  // namespace autoeq
