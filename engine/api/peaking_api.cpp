// Bells in standard form through the C interface: the grid bell's standard section, and the
// standard peaking section's coefficients and level at any rate.
#include <cmath>

#include "api/objects.h"
#include "output/bell_text.h"

using namespace autoeq;

namespace {

// NaN and infinities are refused first. The centre must lie strictly below half the rate: at 48000
// Hz, 24000 fails. The gain may be any finite number, cuts included.
bool validSection(double fc, double gain, double q, double fs) {
  return std::isfinite(fc) && std::isfinite(gain) && std::isfinite(q) && std::isfinite(fs) && fs > 0 && fc > 0 &&
         fc < 0.5 * fs && q > 0;
}

}  // namespace

extern "C" {

int32_t ameq_aeq_grid_to_standard(int32_t freq_hz, int32_t gain_idx, int32_t q_idx, int32_t fs, double* fc_hz,
                                  double* gain_db, double* q) noexcept {
  if (fs != 48000 && fs != 96000) return 0;
  // Doubled as a double, since an int32_t would overflow: 2000000000 times 2 is past 2147483647.
  if (freq_hz <= 0 || 2 * static_cast<double>(freq_hz) >= fs) return 0;
  if (gain_idx < 0 || gain_idx > kGainIdxMax || q_idx < 0 || q_idx > kQIdxMax) return 0;
  const PeakingFilter p = toPeaking(Bell{freq_hz, gain_idx, q_idx}, fs);
  // Each output pointer may be null when the caller does not want that value; on a return of 0
  // none is written.
  if (fc_hz) *fc_hz = p.fcHz;
  if (gain_db) *gain_db = p.gainDb;
  if (q) *q = p.q;
  return 1;
}

int32_t ameq_aeq_peaking_coefficients(double fc_hz, double gain_db, double q, double fs, double* b, double* a) noexcept {
  if (!b || !a || !validSection(fc_hz, gain_db, q, fs)) return 0;
  const PeakingSection s = peakingSection(PeakingFilter{fc_hz, gain_db, q}, fs);
  // Everything is divided by a0, so that the leading denominator coefficient is exactly 1: b0 = 3
  // with a0 = 2 is stored as 1.5. Both arrays need room for three values.
  b[0] = s.b0 / s.a0;
  b[1] = s.b1 / s.a0;
  b[2] = s.b2 / s.a0;
  a[0] = 1;
  a[1] = s.a1 / s.a0;
  a[2] = s.a2 / s.a0;
  return 1;
}

int32_t ameq_aeq_peaking_level_db(double fc_hz, double gain_db, double q, double fs, const double* freq_hz,
                                  double* level_db, int32_t n) noexcept {
  // With n = 0 the arrays may be null and the call succeeds, writing nothing.
  if (!validSection(fc_hz, gain_db, q, fs) || n < 0 || (n > 0 && (!freq_hz || !level_db))) return 0;
  const PeakingFilter p{fc_hz, gain_db, q};
  for (int32_t i = 0; i < n; ++i) level_db[i] = peakingLevelDb(p, freq_hz[i], fs);
  return 1;
}

}  // extern "C"
