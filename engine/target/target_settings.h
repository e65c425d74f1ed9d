// The options of targets and calibrations, as the engine's table sets them from text:
//   target        flat (the default), room, a file (read at once, with the columns of response text), or the
//                 points themselves: "points:20 6;1000 0;20000 -4" (rows of frequency and level
//                 separated by semicolons, as a caller with arrays gives them)
//   bass-boost    G[,FC[,Q]] (0: none)
//   treble-boost  G[,FC[,Q]] (0: none)
//   mic-cal       a calibration file, its points as for target, or none
#pragma once

#include <string>

#include "input/response_text.h"
#include "pass/pass.h"

namespace autoeq {

constexpr const char* kPointsPrefix = "points:";

// Each throws InputError "--OPTION: problem" or naming the file, and leaves cfg unchanged then.
void setTargetOption(PassConfig& cfg, const std::string& option, const std::string& value, const Columns& columns);
void setShelfOption(PassConfig& cfg, const std::string& option, const std::string& value);
void setMicCalOption(PassConfig& cfg, const std::string& option, const std::string& value);

// Every kind of measurement aims at flat unless a target is given. A headphone's aim is its own (the
// ear's gain around 3 kHz, which a flat target cuts away): one measured with no target given gets
// this note (empty for any other run).
std::string kindTargetNote(const PassConfig& cfg);

// A target file read again with other columns (after --columns); nothing for a preset.
void rereadTarget(PassConfig& cfg, const Columns& columns);

// The options' values as text, in the forms the setters take.
std::string targetText(const PassConfig& cfg);
std::string shelfText(const Shelf& s);
std::string micCalText(const PassConfig& cfg);

}  // namespace autoeq
