/*
 * Renders a pass's curves as CSV text, one row per frequency; freqHz sets the row count, so the
 * other curves must be at least as long.
 */
#include <cstdio>

#include "outputs.h"

namespace autoeq {

std::string renderCsv(const PassResult& r) {
  std::string out = "frequency_hz,measured_db,smoothed_db,target_db,corrected_db\n";
  out.reserve(out.size() + r.freqHz.size() * 48);
  char line[128];
  for (std::size_t k = 0; k < r.freqHz.size(); ++k) {
    std::snprintf(line, sizeof line, "%.4f,%.4f,%.4f,%.4f,%.4f\n", r.freqHz[k], r.measuredDb[k], r.smoothedDb[k],
                  r.targetDb[k], r.correctedDb[k]);
    out += line;
  }
  return out;
}

}  // namespace autoeq
