// Command-line options of ameq-autoeq.
#pragma once

#include <string>
#include <vector>

#include "ameq.h"
#include "input/numbers.h"

namespace autoeq {

struct Options {
  bool help = false;
  bool version = false;
  std::string input;          // impulse response (WAV) or frequency-response text; empty: built-in
  int fs = 48000;             // analysis rate for text input
  bool fsGiven = false;
  int bells = 10;             // bell budget
  double bandLo = 20.0;       // correction band, Hz
  double bandHi = 20000.0;
  double tilt = 0.0;          // target tilt over the band, dB per octave
  double smoothing = 1.0 / 6; // smoothing width, octaves
  int firTaps = 4096;         // 0: no FIR
  int firMode = AMEQ_FIR_CUT_MIN_PHASE;  // fdAeqFirCut mode
  std::string outDir = "ameq-out";
  double maxQ = 10.0;         // largest written Q
  double maxBoost = 6.0;      // largest summed boost of the bells, dB (0: cuts only)
  double rolloffDb = 20.0;    // band ends this far below the passband level are not corrected
  std::string kind = "room";  // --kind: room, nearfield or headphone
  double transitionHz = 0;    // --transition: room only; 0: from the decay, else 350 Hz
  double nullDepthDb = 6;     // --null-depth / --null-width: what a null is
  double nullWidthOct = 1.0 / 3;
  bool bandGiven = false;
  int columns[3] = {1, 2, 0}; // text input: frequency, level, phase column (phase 0: the third if numeric, -1: none)
  int channel = 1;            // audio input: the channel read, 1 = first
  bool columnsGiven = false, channelGiven = false;
  std::string jsonPath;       // --json: summary for programs; empty: none
  // Several inputs and batch runs.
  std::vector<std::string> inputs;  // every input given; two or more: their average is corrected
  std::string average = "power";    // --average: db, amplitude or power
  bool averageGiven = false;
  std::vector<double> weights;      // --weights, one per input (empty: equal)
  std::string batch;                // --batch: a folder or a list of measurements, each fitted alone
  int jobs = 0;                     // --jobs: batch workers (0: one per core)
};

// Parses argv; throws InputError naming the option and the problem. Ranges that depend on the
// sample rate (the band against fs/2, the FIR length against the transform) are checked later.
Options parseOptions(int argc, const char* const* argv);

std::string usageText();
std::string versionText();


}  // namespace autoeq
