// The one smoothing sum and the two orders of work (whole band, one of nine pieces), shared by the
// Hann and rectangular windows and by real (one array) and complex (two arrays) spectra.
#pragma once

#include <cstdint>

#include "smoothing/band.h"
#include "smoothing/kernels.h"
#include "smoothing/window.h"

namespace ameq::smoothing {

// N input arrays and the N matching output arrays (1: a real spectrum; 2: real and imaginary parts).
template <int N>
struct Spectra {
  const double* in[N];
  double* out[N];
};

// The common parameters of every smoothing export.
struct SmoothingArgs {
  double octaves;
  bool fullBand;
  double fLow;
  double fHigh;
  int32_t fs;
  int32_t nfft;
};

// Calls f(n, run) for each maximal run of consecutive centre bins of `bins` that share one
// half-width n, in ascending order.
template <class F>
void forEachHalfWidthRun(BinRange bins, double spread, F&& f) {
  int32_t k = bins.first;
  while (k <= bins.last) {
    const int32_t n = halfWidth(k, spread);
    int32_t last = k;
    while (last < bins.last && halfWidth(last + 1, spread) == n) ++last;
    f(n, BinRange{k, last});
    k = last + 1;
  }
}

// Smooths the centre bins of `run`, all of the window's half-width n. For each array:
// acc = in[k]; for j = 1..n: acc += term(j, in[k - j]), then acc += term(j, in[min(k + j, half)]);
// out[k] = acc * scale. The arrays share the window and are summed side by side, each in exactly
// that order, so every array gets the bits it would get alone. This is the reference for any faster
// set of loops, which may work on several centre bins of a run at once but never reorders one bin's sum.
template <class Window, int N>
void sumRun(const Window& window, const Spectra<N>& s, int32_t half, BinRange run) noexcept {
  const int32_t n = window.halfWidth();
  const double scale = window.scale();
  for (int32_t k = run.first; k <= run.last; ++k) {
    double acc[N];
    for (int c = 0; c < N; ++c) acc[c] = s.in[c][k];
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t lo = k - j;
      const int32_t hi = k + j < half ? k + j : half;
      for (int c = 0; c < N; ++c) acc[c] += window.term(j, s.in[c][lo]);
      for (int c = 0; c < N; ++c) acc[c] += window.term(j, s.in[c][hi]);
    }
    for (int c = 0; c < N; ++c) s.out[c][k] = acc[c] * scale;
  }
}

// Smooths the centre bins `bins` with the set of loops `k`, the Hann weights built in the window's
// array.
template <class Window, int N>
void smoothBins(Window& window, const Spectra<N>& s, int32_t half, double spread, BinRange bins,
                const Kernels& k) noexcept {
  if (bins.empty()) return;
  SpanArgs span{{}, {}, N, window.table(), window.tableRuns(), spread, half, bins.first, bins.last};
  for (int c = 0; c < N; ++c) {
    span.in[c] = s.in[c];
    span.out[c] = s.out[c];
  }
  if constexpr (Window::kUnitWeights) {
    k.rect(span);
  } else {
    k.hann(span);
  }
}

// Out-of-contract arguments that would index outside the arrays or make no sense: the call
// returns without writing.
inline bool validRateAndSize(const SmoothingArgs& a) noexcept { return a.fs > 0 && a.nfft >= 1; }
inline bool validOctaves(double octaves) noexcept { return octaves >= 0; }  // false for NaN too

// The whole-band functions: copy the bins outside the band, then smooth the band. Returns false,
// with nothing written, for out-of-contract arguments or when the window's memory cannot be had.
template <class Window, int N>
bool smoothWholeBand(const Spectra<N>& s, const SmoothingArgs& a, const Kernels& k = kernels()) noexcept {
  if (!validRateAndSize(a) || !validOctaves(a.octaves)) return false;
  const SmoothingBand band = makeSmoothingBand(a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
  if (!bandWithinSpectrum(band)) return false;
  const double spread = smoothingSpread(a.octaves);
  Window window(spread, band.half, k.hannTableRuns(spread));
  if (!window.ok()) return false;
  copyOutsideBand(band, s.in, s.out, N);
  smoothBins(window, s, band.half, spread, BinRange{band.kStart, band.kEnd}, k);
  return true;
}

// The piecewise functions: part 8 copies the bins outside the band (nothing allocated, the width
// used only to be checked); parts 0..7 smooth the centre bins of their piece only. Every part
// applies the whole-band call's checks, so the nine calls write what it writes also out of
// contract: nothing. Returns false, with nothing written, for out-of-contract arguments or when
// the window's memory cannot be had.
template <class Window, int N>
bool smoothPart(const Spectra<N>& s, const SmoothingArgs& a, int32_t part,
                const Kernels& k = kernels()) noexcept {
  if (!validRateAndSize(a) || !validOctaves(a.octaves) || part < 0 || part > 8) return false;
  const SmoothingBand band = makeSmoothingBand(a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
  if (!bandWithinSpectrum(band)) return false;
  if (part == 8) {
    copyOutsideBand(band, s.in, s.out, N);
    return true;
  }
  const BinRange piece = selectSmoothingPart(band, part);
  const double spread = smoothingSpread(a.octaves);
  Window window(spread, band.half, k.hannTableRuns(spread));
  if (!window.ok()) return false;
  smoothBins(window, s, band.half, spread, piece, k);
  return true;
}

}  // namespace ameq::smoothing
