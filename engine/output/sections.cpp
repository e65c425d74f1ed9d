#include "constants.h"
#include "output/sections.h"

#include <cmath>
#include <complex>

#include "ameq_grid.h"
#include "output/level_db.h"

namespace autoeq {

namespace {

// The correctly rounded pi/48000 of the library's design at 48000 Hz, used as the literal it is.
constexpr double kPiOver48k = 6.544984694978737e-05;

}  // namespace

Biquad librarySection(const Bell& bell, int fs) {
  const double w = fs == AMEQ_BELL_NATIVE_RATE ? static_cast<double>(bell.freqHz) * kPiOver48k
                                               : kPi * static_cast<double>(bell.freqHz) / ameq_bell_design_rate(bell.freqHz);
  const double k = std::tan(w);
  const double s = 1 + k * k;
  const double qe = ameq_effective_bell_q(bell.gainIdx, ameq_q_grid[bell.qIdx]);
  const double a = k / qe;
  Biquad c;
  if (bell.gainIdx >= kGainIdxFlat) {
    const double v = ameq_gain_lin_grid[bell.gainIdx];
    const double d = s + a;
    c.a1 = c.b1 = 2 * (s - 2) / d;
    c.a2 = (s - a) / d;
    c.b0 = (s + v * a) / d;
    c.b2 = (s - v * a) / d;
  } else {
    const double v = ameq_gain_lin_grid[kGainIdxMax - bell.gainIdx];
    const double d = s + v * a;
    c.a1 = c.b1 = 2 * (s - 2) / d;
    c.a2 = (s - v * a) / d;
    c.b0 = (s + a) / d;
    c.b2 = (s - a) / d;
  }
  return c;
}

Biquad standardSection(const EqFilter& f, int fs) {
  const double a = std::pow(10.0, f.gainDb / 40.0);
  const double k = std::tan(kPi * f.fcHz / fs);  // s = (1/K)(1 - z^-1)/(1 + z^-1)
  const double kk = k * k;
  double n0, n1, n2, d0, d1, d2;  // numerator and denominator in z^-1, before division by d0
  if (f.type == FilterType::Peaking) {
    const double na = k * a / f.q, da = k / (a * f.q);
    n0 = 1 + na + kk, n1 = 2 * (kk - 1), n2 = 1 - na + kk;
    d0 = 1 + da + kk, d1 = 2 * (kk - 1), d2 = 1 - da + kk;
  } else {
    // Low shelf A*(s^2 + s*sqrt(A)/Q + A)/(A*s^2 + s*sqrt(A)/Q + 1); the high shelf swaps the roles of
    // s^2 and 1 (the same shelf mirrored), both times A.
    const double r = k * std::sqrt(a) / f.q;
    const bool low = f.type == FilterType::LowShelf;
    const double p2 = low ? 1 : a, p0 = low ? a : 1;  // numerator: p2*s^2 + r + p0 (in K terms)
    const double q2 = low ? a : 1, q0 = low ? 1 : a;
    n0 = a * (p2 + r + p0 * kk), n1 = a * 2 * (p0 * kk - p2), n2 = a * (p2 - r + p0 * kk);
    d0 = q2 + r + q0 * kk, d1 = 2 * (q0 * kk - q2), d2 = q2 - r + q0 * kk;
  }
  return Biquad{n0 / d0, n1 / d0, n2 / d0, d1 / d0, d2 / d0};
}

bool isLibrarySection(const EqFilter& f, int fs) {
  if (f.type != FilterType::Peaking || f.bell.freqHz <= 0 || f.bellFs <= 0) return false;
  if (fs != AMEQ_BELL_NATIVE_RATE && fs != 96000) return false;
  // The centre the library's section has at fs is the one written (toPeaking) for the rate it was
  // fitted at: always at the fit rate itself, and at the other of 48000 and 96000 above 60 Hz.
  return fs == f.bellFs || f.bell.freqHz > 60;
}

Biquad writtenSection(const EqFilter& f, int fs) {
  return isLibrarySection(f, fs) ? librarySection(f.bell, fs) : standardSection(f, fs);
}

double sectionLevelDb(const Biquad& s, double fHz, int fs) { return sectionLevelDb(s, unitDelayAt(fHz, fs)); }

double sectionLevelDb(const Biquad& s, std::complex<double> z1) {
  return levelDbOf(s.b0 + (s.b1 + s.b2 * z1) * z1, 1.0 + (s.a1 + s.a2 * z1) * z1);
}

std::complex<double> unitDelayAt(double fHz, int fs) { return std::polar(1.0, -2 * kPi * fHz / fs); }

EqFilter filterFromBell(const Bell& bell, int fs) {
  const PeakingFilter p = toPeaking(bell, fs);
  EqFilter f;
  f.fcHz = p.fcHz;
  f.gainDb = p.gainDb;
  f.q = p.q;
  f.bell = bell;
  f.bellFs = fs;
  return f;
}

const char* typeCode(FilterType t) {
  return t == FilterType::Peaking ? "PK" : t == FilterType::LowShelf ? "LSC" : "HSC";
}

}  // namespace autoeq
