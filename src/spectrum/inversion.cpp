// Correction curves from a measurement: regularised magnitude inversion against a target, and a
// phase inversion that fades to whole turns towards an upper limit.
#include <cmath>

#include "core/export.h"
#include "core/numbers.h"
#include "core/truncate.h"

namespace {

using ameq::kInvTwoPi;
using ameq::kTwoPi;

}  // namespace

AMEQ_EXPORT void fdMagnInvWithTarget(const double* measDb, const double* targetDb, const double* baseDb,
                                     double reg, double maxDb, const double* weight, double* out,
                                     int32_t n) noexcept {
  for (int32_t i = 0; i < n; ++i) {
    const double d = measDb[i] - targetDb[i];
    const double w = weight[i];
    // Power ratio in, amplitude out: 20*log10(r / (r^2 + reg)) with r = 10^(d/20).
    const double v = w > 0 ? baseDb[i] + w * (d - 20 * std::log10(reg + std::pow(10.0, d * 0.1))) : baseDb[i];
    out[i] = v <= maxDb ? v : maxDb;
  }
}

AMEQ_EXPORT void fdPhaseInv(const double* freq, const double* phase, const double* basePhase,
                            const double* weight, double fFade, double fMax, double* out,
                            int32_t n) noexcept {
  if (n < 1) return;
  // The band opens at the first positive weight from bin 1 on; everything below it is zero.
  out[0] = 0;
  int32_t bandStart = 0;
  for (int32_t k = 1; k < n; ++k) {
    if (weight[k] > 0) {
      bandStart = k;
      break;
    }
    out[k] = 0;
  }
  if (bandStart == 0) return;  // no band: all zero, and no bin below it to take an offset from

  const double p0 = basePhase[bandStart - 1];
  int32_t bandEnd = bandStart;
  for (; bandEnd < n && freq[bandEnd] <= fMax; ++bandEnd)
    out[bandEnd] = p0 + (weight[bandEnd] - 1) * basePhase[bandEnd] - weight[bandEnd] * phase[bandEnd];

  // The multiple of 2 pi next to the last inverted value, towards zero (the zero bin below the
  // band when nothing was inverted).
  const int32_t turns = ameq::truncToInt(out[bandEnd - 1] * kInvTwoPi);
  const double endPhase = turns * kTwoPi;

  const double fStart = fFade > 0.891 * fMax ? 0.891 * fMax : fFade > 0.794 * fMax ? fFade : 0.794 * fMax;
  int32_t f1 = bandStart;
  while (f1 < bandEnd && !(freq[f1] > fStart)) ++f1;
  if (f1 < bandEnd) {  // no inverted bin above the fade start: the inverted bins stay as they are
    const int32_t j0 = f1 - 1;
    const double fadeStep = 1.0 / (bandEnd - f1 + 1);
    for (int32_t idx = j0; idx < bandEnd; ++idx) {
      const double fade = fadeStep * (idx - j0 + 1);
      out[idx] = (1 - fade) * out[idx] + fade * endPhase;
    }
  }

  for (int32_t k = bandEnd; k < n; ++k) out[k] = endPhase;
}
