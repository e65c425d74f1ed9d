/*
 * Judges a finished fit at another seat. figuresAtSeat derives that seat's smoothed levels with
 * and without the bells, adds the FIR, and has splitFigures measure both against the fit's target
 * below and above the transition.
 */
#include "room/carry.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>

#include "pass/analysis_steps.h"

namespace autoeq {

std::vector<double> seatLevelsDb(const std::vector<double>& ir, int fs, double smoothingOct,
                                 const std::vector<Bell>& bells) {
  const int nfft = analysisSize(fs);
  const std::int32_t peak = FindPeakIdx(ir.data(), static_cast<std::int32_t>(ir.size()));
  // Keeps a short pre-roll before the peak, clamped to the first sample when the peak comes too
  // early for it.
  const auto start = static_cast<std::size_t>(std::max<long>(0, peak - std::lround(kPreRollMs * fs / 1000.0)));
  std::vector<double> x(ir.begin() + static_cast<std::ptrdiff_t>(start), ir.end());
  // Padding comes before the filtering, so the bells can ring on past the end of a short response.
  if (x.size() < static_cast<std::size_t>(nfft)) x.resize(static_cast<std::size_t>(nfft), 0.0);
  if (!bells.empty()) {
    std::vector<std::int32_t> fq, gi, qi;
    for (const Bell& b : bells) {
      fq.push_back(b.freqHz);
      gi.push_back(b.gainIdx);
      qi.push_back(b.qIdx);
    }
    tdIirBellFiltering(fq.data(), gi.data(), qi.data(), static_cast<std::int32_t>(bells.size()), x.data(),
                       static_cast<std::int32_t>(x.size()), fs);
  }
  return smoothLevels(fs, nfft, levelsDb(nfft, x.data(), x.size()), smoothingOct);
}

RangeFigures splitFigures(const std::vector<double>& freqHz, const std::vector<double>& beforeDb,
                          const std::vector<double>& afterDb, const std::vector<double>& targetDb, double bandLo,
                          double bandHi, double transitionHz) {
  RangeFigures f;
  // A transition of 0 with a band from 20 Hz gives a split at 20, so only the upper figures are
  // computed; one beyond the band gives only the modal ones. The others keep their initial values.
  const double split = std::clamp(transitionHz, bandLo, bandHi);
  if (split > bandLo) {
    f.modalBefore = flatBandRmsDb(freqHz, beforeDb, targetDb, bandLo, split);
    f.modalAfter = flatBandRmsDb(freqHz, afterDb, targetDb, bandLo, split);
  }
  if (split < bandHi) {
    f.aboveBefore = flatBandRmsDb(freqHz, beforeDb, targetDb, split, bandHi);
    f.aboveAfter = flatBandRmsDb(freqHz, afterDb, targetDb, split, bandHi);
  }
  return f;
}

RangeFigures figuresAtSeat(const PassResult& fit, const std::vector<double>& seatIr, double smoothingOct,
                           double transitionHz) {
  const std::vector<double> before = seatLevelsDb(seatIr, fit.fs, smoothingOct);
  std::vector<double> after = seatLevelsDb(seatIr, fit.fs, smoothingOct, fit.bells);
  // Adding decibels per bin multiplies the magnitudes, so firDb must use the same bins as the
  // seat's levels.
  if (!fit.fir.empty())
    for (std::size_t k = 0; k < after.size() && k < fit.firDb.size(); ++k) after[k] += fit.firDb[k];
  return splitFigures(fit.freqHz, before, after, fit.targetDb, fit.bandLo, fit.bandHi, transitionHz);
}

}  // namespace autoeq
