// Geometry shared by every smoothing function: the band of centre bins, the width rule that turns
// octaves into a half-width in bins, the eight pieces of the piecewise functions and the
// pass-through of the bins outside the band.
#pragma once

#include <cstdint>

#include "core/truncate.h"

namespace ameq::smoothing {

// The bins a call works on, from its common parameters.
struct SmoothingBand {
  int32_t half;    // nfft >> 1: the last bin of the half spectrum
  int32_t kStart;  // first centre bin of the band
  int32_t kEnd;    // last centre bin of the band, inclusive (below kStart when fHigh is below fLow)
};

// A run of centre bins first..last, inclusive; empty when last < first.
struct BinRange {
  int32_t first;
  int32_t last;
  bool empty() const noexcept { return last < first; }
};

// half = nfft >> 1; the full band is 0..half, otherwise kStart = trunc(nfft*fLow/fs) and
// kEnd = trunc(nfft*fHigh/fs), the product taken before the division.
SmoothingBand makeSmoothingBand(bool fullBand, double fLow, double fHigh, int32_t fs,
                                int32_t nfft) noexcept;

// True when both band edges lie in 0..half, so that no bin outside the half spectrum is touched.
bool bandWithinSpectrum(const SmoothingBand& band) noexcept;

// Half-width factor of a window of `octaves` octaves (capped at 2): (2^(w/2) - 2^(-w/2))/2.
double smoothingSpread(double octaves) noexcept;

// Number of bins taken on each side of centre bin k.
inline int32_t halfWidth(int32_t k, double spread) noexcept { return truncToInt(k * spread); }

// Centre bins of piece `part` (0..7): eight pieces of (kEnd - kStart + 1) >> 3 bins, the last one
// taking the remainder. Every piece is empty when the band is (kEnd below kStart).
BinRange selectSmoothingPart(const SmoothingBand& band, int32_t part) noexcept;

// Copies bins 0..kStart-1 and kEnd+1..half of each of `count` input arrays to the matching output
// array; every bin 0..half when the band is empty.
void copyOutsideBand(const SmoothingBand& band, const double* const* in, double* const* out,
                     int count) noexcept;

}  // namespace ameq::smoothing
