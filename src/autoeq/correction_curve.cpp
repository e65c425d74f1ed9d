// The weight curve on a logarithmic frequency axis: a band window with raised-cosine edges, and
// raised-cosine notches cut into it.
#include <cmath>

#include "core/export.h"
#include "core/numbers.h"

namespace {

using ameq::kPi;
constexpr double kDecadesPerOctave = 0.301;
constexpr double kDecadesPerHalfOctave = 0.1505;

// Every scan ends at n as well as at its region's edge, so a short axis is never read past its end.
void bandWindow(const double* logFreq, double f1, double f2, double octLow, double octHigh,
                double* weight, int32_t n) {
  const double la = std::log10(f1);
  const double lb = std::log10(f2);
  const double wl = kDecadesPerOctave * octLow;
  const double wh = kDecadesPerOctave * octHigh;
  const double lo = la - wl;
  const double hi = lb + wh;
  int32_t i = 0;
  for (; i < n && logFreq[i] <= lo; ++i) weight[i] = 0;
  for (; i < n && logFreq[i] <= la; ++i) weight[i] = 0.5 * (1 + std::cos(kPi * (logFreq[i] - la) / wl));
  for (; i < n && logFreq[i] <= lb; ++i) weight[i] = 1;
  for (; i < n && logFreq[i] <= hi; ++i) weight[i] = 0.5 * (1 + std::cos(kPi * (logFreq[i] - lb) / wh));
  for (; i < n; ++i) weight[i] = 0;
}

void notch(const double* logFreq, double f1, double level, double octLow, double* weight, int32_t n) {
  const double la = std::log10(f1);
  const double h = kDecadesPerHalfOctave * octLow;
  const double lo = la - h;
  const double hi = la + h;
  int32_t i0 = 0;
  while (i0 < n && !(logFreq[i0] > lo)) ++i0;
  // The first bin inside the notch keeps its weight.
  for (int32_t k = i0 + 1; k < n && logFreq[k] < hi; ++k) {
    const double v = weight[k] - (1 - level) * 0.5 * (1 + std::cos(kPi * (logFreq[k] - la) / h));
    weight[k] = v >= 0 ? v : 0;
  }
}

}  // namespace

AMEQ_EXPORT void fdAeqCorrUpdateCurve(const double* logFreq, double f1, double f2, double level,
                                      double /*reserved*/, double octLow, double octHigh,
                                      int32_t notchMode, double* weight, int32_t n) noexcept {
  if (notchMode == 0)
    bandWindow(logFreq, f1, f2, octLow, octHigh, weight, n);
  else
    notch(logFreq, f1, level, octLow, weight, n);
}
