// Committing a bell: its level leaves the correction curve, its phase joins the running phase curve.
#include <cmath>

#include "autoeq/bell.h"
#include "core/export.h"

AMEQ_EXPORT void fdAeqIirApplyBell(double* corrDb, const double* phi, const double* trig,
                                   int32_t freqHz, int32_t gainIdx, int32_t qIdx, double* phase,
                                   int32_t fs, int32_t n) noexcept {
  ameq::BellCoeffs c;
  if (!ameq::designBell(freqHz, gainIdx, qIdx, fs, c)) return;
  for (int32_t k = 0; k < n; ++k) {
    corrDb[k] -= ameq::bellLevelDb(c, phi[k]);
    const double c1 = trig[4 * k], c2 = trig[4 * k + 1], s1 = trig[4 * k + 2], s2 = trig[4 * k + 3];
    // H(e^{jw}) = (G - jI) / (J - jK)
    const double g = c.b0 + c.b1 * c1 + c.b2 * c2;
    const double i = c.b1 * s1 + c.b2 * s2;
    const double j = 1 + c.a1 * c1 + c.a2 * c2;
    const double kk = c.a1 * s1 + c.a2 * s2;
    phase[k] += std::atan2(kk * g - j * i, j * g + kk * i);
  }
}
