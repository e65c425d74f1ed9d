// The auto-EQ pass: measurement to smoothed response, target, correction curve, bells (greedy
// loop and refinement), verification by filtering, FIR correction. Every numeric step is a call
// of the library; this file decides what is called with what:
//  - Analysis: 32768 points at 48 kHz, 65536 at 96 kHz (0.68 s, 1.46 Hz bins, enough to resolve
//    room modes at 20 Hz). A measured impulse response is analysed from 5 ms before its peak; a
//    frequency response becomes an impulse response by fdInterpolateMeasure (circular, time zero
//    at sample 0). Levels by rFFT and fdMagndB, smoothed by the nine fdpHannSmoothing pieces on
//    nine threads, then referred to the smoothed response's mean over the band.
//  - Every mean and RMS over the band weighs each octave alike (bins weighted by 1/f), as the ear
//    and a log-frequency plot do; on linear bins 10-20 kHz alone would be half the figure.
//  - Target: flat or tilted by fdSegmentedTarget, at the smoothed response's mean level.
//    Correction: fdMagnInvWithTarget, regularisation 0.01, capped at the largest boost.
//  - Band window by fdAeqCorrUpdateCurve with 1/3-octave half-cosine edges that lie inside the band,
//    so that the band's own ends weigh 0 and nothing beyond them draws a bell.
//  - Greedy loop: stretches are looked for in the weighted correction with boosts capped at the
//    largest allowed (what a bell cannot boost draws no bell; with no boost allowed only cuts are
//    looked for); candidates are scored on the weighted correction and committed to the unweighted
//    one. It stops at the budget, when no stretch is left, when the gain rounds to 0 dB or when no
//    candidate scores above 0.
//  - Refinement: each bell is taken out by its mirrored bell; the neighbours on the grid (centres
//    up to 1/12 octave away in 1/48-octave steps and within 2 Hz, gains up to 1 dB either way on the
//    same side of 0 dB, every Q up to the limit) are scored as the loop scores; the best three and
//    the old bell are compared by the weighted squared error over the band, and the best goes back.
//    So no pass makes the fit worse. Up to five passes, until a pass gains less than 1 %.
//  - Verification: the measured (or interpolated) impulse response filtered by tdIirBellFiltering
//    (an interpolated one over two periods, the second taken, so the filter is in steady state),
//    analysed as before. FIR: fdMagnInvWithTarget of what is left, weighted by the band window, cut
//    by fdAeqFirCut with zero phase asked for (modes other than minimum phase give a linear-phase
//    FIR around their lead).
//  - Mixing time: MixingTimeMs with a 20 ms window over the first 150 ms after the direct sound.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ameq.h"
#include "bell_text.h"

namespace autoeq {

// A measurement: an impulse response, or a frequency response from a text file.
struct Measurement {
  std::string description;
  int fs = 48000;
  std::vector<double> ir;                          // impulse response (empty for text input)
  std::vector<double> freqHz, levelDb, phaseDeg;   // text input
};

struct PassConfig {
  int bells = 10;
  double bandLo = 20, bandHi = 20000;
  double tilt = 0;
  double smoothing = 1.0 / 6;
  int firTaps = 4096;
  int firMode = AMEQ_FIR_CUT_MIN_PHASE;
  double maxQ = 10;
  double maxBoost = 6;
};

struct PassResult {
  int fs = 0;
  int nfft = 0;
  std::vector<double> freqHz;       // bins 0 .. nfft/2
  std::vector<double> measuredDb;   // levels relative to the smoothed response's mean over the band
  std::vector<double> smoothedDb;
  std::vector<double> targetDb;
  std::vector<double> correctedDb;  // smoothed response measured again through the bells
  std::vector<double> weight;       // band window
  std::vector<Bell> greedyBells;    // as the greedy loop left them
  std::vector<Bell> bells;          // after refinement
  double bellPeakDb = 0;            // largest boost of the bells together (for the preamp)
  std::string stopReason;           // why the greedy loop ended
  int refinePasses = 0;
  // RMS deviation over the band (each octave counting alike): of the correction curve before the
  // bells, after the greedy loop and after refinement; and of the smoothed response from the
  // target, before the bells and measured again through the greedy loop's and the refined bells,
  // and predicted with the FIR too.
  double rmsCorrStart = 0, rmsGreedy = 0, rmsRefined = 0;
  double rmsBefore = 0, rmsAfterGreedy = 0, rmsAfter = 0, rmsWithFir = 0;
  int mixingTimeMs = -1;            // -1: not an impulse response; -2: too short; 0: not found
  std::vector<double> fir;          // empty without FIR
  std::vector<double> firDb;        // level of the cut FIR per bin
  int firLead = 0;
  double bandLo = 0, bandHi = 0;    // the band used
  // Curves per bin for the outputs (empty when not computed): the summed response of the bells, the
  // smoothed response measured through bells and FIR, and the total EQ (bells, then the FIR).
  std::vector<double> bellsEqDb, firCorrectedDb, totalEqDb;
  double headroomDb = 0;            // largest boost of bells and FIR together
  std::vector<std::string> notes;   // for standard error: band narrowed, parts dropped, and why
};

using ProgressFn = std::function<void(const std::string&)>;

// Runs the pass. Throws InputError when the measurement cannot be used (for example a band outside
// what it covers) and RunError when a library call could not get its memory.
PassResult runPass(const Measurement& m, const PassConfig& cfg, const ProgressFn& progress);

// The transform size the pass uses at a sample rate (about 0.68 s of response).
int analysisSize(int fs);

}  // namespace autoeq
