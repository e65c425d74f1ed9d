// Generated measurements with known answers, for the fit's tests and its benchmark: a response
// made of broad bells, a loudspeaker in a room, a headphone, a tweeter and a subwoofer.
#pragma once

#include <string>
#include <vector>

#include "output/bell_text.h"
#include "pass/pass.h"

namespace autoeq {

struct GeneratedResponse {
  std::string name;
  Measurement measurement;
  PassConfig config;
  // The bells the correction is made of, when it is (their sum is the known answer).
  std::vector<PeakingFilter> answer;
  bool rolloffLow = false, rolloffHigh = false;  // a roll-off lies inside the band asked for
};

std::vector<GeneratedResponse> generatedResponses();

// Headphones as hard as real ear-simulator measurements: a bass shelf, a broad presence peak, and
// several narrow peaks and notches above 5 kHz (Q 4 - 10, 4 - 12 dB), a top roll-off past 20 kHz;
// --kind headphone, 1/6-octave smoothing, the band ending at 20 kHz. Three variants.
std::vector<GeneratedResponse> hardHeadphones();

}  // namespace autoeq
