/*
 * Builds Hann weights by repeated rotation and exports two smoothing calls that use this window.
 * The weights are filled either at once by rebuild, or by a summing pass that takes its rotation
 * from fusedRebuild and must finish before adoptFused. Both exports hand one input and one output
 * array to shared templates.
 */
#include <cmath>

#include "core/export.h"
#include "core/flag.h"
#include "smoothing/kernel.h"

namespace ameq::smoothing {

namespace {

// The step of the rotation of half-width n: theta = scale*pi with scale = 1/(n + 1).
FusedRebuild rotationOf(int32_t n, double* weight) noexcept {
  const double scale = 1.0 / (n + 1);
  const double theta = scale * 3.141592653589793;
  return FusedRebuild{weight, n, std::cos(theta), std::sin(theta)};
}

}  // namespace

void HannWindow::rebuild(int32_t n) noexcept {
  const FusedRebuild r = rotationOf(n, weight_.get());
  // Rotate the unit phasor (v, u) by theta once per weight; both new values from the old ones.
  double v = 1;
  double u = 0;
  for (int32_t j = 1; j <= n; ++j) {
    const double vNext = r.c * v - r.s * u;
    const double uNext = r.c * u + r.s * v;
    v = vNext;
    u = uNext;
    // For n = 2, theta is 60 degrees and the weights come out near 0.75 and 0.25.
    r.weight[j] = (v + 1) * 0.5;
  }
  adoptFused(n);
}

// Leaves n_ and scale_ unchanged, as the array still holds the old weights; the returned pointer
// is valid only while the caller's into lives.
const FusedRebuild* HannWindow::fusedRebuild(int32_t n, FusedRebuild& into) noexcept {
  into = rotationOf(n, weight_.get());
  return &into;
}

// Afterwards setHalfWidth(n) skips the rebuild, so weights 1..n must already be complete.
void HannWindow::adoptFused(int32_t n) noexcept {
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
