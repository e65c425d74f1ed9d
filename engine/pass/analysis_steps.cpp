#include "pass/analysis_steps.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "errors.h"

namespace autoeq {

namespace {
constexpr int kMixingWindowMs = 20;
constexpr int kMixingSegmentMs = 150;
}  // namespace

std::vector<double> unwritten(std::size_t n) { return std::vector<double>(n, std::nan("")); }

void requireWritten(const std::vector<double>& v, std::size_t n, const char* what) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(v[i])) throw RunError(std::string(what) + " could not get its memory");
}

std::vector<double> levelsDb(int nfft, const double* x, std::size_t len) {
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(len, static_cast<std::size_t>(nfft)) & ~std::size_t{1});
  std::vector<double> spectrum = unwritten(2 * static_cast<std::size_t>(nfft));
  rFFT(x, n, spectrum.data(), nfft, AMEQ_HALF_SPECTRUM);
  requireWritten(spectrum, static_cast<std::size_t>(nfft) + 2, "rFFT");
  std::vector<double> db = unwritten(static_cast<std::size_t>(nfft / 2 + 1));
  fdMagndB(spectrum.data(), db.data(), nfft / 2 + 1);
  return db;
}

namespace {

// The nine pieces of one smoothing of in over the band (every bin when fullBand), on nine threads.
std::vector<double> smoothPieces(int fs, int nfft, const std::vector<double>& in, double octaves,
                                 ameq_flag fullBand, double fHigh) {
  std::vector<double> out = unwritten(in.size());
  // Each piece writes its own bins, so the pieces in turn give the same bits as side by side.
  auto piece = [&](std::int32_t part) {
    fdpHannSmoothing(in.data(), out.data(), octaves, fullBand, 0.0, fHigh, fs, part, nfft);
  };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  for (std::int32_t part = 0; part < AMEQ_SMOOTHING_PARTS; ++part) piece(part);  // no threads here
#else
  std::vector<std::thread> pieces;
  for (std::int32_t part = 0; part < AMEQ_SMOOTHING_PARTS; ++part) pieces.emplace_back(piece, part);
  for (auto& t : pieces) t.join();
#endif
  requireWritten(out, out.size(), "fdpHannSmoothing");
  return out;
}

}  // namespace

std::vector<double> smoothLevels(int fs, int nfft, const std::vector<double>& in, double octaves) {
  return smoothPieces(fs, nfft, in, octaves, AMEQ_FULL_BAND, 0.0);
}

std::vector<double> smoothLevelsUpTo(int fs, int nfft, const std::vector<double>& in, double octaves, double topHz) {
  // One bin beyond topHz, so that rounding in a caller's own bin frequencies cannot reach past it.
  const double fHigh = std::min(0.5 * fs, std::max(0.0, topHz) + static_cast<double>(fs) / nfft);
  if (!(fHigh < 0.5 * fs)) return smoothLevels(fs, nfft, in, octaves);
  std::vector<double> out = smoothPieces(fs, nfft, in, octaves, AMEQ_BAND_EDGES, fHigh);
  // The last bin smoothed, by the band rule (product first, then the division, truncated).
  const auto last = static_cast<std::size_t>(static_cast<double>(nfft) * fHigh / fs);
  for (std::size_t k = last + 1; k < out.size(); ++k) out[k] = std::nan("");
  return out;
}

int mixingTimeAfter(const std::vector<double>& ir, std::int32_t peak, int fs) {
  const auto len = static_cast<std::int32_t>(ir.size());
  const std::int32_t window = kMixingWindowMs * fs / 1000;
  const std::int32_t segment = std::min<std::int32_t>(len, peak + kMixingSegmentMs * (fs / 1000));
  return segment - peak >= window ? MixingTimeMs(ir.data(), kMixingWindowMs, fs, segment) : -2;
}

}  // namespace autoeq
