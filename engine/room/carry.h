// Figures that travel: how a correction fitted at one seat does at another. The response at a seat
// is analysed as the pass analyses a measurement (from 5 ms before its peak, the pass's transform
// size and fine smoothing), measured again through the bells (filtered, not added) and the FIR's
// level added; the flat RMS deviation from the target is taken separately over the modal range
// (band's lower edge to the transition) and above it (transition to the band's upper edge), each
// with its own mean removed, each octave alike.
#pragma once

#include <vector>

#include "pass/pass.h"

namespace autoeq {

struct RangeFigures {
  double modalBefore = 0, modalAfter = 0;  // flat RMS, dB, band lower edge .. transition
  double aboveBefore = 0, aboveAfter = 0;  // transition .. band upper edge
};

// The smoothed levels (dB, per bin of the pass's axis) of an impulse response at fs, as the pass
// analyses one; through the bells when given.
std::vector<double> seatLevelsDb(const std::vector<double>& ir, int fs, double smoothingOct,
                                 const std::vector<Bell>& bells = {});

// The figures of a correction (the bells and FIR of a pass result) at a seat's impulse response,
// against the result's target, over its band split at transitionHz.
RangeFigures figuresAtSeat(const PassResult& fit, const std::vector<double>& seatIr, double smoothingOct,
                           double transitionHz);

// The flat RMS of a curve before and after a correction over the two ranges (curves per bin of
// freqHz); the split the pass's own headline uses too.
RangeFigures splitFigures(const std::vector<double>& freqHz, const std::vector<double>& beforeDb,
                          const std::vector<double>& afterDb, const std::vector<double>& targetDb, double bandLo,
                          double bandHi, double transitionHz);

}  // namespace autoeq
