// Where a count is 0 (or less) the arrays it counts may be NULL: such a call reads and writes
// nothing through them. Under the sanitizer builds any access or any memcpy of a null pointer fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ameq.h"
#include "support/arrays.h"

namespace {

using ameq::test::allSentinel;
using ameq::test::sentinelArray;

TEST(NullArrays, PerElementFunctionsWithNoElements) {
  for (int32_t n : {0, -1, INT32_MIN}) {
    fdMagn(nullptr, nullptr, n);
    fdMagndB(nullptr, nullptr, n);
    fdMagnToMagndB(nullptr, nullptr, n);
    fdMagndBToMagn(nullptr, nullptr, n);
    fdPhase(nullptr, nullptr, n);
    fdMagnPhaseToCpx(nullptr, nullptr, nullptr, n);
    fdUnwrapPhase(nullptr, nullptr, n);
    fdWrapPhase(nullptr, nullptr, n);
    fdGroupDelayMs(nullptr, nullptr, nullptr, n);
    fdCpxMul(nullptr, nullptr, nullptr, n);
    fdMagnInvWithTarget(nullptr, nullptr, nullptr, 0.1, 6, nullptr, nullptr, n);
    fdPhaseInv(nullptr, nullptr, nullptr, nullptr, 100, 1000, nullptr, n);
    fdNormalizeMagn(nullptr, n);
    fdBellMagndB(1000, 6, 1, nullptr, nullptr, n);
    fdAeqCorrUpdateCurve(nullptr, 100, 1000, 0.5, 0, 1, 1, AMEQ_CORR_WINDOW, nullptr, n);
    fdAeqCorrUpdateCurve(nullptr, 100, 1000, 0.5, 0, 1, 1, AMEQ_CORR_NOTCH, nullptr, n);
    fdAeqIirApplyBell(nullptr, nullptr, nullptr, 1000, 42, 16, nullptr, 48000, n);
    LinTodB(nullptr, nullptr, n);
    FreqLog(nullptr, nullptr, n);
    FFTShift(nullptr, nullptr, n);
    EXPECT_EQ(FindPeakIdx(nullptr, n), 0);
    EXPECT_EQ(cMaxAbsIdx(nullptr, n), 0);
    EXPECT_EQ(MixingTimeMs(nullptr, 20, 48000, n), 0);
    EXPECT_EQ(fdAeqIirFindBellFreq(nullptr, nullptr, nullptr, nullptr, n), 0);
    EXPECT_EQ(fdAeqIirFindBellQ(0, nullptr, nullptr, 1000, 42, nullptr, 100, 48000, n), AMEQ_NO_BELL_SCORE);
    EXPECT_EQ(ComputePlotXY(AMEQ_PLOT_FREQUENCY, AMEQ_PLOT_LOG_FREQ, nullptr, 1, 0, 0, 10, nullptr, n, 1, 10, 0,
                            nullptr, nullptr),
              0);
    EXPECT_EQ(ComputePlotXY(AMEQ_PLOT_GENERAL, AMEQ_PLOT_SCALED_Y, nullptr, 1, 0, 0, 10, nullptr, n, 1, 10, 0,
                            nullptr, nullptr),
              0);
    EXPECT_EQ(ComputeTrackPlotXY(1, 1, 0, 0, 10, nullptr, n, 0, 10, 0, nullptr, nullptr), 0);
  }
}

TEST(NullArrays, CountedInputsOfOtherFunctions) {
  // The input of a transform with no input values (an all-zero signal).
  std::vector<double> work(16), out = sentinelArray(16), outB(16);
  cFFT(nullptr, 0, work.data(), out.data(), 8, AMEQ_FFT_FORWARD);
  EXPECT_EQ(out[0], 0.0);
  cdFFT(nullptr, 0, out.data(), outB.data(), 8, AMEQ_FULL_SPECTRUM);
  rFFT(nullptr, -3, out.data(), 8, AMEQ_HALF_SPECTRUM);
  EXPECT_EQ(out[0], 0.0);
  // No bells: the bell arrays are not read and the signal stays; no signal: x is not touched.
  std::vector<double> x = {1, 0.5, -0.25};
  tdIirBellFiltering(nullptr, nullptr, nullptr, 0, x.data(), 3, 48000);
  EXPECT_EQ(x, (std::vector<double>{1, 0.5, -0.25}));
  const int32_t f = 1000, g = 42, q = 16;
  tdIirBellFiltering(&f, &g, &q, 1, nullptr, 0, 48000);
  // No segments: the segment arrays are not read; fewer than two points: the curve is not touched.
  std::vector<double> freq = {0, 100, 200}, target = {0, 1, 2};
  fdSegmentedTarget(nullptr, nullptr, nullptr, 0, freq.data(), target.data(), 3);
  const double lo = 20, hi = 200, slope = 1;
  fdSegmentedTarget(&lo, &hi, &slope, 1, nullptr, nullptr, 1);
  // A signal length below 1 in fdConv, no measured points in fdInterpolateMeasure, an empty window
  // in fdMagnPhaseToTd, no taps in fdAeqFirCut (other than the minimum-phase mode, which reads only
  // the level).
  fdConv(nullptr, 0, nullptr, 5, nullptr);
  fdConv(nullptr, 5, nullptr, 0, nullptr);
  auto impulse = sentinelArray(8);
  fdInterpolateMeasure(nullptr, nullptr, nullptr, 0, impulse.data(), 8, 48000);
  EXPECT_TRUE(allSentinel(impulse));
  std::vector<double> levels(5, 0.0), phases(5, 0.0), outDb(5), outPhase(5);
  fdMagnPhaseToTd(levels.data(), phases.data(), nullptr, 0, 0, 8);
  for (int32_t mode : {AMEQ_FIR_CUT_LEAD_MS, AMEQ_FIR_CUT_ENERGY, AMEQ_FIR_CUT_HALF, AMEQ_FIR_CUT_MIN_PHASE}) {
    outDb.assign(5, -1.0);
    EXPECT_EQ(fdAeqFirCut(levels.data(), phases.data(), nullptr, outDb.data(), outPhase.data(), 0, mode, 0, 8), 0)
        << mode;
    EXPECT_NE(outDb[0], -1.0) << "the response of the empty FIR is still reported, mode " << mode;
  }
}

}  // namespace
