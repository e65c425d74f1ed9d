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
//    first point above the threshold, so dips inside the band stay. The guard's passband level is
//    the median of the smoothed level over the band's 1/48-octave points within 10 dB of its
//    maximum. The curves are then referred to the median over the band corrected (its 1/48-octave
//    points, each octave alike), and the target (flat or tilted by fdSegmentedTarget, plus the
//    shape of target/target_shape.h when one is given) has its mean over the band there: a bass hump more than 10 dB above the rest is all the guard's level
//    sees, and a target at the hump would ask for the whole rest of the band to be boosted.
//  - Correction: fdMagnInvWithTarget, regularisation 0.01, capped at the largest boost; on the slope
//    beside a roll-off edge (from the edge to where the response first reaches the passband
//    level, or stops rising) at 2 dB less the depth below the target, and at least 0 dB (cuts only from 2 dB
//    down), for the bells and the FIR alike; the same a quarter octave beyond the slope, where a
//    boost's skirt reaches it.
//  - Window (fdAeqCorrUpdateCurve): weight 1 over the whole band, 1/3-octave half-cosine tapers
//    outside it, clipped at 10 Hz, at fs/2 and at a text response's measured range; none beyond a
//    roll-off edge.
//  - Bells: see fit.h (the greedy loop, then a joint refinement), within the limits on what is
//    written: every written Q <= maxQ, the summed level of the bells <= maxBoost everywhere.
//    Their centres lie within the band corrected, not in the tapers: a user who asks for 20 - 20000
//    Hz gets no bell centred at 17 Hz (a boost there spends a woofer's excursion below the band),
//    one who asks for 100 - 10000 Hz none at 12 kHz; the tapers weigh what the bells' skirts do
//    just outside the band. Measured on generated rooms, headphones and loudspeakers, this costs
//    at most 0.06 dB of the flat band RMS and often nothing.
//  - Verification: the measured (or interpolated) impulse response filtered by tdIirBellFiltering
//    (an interpolated one over two periods, the second taken, so the filter is in steady state; a
//    measured one shorter than the analysis padded with zeros to its length first, so that the
//    bells' ringing past its end is measured), analysed as before. FIR: fdMagnInvWithTarget of what is left, weighted by the window, capped so
//    that bells and FIR together ask for at most maxBoost, cut by fdAeqFirCut with zero phase asked
//    for (modes other than minimum phase give a linear-phase FIR around their lead), and held in
//    rounds (holdFir) so that bells and FIR as written boost by at most maxBoost at every frequency;
//    an FIR that cannot be held is dropped with a note.
//  - Bells or an FIR that do not lower the headline deviation are dropped, with a note (bells fitted
//    to a mode's skirt in a taper, say, when the band itself is already flat).
//  - Mixing time: MixingTimeMs with a 20 ms window over the first 150 ms after the direct sound.
//  - What is corrected where (cfg.kind, room/kind.h): a room's correction curve is the fine one up
//    to the transition (room/transition.h) and the wide one above it (room/wide_curve.h); room and
//    nearfield keep boosts out of nulls (room/nulls.h), guard both ends' droops, settle fighting
//    pairs, merge bells at one centre and drop bells that buy too little (room/fighting.h), and
//    take the level from the stretches corrected; a headphone's is the pass as described above.
//    Every kind's fit asks the bells for 0 dB above the band's top and its taper, as the FIR is. A room's headline is split at the transition as well (room/carry.h).
//
// The headline figures (rms*Before/After/WithFir) are flat RMS deviations from the target over
// the band corrected: on 1/48-octave points from its lower to its upper edge (so each octave
// counts alike), the band mean removed (a constant offset is the preamp's job), no window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ameq.h"
#include "output/bell_text.h"
#include "target/mic_cal.h"
#include "target/target_shape.h"
#include "room/kind.h"
#include "room/nulls.h"

namespace autoeq {

// x at rate `from`, resampled to rate `to`, time zero at sample 0 (io/wav_io.h has the one the
// tool uses). The core of the engine takes it as a function so that it needs no resampler itself.
using Resampler = std::vector<double> (*)(const std::vector<double>& x, int from, int to);

// A measurement: an impulse response, or a frequency response from a text file.
struct Measurement {
  std::string description;
  int fs = 48000;
  std::vector<double> ir;                          // impulse response (empty for text input)
  std::vector<double> freqHz, levelDb, phaseDeg;   // text input
  double contentHiHz = 0;  // impulse response: the highest frequency it holds (0: fs/2); lower when
                           // it was resampled up from a lower rate
  int writtenFs = 0;       // the rate the FIR is written at, when not fs (the input's own rate, for an
                           // impulse response resampled for the pass); 0: fs
  // An impulse response resampled on reading: the sample of ir where the input's time zero lies
  // (the resampler's lead), counted at timeZeroFs (the rate it was resampled to).
  std::int64_t timeZero = 0;
  int timeZeroFs = 0;
  // Changes the rate of a response: the I/O layer's resampler, for an FIR written at writtenFs and
  // a position taken to an average's rate. nullptr: the measurement cannot change rate.
  Resampler resampler = nullptr;
};

// The settings of a pass. A PassConfig made by default holds the defaults of the option table
// (settings/settings.h), their one home.
struct PassConfig {
  int bells = 0;
  double bandLo = 0, bandHi = 0;
  double tilt = 0;
  TargetSpec target;       // what the correction aims at (flat unless given), before the tilt
  // The microphone's calibration, when given: every measurement is corrected by it first (a
  // frequency response at its points, an impulse response on its levels per bin).
  std::shared_ptr<const MicCalibration> micCal;
  double smoothing = 0;
  int firTaps = 0;
  int firMode = 0;
  double maxQ = 0;         // largest written (standard-form) Q
  double maxBoost = 0;     // largest summed boost of the bells, dB
  double rolloffDb = 0;    // band ends this far below the passband level are a roll-off
  // What was measured and what is corrected where (room/kind.h, room/transition.h, room/nulls.h).
  MeasurementKind kind = MeasurementKind::room;
  double transitionHz = 0;  // room: the top of the modal range; 0: from the decay (or the default)
  double nullDepthDb = 0;   // room and nearfield: a dip this deep ...
  double nullWidthOct = 0;  // ... and at most this wide at half depth is a null and gets no boost
  double wideMaxQ = 0;      // room: largest written Q of a bell centred above the transition
  double boostMaxQ = 0;     // room: largest written Q of a boost (broad deficits only)
  PassConfig();            // the defaults
  struct Blank {};
  explicit PassConfig(Blank) {}  // all zero, for the table to fill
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
  std::vector<double> boostCapDb;   // per bin, the largest boost of the whole EQ (CorrectionDesign's)
  std::vector<double> correctionDb; // the correction the bells are fitted to (a room's: wide above
                                    // the transition, no boost into nulls or onto a roll-off)
  std::vector<Bell> greedyBells;    // as the greedy loop left them
  std::vector<Bell> bells;          // the bells written, in order of frequency (empty if dropped)
  bool greedyWritten = false;       // the greedy loop's bells are written: through the refined bells the
                                    // deviation was higher
  bool bellsDropped = false;        // the fit found bells, but through them the deviation was higher
  double bellPeakDb = 0;            // largest summed boost of the bells written (for the preamp)
  std::string stopReason;           // why the greedy loop ended
  double passbandDb = 0;            // the level the curves are referred to (the median over the band
                                    // corrected), dB re the input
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
  std::vector<double> firWritten;   // the FIR as written: fir, resampled to firWrittenFs if that is not fs
  int firWrittenFs = 0;
  std::vector<double> firDb;        // level of the cut FIR per bin
  int firLead = 0;
  // Curves per bin, dB, one value per bin of freqHz:
  //  bellsEqDb       the summed level of the bells written (the library's bell levels; 0 at 0 Hz)
  //  firCorrectedDb  the smoothed response through the bells and the FIR written (the response
  //                  measured through the bells plus the FIR's level); correctedDb when no FIR
  //  totalEqDb       the whole EQ written: bellsEqDb plus the FIR's level (bellsEqDb when no FIR)
  std::vector<double> bellsEqDb, firCorrectedDb, totalEqDb;
  double headroomDb = 0;            // largest boost of the whole EQ as written above 0 Hz (0 when it never
                                    // boosts): bellPeakDb without FIR; with it, bells plus the FIR as
                                    // written, at the rate it is written at, between bins as well
  std::vector<std::string> notes;   // for standard error: band narrowed, parts dropped, and why
  // What is corrected where: the kind; room: the transition and how it was found, the headline
  // split at it (modal: band's lower edge to the transition; above: the transition to the upper
  // edge, each with its own mean removed); room and nearfield: the nulls left alone and what else
  // the rules held back (for the summary).
  MeasurementKind kind = MeasurementKind::room;
  double transitionHz = 0;          // 0: no split (nearfield, headphone)
  std::string transitionSource;
  double rmsModalBefore = 0, rmsModalAfter = 0, rmsModalWithFir = 0;
  double rmsAboveBefore = 0, rmsAboveAfter = 0, rmsAboveWithFir = 0;
  std::vector<Null> nulls;
  std::vector<std::string> decisions;
  double dataLoHz = 0, dataHiHz = 0;  // what was measured: no curve or figure is drawn outside it
};

// The bells for a smoothed response, without a measurement behind it (an average of several
// measurements will do): band, passband level, target, correction curve and the fit.
struct CorrectionDesign {
  double bandLo = 0, bandHi = 0, taperLoOct = 0, taperHiOct = 0;
  bool trimmedHi = false;           // the band's top was moved in at a roll-off
  double passbandDb = 0;
  std::vector<double> targetDb;     // per bin, relative to the passband level
  std::vector<double> correctionDb; // per bin, the correction the bells are fitted to
  std::vector<double> weight;       // per bin, the window
  std::vector<double> boostCapDb;   // per bin, the largest boost of the whole EQ asked for there (below
                                    // maxBoost only on the slope beside a roll-off edge)
  std::vector<Bell> greedyBells, bells;
  std::vector<Null> nulls;             // room and nearfield: dips that get no boost
  std::vector<std::string> decisions;  // room and nearfield: what the rules held back, for the summary
  std::string stopReason;
  double rmsCorrStart = 0, rmsGreedy = 0, rmsRefined = 0;  // the fit's own error, as in PassResult
  double greedySeconds = 0, refineSeconds = 0;
  std::vector<std::string> notes;
};

// The correction design for smoothedDb (per bin of freqHz, bins 0 .. nfft/2 at fs): the band and
// its roll-off guard, the passband level, the window, the target, the correction curve and the
// bells fitted to it. dataLoHz .. dataHiHz is the range the response was measured over (0 .. fs/2
// for an impulse response). Throws InputError for a band outside the data or a Q limit no bell on
// the grid can meet. Room and nearfield (cfg.kind): no boost into nulls, the ends' droops guarded,
// fighting pairs settled, bells at one centre merged, bells that buy too little dropped, the level
// from the stretches corrected; transitionHz (room, 0: none): above it only broad bells and nothing
// within the dead band (room/wide_curve.h).
CorrectionDesign designCorrection(int fs, const std::vector<double>& freqHz, const std::vector<double>& smoothedDb,
                                  const PassConfig& cfg, double dataLoHz, double dataHiHz, double transitionHz = 0);

// The passband level alone (dB re the input), as designCorrection finds it: the median over the
// band corrected of the smoothed level on 1/48-octave points, after the roll-off guard.
double passbandLevel(const std::vector<double>& freqHz, const std::vector<double>& smoothedDb, const PassConfig& cfg,
                     double dataLoHz, double dataHiHz);

// A measurement analysed: the impulse response analysed (a measured one from kPreRollMs before its
// direct sound, or the one the library interpolates from a frequency response, time zero at sample
// 0, circular), its levels and smoothed levels per bin, the range it was measured over and its
// mixing time.
struct AnalysedResponse {
  bool fromText = false;
  std::vector<double> ir;
  std::vector<double> measuredDb, smoothedDb;
  double dataLo = 0, dataHi = 0;
  int mixingTimeMs = -1;  // -1: not an impulse response
  // An impulse response's microphone calibration per bin, taken off its levels here and off its
  // levels measured through the bells (empty: none, or a frequency response, which is calibrated at
  // its points before it is interpolated).
  std::vector<double> calibrationDb;
};

// directSound: the sample of m.ir the analysis starts kPreRollMs before (ignored for a frequency
// response). micCal: the microphone's calibration, subtracted before anything else (nullptr: none).
// Throws InputError "NAME: no measurement" for an empty one.
AnalysedResponse analyseResponse(const Measurement& m, int nfft, double smoothing, std::int32_t directSound,
                                 const std::string& name, const MicCalibration* micCal);

// The bells written, chosen once for a single measurement and an average alike: the refined bells;
// the greedy loop's where through them the headline deviation is lower (the refinement lowers the
// fit's error over the band and its tapers, which is not always the headline); none where neither
// lowers the deviation. through(bells) is the smoothed response as measured through those bells,
// relative to the passband level (through the filters for a measurement, with the bells' level
// added for an average); whose names the deviation in the notes ("the", "the average's"). Sets the
// figures before and after, correctedDb, bells, greedyWritten, bellsDropped and the notes.
using ThroughBells = std::function<std::vector<double>(const std::vector<Bell>&)>;
void chooseBells(PassResult& r, const ThroughBells& through, const std::string& whose);

// The finished EQ of the bells chosen: their summed level per bin, the largest boost (for the
// preamp and the headroom) and the figure with FIR set to the one without.
void finishBells(PassResult& r);

// Throws InputError when no bell on the grid can meet cfg.maxQ at any gain the boost limit allows
// (checked before any analysis, so that an impossible limit is refused at once).
void checkQLimit(const PassConfig& cfg);

// The summed level (dB) of bells at the given frequencies, as the library applies them.
std::vector<double> bellsResponseDb(const std::vector<Bell>& bells, const std::vector<double>& freqHz, int fs);

// The headline figure: flat RMS of curveDb - targetDb (per bin of freqHz) on 1/48-octave points
// from lo to hi, the mean removed.
double flatBandRmsDb(const std::vector<double>& freqHz, const std::vector<double>& curveDb,
                     const std::vector<double>& targetDb, double lo, double hi);

// The FIR cut from a desired response (per bin of a half spectrum at fs, the analysis size), held so
// that the bells plus the FIR as written boost by at most cfg.maxBoost at every frequency above 0 Hz.
// The cut smears what is asked for (a minimum-phase or windowed response cannot follow a sharp
// cap), so a cap on the desired response alone overshoots; the FIR is held in rounds: cut, compare
// the FIR as written plus the bells as written with the limit less kFirHoldMarginDb, lower the
// desired response by the excess over the reach the cut resolves (nfft/taps bins) around each
// excess, cut again, until the excess is under half the margin or the rounds are used. The FIR as
// written is resampled to writtenFs when that is not fs (0: fs); it is checked at that rate on
// every bin of a transform at least four times the analysis size and 32 times its length and on
// 1/768-octave points from 1 Hz (a sharp low bell peaks between bins), with the bells as the file
// writes them (and at fs also as the library has them, whichever is higher).
constexpr int kFirHoldRounds = 12;
constexpr double kFirHoldMarginDb = 0.02;

struct FirCut {
  std::vector<double> fir, db;  // the taps at fs, and the level fdAeqFirCut reports per bin
  int lead = 0;
};

struct FirHold {
  FirCut cut;
  std::vector<double> written;    // the FIR as written, at writtenFs
  int writtenFs = 0;
  bool holds = false;             // peakDb <= maxBoost
  double peakDb = 0, peakHz = 0;  // the largest level of bells plus FIR as written, and where
};

FirHold holdFir(const std::vector<Bell>& bells, int fs, const PassConfig& cfg, std::vector<double> desired,
                int writtenFs, Resampler resampler, int rounds = kFirHoldRounds);

// Takes a design into a result: its notes (added to those already there), band, passband level,
// window, target, bells and fit figures, and the measured and smoothed levels it was made from,
// referred to its passband level.
void takeDesign(PassResult& r, const CorrectionDesign& d, std::vector<double> measuredDb, std::vector<double> smoothedDb);

using ProgressFn = std::function<void(const std::string&)>;

// "greedy loop: N bells in T s (why it stopped); refinement: T s", the line the tool prints.
std::string greedyLine(const PassResult& r);

// Runs the pass. Throws InputError when the measurement cannot be used (for example a band outside
// what it covers) and RunError when a library call could not get its memory.
PassResult runPass(const Measurement& m, const PassConfig& cfg, const ProgressFn& progress);

// The transform size the pass uses at a sample rate (about 0.68 s of response).
int analysisSize(int fs);

}  // namespace autoeq
