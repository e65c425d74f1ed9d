// Frequency-response text files: lines of frequency (Hz), level (dB) and optionally phase
// (degrees), separated by spaces, tabs or commas. Blank lines, and header or comment lines whose
// first character is '*', '#' or a letter, are skipped.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace autoeq {

struct FrequencyResponse {
  std::vector<double> freqHz;    // strictly ascending, first >= 0
  std::vector<double> levelDb;
  std::vector<double> phaseDeg;  // zeros when the file has no phase column
  bool hasPhase = false;
};

// Reads and checks a response; throws InputError "NAME: problem" (with the line number where one
// line is at fault) for a file that cannot be read, has no numeric rows, has a malformed row, or
// has frequencies that are negative or not ascending.
FrequencyResponse readResponseText(const std::string& path);
FrequencyResponse parseResponseText(std::istream& in, const std::string& name);

}  // namespace autoeq
