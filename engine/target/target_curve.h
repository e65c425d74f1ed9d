// What the correction aims at: a named preset or a curve from a file. Only its shape matters: the
// pass levels the target to the response (its mean over the band at the response's passband
// level), so a curve in absolute SPL and the same curve in relative dB give the same correction.
//
// Presets:
//  - flat: 0 dB everywhere (the correction's aim without --target).
//  - room: an in-room house curve, a bass rise below 250 Hz and a gentle fall above 1 kHz, about
//    1 dB per octave (a loudspeaker's power response falls so in a room, and a flat in-room
//    response sounds bright); its points are kRoomHouseCurve below.
// A file is any frequency-response text the response reader takes (input/response_text.h),
// with the columns given; a phase column is ignored. Its levels are kept relative to its first
// point, rounded to 1e-6 dB (kTargetResolution): a curve in SPL and the same curve shifted give
// the same bits.
#pragma once

#include <string>
#include <vector>

#include "input/response_text.h"
#include "target/level_curve.h"

namespace autoeq {

constexpr double kTargetResolution = 1e6;  // steps per dB

struct CurvePoint {
  double hz, db;
};
constexpr CurvePoint kRoomHouseCurve[] = {{20, 6.0},    {40, 5.5},    {63, 4.5},    {100, 3.0},
                                          {160, 1.5},   {250, 0.5},   {400, 0.0},   {1000, 0.0},
                                          {2000, -1.0}, {4000, -2.0}, {8000, -3.0}, {16000, -4.0},
                                          {20000, -4.5}};

struct TargetCurve {
  std::string name;   // "flat", "room", or the file as messages show it
  std::string source = "flat";  // as given: the preset's name or the file's path
  bool fromFile = false;
  bool points = false;  // given as points (in an option's text), not a file or a preset
  bool defaulted = false;  // flat because no target was given (set when a pass is configured)
  LevelCurve curve;   // no points for flat
  std::vector<std::string> notes;  // what was done to the file's rows
  bool flat() const { return curve.freqHz.empty(); }
};

// "flat", "room", or else a file (a file named flat or room is given as ./flat). Throws InputError
// naming the file for a file that cannot be read or used as a target: no or one frequency, a
// frequency given twice with different levels, a non-finite value (and whatever the response
// reader refuses).
TargetCurve targetCurve(const std::string& source, const Columns& columns = Columns());
TargetCurve parseTargetBytes(const std::string& bytes, const std::string& name, const Columns& columns = Columns());

// The room curve's points for --help and the README: "20 +6, 40 +5.5, ...".
std::string roomCurvePoints();

}  // namespace autoeq
