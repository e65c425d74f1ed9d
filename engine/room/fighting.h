// Bells that fight: a boost and a cut beside each other (centres within kFightOctaves, each at
// least kFightGainDb) mostly cancel, and what they fit is noise in the measurement: two exports
// of one measurement give different sets. Such a pair is written only where it lowers the fit's
// error (its RMS over the window, fit.h) by at least kFightMarginDb against the best of dropping
// the boost, the cut or both; otherwise that best is taken. The margin is a tenth of a decibel
// of RMS over the band, about what two exports of one measurement differ by.
#pragma once

#include <string>
#include <vector>

#include "fit/fit.h"

namespace autoeq {

constexpr double kFightOctaves = 0.25;
constexpr double kFightGainDb = 4.0;
constexpr double kFightMarginDb = 0.1;

// True for a boost and a cut that fight by the rule above.
bool fighting(const Bell& a, const Bell& b);

// Applies the rule to every fighting pair, strongest first; a note per pair settled.
std::vector<Bell> settleFightingPairs(const FitPoints& p, std::vector<Bell> bells, std::vector<std::string>& notes);

}  // namespace autoeq
