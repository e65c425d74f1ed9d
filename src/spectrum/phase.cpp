// Phase tools: unwrapping, wrapping into one turn, group delay.
#include <cmath>

#include "core/export.h"
#include "core/numbers.h"
#include "core/truncate.h"
#include "spectrum/spectrum.h"

namespace {

using ameq::kInvTwoPi;
using ameq::kPi;
using ameq::kTwoPi;
constexpr double kMsPerTurn = 159.15494309189535;  // 1000 / (2 pi)

}  // namespace

namespace ameq {

void unwrapPhase(const double* phase, double* out, int32_t n) noexcept {
  if (n < 1) return;
  out[0] = phase[0];
  double correction = 0;
  for (int32_t i = 1; i < n; ++i) {
    // The step is always taken between the input values, so a correction never feeds back.
    const double d = phase[i] - phase[i - 1];
    if (d >= kPi || d <= -kPi) {
      const int32_t k = truncToInt(std::floor((d + kPi) * kInvTwoPi));
      double w = d - k * kTwoPi;  // wrapped into [-pi, pi)
      if (w == -kPi && d > 0) w = kPi;
      correction = correction + (w - d);
    }
    out[i] = phase[i] + correction;
  }
}

}  // namespace ameq

AMEQ_EXPORT void fdUnwrapPhase(const double* phase, double* out, int32_t n) noexcept {
  ameq::unwrapPhase(phase, out, n);
}

AMEQ_EXPORT void fdWrapPhase(const double* phase, double* out, int32_t n) noexcept {
  for (int32_t i = 0; i < n; ++i) out[i] = phase[i] - kTwoPi * std::floor((phase[i] + kPi) * kInvTwoPi);
}

AMEQ_EXPORT void fdGroupDelayMs(const double* freq, const double* phase, double* out, int32_t n) noexcept {
  if (n < 1) return;
  out[0] = 0;
  for (int32_t i = 1; i < n; ++i) out[i] = (phase[i - 1] - phase[i]) * kMsPerTurn / (freq[i] - freq[i - 1]);
}
