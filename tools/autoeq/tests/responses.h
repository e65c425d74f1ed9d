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

}  // namespace autoeq
