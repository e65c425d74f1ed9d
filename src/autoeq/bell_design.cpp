/*
 * Turns grid indices and a centre frequency into the coefficients of a second-order section, and
 * gives that section's level at a bin. A bell is checked before it is designed, and both steps
 * take the angle from bellAngle, so they cannot disagree.
 */
#include <cmath>

#include "autoeq/bell.h"
#include "core/numbers.h"

namespace ameq {

namespace {

constexpr double kPiOver48000 = 6.544984694978737e-05;

// The pre-warped centre angle of the design, radians per sample.
double bellAngle(int32_t freqHz, int32_t fs) noexcept {
  const double f = static_cast<double>(freqHz);
  if (fs == AMEQ_BELL_NATIVE_RATE) return f * kPiOver48000;
  return kPi * f / bellDesignRate(freqHz);
}

}  // namespace

double bellDesignRate(int32_t freqHz) noexcept { return ameq_bell_design_rate(freqHz); }

double effectiveBellQ(int32_t gainIdx, double q) noexcept { return ameq_effective_bell_q(gainIdx, q); }

bool isDesignableBell(int32_t freqHz, int32_t gainIdx, int32_t qIdx, int32_t fs) noexcept {
  if (gainIdx < 0 || gainIdx >= kGainGridSize || qIdx < 0 || qIdx >= kQGridSize || freqHz <= 0)
    return false;
  return bellAngle(freqHz, fs) < 0.5 * kPi;
}

bool designBell(int32_t freqHz, int32_t gainIdx, int32_t qIdx, int32_t fs, BellCoeffs& c) noexcept {
  // Must precede the grid reads below, whose indices it bounds; on rejection c stays unwritten.
  if (!isDesignableBell(freqHz, gainIdx, qIdx, fs)) return false;
  const double k = std::tan(bellAngle(freqHz, fs));
  const double s = 1 + k * k;
  const double qe = effectiveBellQ(gainIdx, qGrid[qIdx]);
  const double a = k / qe;
  if (gainIdx >= kFlatGainIdx) {
    const double v = gainLinGrid[gainIdx];
    const double d = s + a;
    c.a1 = 2 * (s - 2) / d;
    c.b1 = c.a1;
    c.a2 = (s - a) / d;
    c.b0 = (s + v * a) / d;
    c.b2 = (s - v * a) / d;
  } else {
    // A cut reads the mirrored boost gain and swaps numerator and denominator, so it inverts a
    // boost of equal a: index 20 (-5 dB) reads index 40 (+5 dB).
    const double v = gainLinGrid[2 * kFlatGainIdx - gainIdx];
    const double d = s + v * a;
    c.a1 = 2 * (s - 2) / d;
    c.b1 = c.a1;
    c.a2 = (s - v * a) / d;
    c.b0 = (s + a) / d;
    c.b2 = (s - a) / d;
  }
  return true;
}

BellPowerSums bellPowerSums(const BellCoeffs& c) noexcept {
  // At phi = 0 only the squares count; for a designed bell they are equal, giving 0 dB.
  const double nh = (c.b0 + c.b1 + c.b2) / 2;
  const double dh = (1 + c.a1 + c.a2) / 2;
  return {nh * nh, c.b1 * (c.b0 + c.b2), 4 * c.b0 * c.b2, dh * dh, c.a1 * (1 + c.a2), 4 * c.a2};
}

double bellLevelDb(const BellCoeffs& c, double phi) noexcept {
  return 10 * std::log10(bellPowerRatio(bellPowerSums(c), phi));
}

}  // namespace ameq
