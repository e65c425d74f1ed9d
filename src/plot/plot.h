// Plot mapping: data series to integer pixel vertices, reduced per pixel column
// (plot/column_reduction.h). Columns count from the left, rows grow downwards. Every double-to-int
// conversion goes through ameq::truncToInt, so NaN, infinite or huge values give defined pixels.
#pragma once

#include <cstdint>

namespace ameq::plot {

// Added before truncation to round a pixel coordinate: exact halves go down.
constexpr double kPixelRound = 0.49999;

// The three mappings of ComputePlotXY; each returns the number of vertices written to outX/outY.
int32_t computePlotXYFreq(bool linearAxis, const double* x, double xScale, const double* y, int32_t n,
                          double yScale, double height, double yOffset, int32_t* outX,
                          int32_t* outY) noexcept;
int32_t computePlotXYNormY(const double* x, double xScale, double xStart, double xShift, int32_t width,
                           const double* y, int32_t n, double height, int32_t* outX,
                           int32_t* outY) noexcept;
int32_t computePlotXYScaledY(const double* x, double xScale, double xStart, double xShift,
                             int32_t width, const double* y, int32_t n, double yScale, int32_t* outX,
                             int32_t* outY) noexcept;

// The track plot of an evenly sampled single-precision series (ComputeTrackPlotXY without its two
// unread parameters).
int32_t computeTrackPlotXY(float xStep, float xScale, float xStart, float xShift, int32_t width,
                           const float* values, int32_t n, float height, int32_t* outX,
                           int32_t* outY) noexcept;

}  // namespace ameq::plot
