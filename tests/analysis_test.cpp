#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "ameq.h"
#include "analysis/analysis.h"
#include "support/alloc_control.h"
#include "support/arrays.h"

namespace {

using ameq::test::bitEqual;
using ameq::test::forEachAllocationFailing;

int32_t size32(const std::vector<double>& v) { return static_cast<int32_t>(v.size()); }

// ---- mixing time --------------------------------------------------------------------------------

// A synthetic room response at 48 kHz: a unit direct sound at sample 100, eight reflections of
// +-0.3*U(0.3, 1) at U(1, tmix) ms after it, then from tmix on a diffuse tail of Gaussian noise
// 0.05*N(0, 1) decaying with a reverberation time of 0.5 s.
std::vector<double> roomResponse(int tmixMs, uint32_t seed, int32_t n = 24000) {
  constexpr int fs = 48000, direct = 100;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<double> ir(n, 0.0);
  ir[direct] = 1.0;
  for (int r = 0; r < 8; ++r) {
    const double atMs = 1 + (tmixMs - 1) * unit(rng);
    const double level = 0.3 * (0.3 + 0.7 * unit(rng));
    ir[direct + static_cast<int>(atMs * fs / 1000)] += unit(rng) < 0.5 ? -level : level;
  }
  for (int i = direct + tmixMs * fs / 1000; i < n; ++i) {
    const double t = static_cast<double>(i - direct) / fs;
    ir[i] += 0.05 * gauss(rng) * std::exp(-6.9 * t / 0.5);
  }
  return ir;
}

// The ratio of every window computed directly, each against its own mean (the arithmetic of the
// first window, at every position).
std::vector<double> directRatios(const double* p, int32_t L, int32_t M) {
  std::vector<double> ratio(M);
  for (int32_t k = 0; k < M; ++k) {
    double S = 0;
    for (int32_t i = 0; i < L; ++i) S += p[k + i];
    const double mu = S * (1.0 / L);
    double A = 0, Q = 0;
    for (int32_t i = 0; i < L; ++i) {
      A += std::fabs(p[k + i] - mu);
      Q += (p[k + i] - mu) * (p[k + i] - mu);
    }
    ratio[k] = A / std::sqrt(Q);
  }
  return ratio;
}

// The mixing time from given ratios: block sums, the threshold from the last tenth, first block above.
int32_t mixingFromRatios(const std::vector<double>& ratio, int32_t blockLen) {
  const int32_t B = size32(ratio) / blockLen;
  std::vector<double> block(B, 0.0);
  for (int32_t b = 0; b < B; ++b)
    for (int32_t i = 0; i < blockLen; ++i) block[b] += ratio[b * blockLen + i];
  const int32_t start = 9 * B / 10;
  double tail = 0;
  for (int32_t b = start; b < B; ++b) tail += block[b];
  const double thr = tail * 0.97 / (B - start);
  for (int32_t b = 0; b < B; ++b)
    if (block[b] > thr) return b + 1;
  return 0;
}

TEST(MixingTime, SyntheticRoomResponsesGiveTheirMixingTime) {
  for (int tmix : {20, 50, 80})
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      const std::vector<double> ir = roomResponse(tmix, seed);
      EXPECT_NEAR(MixingTimeMs(ir.data(), 20, 48000, size32(ir)), tmix, 3) << "tmix " << tmix << " seed " << seed;
    }
}

// Responses that stress the sliding statistics: strong direct sounds over quiet tails, an offset,
// silent gaps (whose all-zero windows give 0/0 directly), fast decays, odd and extreme windows.
TEST(MixingTime, RatiosAndResultMatchDirectComputation) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> gauss(0.0, 1.0);
  auto noise = [&](int32_t n, double level, double t60Samples) {
    std::vector<double> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = level * gauss(rng) * std::exp(-6.9 * i / t60Samples);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<double> ir;
    int32_t winMs, fs;
  };
  std::vector<Case> cases;
  cases.push_back({"room 50 ms", roomResponse(50, 11), 20, 48000});
  cases.push_back({"room 80 ms, 7 ms window", roomResponse(80, 12), 7, 48000});
  {
    std::vector<double> ir = noise(30000, 1e-5, 1e9);  // 100 dB below a unit direct sound
    ir[0] = 1.0;
    ir[500] = -0.5;
    cases.push_back({"quiet floor", ir, 10, 48000});
  }
  {
    std::vector<double> ir = noise(20000, 0.01, 1e9);
    for (double& x : ir) x += 3.0;
    ir[40] = 4.0;
    cases.push_back({"offset", ir, 5, 44100});
  }
  {
    std::vector<double> ir = noise(20000, 1e-3, 1e9);
    ir[0] = 8.0;
    for (int i = 9000; i < 20000; ++i) ir[i] += 1.0;  // a step far larger than the spread
    cases.push_back({"offset step", ir, 10, 48000});
  }
  {
    std::vector<double> ir(20000, 0.0);
    ir[10] = 1.0;
    for (int i = 3000; i < 20000; i += 1700) ir[i] = 0.3;  // gaps longer than the window
    const std::vector<double> tail = noise(8000, 0.1, 2000);
    for (int i = 0; i < 8000; ++i) ir[12000 + i] += tail[i];
    cases.push_back({"silent gaps", ir, 20, 48000});
  }
  {
    std::vector<double> ir = noise(40000, 1.0, 2400);  // falls 60 dB every 50 ms
    ir[0] = 50.0;
    cases.push_back({"fast decay", ir, 20, 48000});
  }
  cases.push_back({"window of one sample", roomResponse(20, 13, 6000), 1, 1000});
  cases.push_back({"window of most of the response", roomResponse(20, 14, 6000), 110, 48000});
  cases.push_back({"a single position", roomResponse(20, 15, 100 + 960), 20, 48000});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = size32(c.ir);
    const int32_t L = c.winMs * c.fs / 1000;
    const int32_t peak = FindPeakIdx(c.ir.data(), n);
    const int32_t M = n - peak - L + 1;
    ASSERT_GE(M, 1);
    const std::vector<double> expected = directRatios(c.ir.data() + peak, L, M);
    std::vector<double> ratio(M);
    ASSERT_TRUE(ameq::gaussianityRatios(c.ir.data() + peak, L, M, ratio.data()));
    EXPECT_TRUE(bitEqual(ratio.data(), expected.data(), 1));  // the first window, as written
    double worst = 0;
    int32_t mismatched = 0;
    for (int32_t k = 0; k < M; ++k) {
      if (std::isnan(expected[k]) || std::isnan(ratio[k])) {
        mismatched += std::isnan(expected[k]) != std::isnan(ratio[k]);
        continue;
      }
      worst = std::max(worst, std::fabs(ratio[k] - expected[k]) / std::fabs(expected[k]));
    }
    EXPECT_EQ(mismatched, 0);
    EXPECT_LT(worst, 1e-12);
    EXPECT_EQ(MixingTimeMs(c.ir.data(), c.winMs, c.fs, n), mixingFromRatios(expected, c.fs / 1000));
  }
}

TEST(MixingTime, StationaryResponseGivesOne) {
  std::vector<double> ir(12000);
  for (size_t i = 0; i < ir.size(); ++i) ir[i] = i % 2 == 0 ? 1.0 : -1.0;
  EXPECT_EQ(MixingTimeMs(ir.data(), 20, 48000, size32(ir)), 1);
  EXPECT_EQ(MixingTimeMs(ir.data(), 5, 44100, size32(ir)), 1);
}

// From the peak, all-zero windows until the window first reaches a stationary stretch: blocks
// 0 .. q-1 hold a silent window, block q the windows that only partly reach it, block q+1 the
// first stationary ones. At 44100 Hz blocks and the 1 ms window are 44 samples long.
TEST(MixingTime, CountsBlocksOf44SamplesAt44100) {
  constexpr int32_t blockLen = 44, L = 44, q = 100;
  constexpr int32_t onset = blockLen * q - 1 + L;  // first window reaching it: position q*44
  std::vector<double> ir(onset + 6000, 0.0);
  ir[0] = 1.0;
  for (size_t i = onset; i < ir.size(); ++i) ir[i] = (i - onset) % 2 == 0 ? 0.5 : -0.5;
  EXPECT_EQ(MixingTimeMs(ir.data(), 1, 44100, size32(ir)), q + 2);
}

TEST(MixingTime, NoWholeBlockGivesZero) {
  const std::vector<double> ir = roomResponse(20, 3, 100 + 960 + 40);  // 41 positions, 48 per block
  EXPECT_EQ(MixingTimeMs(ir.data(), 20, 48000, size32(ir)), 0);
}

TEST(MixingTime, OutOfContractGivesZero) {
  const std::vector<double> ir = roomResponse(20, 4, 4000);
  const int32_t n = size32(ir);
  struct Case {
    int32_t winMs, fs, n;
  } cases[] = {
      {0, 48000, n},           // L = 0
      {-20, 48000, n},         // negative window
      {20, 999, n},            // below 1000 Hz
      {50000, 48000, n},       // winMs*fs beyond 32 bits
      {82, 48000, n},          // 3936 samples, 3900 from the peak on
      {20, 48000, 0},          {20, 48000, -5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MixingTimeMs(ir.data(), c.winMs, c.fs, c.n), 0) << c.winMs << " " << c.fs << " " << c.n;
}

TEST(MixingTime, AllocationFailureGivesZero) {
  const std::vector<double> ir = roomResponse(50, 5);
  ASSERT_EQ(MixingTimeMs(ir.data(), 20, 48000, size32(ir)), MixingTimeMs(ir.data(), 20, 48000, size32(ir)));
  int32_t result = -1;
  const long count = forEachAllocationFailing(
      [&] { result = MixingTimeMs(ir.data(), 20, 48000, size32(ir)); },
      [&](long i) { EXPECT_EQ(result, 0) << "allocation " << i; });
  EXPECT_GE(count, 2);
}

// ---- segmented target ---------------------------------------------------------------------------

// A step of `slope` dB per octave across a frequency ratio, with the curve's own factor 3.32193.
double octaveStep(double ratio, double slope) { return std::log10(ratio) * 3.32193 * slope; }

TEST(SegmentedTarget, ShapesStepsInsideSegments) {
  const std::vector<double> doubling = {100, 200, 400, 800, 1600, 3200};
  const std::vector<double> curve = {5, 3, 7, -2, 4, 1};
  const double up = octaveStep(2, 6), down = octaveStep(2, -3);
  struct Case {
    const char* name;
    std::vector<double> lo, hi, slope, freq, expected;
  } cases[] = {
      // Index 1 keeps its own step; every later point follows the slope (0 here).
      {"flat over the whole grid", {0}, {1e9}, {0}, {0, 100, 200, 400, 800, 1600}, {5, 3, 3, 3, 3, 3}},
      {"-3 dB/octave over a doubling grid", {0}, {1e9}, {-3}, doubling,
       {5, 3, 3 + down, 3 + 2 * down, 3 + 3 * down, 3 + 4 * down}},
      // 400 Hz on the lower edge is inside, 1600 Hz on the upper edge is outside.
      {"edges", {400}, {1600}, {6}, doubling, {5, 3, 3 + up, 3 + 2 * up, 3 + 2 * up + 6, 3 + 2 * up + 3}},
      // In the overlap (400, 800 Hz) the later segment wins.
      {"overlap", {0, 400}, {1e9, 1600}, {-3, 6}, doubling,
       {5, 3, 3 + up, 3 + 2 * up, 3 + 2 * up + down, 3 + 2 * up + 2 * down}},
      // A segment in the middle: above it the curve keeps its shape, shifted by what it changed.
      {"middle segment", {400}, {800}, {0}, doubling, {5, 3, 3, 3 - 9, 3 - 9 + 6, 3 - 9 + 3}},
  };
  for (const Case& c : cases) {
    std::vector<double> target = curve;
    fdSegmentedTarget(c.lo.data(), c.hi.data(), c.slope.data(), static_cast<int32_t>(c.lo.size()),
                      c.freq.data(), target.data(), size32(target));
    for (size_t k = 0; k < target.size(); ++k) EXPECT_NEAR(target[k], c.expected[k], 1e-12) << c.name << " " << k;
    EXPECT_EQ(target[0], 5.0) << c.name;
  }
  // The octave factor is 3.32193, not log2(10): a -3 dB/octave step is about -3.0000017 dB.
  EXPECT_NEAR(down, -3.0000017, 1e-7);
}

TEST(SegmentedTarget, WithoutSegmentsTheCurveIsRebuiltFromItsOwnSteps) {
  const std::vector<double> freq = {0, 20, 40, 80, 160, 320, 640};
  const std::vector<double> input = ameq::test::randomArray(freq.size(), 21, -30, 30);
  const double lo = 10, hi = 1e6, slope = 4;
  for (int32_t nSeg : {0, -1}) {
    std::vector<double> target = input;
    fdSegmentedTarget(&lo, &hi, &slope, nSeg, freq.data(), target.data(), size32(target));
    for (size_t k = 0; k < target.size(); ++k) EXPECT_NEAR(target[k], input[k], 1e-12) << k;
  }
  std::vector<double> one = {input[0]};
  fdSegmentedTarget(&lo, &hi, &slope, 1, freq.data(), one.data(), 1);
  EXPECT_EQ(one[0], input[0]);
}

TEST(SegmentedTarget, AllocationFailureLeavesTheCurve) {
  const std::vector<double> freq = {0, 20, 40, 80};
  const std::vector<double> input = {1, 2, 3, 4};
  const double lo = 0, hi = 1e6, slope = -3;
  std::vector<double> target;
  const long count = forEachAllocationFailing(
      [&] {
        target = input;
        fdSegmentedTarget(&lo, &hi, &slope, 1, freq.data(), target.data(), size32(target));
      },
      [&](long i) { EXPECT_TRUE(bitEqual(target, input)) << "allocation " << i; });
  EXPECT_EQ(count, 1);
}

// ---- levelling ----------------------------------------------------------------------------------

std::vector<double> runs(std::initializer_list<std::pair<int, double>> parts) {
  std::vector<double> v;
  for (const auto& [count, value] : parts) v.insert(v.end(), count, value);
  return v;
}

TEST(NormalizeMagn, CentresTheBandWithinTwentyDecibelsOfThePeak) {
  struct Case {
    const char* name;
    std::vector<double> in, expected;
  } cases[] = {
      {"flat", runs({{100, 7.3}}), runs({{100, 0}})},
      // The mean lands the majority at -2; the robust offset brings it back to 0.
      {"raised stretch", runs({{80, 0}, {20, 10}}), runs({{80, 0}, {20, 10}})},
      // The notch lies more than 20 dB down: out of the mean and the search, shifted with the rest.
      {"deep notch", runs({{45, 3}, {5, -40}, {50, 3}}), runs({{45, 0}, {5, -43}, {50, 0}})},
      // Exactly 20 dB below the peak is outside the reference set.
      {"20 dB down", runs({{50, 0}, {50, -20}}), runs({{50, 0}, {50, -20}})},
      // Equal costs at -2 and +2 dB: the more negative offset wins.
      {"tie", runs({{50, 1}, {50, -3}}), runs({{50, 0}, {50, -4}})},
      // The peak never counts below -200 dB: -222 dB is out although 17 dB under the maximum.
      {"below -200 dB", runs({{90, -205}, {10, -222}}), runs({{90, 0}, {10, -17}})},
  };
  for (const Case& c : cases) {
    std::vector<double> curve = c.in;
    fdNormalizeMagn(curve.data(), size32(curve));
    for (size_t i = 0; i < curve.size(); ++i) EXPECT_NEAR(curve[i], c.expected[i], 1e-12) << c.name << " " << i;
  }
}

TEST(NormalizeMagn, EmptyReferenceSetOrNoValuesLeaveTheCurve) {
  const std::vector<double> deep = runs({{10, -230}, {5, -221}});
  std::vector<double> curve = deep;
  fdNormalizeMagn(curve.data(), size32(curve));
  EXPECT_TRUE(bitEqual(curve, deep));
  fdNormalizeMagn(curve.data(), 0);
  fdNormalizeMagn(curve.data(), -3);
  EXPECT_TRUE(bitEqual(curve, deep));
}

TEST(NormalizeMagn, AllocationFailureLeavesTheCurve) {
  const std::vector<double> input = runs({{30, 4}, {10, -1}});
  std::vector<double> curve;
  const long count = forEachAllocationFailing(
      [&] {
        curve = input;
        fdNormalizeMagn(curve.data(), size32(curve));
      },
      [&](long i) { EXPECT_TRUE(bitEqual(curve, input)) << "allocation " << i; });
  EXPECT_EQ(count, 1);
}

}  // namespace
