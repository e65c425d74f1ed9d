// Element-wise conversions for display: levels in dB and base-10 logarithms of frequencies.
#include <cmath>
#include <cstdint>

#include "core/export.h"

AMEQ_EXPORT void LinTodB(const double* in, double* out, int32_t n) noexcept {
  for (int32_t i = 0; i < n; ++i) out[i] = 20.0 * std::log10(std::fabs(in[i]) + 1e-10);
}

AMEQ_EXPORT void FreqLog(const double* freq, double* out, int32_t n) noexcept {
  for (int32_t i = 0; i < n; ++i) {
    const double f = freq[i];
    out[i] = f > 1.0 ? std::log10(f) : 0.0;
  }
}
