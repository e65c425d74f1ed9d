// Plot coordinates: the frequency plot with its fixed 10 Hz - 22 kHz band, and the general plots
// with a pixel window, each ending in the pixel-column reduction.
#include <cstdint>

#include "core/export.h"
#include "core/truncate.h"
#include "plot/column_reduction.h"
#include "plot/plot.h"

namespace ameq::plot {
namespace {

// Band edges of the frequency plot: 10 Hz and 22 kHz, on the logarithmic axis as log10 of Hz.
constexpr double kLogLow = 1.0;
constexpr double kLogHigh = 4.342422680822207;
constexpr double kLinLow = 10.0;
constexpr double kLinHigh = 22000.0;

// Maps points iFirst..iLast and reduces them; 0 (nothing written) unless at least two points lie in
// the stretch.
template <typename MapX, typename MapY>
int32_t reduceStretch(const double* x, const double* y, int32_t n, int32_t iFirst, int32_t iLast,
                      MapX mapX, MapY mapY, int32_t* outX, int32_t* outY) noexcept {
  if (iFirst > n - 1 || iLast < 0) return 0;
  ColumnReduction reduction(outX, outY, mapX(x[iFirst]), mapY(y[iFirst]));
  if (iFirst + 1 > iLast) return 0;
  for (int32_t i = iFirst + 1; i <= iLast; ++i) reduction.feed(mapX(x[i]), mapY(y[i]));
  return reduction.finish();
}

// The stretch of the general plots: from the first point whose column is -1 or more to the last
// point whose column is width + 1 or less.
template <typename MapX, typename MapY>
int32_t reduceWindowed(const double* x, const double* y, int32_t n, int32_t width, MapX mapX,
                       MapY mapY, int32_t* outX, int32_t* outY) noexcept {
  if (n < 2) return 0;  // no stretch of two points
  int32_t iFirst = n;
  for (int32_t i = 0; i < n; ++i) {
    if (mapX(x[i]) >= -1) {
      iFirst = i;
      break;
    }
  }
  const int64_t right = int64_t{width} + 1;
  int32_t iLast = -1;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (mapX(x[i]) <= right) {
      iLast = i;
      break;
    }
  }
  return reduceStretch(x, y, n, iFirst, iLast, mapX, mapY, outX, outY);
}

}  // namespace

int32_t computePlotXYFreq(bool linearAxis, const double* x, double xScale, const double* y, int32_t n,
                          double yScale, double height, double yOffset, int32_t* outX,
                          int32_t* outY) noexcept {
  if (n < 2) return 0;  // no stretch of two points
  const double low = linearAxis ? kLinLow : kLogLow;
  const double high = linearAxis ? kLinHigh : kLogHigh;
  // The last point at or below the low edge and the first at or above the high edge are kept, so
  // the line runs off both sides.
  int32_t iFirst = n;
  for (int32_t i = 1; i < n; ++i) {
    if (x[i] > low) {
      iFirst = i - 1;
      break;
    }
  }
  int32_t iLast = -1;
  for (int32_t i = n - 2; i >= 0; --i) {
    if (x[i] < high) {
      iLast = i + 1;
      break;
    }
  }
  const double xOffset = linearAxis ? kPixelRound - 10.0 * xScale : kPixelRound - xScale;
  const double yOffsetPx = height - yScale * yOffset + kPixelRound;
  auto mapX = [=](double v) { return truncToInt(xScale * v + xOffset); };
  auto mapY = [=](double v) { return truncToInt(yOffsetPx - yScale * v); };
  return reduceStretch(x, y, n, iFirst, iLast, mapX, mapY, outX, outY);
}

int32_t computePlotXYNormY(const double* x, double xScale, double xStart, double xShift, int32_t width,
                           const double* y, int32_t n, double height, int32_t* outX,
                           int32_t* outY) noexcept {
  const double xOffset = xScale * (xShift - xStart) + kPixelRound;
  auto mapX = [=](double v) { return truncToInt(xScale * v + xOffset); };
  auto mapY = [=](double v) { return truncToInt(height - height * v + kPixelRound); };
  return reduceWindowed(x, y, n, width, mapX, mapY, outX, outY);
}

int32_t computePlotXYScaledY(const double* x, double xScale, double xStart, double xShift,
                             int32_t width, const double* y, int32_t n, double yScale, int32_t* outX,
                             int32_t* outY) noexcept {
  const double xOffset = xScale * (xShift - xStart) + kPixelRound;
  auto mapX = [=](double v) { return truncToInt(xScale * v + xOffset); };
  auto mapY = [=](double v) { return truncToInt(-yScale * v + kPixelRound); };
  return reduceWindowed(x, y, n, width, mapX, mapY, outX, outY);
}

}  // namespace ameq::plot

AMEQ_EXPORT int32_t ComputePlotXY(int32_t freqPlot, int32_t altMode, const double* x, double xScale,
                                  double xStart, double xShift, int32_t width, const double* y,
                                  int32_t n, double yScale, double height, double yOffset,
                                  int32_t* outX, int32_t* outY) noexcept {
  using namespace ameq::plot;
  if (freqPlot != 0)
    return computePlotXYFreq(altMode != 0, x, xScale, y, n, yScale, height, yOffset, outX, outY);
  if (altMode != 0) return computePlotXYNormY(x, xScale, xStart, xShift, width, y, n, height, outX, outY);
  return computePlotXYScaledY(x, xScale, xStart, xShift, width, y, n, yScale, outX, outY);
}
