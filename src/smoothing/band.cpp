/*
 * Turns a call's frequency limits into a range of centre bins, cuts that range into eight pieces
 * and copies the bins outside it straight through. makeSmoothingBand does not check its edges, and
 * copyOutsideBand uses them as copy lengths, so a band must pass bandWithinSpectrum in between.
 */
#include "smoothing/band.h"

#include <cmath>
#include <cstring>

namespace ameq::smoothing {

SmoothingBand makeSmoothingBand(bool fullBand, double fLow, double fHigh, int32_t fs,
                                int32_t nfft) noexcept {
  const int32_t half = nfft >> 1;
  if (fullBand) return {half, 0, half};
  const double n = nfft;
  const double rate = fs;
  // With nfft 4096 and fs 48000, 100 Hz gives 8.53 and so bin 8, and 1000 Hz gives 85.33 and so
  // bin 85.
  return {half, truncToInt(n * fLow / rate), truncToInt(n * fHigh / rate)};
}

bool bandWithinSpectrum(const SmoothingBand& band) noexcept {
  return band.half >= 0 && band.kStart >= 0 && band.kStart <= band.half && band.kEnd >= 0 &&
         band.kEnd <= band.half;
}

double smoothingSpread(double octaves) noexcept {
  // The cap holds the factor at 0.75, so a window never reaches below bin 0.
  const double w = octaves > 2 ? 2 : octaves;
  return (std::pow(2.0, w / 2) - std::pow(0.5, w / 2)) * 0.5;
}

BinRange selectSmoothingPart(const SmoothingBand& band, int32_t part) noexcept {
  // Without this exit a band of 10..6 would get size -1, and piece 7 would cover bins 3..6.
  if (band.kEnd < band.kStart) return {band.kStart, band.kStart - 1};
  // Bins 10..29 give size 2: piece 0 is 10..11 and piece 7 is 24..29. Below eight bins the size is
  // 0 and piece 7 takes them all.
  const int32_t size = (band.kEnd - band.kStart + 1) >> 3;
  const int32_t first = band.kStart + part * size;
  return {first, part == 7 ? band.kEnd : first + size - 1};
}

void copyOutsideBand(const SmoothingBand& band, const double* const* in, double* const* out,
                     int count) noexcept {
  for (int c = 0; c < count; ++c) {
    if (band.kEnd < band.kStart) {
      std::memcpy(out[c], in[c], (static_cast<std::size_t>(band.half) + 1) * sizeof(double));
      continue;
    }
    std::memcpy(out[c], in[c], static_cast<std::size_t>(band.kStart) * sizeof(double));
    std::memcpy(out[c] + band.kEnd + 1, in[c] + band.kEnd + 1,
                static_cast<std::size_t>(band.half - band.kEnd) * sizeof(double));
  }
}

}  // namespace ameq::smoothing
