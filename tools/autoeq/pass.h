// The auto-EQ pass: measurement to smoothed response, target, correction curve, bells (greedy
// loop and refinement), verification by filtering, FIR correction. Every numeric step is a call
// of the library; this file decides what is called with what:
//  - Analysis: 32768 points at 48 kHz, 65536 at 96 kHz (0.68 s, 1.46 Hz bins, enough to resolve
//    room modes at 20 Hz). A measured impulse response is analysed from 5 ms before its peak; a
//    frequency response becomes an impulse response by fdInterpolateMeasure (circular, time zero
//    at sample 0). Levels by rFFT and fdMagndB, smoothed by the nine fdpHannSmoothing pieces on
//    nine threads.
//  - Band: the band asked for, narrowed to a text response's measured range, then trimmed inward
//    from each end while the smoothed response lies more than rolloffDb below its passband level
//    (a tweeter's high-pass, a subwoofer's low-pass); each narrowing is a note. Trimming stops at the
//    first point above the threshold, so dips inside the band stay. The passband level is the
//    median of the smoothed level over the band's 1/48-octave points within 10 dB of its maximum;
//    every curve is referred to it, and the target (flat or tilted by fdSegmentedTarget) has its
//    mean over the band there.
//  - Correction: fdMagnInvWithTarget, regularisation 0.01, capped at the largest boost.
//  - Window (fdAeqCorrUpdateCurve): weight 1 over the whole band, 1/3-octave half-cosine tapers
//    outside it, clipped at 10 Hz, at fs/2 and at a text response's measured range; none beyond a
//    roll-off edge.
//  - Bells: see fit.h (the greedy loop, then a joint refinement), within the limits on what is
//    written: every written Q <= maxQ, the summed level of the bells <= maxBoost everywhere.
//  - Verification: the measured (or interpolated) impulse response filtered by tdIirBellFiltering
//    (an interpolated one over two periods, the second taken, so the filter is in steady state),
//    analysed as before. FIR: fdMagnInvWithTarget of what is left, weighted by the window and held
//    so that bells and FIR together boost by at most maxBoost, cut by fdAeqFirCut with zero phase
//    asked for (modes other than minimum phase give a linear-phase FIR around their lead).
//  - Bells or an FIR that do not lower the headline deviation are dropped, with a note.
//  - Mixing time: MixingTimeMs with a 20 ms window over the first 150 ms after the direct sound.
//
// The headline figures (rms*Before/After/WithFir) are flat RMS deviations from the target over
// the band corrected: on 1/48-octave points from its lower to its upper edge (so each octave
// counts alike), the band mean removed (a constant offset is the preamp's job), no window.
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
  double contentHiHz = 0;  // impulse response: the highest frequency it holds (0: fs/2); lower when
                           // it was resampled up from a lower rate
};

struct PassConfig {
  int bells = 10;
  double bandLo = 20, bandHi = 20000;
  double tilt = 0;
  double smoothing = 1.0 / 6;
  int firTaps = 4096;
  int firMode = AMEQ_FIR_CUT_MIN_PHASE;
  double maxQ = 10;        // largest written (standard-form) Q
  double maxBoost = 6;     // largest summed boost of the bells, dB
  double rolloffDb = 20;   // band ends this far below the passband level are a roll-off
};

struct PassResult {
  int fs = 0;
  int nfft = 0;
  std::vector<double> freqHz;       // bins 0 .. nfft/2
  std::vector<double> measuredDb;   // levels relative to the passband level
  std::vector<double> smoothedDb;   // the same, smoothed
  std::vector<double> targetDb;     // relative to the passband level
  std::vector<double> correctedDb;  // smoothed response measured again through the bells written
  std::vector<double> weight;       // the window the bells and the FIR are fitted with
  std::vector<Bell> greedyBells;    // as the greedy loop left them
  std::vector<Bell> bells;          // the bells written, in order of frequency (empty if dropped)
  double bellPeakDb = 0;            // largest summed boost of the bells written (for the preamp)
  std::string stopReason;           // why the greedy loop ended
  double passbandDb = 0;            // the passband level the curves are referred to, dB re the input
  double bandLo = 0, bandHi = 0;    // the band corrected (asked for, narrowed by data or roll-off)
  // Headline: flat RMS deviation from the target over the band corrected, band mean removed, each
  // octave alike (see above): the smoothed response before the bells; measured again through the
  // greedy loop's bells and through the bells written; and with the FIR's level added.
  double rmsBefore = 0, rmsAfterGreedy = 0, rmsAfter = 0, rmsWithFir = 0;
  // The fit's own error (fit.h) as an RMS: the correction curve left before any bell, after the
  // greedy loop and after refinement, over the window (band and tapers), mean kept.
  double rmsCorrStart = 0, rmsGreedy = 0, rmsRefined = 0;
  double greedySeconds = 0, refineSeconds = 0;  // time of the greedy loop and of the refinement
  int mixingTimeMs = -1;            // -1: not an impulse response; -2: too short; 0: not found
  std::vector<double> fir;          // empty without FIR (none asked for, or dropped)
  std::vector<double> firDb;        // level of the cut FIR per bin
  int firLead = 0;
  // Curves per bin, dB, one value per bin of freqHz:
  //  bellsEqDb       the summed level of the bells written (the library's bell levels; 0 at 0 Hz)
  //  firCorrectedDb  the smoothed response through the bells and the FIR written (the response
  //                  measured through the bells plus the FIR's level); correctedDb when no FIR
  //  totalEqDb       the whole EQ written: bellsEqDb plus the FIR's level (bellsEqDb when no FIR)
  std::vector<double> bellsEqDb, firCorrectedDb, totalEqDb;
  double headroomDb = 0;            // largest value of totalEqDb above 0 Hz (0 when it never boosts)
  std::vector<std::string> notes;   // for standard error: band narrowed, parts dropped, and why
};

// The bells for a smoothed response, without a measurement behind it (an average of several
// measurements will do): band, passband level, target, correction curve and the fit.
struct BellDesign {
  double bandLo = 0, bandHi = 0, taperLoOct = 0, taperHiOct = 0;
  double passbandDb = 0;
  std::vector<double> targetDb;     // per bin, relative to the passband level
  std::vector<double> correctionDb; // per bin, the correction the bells are fitted to
  std::vector<double> weight;       // per bin, the window
  std::vector<Bell> greedyBells, bells;
  std::string stopReason;
  double rmsCorrStart = 0, rmsGreedy = 0, rmsRefined = 0;  // the fit's own error, as in PassResult
  double greedySeconds = 0, refineSeconds = 0;
  std::vector<std::string> notes;
};

// Fits bells to smoothedDb (per bin of freqHz, bins 0 .. nfft/2 at fs). dataLoHz .. dataHiHz is the
// range the response was measured over (0 .. fs/2 for an impulse response). Throws InputError for
// a band outside the data or a Q limit no bell on the grid can meet.
BellDesign designBells(int fs, const std::vector<double>& freqHz, const std::vector<double>& smoothedDb,
                       const PassConfig& cfg, double dataLoHz, double dataHiHz);

// The summed level (dB) of bells at the given frequencies, as the library applies them.
std::vector<double> bellsResponseDb(const std::vector<Bell>& bells, const std::vector<double>& freqHz, int fs);

// The headline figure: flat RMS of curveDb - targetDb (per bin of freqHz) on 1/48-octave points
// from lo to hi, the mean removed.
double flatBandRmsDb(const std::vector<double>& freqHz, const std::vector<double>& curveDb,
                     const std::vector<double>& targetDb, double lo, double hi);

using ProgressFn = std::function<void(const std::string&)>;

// Runs the pass. Throws InputError when the measurement cannot be used (for example a band outside
// what it covers) and RunError when a library call could not get its memory.
PassResult runPass(const Measurement& m, const PassConfig& cfg, const ProgressFn& progress);

// The transform size the pass uses at a sample rate (about 0.68 s of response).
int analysisSize(int fs);

}  // namespace autoeq
