// Several positions as a room correction: the curve an average is corrected at (a room's: fine up
// to the transition, wide above it, the transition from the positions' decays), and the figure at a
// seat the fit did not see: each position left out in turn, the bells fitted to the average of the
// rest, measured on it (its smoothed level plus their summed level, as the positions are judged).
#pragma once

#include <vector>

#include "pass/pass.h"
#include "several/average.h"
#include "several/positions.h"

namespace autoeq {

// The transition for several positions: the mean reverberation time of the impulse responses whose
// decay could be read (room/transition.h), or the default; cfg.transitionHz when given.
// irs[i] (empty for a frequency response) with its direct sound at arrival[i].
double averageTransitionHz(const std::vector<const std::vector<double>*>& irs, const std::vector<std::int32_t>& arrival,
                           int fs, const PassConfig& cfg, std::string& source);

// The curve a room's average is corrected at: fine up to transitionHz with its dips no deeper than
// a broad deficit, wide above it (room/broad_deficits.h; nulls found over lo .. hi); the fine one
// for the other kinds (transitionHz 0).
std::vector<double> averageCurve(int fs, const std::vector<std::vector<double>>& measuredDb,
                                 const std::vector<std::vector<double>>& smoothedDb, const std::vector<double>& weights,
                                 AverageDomain domain, const PassConfig& cfg, double lo, double hi,
                                 double transitionHz);

// Each position left out in turn (two or more positions): the figures before and through the
// bells fitted to the rest, in run.positions[i].leftOut*. measuredDb and smoothedDb per position,
// levelled to their own passband levels; lo .. hi the band every position covers.
void leaveEachOut(AverageRun& run, const std::vector<std::vector<double>>& measuredDb,
                  const std::vector<std::vector<double>>& smoothedDb, const std::vector<double>& weights,
                  AverageDomain domain, const PassConfig& cfg, double lo, double hi);

}  // namespace autoeq
