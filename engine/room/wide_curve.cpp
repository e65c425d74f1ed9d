#include "room/wide_curve.h"

#include <algorithm>
#include <cmath>

#include "pass/analysis_steps.h"

namespace autoeq {

double wideWidthAt(double fHz, double transitionHz, double fineOct) {
  const double from = transitionHz * std::pow(2.0, -kWidenHalfOctaves);
  if (!(fHz > from) || fineOct >= kWideOctaves) return fineOct;
  const double t = std::min(1.0, std::log2(fHz / from) / (2 * kWidenHalfOctaves));
  return fineOct * std::pow(kWideOctaves / fineOct, t);
}

void leaveSmallDeviations(std::vector<double>& correctionDb, int fs, int nfft, double transitionHz) {
  const double from = transitionHz * std::pow(2.0, -kWidenHalfOctaves);
  for (std::size_t k = 1; k < correctionDb.size(); ++k) {
    const double f = static_cast<double>(k) * fs / nfft;
    if (!(f > from)) continue;
    const double t = std::min(1.0, std::log2(f / from) / (2 * kWidenHalfOctaves));
    double& c = correctionDb[k];
    const double dead = t * kAboveDeadBandDb;
    c = c > dead ? c - dead : c < -dead ? c + dead : 0.0;
  }
}

std::vector<double> wideResolutionCurve(int fs, int nfft, const std::vector<double>& levelsDb,
                                        const std::vector<double>& fineDb, double fineOct, double transitionHz) {
  std::vector<double> out = fineDb;
  if (fineOct >= kWideOctaves || !(fineOct > 0)) return out;
  // The ladder of widths, fine to wide, each step a factor of at most sqrt(2).
  const int steps = static_cast<int>(std::ceil(2 * std::log2(kWideOctaves / fineOct) - 1e-9));
  std::vector<double> widths{fineOct};
  std::vector<std::vector<double>> curves{fineDb};
  // Every bin above the widening reads the last two curves (the last as the second plus the step to
  // it); the others are read only within the widening, so they are smoothed only up to its top.
  const double top = transitionHz * std::pow(2.0, kWidenHalfOctaves);
  for (int s = 1; s <= steps; ++s) {
    widths.push_back(fineOct * std::pow(kWideOctaves / fineOct, static_cast<double>(s) / steps));
    curves.push_back(s + 1 < steps ? smoothLevelsUpTo(fs, nfft, levelsDb, widths.back(), top)
                                   : smoothLevels(fs, nfft, levelsDb, widths.back()));
  }
  for (std::size_t k = 1; k < out.size(); ++k) {
    const double f = static_cast<double>(k) * fs / nfft;
    if (!(f > transitionHz * std::pow(2.0, -kWidenHalfOctaves))) continue;
    const double w = wideWidthAt(f, transitionHz, fineOct);
    const double x = std::log(w / fineOct) / std::log(kWideOctaves / fineOct) * steps;
    const auto j = std::min(static_cast<std::size_t>(x), static_cast<std::size_t>(steps - 1));
    const double t = std::clamp(x - static_cast<double>(j), 0.0, 1.0);
    out[k] = curves[j][k] + t * (curves[j + 1][k] - curves[j][k]);
  }
  return out;
}

}  // namespace autoeq
