#include "room/transition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "biquad_section.h"

namespace autoeq {

namespace {

constexpr double kBandLoHz = 350, kBandHiHz = 2800;
constexpr double kFitFromDb = -5, kFitToDb = -25;
constexpr double kNoiseMarginDb = 10;  // the decay used must lie this far above the noise floor

// Two second-order Butterworth sections (RBJ): high-pass at lo, low-pass at hi.
std::vector<double> bandPass(const std::vector<double>& ir, std::size_t from, int fs) {
  std::vector<double> x(ir.begin() + static_cast<std::ptrdiff_t>(from), ir.end());
  for (int pass = 0; pass < 2; ++pass) {
    const bool high = pass == 0;
    butterworth(x, high ? kBandLoHz : kBandHiHz, fs, high);
  }
  return x;
}

}  // namespace

DecayEstimate decayTime(const std::vector<double>& ir, std::size_t peak, int fs) {
  DecayEstimate e;
  const std::size_t pre = std::min(peak, static_cast<std::size_t>(fs / 1000));
  if (ir.size() < peak + static_cast<std::size_t>(fs / 10)) return e;  // under 100 ms of decay
  const std::vector<double> x = bandPass(ir, peak - pre, fs);
  // The noise floor: mean square of the last tenth.
  const std::size_t n = x.size(), tail = n / 10;
  double noise = 0;
  for (std::size_t i = n - tail; i < n; ++i) noise += x[i] * x[i];
  noise /= static_cast<double>(tail);
  // Backward integration of the energy less the noise, up to where the 10 ms envelope meets the
  // floor plus the margin (beyond, the integral would be the noise's).
  const std::size_t win = static_cast<std::size_t>(fs / 100);
  std::size_t end = n - tail;
  for (std::size_t i = 0; i + win <= n - tail; i += win) {
    double s = 0;
    for (std::size_t j = i; j < i + win; ++j) s += x[j] * x[j];
    if (s / static_cast<double>(win) < noise * std::pow(10.0, kNoiseMarginDb / 10)) {
      end = i;
      break;
    }
  }
  std::vector<double> edc(end + 1, 0.0);
  for (std::size_t i = end; i-- > 0;) edc[i] = edc[i + 1] + std::max(0.0, x[i] * x[i] - noise);
  if (!(edc[0] > 0)) return e;
  // Least-squares line through the decay between the two levels.
  double sx = 0, sy = 0, sxx = 0, sxy = 0, m = 0, lowest = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const double db = 10 * std::log10(std::max(edc[i] / edc[0], 1e-30));
    lowest = std::min(lowest, db);
    if (db > kFitFromDb || db < kFitToDb) continue;
    const double t = static_cast<double>(i) / fs;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    m += 1;
  }
  e.dynamicDb = -lowest;
  if (lowest > kFitToDb || m < 10) return e;
  const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);  // dB per second
  if (!(slope < 0)) return e;
  e.t20Seconds = -60 / slope;
  e.found = true;
  return e;
}

Transition transitionFrequency(const DecayEstimate& decay, double given) {
  Transition t;
  char text[200];
  if (given > 0) {
    t.hz = given;
    std::snprintf(text, sizeof text, "%.0f Hz as given", given);
  } else if (decay.found) {
    const double schroeder = 2000 * std::sqrt(decay.t20Seconds / kGuessVolume);
    t.hz = std::clamp(2 * schroeder, kTransitionMinHz, kTransitionMaxHz);
    std::snprintf(text, sizeof text,
                  "%.0f Hz: twice the Schroeder frequency of a %.2f s reverberation time in a %.0f m3 room", t.hz,
                  decay.t20Seconds, kGuessVolume);
  } else {
    t.hz = kTransitionDefaultHz;
    std::snprintf(text, sizeof text, "%.0f Hz: the default (no decay to measure it from)", t.hz);
  }
  t.source = text;
  return t;
}

}  // namespace autoeq
