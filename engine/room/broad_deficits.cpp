/*
 * Shapes the curve a room is corrected at. keepBoostsBroad lifts narrow dips in the modal range,
 * and roomCurve hands the result to wideResolutionCurve for the range above.
 */
#include "room/broad_deficits.h"

#include <cmath>

#include "pass/analysis_steps.h"
#include "room/nulls.h"
#include "room/wide_curve.h"

namespace autoeq {

std::vector<double> keepBoostsBroad(int fs, int nfft, const std::vector<double>& levelsDb,
                                    const std::vector<double>& fineDb, const PassConfig& cfg, double lo, double hi,
                                    double transitionHz) {
  std::vector<double> out = fineDb;
  // Without a transition, a usable band or two bins, the fine curve comes back unchanged.
  if (!(transitionHz > 0) || !(lo < hi) || fineDb.size() < 2) return out;
  const double top = transitionHz * std::pow(2.0, kWidenHalfOctaves);
  const std::vector<double> broad = smoothLevelsUpTo(fs, nfft, levelsDb, kBroadDeficitOctaves, top);
  std::vector<double> freq(fineDb.size());
  for (std::size_t k = 0; k < freq.size(); ++k) freq[k] = static_cast<double>(k) * fs / nfft;
  // Searched in the untouched fineDb, so raised dips cannot hide a null.
  const std::vector<Null> nulls = findNulls(freq, fineDb, lo, hi, cfg.nullDepthDb, cfg.nullWidthOct);
  // Bin 0 is skipped. With the broad curve at 80 dB, a bin at 74 dB rises to 79, while one at 79.5
  // stays.
  for (std::size_t k = 1; k < out.size() && freq[k] < top; ++k)
    if (out[k] < broad[k] - kDipMarginDb && !inNull(nulls, freq[k])) out[k] = broad[k] - kDipMarginDb;
  return out;
}

std::vector<double> roomCurve(int fs, int nfft, const std::vector<double>& levelsDb, const std::vector<double>& fineDb,
                              const PassConfig& cfg, double lo, double hi, double transitionHz) {
  const std::vector<double> fine = keepBoostsBroad(fs, nfft, levelsDb, fineDb, cfg, lo, hi, transitionHz);
  return wideResolutionCurve(fs, nfft, levelsDb, fine, cfg.smoothing, transitionHz);
}

}  // namespace autoeq
