// The bell model: the parameter grids, the section design and its level at a bin. Shared by the
// bell search, the bell application and the exported bell filtering.
#pragma once

#include <cstdint>

#include "ameq_grid.h"

namespace ameq {

constexpr int32_t kQGridSize = AMEQ_Q_GRID_SIZE;
constexpr int32_t kGainGridSize = AMEQ_GAIN_GRID_SIZE;
constexpr int32_t kFlatGainIdx = AMEQ_GAIN_IDX_FLAT;

// The grids are those of the public header, which hosts read too.
static constexpr const double (&qGrid)[kQGridSize] = ameq_q_grid;                // 0.4 .. 128
static constexpr const double (&gainDbGrid)[kGainGridSize] = ameq_gain_db_grid;   // -15 + 0.5*i dB
static constexpr const double (&gainLinGrid)[kGainGridSize] = ameq_gain_lin_grid; // four decimals

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); b1 == a1 for every bell.
struct BellCoeffs {
  double a1, a2, b0, b1, b2;
};

// The Q the design uses for grid value q at gain index gainIdx (0..60).
double effectiveBellQ(int32_t gainIdx, double q) noexcept;

// The sample rate assumed by the design when fs is not 48000.
double bellDesignRate(int32_t freqHz) noexcept;

// True when the bell lies on the grid and its pre-warped angle is below pi/2.
bool isDesignableBell(int32_t freqHz, int32_t gainIdx, int32_t qIdx, int32_t fs) noexcept;

// Designs the section of a designable bell; returns false (coeffs untouched) for a rejected one.
bool designBell(int32_t freqHz, int32_t gainIdx, int32_t qIdx, int32_t fs, BellCoeffs& coeffs) noexcept;

// The parts of the section's power response that do not depend on the frequency, formed once per
// section: numerator ((b0+b1+b2)/2)^2, b1*(b0+b2), 4*b0*b2 and denominator ((1+a1+a2)/2)^2,
// a1*(1+a2), 4*a2.
struct BellPowerSums {
  double numSquare, numCross, numFour;
  double denSquare, denCross, denFour;
};
BellPowerSums bellPowerSums(const BellCoeffs& c) noexcept;

// |H(e^{jw})|^2 at phi = sin^2(w/2): numerator power over denominator power.
inline double bellPowerRatio(const BellPowerSums& p, double phi) noexcept {
  const double numerator = p.numSquare - phi * (p.numCross + p.numFour * (1 - phi));
  const double denominator = p.denSquare - phi * (p.denCross + p.denFour * (1 - phi));
  return numerator / denominator;
}

// Level in dB of the section at the angular frequency w given as phi = sin^2(w/2).
double bellLevelDb(const BellCoeffs& c, double phi) noexcept;

}  // namespace ameq
