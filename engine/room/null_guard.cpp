/*
 * Lowers boosts until the bells' sum at each null's centre is within the tolerance. Nulls are
 * handled in the order given, each starting from the bells the one before left. One note is added
 * per null that needed a change, and a set already within the tolerance comes back untouched.
 */
#include "room/null_guard.h"

#include <cmath>
#include <cstdio>

#include "fit/fit.h"

namespace autoeq {

std::vector<Bell> holdBoostsOutOfNulls(std::vector<Bell> bells, const std::vector<Null>& nulls, int fs,
                                       std::vector<std::string>& notes) {
  for (const Null& z : nulls) {
    const std::vector<double> at{z.centreHz};
    bool lowered = false;
    while (bellsLevelDb(bells, at, fs)[0] > kNullBoostToleranceDb) {
      std::size_t worst = bells.size();
      double most = 0;
      for (std::size_t i = 0; i < bells.size(); ++i) {
        if (bells[i].gainIdx <= kGainIdxFlat) continue;
        const double l = bellsLevelDb({bells[i]}, at, fs)[0];
        if (l > most) {
          most = l;
          worst = i;
        }
      }
      // No bell raises the level here, so there is nothing to lower; without this exit the loop
      // would not end.
      if (worst == bells.size()) break;
      Bell& b = bells[worst];
      const double q = writtenQ(b);
      --b.gainIdx;
      // Keep the written Q as near as the grid allows at the lower gain.
      int best = 0;
      double bestD = HUGE_VAL;
      for (int i = 0; i <= kQIdxMax && b.gainIdx != kGainIdxFlat; ++i) {
        const double d = std::fabs(std::log(writtenQ(Bell{b.freqHz, b.gainIdx, i}) / q));
        if (d < bestD && writtenQ(Bell{b.freqHz, b.gainIdx, i}) <= q * 1.0001) {
          bestD = d;
          best = i;
        }
      }
      b.qIdx = best;
      // Erasing invalidates b, so this must stay the last use of it in the round.
      if (b.gainIdx == kGainIdxFlat) bells.erase(bells.begin() + static_cast<std::ptrdiff_t>(worst));
      lowered = true;
    }
    if (lowered) {
      char text[200];
      std::snprintf(text, sizeof text, "boosts lowered so that the bells add at most %.1f dB in the null at %.0f Hz",
                    kNullBoostToleranceDb, z.centreHz);
      notes.push_back(text);
    }
  }
  return bells;
}

}  // namespace autoeq
