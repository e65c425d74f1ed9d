// What the fit benchmarks share: the summed level (dB) of continuous bells at any frequencies.
#pragma once

#include <cmath>
#include <vector>

#include "fit/fit.h"

namespace autoeq {

inline std::vector<double> freeLevels(const std::vector<FreeBell>& bells, const std::vector<double>& freq, int fs) {
  std::vector<double> out(freq.size(), 0.0);
  for (std::size_t i = 0; i < freq.size(); ++i) {
    const double s = std::sin(3.141592653589793 * freq[i] / fs);
    for (const FreeBell& b : bells) out[i] += freeBellLevelDb(b, fs, s * s);
  }
  return out;
}

}  // namespace autoeq
