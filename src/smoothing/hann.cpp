/*
 * Builds the Hann weights by rotating a phasor, which needs one cosine and one sine per
 * half-width, and exports the smoothing of a single real array, whole or by piece.
 */
#include <cmath>

#include "core/export.h"
#include "core/flag.h"
#include "core/numbers.h"
#include "smoothing/sums.h"

namespace ameq::smoothing {

void rotationStep(int32_t n, double* c, double* s) noexcept {
  const double scale = 1.0 / (n + 1);
  // Multiplying by the rounded reciprocal can differ in the last bit from kPi / (n + 1), and the
  // vector loops must match these weights exactly.
  const double theta = scale * kPi;
  *c = std::cos(theta);
  *s = std::sin(theta);
}

// Fills weight_[1..n] with (1 + cos(j*theta))/2; for n = 3 these are about 0.854, 0.5 and 0.146.
// Entry 0 is not written.
void HannWeights::rebuild(int32_t n) noexcept {
  double c = 0;
  double s = 0;
  rotationStep(n, &c, &s);
  // Rotate the unit phasor (v, u) by theta once per weight; both new values from the old ones.
  double* weight = weight_;
  double v = 1;
  double u = 0;
  for (int32_t j = 1; j <= n; ++j) {
    const double vNext = c * v - s * u;
    const double uNext = c * u + s * v;
    v = vNext;
    u = uNext;
    weight[j] = (v + 1) * 0.5;
  }
  // The centre's 1 plus twice the weights' sum n/2 makes n + 1, so a constant spectrum keeps its
  // level.
  scale_ = 1.0 / (n + 1);
  n_ = n;
  built_ = true;
}

}  // namespace ameq::smoothing

using ameq::smoothing::HannWindow;
using ameq::smoothing::SmoothingArgs;
using ameq::smoothing::Spectra;

AMEQ_EXPORT void fdHannSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                                 double fLow, double fHigh, int32_t fs, int32_t nfft) noexcept {
  ameq::smoothing::smoothWholeBand<HannWindow, 1>(
      Spectra<1>{{in}, {out}}, SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft});
}

AMEQ_EXPORT void fdpHannSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                                  double fLow, double fHigh, int32_t fs, int32_t part,
                                  int32_t nfft) noexcept {
  ameq::smoothing::smoothPart<HannWindow, 1>(
      Spectra<1>{{in}, {out}}, SmoothingArgs{octaves, ameq::isSet(fullBand), fLow, fHigh, fs, nfft},
      part);
}
