// The transition frequency between the room's modal range and the range above it, where the
// sound field is diffuse enough that a correction measured at one point no longer carries to the
// listener's neighbourhood.
//
// From an impulse response with a usable decay: the reverberation time T (seconds) is measured by
// Schroeder's backward integration of the response band-passed to 350 - 2800 Hz (the octaves a
// room's reverberation time is quoted for, above its modes), fitting the decay from -5 to -25 dB
// after the noise floor is taken out (T20). Schroeder's frequency is 2000 sqrt(T / V) with V the
// room's volume in cubic metres; the volume is not known, so kGuessVolume, a domestic listening
// room, stands in (the estimate goes as 1/sqrt(V): a room twice as large moves it down by 30 %).
// Below Schroeder's frequency single modes dominate; from there to about four times it the field
// turns diffuse, so the transition is put at its geometric middle, twice Schroeder's frequency,
// clamped to kTransitionMinHz .. kTransitionMaxHz. A text response (no decay) or an impulse response
// whose decay cannot be read (too short, too noisy) gets kTransitionDefaultHz, the same value an
// ordinary room gives (T = 0.4 s), so a text export and an impulse response of one measurement are
// corrected alike.
#pragma once

#include <string>
#include <vector>

namespace autoeq {

constexpr double kGuessVolume = 50.0;          // m^3
constexpr double kTransitionDefaultHz = 350.0;
constexpr double kTransitionMinHz = 200.0, kTransitionMaxHz = 500.0;

struct DecayEstimate {
  bool found = false;
  double t20Seconds = 0;     // reverberation time from the -5 .. -25 dB decay
  double dynamicDb = 0;      // how far the decay falls before the noise floor
};

// Reverberation time of an impulse response at fs, direct sound at sample `peak`.
DecayEstimate decayTime(const std::vector<double>& ir, std::size_t peak, int fs);

struct Transition {
  double hz = kTransitionDefaultHz;
  std::string source;  // how it was chosen, for the summary
};

// The transition from a decay (found or not); `given` > 0 is the user's and is taken as it is.
Transition transitionFrequency(const DecayEstimate& decay, double given);

}  // namespace autoeq
