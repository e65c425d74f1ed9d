/*
 * Finds where the direct sound arrives in an impulse response and how far those arrivals lie apart
 * across several responses. directSoundArrival builds the analytic signal with one forward and one
 * inverse transform and returns the index of its largest squared envelope. arrivalSpread calls it
 * per response, subtracts that response's time zero and turns the range into milliseconds.
 */
#include "several/align.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>

#include "errors.h"

namespace autoeq {

std::int32_t directSoundArrival(const std::vector<double>& ir) {
  const std::size_t len = std::min(ir.size(), kArrivalSearchSamples);
  if (len == 0) return 0;
  // Twice the length, so that the circular transform does not fold the end onto the start.
  const std::int32_t nfft = std::max<std::int32_t>(4, NextNumPowerOfTwo(static_cast<std::int32_t>(2 * len)));
  const auto n = static_cast<std::size_t>(nfft);
  // Filled with NaN so that a transform which wrote nothing can be told by its first element.
  std::vector<double> spectrum(2 * n, std::nan(""));
  rFFT(ir.data(), static_cast<std::int32_t>(len), spectrum.data(), nfft, 0);
  if (std::isnan(spectrum[0])) throw RunError("rFFT could not get its memory");
  // The analytic signal's spectrum: DC and Nyquist once, positive frequencies twice, negative none.
  for (std::size_t k = 1; k < n / 2; ++k) {
    spectrum[2 * k] *= 2;
    spectrum[2 * k + 1] *= 2;
  }
  // Bin k lies at 2k and 2k + 1, so n + 2 is the first element after the Nyquist bin n / 2.
  std::fill(spectrum.begin() + static_cast<std::ptrdiff_t>(n + 2), spectrum.end(), 0.0);
  std::vector<double> work(2 * n), analytic(2 * n, std::nan(""));
  cFFT(spectrum.data(), nfft, work.data(), analytic.data(), nfft, 1);
  if (std::isnan(analytic[0])) throw RunError("cFFT could not get its memory");
  std::size_t best = 0;
  // Below any squared magnitude, so sample 0 is taken first.
  double top = -1;
  for (std::size_t i = 0; i < len; ++i) {
    const double e = analytic[2 * i] * analytic[2 * i] + analytic[2 * i + 1] * analytic[2 * i + 1];
    if (e > top) {
      top = e;
      best = i;
    }
  }
  return static_cast<std::int32_t>(best);
}

ArrivalSpread arrivalSpread(const std::vector<const std::vector<double>*>& irs, int fs,
                            const std::vector<std::int32_t>& timeZero) {
  ArrivalSpread s;
  for (std::size_t i = 0; i < irs.size(); ++i) {
    s.arrival.push_back(directSoundArrival(*irs[i]));
    s.time.push_back(s.arrival.back() - (i < timeZero.size() ? timeZero[i] : 0));
  }
  if (s.arrival.empty()) return s;
  s.earliest = *std::min_element(s.time.begin(), s.time.end());
  s.latest = *std::max_element(s.time.begin(), s.time.end());
  // Times of 100 and 148 samples at 48000 Hz give 1 ms.
  s.spreadMs = 1000.0 * (s.latest - s.earliest) / fs;
  return s;
}

}  // namespace autoeq
