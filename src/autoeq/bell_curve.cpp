#include "core/export.h"

AMEQ_EXPORT void fdBellMagndB(double fc, double gainDb, double q, const double* freq, double* out,
                              int32_t n) noexcept {
  if (n < 1) return;
  out[0] = 0;  // the first point is 0 Hz and is never evaluated
  for (int32_t k = 1; k < n; ++k) {
    const double r = freq[k] / fc;
    const double s = q * (1 / r - r);
    out[k] = gainDb / (1 + s * s);
  }
}
