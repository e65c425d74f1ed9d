// Segmented target curve: inside each named segment the step between neighbouring grid points
// becomes the segment's slope times the octaves between them; the curve is then rebuilt from its
// first value, so a segment tilts its own stretch and shifts everything above it.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/analysis.h"
#include "core/export.h"
#include "core/scratch.h"

namespace ameq {

bool segmentedTarget(const double* segLo, const double* segHi, const double* segSlope, int32_t nSeg,
                     const double* freq, double* target, int32_t n) noexcept {
  if (n < 2) return true;  // no step to reshape
  Scratch<double> delta(static_cast<std::size_t>(n));
  if (!delta.ok()) return false;
  for (int32_t k = 1; k < n; ++k) delta[k] = target[k] - target[k - 1];
  // Later segments win. Index 1 keeps its own step, so no ratio to a 0 Hz first point is formed;
  // 3.32193 with log10 turns a frequency ratio into octaves.
  for (int32_t s = 0; s < nSeg; ++s)
    for (int32_t k = 2; k < n; ++k)
      if (segLo[s] <= freq[k] && freq[k] < segHi[s])
        delta[k] = std::log10(freq[k] / freq[k - 1]) * 3.32193 * segSlope[s];
  for (int32_t k = 1; k < n; ++k) target[k] = target[k - 1] + delta[k];
  return true;
}

}  // namespace ameq

AMEQ_EXPORT void fdSegmentedTarget(const double* segLo, const double* segHi, const double* segSlope,
                                   int32_t nSeg, const double* freq, double* target,
                                   int32_t n) noexcept {
  ameq::segmentedTarget(segLo, segHi, segSlope, nSeg, freq, target, n);
}
