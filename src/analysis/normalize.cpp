// Levelling of a level curve: one constant shift that centres the part of the curve within 20 dB of
// its maximum on 0 dB, first by its mean, then by a robust correction of up to +-5 dB that weighs
// notches and peaks far less than the mean does.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/analysis.h"
#include "core/export.h"
#include "core/scratch.h"

namespace ameq {

void normalizeMagn(double* magDb, int32_t n, int32_t* marker) noexcept {
  if (n < 1) return;
  double peak = -200.0;
  for (int32_t i = 0; i < n; ++i)
    if (magDb[i] > peak) peak = magDb[i];

  double sum = 0.0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    marker[i] = peak - magDb[i] < 20 ? 1 : 0;
    if (marker[i] != 0) {
      sum += magDb[i];
      ++count;
    }
  }
  if (count == 0) return;  // nothing to centre on
  const double mean = sum / count;
  for (int32_t i = 0; i < n; ++i) magDb[i] = magDb[i] - mean;

  // Offsets e*0.2 dB, e = -25 .. 25; among equal costs the most negative offset wins.
  double bestCost = 1e10;
  int32_t bestE = 0;
  for (int32_t e = -25; e <= 25; ++e) {
    const double o = e * 0.2;
    double cost = 0.0;
    for (int32_t i = 0; i < n; ++i)
      if (marker[i] != 0) cost += std::sqrt(std::fabs(magDb[i] + o));
    if (cost < bestCost) {
      bestCost = cost;
      bestE = e;
    }
  }
  const double shift = bestE * 0.2;
  for (int32_t i = 0; i < n; ++i) magDb[i] = magDb[i] + shift;
}

bool normalizeMagn(double* magDb, int32_t n) noexcept {
  if (n < 1) return true;
  Scratch<int32_t> marker(static_cast<std::size_t>(n), Scratch<int32_t>::Fill::Zeroed);
  if (!marker.ok()) return false;
  normalizeMagn(magDb, n, marker.get());
  return true;
}

}  // namespace ameq

AMEQ_EXPORT void fdNormalizeMagn(double* magDb, int32_t n) noexcept { ameq::normalizeMagn(magDb, n); }
