// Element-wise conversions between complex bins, linear magnitudes, levels in dB and phases.
#include <cmath>
#include <cstddef>

#include "core/export.h"
#include "spectrum/spectrum.h"

namespace ameq {

// Bin i's result lands at element i, at or before the bin's own pair (2i, 2i+1), and both parts
// are read first: the output may be the complex array itself.
void magndB(const double* cpx, double* magDb, int32_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double re = cpx[2 * i], im = cpx[2 * i + 1];
    magDb[i] = 10 * std::log10(re * re + im * im + 1e-20);
  }
}

void magndBToMagn(const double* magDb, double* mag, int32_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) mag[i] = levelToMagnitude(magDb[i]);
}

void cpxPhase(const double* cpx, double* phase, int32_t n) noexcept {
  if (n < 1) return;
  for (std::ptrdiff_t i = 0; i < n - 1; ++i) phase[i] = std::atan2(cpx[2 * i + 1], cpx[2 * i]);
  phase[n - 1] = 0;  // the Nyquist bin of a half spectrum is real
}

void magnPhaseToCpx(const double* magDb, const double* phase, double* cpx, int32_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double m = levelToMagnitude(magDb[i]);
    cpx[2 * i] = m * std::cos(phase[i]);
    cpx[2 * i + 1] = m * std::sin(phase[i]);
  }
}

}  // namespace ameq

AMEQ_EXPORT void fdMagn(const double* cpx, double* mag, int32_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const double re = cpx[2 * i], im = cpx[2 * i + 1];
    mag[i] = std::sqrt(re * re + im * im);
  }
}

AMEQ_EXPORT void fdMagndB(const double* cpx, double* magDb, int32_t n) noexcept {
  ameq::magndB(cpx, magDb, n);
}

AMEQ_EXPORT void fdMagnToMagndB(const double* mag, double* magDb, int32_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) magDb[i] = 20 * std::log10(mag[i] + 1e-10);
}

AMEQ_EXPORT void fdMagndBToMagn(const double* magDb, double* mag, int32_t n) noexcept {
  ameq::magndBToMagn(magDb, mag, n);
}

AMEQ_EXPORT void fdPhase(const double* cpx, double* phase, int32_t n) noexcept {
  ameq::cpxPhase(cpx, phase, n);
}

AMEQ_EXPORT void fdMagnPhaseToCpx(const double* magDb, const double* phase, double* cpx,
                                  int32_t n) noexcept {
  ameq::magnPhaseToCpx(magDb, phase, cpx, n);
}
