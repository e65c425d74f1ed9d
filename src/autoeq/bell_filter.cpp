/*
 * Runs the signal through the bells one after another, in place, so each bell filters the output
 * of the one before.
 */
#include "autoeq/bell.h"
#include "core/export.h"

AMEQ_EXPORT void tdIirBellFiltering(const int32_t* freqHz, const int32_t* gainIdx,
                                    const int32_t* qIdx, int32_t nBells, double* x, int32_t n,
                                    int32_t fs) noexcept {
  for (int32_t i = 0; i < nBells; ++i) {
    ameq::BellCoeffs c;
    // A rejected bell is skipped and x passes on unchanged.
    if (!ameq::designBell(freqHz[i], gainIdx[i], qIdx[i], fs, c)) continue;
    // Direct form II, each bell from rest.
    double u1 = 0, u2 = 0;
    for (int32_t k = 0; k < n; ++k) {
      const double u = x[k] - c.a1 * u1 - c.a2 * u2;
      x[k] = c.b0 * u + c.b1 * u1 + c.b2 * u2;
      u2 = u1;
      u1 = u;
    }
  }
}
