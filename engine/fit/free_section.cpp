// A free bell's section: the standard peaking section of its gain and written Q, bilinear and
// pre-warped as the library designs its bells, and the derivatives of its level sums.
#include "fit/free_section.h"

#include <ameq.h>

#include <cmath>

namespace autoeq {

namespace {

// The published design rate, taken at the nearest whole hertz (it matters at 60 Hz and below).
double designRate(const FreeBell& b) { return ameq_bell_design_rate(static_cast<std::int32_t>(std::lround(b.fHz))); }

// A value with its derivatives by the three parameters.
struct Dual {
  double v, d[3];
};
Dual operator+(const Dual& a, const Dual& b) { return Dual{a.v + b.v, {a.d[0] + b.d[0], a.d[1] + b.d[1], a.d[2] + b.d[2]}}; }
Dual operator-(const Dual& a, const Dual& b) { return Dual{a.v - b.v, {a.d[0] - b.d[0], a.d[1] - b.d[1], a.d[2] - b.d[2]}}; }
Dual operator+(double s, const Dual& a) { return Dual{s + a.v, {a.d[0], a.d[1], a.d[2]}}; }
Dual operator*(double s, const Dual& a) { return Dual{s * a.v, {s * a.d[0], s * a.d[1], s * a.d[2]}}; }
Dual operator*(const Dual& a, const Dual& b) {
  Dual r{a.v * b.v, {}};
  for (int t = 0; t < 3; ++t) r.d[t] = a.d[t] * b.v + a.v * b.d[t];
  return r;
}
Dual operator/(const Dual& a, const Dual& b) {
  Dual r{a.v / b.v, {}};
  for (int t = 0; t < 3; ++t) r.d[t] = (a.d[t] - r.v * b.d[t]) / b.v;
  return r;
}

}  // namespace

FreeSection freeSection(const FreeBell& b, int fs) {
  const double w = fs == AMEQ_BELL_NATIVE_RATE ? b.fHz * (kPi / 48000) : kPi * b.fHz / designRate(b);
  const double k = std::tan(w), s = 1 + k * k;
  const double g = std::fabs(b.gainDb);
  const double v = std::pow(10.0, g / 20), qe = b.q * std::pow(10.0, g / 40), a = k / qe;
  double a1, a2, b0, b2;
  if (b.gainDb >= 0) {
    const double d = s + a;
    a1 = 2 * (s - 2) / d;
    a2 = (s - a) / d;
    b0 = (s + v * a) / d;
    b2 = (s - v * a) / d;
  } else {
    const double d = s + v * a;
    a1 = 2 * (s - 2) / d;
    a2 = (s - v * a) / d;
    b0 = (s + a) / d;
    b2 = (s - a) / d;
  }
  const double b1 = a1;
  FreeSection c;
  c.sb = 0.25 * (b0 + b1 + b2) * (b0 + b1 + b2);
  c.pb = b1 * (b0 + b2);
  c.qb = 4 * b0 * b2;
  c.sa = 0.25 * (1 + a1 + a2) * (1 + a1 + a2);
  c.pa = a1 * (1 + a2);
  c.qa = 4 * a2;
  return c;
}

void freeSectionDerivatives(const FreeBell& b, int fs, FreeSection d[3]) {
  // Parameters: t0 = ln centre, t1 = gain dB, t2 = ln written Q.
  const double perHz = fs == AMEQ_BELL_NATIVE_RATE ? kPi / 48000 : kPi / designRate(b);
  const double w = b.fHz * perHz, kv = std::tan(w);
  const Dual k{kv, {(1 + kv * kv) * w, 0, 0}};  // dk/dt0 = (1 + k^2) dw/dt0, dw/dt0 = w
  const Dual s = 1.0 + k * k;
  const double sign = b.gainDb >= 0 ? 1 : -1, g = std::fabs(b.gainDb), ln10 = std::log(10.0);
  const double vv = std::pow(10.0, g / 20), qev = b.q * std::pow(10.0, g / 40);
  const Dual v{vv, {0, vv * sign * ln10 / 20, 0}};
  const Dual qe{qev, {0, qev * sign * ln10 / 40, qev}};
  const Dual a = k / qe;
  Dual a1, a2, b0, b2;
  if (b.gainDb >= 0) {
    const Dual den = s + a;
    a1 = 2.0 * (s - Dual{2, {0, 0, 0}}) / den;
    a2 = (s - a) / den;
    b0 = (s + v * a) / den;
    b2 = (s - v * a) / den;
  } else {
    const Dual den = s + v * a;
    a1 = 2.0 * (s - Dual{2, {0, 0, 0}}) / den;
    a2 = (s - v * a) / den;
    b0 = (s + a) / den;
    b2 = (s - a) / den;
  }
  const Dual nh = b0 + a1 + b2, dh = 1.0 + a1 + a2;
  const Dual sums[6] = {0.25 * (nh * nh), a1 * (b0 + b2), 4.0 * (b0 * b2), 0.25 * (dh * dh), a1 * (1.0 + a2), 4.0 * a2};
  for (int t = 0; t < 3; ++t)
    d[t] = FreeSection{sums[0].d[t], sums[1].d[t], sums[2].d[t], sums[3].d[t], sums[4].d[t], sums[5].d[t]};
}

}  // namespace autoeq
