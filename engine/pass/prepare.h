// A measurement made ready for the pass: what the input is (an impulse response at the fit rate,
// a frequency response, the built-in room), the notes it raised, and the pass settings checked
// against it (the band against the rates and the range measured, narrowed with a note where it
// reaches beyond).
#pragma once

#include <string>
#include <vector>

#include "input/response_text.h"
#include "pass/pass.h"

namespace autoeq {

struct Settings;

// A measurement read and ready for the pass.
struct LoadedInput {
  Measurement m;        // at the rate the pass runs at (a frequency response's is set by the settings)
  std::string name;     // as messages show it
  int inputFs = 48000;  // the input's own rate (an impulse response may be resampled for the pass)
  bool builtIn = false; // the built-in room
  std::vector<std::string> notes;  // each starting "note: " or "warning: "
};

// The clause a resampled impulse response's note ends with for a single input: its FIR goes back
// to the input's rate. An average writes no FIR, so its positions' notes leave it out.
inline std::string firResampledBackClause(int fs) {
  return "; the FIR is resampled back to " + std::to_string(fs) + " Hz before it is written";
}

// The share of the band below its Nyquist frequency that an input resampled up still holds (the
// resampler's passband reaches beyond it).
constexpr double kContentShare = 0.95;

// The built-in room measurement at 48000 Hz.
LoadedInput builtInRoom();

// An impulse response at 48000 or 96000 Hz, the rates the library's bells are designed for. Throws
// InputError naming the measurement at any other rate (the I/O layer resamples: io/inputs.h).
LoadedInput impulseInput(std::vector<double> samples, int fs, const std::string& name);

// A frequency response as the reader returns it (ascending, no repeats), its notes kept.
LoadedInput responseInput(FrequencyResponse fr, const std::string& name);

// The checks a frequency response's points need (for one from arrays: at least one point, ascending,
// finite); throws InputError naming the measurement.
void checkResponsePoints(const FrequencyResponse& fr, const std::string& name);

// Applies the settings that depend on the kind of input: the analysis rate of a frequency response,
// --fs given for an impulse response (InputError when it is not the response's rate), --columns or
// --channel given for the other kind (a note).
void applyInputKind(const Settings& s, LoadedInput& in);

// The pass settings checked against the measurement, the band narrowed where it must be (for a rate
// below the fit rate, to a frequency response's points), with notes added to in.notes. Throws
// InputError for settings the measurement cannot meet.
PassConfig configurePass(const Settings& s, LoadedInput& in);

}  // namespace autoeq
