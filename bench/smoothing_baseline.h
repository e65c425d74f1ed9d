// The baseline for the smoothing benchmarks: a plain scalar transcription of the full-band sums,
// bin by bin, built with the same flags as the library. It gives the same bits as the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace baseline {

// Half-width of the smoothing window as a fraction of the bin index: half the distance between the
// band edges 2^(w/2) and 2^(-w/2) around 1. One octave gives about 0.354, so bin 100 averages 35
// bins to each side. The cap at two octaves holds the result to 0.75, which keeps k - n from going
// below bin 0.
inline double spreadOf(double octaves) {
  const double w = octaves > 2 ? 2 : octaves;
  return (std::pow(2.0, w / 2) - std::pow(0.5, w / 2)) * 0.5;
}

// Hann weights of half-width n into w[1..n]; returns the scale 1/(n+1).
inline double hannWeights(int32_t n, std::vector<double>& w) {
  // The centre weight 1 plus both sides of w sum to n + 1, because the cosines cancel in pairs; a
  // constant input therefore keeps its level.
  const double scale = 1.0 / (n + 1);
  const double c = std::cos(scale * 3.141592653589793), s = std::sin(scale * 3.141592653589793);
  double v = 1, u = 0;
  for (int32_t j = 1; j <= n; ++j) {
    // Rotates (v, u) by one step of pi/(n+1) instead of calling cos per weight; u still needs the
    // old v, hence v1.
    const double v1 = c * v - s * u;
    u = c * u + s * v;
    v = v1;
    w[j] = (v + 1) * 0.5;
  }
  return scale;
}

// out must not overlap in, since later bins still read the unsmoothed values below them.
inline void hannSmoothing(const double* in, double* out, double octaves, int32_t nfft) {
  const int32_t half = nfft >> 1;
  const double spread = spreadOf(octaves);
  std::vector<double> w(static_cast<std::size_t>(spread * half) + 1);
  // No width equals -1, so bin 0 builds first; after that the weights are rebuilt only when n
  // changes.
  int32_t built = -1;
  double scale = 1;
  for (int32_t k = 0; k <= half; ++k) {
    const int32_t n = static_cast<int32_t>(k * spread);
    if (n != built) {
      scale = hannWeights(n, w);
      built = n;
    }
    double acc = in[k];
    for (int32_t j = 1; j <= n; ++j) {
      acc += w[j] * in[k - j];
      // Past the last bin its value is repeated, so the weight sum stays whole. With half = 8 and
      // n = 5, bin 7 reads bin 8 five times.
      acc += w[j] * in[std::min(k + j, half)];
    }
    out[k] = acc * scale;
  }
}

inline void rectSmoothing(const double* in, double* out, double octaves, int32_t nfft) {
  const int32_t half = nfft >> 1;
  const double spread = spreadOf(octaves);
  for (int32_t k = 0; k <= half; ++k) {
    const int32_t n = static_cast<int32_t>(k * spread);
    double acc = in[k];
    for (int32_t j = 1; j <= n; ++j) {
      acc += in[k - j];
      acc += in[std::min(k + j, half)];
    }
    // Multiplying by the reciprocal can round differently from dividing by 2n + 1, which matters
    // for bit equality.
    out[k] = acc * (1.0 / (2 * n + 1));
  }
}

inline void cpxHannSmoothing(const double* inRe, const double* inIm, double* outRe, double* outIm,
                             double octaves, int32_t nfft) {
  const int32_t half = nfft >> 1;
  const double spread = spreadOf(octaves);
  std::vector<double> w(static_cast<std::size_t>(spread * half) + 1);
  int32_t built = -1;
  double scale = 1;
  for (int32_t k = 0; k <= half; ++k) {
    const int32_t n = static_cast<int32_t>(k * spread);
    if (n != built) {
      scale = hannWeights(n, w);
      built = n;
    }
    double re = inRe[k], im = inIm[k];
    for (int32_t j = 1; j <= n; ++j) {
      // Both parts share one clamped index and the same weights, so they are smoothed
      // independently but identically.
      const int32_t r = std::min(k + j, half);
      re += w[j] * inRe[k - j];
      im += w[j] * inIm[k - j];
      re += w[j] * inRe[r];
      im += w[j] * inIm[r];
    }
    outRe[k] = re * scale;
    outIm[k] = im * scale;
  }
}

inline void cpxRectSmoothing(const double* inRe, const double* inIm, double* outRe, double* outIm,
                             double octaves, int32_t nfft) {
  const int32_t half = nfft >> 1;
  const double spread = spreadOf(octaves);
  for (int32_t k = 0; k <= half; ++k) {
    const int32_t n = static_cast<int32_t>(k * spread);
    double re = inRe[k], im = inIm[k];
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t r = std::min(k + j, half);
      re += inRe[k - j];
      im += inIm[k - j];
      re += inRe[r];
      im += inIm[r];
    }
    const double scale = 1.0 / (2 * n + 1);
    outRe[k] = re * scale;
    outIm[k] = im * scale;
  }
}

}  // namespace baseline
