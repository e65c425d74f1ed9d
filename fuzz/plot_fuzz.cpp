// Fuzzes the plot mapping: ComputePlotXY (every plot kind) and ComputeTrackPlotXY (up to a few
// million samples, so that the strided visit is reached). Checks: the vertex count lies within
// 0 .. the stated bound, nothing is written at or beyond it (nothing at all for 0), the vertex
// columns never step backwards, and each column holds one vertex or a pair, smaller row first.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ameq.h"
#include "fuzz/fuzz_input.h"

namespace {

using ameq::fuzz::Array;
using ameq::fuzz::Input;

void checkVertices(int32_t r, std::size_t bound, const Array<int32_t>& outX, const Array<int32_t>& outY) {
  FUZZ_CHECK(r >= 0 && static_cast<std::size_t>(r) <= bound);
  const std::size_t v = static_cast<std::size_t>(r);
  FUZZ_CHECK(outX.untouched(v, outX.size()) && outY.untouched(v, outY.size()));
  for (std::size_t i = 1; i < v; ++i) FUZZ_CHECK(outX[i - 1] <= outX[i]);
  // One run of points per column: a single vertex, or a pair with the smaller row first.
  for (std::size_t i = 0; i < v;) {
    std::size_t j = i + 1;
    while (j < v && outX[j] == outX[i]) ++j;
    FUZZ_CHECK(j - i <= 2);
    if (j - i == 2) FUZZ_CHECK(outY[i] <= outY[i + 1]);
    i = j;
  }
}

void fuzzPlotXY(Input& in, bool bounded) {
  const int32_t freqPlot = in.byte() < 16 ? in.anyInt() : in.flag();
  const int32_t altMode = in.byte() < 16 ? in.anyInt() : in.flag();
  const int32_t n = in.byte() < 16 ? in.range(-2, 2) : in.range(0, 512);
  const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
  const bool plain = in.byte() >= 64;  // scales and an axis like a host's, or any values
  double xScale, xStart, xShift, yScale, height, yOffset;
  int32_t width;
  if (plain) {
    xScale = 1 + in.byte() * 4.0, xStart = in.byte() - 64.0, xShift = in.byte() - 64.0;
    yScale = in.byte() / 8.0, height = in.byte() * 4.0, yOffset = static_cast<int8_t>(in.byte());
    width = in.range(0, 2000);
  } else {
    xScale = in.value(), xStart = in.value(), xShift = in.value();
    yScale = in.value(), height = in.value(), yOffset = in.value();
    width = in.anyInt();
  }
  Array<double> x(m), y(m);
  if (plain) {  // ascending x, on the log axis too (log10 Hz from 0.5)
    double v = 0.5 + in.byte() / 64.0;
    for (std::size_t i = 0; i < m; ++i) x[i] = v += in.byte() / (altMode ? 1.0 : 256.0);
  } else {
    ameq::fuzz::fill(x, in, bounded);
  }
  ameq::fuzz::fill(y, in, bounded);
  Array<int32_t> outX(std::max<std::size_t>(m, 4)), outY(std::max<std::size_t>(m, 4));
  const int32_t r = ComputePlotXY(freqPlot, altMode, x.data(), xScale, xStart, xShift, width, y.data(), n,
                                  yScale, height, yOffset, outX.data(), outY.data());
  checkVertices(r, m, outX, outY);
}

void fuzzTrackPlot(Input& in) {
  const uint8_t size = in.byte();
  const int32_t n = size < 8 ? in.range(-2, 2) : size == 8 ? in.range(262144, 700000) : in.range(0, 4096);
  const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
  const bool plain = in.byte() >= 64;
  float xStep, xScale, xStart, xShift, height;
  int32_t width;
  if (plain) {
    xStep = 1.0f / (1 + in.byte()), xScale = 1 + in.byte() * 2.0f;
    xStart = in.byte() - 64.0f, xShift = in.byte() - 64.0f;
    height = in.byte() * 4.0f, width = in.range(0, 4000);
  } else {
    xStep = in.valuef(), xScale = in.valuef(), xStart = in.valuef(), xShift = in.valuef();
    height = in.valuef(), width = in.anyInt();
  }
  const float reserved1 = in.valuef(), reserved2 = in.valuef();
  Array<float> values(m);
  // Long series: a short pattern from the input, repeated, so that the input stays small.
  float pattern[64];
  for (float& p : pattern) p = in.valuef();
  for (std::size_t i = 0; i < m; ++i) values[i] = m > 4096 ? pattern[i % 64] : in.valuef();
  const std::size_t bound = std::min<std::size_t>(m, 524288);
  Array<int32_t> outX(std::max<std::size_t>(bound, 4)), outY(std::max<std::size_t>(bound, 4));
  const int32_t r = ComputeTrackPlotXY(xStep, xScale, xStart, xShift, width, values.data(), n, reserved1,
                                       height, reserved2, outX.data(), outY.data());
  checkVertices(r, bound, outX, outY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const uint8_t op = in.byte();
  const bool bounded = in.flag();
  if (op % 2 == 0)
    fuzzPlotXY(in, bounded);
  else
    fuzzTrackPlot(in);
  return 0;
}
