// The auto-EQ pass: measurement to smoothed response, target, correction curve, bells (greedy
// loop and refinement), verification by filtering, FIR correction. Every numeric step is a call
// of the library; this file decides what is called with what.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
  int firMode = 5;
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
  // bells, after the greedy loop and after refinement; and, measured again through the bells,
  // of the smoothed response from the target before and after, and predicted with the FIR too.
  double rmsCorrStart = 0, rmsGreedy = 0, rmsRefined = 0;
  double rmsBefore = 0, rmsAfter = 0, rmsWithFir = 0;
  int mixingTimeMs = -1;            // -1: not an impulse response or too short; 0: not found
  std::vector<double> fir;          // empty without FIR
  std::vector<double> firDb;        // level of the cut FIR per bin
  int firLead = 0;
  double bandLo = 0, bandHi = 0;    // the band used
};

using ProgressFn = std::function<void(const std::string&)>;

// Runs the pass. Throws InputError when the measurement cannot be used (for example a band outside
// what it covers) and RunError when a library call could not get its memory.
PassResult runPass(const Measurement& m, const PassConfig& cfg, const ProgressFn& progress);

// The transform size the pass uses at a sample rate (about 0.68 s of response).
int analysisSize(int fs);

}  // namespace autoeq
