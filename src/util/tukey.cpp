// Raised-cosine taper with independent fade-in and fade-out lengths around a centre sample.
#include <cmath>
#include <cstdint>

#include "core/export.h"
#include "core/numbers.h"
#include "core/truncate.h"

using ameq::kPi;

AMEQ_EXPORT void TukeyWin(double* data, int32_t pre, int32_t post, double ratio) noexcept {
  if (ratio == 0) return;
  if (pre < 0 || post < 0) return;  // pre is the index of the centre sample
  const int64_t length = int64_t{pre} + post + 1;
  const double a = pre * ratio;
  const double b = post * ratio;
  // The step sizes come from the unrounded fade lengths.
  const double stepIn = kPi / a;
  const double stepOut = kPi / b;
  // A fade longer than the array (ratio far above 1) stops at the array's end.
  int64_t fadeIn = ameq::truncToInt(a);
  int64_t fadeOut = ameq::truncToInt(b);
  if (fadeIn > length) fadeIn = length;
  if (fadeOut > length) fadeOut = length;
  for (int64_t i = 0; i < fadeIn; ++i)
    data[i] *= 0.5 * (std::cos(static_cast<double>(i + 1) * stepIn - kPi) + 1);
  for (int64_t j = 1; j <= fadeOut; ++j)
    data[length - j] *= 0.5 * (std::cos(static_cast<double>(j) * stepOut - kPi) + 1);
}
