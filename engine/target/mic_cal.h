// A measurement microphone's calibration: rows of frequency (Hz) and the microphone's deviation
// (dB), optionally a phase (read and not used: the FIR's phase is chosen, minimum or linear), in
// any text form the response reader takes (input/response_text.h), '*' and '#' lines comments.
// An optional first line gives the sensitivity factor, quoted or not:
//   "Sens Factor =-1.23dB, AGain =0dB, SERNO: 7001234"
// The response is corrected by the calibration before anything else: its level in dB, per point of
// a text response and per bin of an impulse response's spectrum, less the calibration's level
// there (read between its points linearly in dB over log frequency, its end values held beyond
// them, with a note when the band reaches past them). The sensitivity factor is an absolute level,
// which the levelling removes; it is read, checked and reported, not applied.
#pragma once

#include <string>
#include <vector>

#include "target/level_curve.h"

namespace autoeq {

struct MicCalibration {
  std::string name;  // the file as messages show it
  std::string source;  // the file's path as given
  LevelCurve curve;
  bool hasPhase = false;
  bool hasSensitivity = false;
  double sensitivityDb = 0;
  std::vector<std::string> notes;  // what was done to the rows
};

// Throws InputError naming the file (and the line) for a file that cannot be read or used: no or
// one frequency, a frequency given twice with different levels, a non-finite value, a sensitivity
// line whose factor is not a number.
MicCalibration readMicCalibration(const std::string& path);
MicCalibration parseMicCalibrationBytes(const std::string& bytes, const std::string& name);

// levelsDb[k] less the calibration's level at hz[k], for each k.
void applyCalibration(const MicCalibration& cal, const std::vector<double>& hz, std::vector<double>& levelsDb);

// For the summary: "FILE, 20 - 20000 Hz, -0.8 .. +2.1 dB[, sensitivity factor -1.23 dB]".
std::string describeCalibration(const MicCalibration& cal);

// A note when the band lo .. hi reaches beyond the calibration's points (empty otherwise), and the
// same added to notes when there is one.
std::string calibrationRangeNote(const MicCalibration& cal, double lo, double hi);
void noteCalibrationRange(const MicCalibration& cal, double lo, double hi, std::vector<std::string>& notes);

}  // namespace autoeq
