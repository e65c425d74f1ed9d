// A level curve given at points (a target, a microphone's calibration): read between its points
// linearly in dB over log frequency, its end values held beyond its first and last point.
#pragma once

#include <string>
#include <vector>

#include "input/response_text.h"

namespace autoeq {

struct LevelCurve {
  std::vector<double> freqHz;  // strictly ascending, first >= 0
  std::vector<double> db;
};

// The level at hz. Between a point at 0 Hz and the next one (at minus infinity on a log scale) the
// next point's level holds; at 0 Hz itself the first point's.
double levelAt(const LevelCurve& c, double hz);
std::vector<double> levelsAt(const LevelCurve& c, const std::vector<double>& hz);

// The curve of a file's rows, checked: rows out of order are sorted, a frequency repeated with the
// same level is kept once (both with a note in notes), one repeated with a different level is
// refused, and fewer than two frequencies are refused. what names the curve in messages ("a
// target", "a calibration"). Throws InputError "NAME, line N: problem".
LevelCurve checkedCurve(const ResponseRows& rows, const std::string& name, const std::string& what,
                        std::vector<std::string>& notes);

// The whole file as bytes. Throws InputError "NAME: cannot open (why)".
std::string readInputBytes(const std::string& path);

// A note when lo .. hi reaches beyond the curve's points (empty when it does not): below its first
// point (and above its last) the end level is held. what names the curve ("the target FILE").
std::string heldEndsNote(const LevelCurve& c, double lo, double hi, const std::string& what);

}  // namespace autoeq
