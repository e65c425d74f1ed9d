// Boosts in a room's modal range only for broad deficits. Below the transition the response is a
// sum of modes: what a step away still hears is each mode's frequency and Q (its peak), while the
// dips between modes move and change depth from seat to seat. So a dip of the fine curve more than
// kDipMarginDb below the response at kBroadDeficitOctaves is raised to that margin under it: a boost
// there fills only what the broad curve lacks, which a neighbour lacks too. Peaks are left as they
// are (they are cut with the Q they need), and so are the nulls (room/nulls.h), which keep their
// depth so that the design finds them and leaves them alone.
//
// Why half an octave: on the generated rooms, dips raised fully to the 1/3-, 1/2- and 3/4-octave
// curves kept the main seat's modal improvement (1.30 dB before in the living room: 1.30 / 1.32 /
// 1.27; 2.23 dB in the live room: 2.29 / 2.27 / 2.24) and raised the mean of eight seats 50 cm away
// (0.69 dB: 0.71 / 0.73 / 0.74; 1.06 dB: 1.13 / 1.19 / 1.16); raised only half way they did less.
// Why the 1 dB margin: a smooth response (a bass shelf, a roll-off's knee) lies a few tenths under
// its half-octave smoothing where it bends, and is no dip; with the margin such a curve is left as
// it is, and the generated rooms keep 1.30 and 2.27 dB at the main seat, 0.71 and 1.13 dB at 50 cm.
#pragma once

#include <vector>

#include "pass/pass.h"

namespace autoeq {

constexpr double kBroadDeficitOctaves = 0.5;
constexpr double kDipMarginDb = 1.0;

// fineDb (the response at the fine resolution, per bin of an nfft-point transform at fs), with its
// dips below the transition (up to where the wide curve takes over) raised to the broad curve made
// from levelsDb (the same response unsmoothed); nulls as findNulls sees them over lo .. hi with
// the configuration's depth and width are kept.
std::vector<double> keepBoostsBroad(int fs, int nfft, const std::vector<double>& levelsDb,
                                    const std::vector<double>& fineDb, const PassConfig& cfg, double lo, double hi,
                                    double transitionHz);

// The curve a room is corrected at: keepBoostsBroad below the transition, then wideResolutionCurve
// (room/wide_curve.h) above it.
std::vector<double> roomCurve(int fs, int nfft, const std::vector<double>& levelsDb, const std::vector<double>& fineDb,
                              const PassConfig& cfg, double lo, double hi, double transitionHz);

}  // namespace autoeq
