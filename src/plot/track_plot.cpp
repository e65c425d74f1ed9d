// Track plot: a long, evenly sampled single-precision series drawn by visiting at most 524288 of
// its samples in the visible width and reducing them per pixel column.
#include <cstdint>

#include "core/export.h"
#include "core/truncate.h"
#include "plot/column_reduction.h"
#include "plot/plot.h"
#include "util/util.h"

namespace ameq::plot {
namespace {

// The pixel rounding constant in single precision (0.49998998641967773).
constexpr double kRoundF = static_cast<double>(0.49999f);

// Up to this many visible samples every one is visited; above it a stride keeps the visited count
// at or below 2^19.
constexpr int64_t kDenseLimit = 0x40000;
constexpr int32_t kVisitedExponent = 19;

// Row of a sample: the difference is rounded to single precision before truncation.
inline int32_t rowOf(double f, double height, float value) noexcept {
  return truncToInt(static_cast<float>(f - height * static_cast<double>(value)));
}

}  // namespace

int32_t computeTrackPlotXY(float xStep, float xScale, float xStart, float xShift, int32_t width,
                           const float* values, int32_t n, float height, int32_t* outX,
                           int32_t* outY) noexcept {
  // Column of sample 0 and columns per sample; sample i lies at column g + h*i.
  const double g = static_cast<float>((static_cast<double>(xShift) - static_cast<double>(xStart)) *
                                      static_cast<double>(xScale));
  const double h = static_cast<double>(xStep) * static_cast<double>(xScale);

  // The visible samples, found arithmetically: columns -1 .. width + 1, to within the rounding.
  // Everything is in double and every conversion saturates, so no n, width or scale overflows.
  int64_t i0 = truncToInt(kRoundF - (1.0 + g) / h);
  if (i0 < 0) i0 = 0;
  int64_t i1 = truncToInt((static_cast<double>(width) + 1.0 - g) / h + kRoundF);
  const int64_t last = int64_t{n} - 1;
  if (i1 > last) i1 = last;
  if (i0 > last || i1 < 0) return 0;

  const double p = static_cast<float>(g + kRoundF);
  const double f = static_cast<float>(static_cast<double>(height) + kRoundF);
  const double heightD = height;
  double xAcc = p + static_cast<double>(i0) * h;
  ColumnReduction reduction(outX, outY, truncToInt(xAcc), rowOf(f, heightD, values[i0]));

  int64_t step = 1;
  const int64_t visible = i1 - i0 + 1;  // at most 2^31 - 1, as 0 <= i0 and i1 < n
  if (visible > kDenseLimit) {
    const int32_t c = nextPowerOfTwo(static_cast<int32_t>(visible)).exponent;
    step = int64_t{1} << (c - kVisitedExponent);
  }
  if (i0 + step > i1) return 0;

  const double increment = h * static_cast<double>(step);
  for (int64_t i = i0 + step; i <= i1; i += step) {
    xAcc = xAcc + increment;
    reduction.feed(truncToInt(xAcc), rowOf(f, heightD, values[i]));
  }
  return reduction.finish();
}

}  // namespace ameq::plot

AMEQ_EXPORT int32_t ComputeTrackPlotXY(float xStep, float xScale, float xStart, float xShift,
                                       int32_t width, const float* values, int32_t n, float /*reserved1*/,
                                       float height, float /*reserved2*/, int32_t* outX,
                                       int32_t* outY) noexcept {
  return ameq::plot::computeTrackPlotXY(xStep, xScale, xStart, xShift, width, values, n, height, outX,
                                        outY);
}
