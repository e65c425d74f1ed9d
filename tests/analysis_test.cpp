#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ameq.h"
#include "analysis/analysis.h"
#include "fft/tables.h"
#include "support/alloc_control.h"
#include "support/arrays.h"

namespace {

using ameq::test::allSentinel;
using ameq::test::bitEqual;
using ameq::test::forEachAllocationFailing;

int32_t size32(const std::vector<double>& v) { return static_cast<int32_t>(v.size()); }

// ---- measurement interpolation ------------------------------------------------------------------

constexpr double kDegToRad = 0.017453292519943295;

struct Grid {
  std::vector<double> freq, level, phase;
  int32_t count;
};

Grid grid(const std::vector<double>& f, const std::vector<double>& db, const std::vector<double>& deg, int32_t fs) {
  const int32_t n = size32(f);
  Grid g{std::vector<double>(n + 2), std::vector<double>(n + 2), std::vector<double>(n + 2), 0};
  g.count = ameq::buildMeasureGrid(f.data(), db.data(), deg.data(), n, fs, g.freq.data(), g.level.data(), g.phase.data());
  return g;
}

TEST(MeasureGrid, ExtendsToDcAndHalfTheSampleRate) {
  const std::vector<double> f = {20, 1000, 20000}, db = {-3, 0, -6}, deg = {90, -45, 720};
  const Grid g = grid(f, db, deg, 48000);
  ASSERT_EQ(g.count, 5);
  EXPECT_EQ(g.freq, (std::vector<double>{0, 20, 1000, 20000, 24000}));
  EXPECT_EQ(g.level, (std::vector<double>{-23, -3, 0, -6, -26}));
  EXPECT_EQ(g.phase[0], 0.0);
  EXPECT_EQ(g.phase[4], 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.phase[i + 1], deg[i] * M_PI / 180, 1e-15 * std::fabs(deg[i]));

  // Starting at 0 Hz and reaching fs/2 (or beyond): nothing is inserted.
  EXPECT_EQ(grid({0, 100, 24000}, {1, 2, 3}, {0, 0, 0}, 48000).count, 3);
  EXPECT_EQ(grid({0, 100, 30000}, {1, 2, 3}, {0, 0, 0}, 48000).count, 3);
  const Grid dc = grid({0, 100}, {4, 5}, {30, 60}, 48000);
  EXPECT_EQ(dc.count, 3);
  EXPECT_EQ(dc.level[0], 4.0);
  EXPECT_EQ(dc.phase[0], 30 * kDegToRad);
  // An odd rate: the appended point lies at (fs-1)/2.
  EXPECT_EQ(grid({10}, {0}, {0}, 44101).freq[2], 22050.0);
}

TEST(MeasureInterpolation, LinearOverLogFrequency) {
  // Level and phase linear in log10 f (the first point counting as 10^-4 Hz) are reproduced at
  // every bin; bins on grid frequencies take the point's values.
  const int32_t fs = 48000, nfft = 1024, half = nfft / 2;
  const double df = static_cast<double>(fs) / nfft;
  auto level = [](long double lf) { return 6.0L - 4.5L * lf; };
  auto phase = [](long double lf) { return 0.3L + 0.4L * lf; };
  std::vector<double> gf = {0}, gl = {double(level(-4))}, gp = {double(phase(-4))};
  for (int32_t k : {3, 7, 8, 40, 41, 200, 333, 512}) {
    gf.push_back(k * df);
    gl.push_back(double(level(std::log10(static_cast<long double>(k) * df))));
    gp.push_back(double(phase(std::log10(static_cast<long double>(k) * df))));
  }
  std::vector<double> bl(half + 1), bp(half + 1);
  ameq::interpolateToBins(gf.data(), gl.data(), gp.data(), size32(gf), df, bl.data(), bp.data(), half);
  EXPECT_EQ(bl[0], gl[0]);
  EXPECT_EQ(bp[0], gp[0]);
  for (int32_t k = 1; k <= half; ++k) {
    const long double lf = std::log10(static_cast<long double>(k) * df);
    EXPECT_NEAR(bl[k], double(level(lf)), 1e-13) << k;
    EXPECT_NEAR(bp[k], double(phase(lf)), 1e-14) << k;
  }
  for (size_t j = 1; j < gf.size(); ++j) {
    const int32_t k = static_cast<int32_t>(gf[j] / df);
    EXPECT_NEAR(bl[k], gl[j], 4e-16 * std::fabs(gl[j])) << k;
    EXPECT_NEAR(bp[k], gp[j], 4e-16 * std::fabs(gp[j])) << k;
  }
}

TEST(MeasureInterpolation, TopBinsOfTheExtendedGrid) {
  // 20 Hz .. 20 kHz at 48 kHz: the top bin, exactly 24000 Hz, takes the inserted point.
  const std::vector<double> f = {20, 200, 2000, 20000}, db = {-1, 2, 3, -4}, deg = {10, 20, 30, 40};
  {
    const Grid g = grid(f, db, deg, 48000);
    std::vector<double> bl(257), bp(257);
    ameq::interpolateToBins(g.freq.data(), g.level.data(), g.phase.data(), g.count, 48000.0 / 512, bl.data(), bp.data(), 256);
    EXPECT_NEAR(bl[256], -24.0, 1e-14);
    EXPECT_NEAR(bp[256], 0.0, 1e-16);
    EXPECT_EQ(bl[0], -21.0);
  }
  // An odd rate: bins above the last grid point (22050 Hz) hold its level and phase.
  {
    const int32_t fs = 44101;
    const Grid g = grid(f, db, deg, fs);
    const double df = static_cast<double>(fs) / 1024;
    std::vector<double> bl = ameq::test::sentinelArray(513), bp = ameq::test::sentinelArray(513);
    ameq::interpolateToBins(g.freq.data(), g.level.data(), g.phase.data(), g.count, df, bl.data(), bp.data(), 512);
    ASSERT_GT(512 * df, 22050.0);
    EXPECT_EQ(bl[512], -24.0);
    EXPECT_EQ(bp[512], 0.0);
    // The bin below still interpolates between 20000 and 22050 Hz.
    const double w = std::log10(511 * df / 20000) / std::log10(22050.0 / 20000);
    EXPECT_NEAR(bl[511], -4 - 20 * w, 1e-12);
  }
}

// The impulse response of a measured response whose level and phase are linear in log10 f (the
// 0 Hz point at log10 f = -4), from 0 Hz to beyond fs/2, against its synthesis by a direct inverse DFT in long double of the bins'
// closed-form values (levelled by fdNormalizeMagn).
TEST(InterpolateMeasure, MatchesDirectSynthesisOfASmoothResponse) {
  const int32_t fs = 48000, nfft = 2048, half = nfft / 2;
  const double df = static_cast<double>(fs) / nfft;
  auto level = [](double lf) { return 2.0 - 3.0 * lf; };
  auto phase = [](double lf) { return -0.5 + 0.4 * lf; };  // radians
  // The measured phase comes with whole turns added here and there; unwrapping takes them out.
  std::vector<double> f = {0}, db = {level(-4)}, deg = {phase(-4) / kDegToRad};
  for (double x = 100; x < 30000; x *= 1.26) {
    f.push_back(x);
    db.push_back(level(std::log10(x)));
    deg.push_back(phase(std::log10(x)) / kDegToRad + 360.0 * (static_cast<int>(f.size() * 7) % 5 - 2));
  }
  std::vector<double> bl(half + 1), bp(half + 1);
  bl[0] = level(-4);
  bp[0] = phase(-4);
  for (int32_t k = 1; k <= half; ++k) {
    bl[k] = level(std::log10(k * df));
    bp[k] = phase(std::log10(k * df));
  }
  fdNormalizeMagn(bl.data(), half + 1);

  std::vector<long double> re(half + 1), im(half + 1), cosTable(nfft), sinTable(nfft);
  for (int32_t k = 0; k <= half; ++k) {
    const long double m = std::pow(10.0L, bl[k] / 20.0L);
    re[k] = m * std::cos(static_cast<long double>(bp[k]));
    im[k] = m * std::sin(static_cast<long double>(bp[k]));
  }
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int32_t i = 0; i < nfft; ++i) {
    cosTable[i] = std::cos(2 * pi * i / nfft);
    sinTable[i] = std::sin(2 * pi * i / nfft);
  }
  std::vector<double> out = ameq::test::sentinelArray(nfft);
  fdInterpolateMeasure(f.data(), db.data(), deg.data(), size32(f), out.data(), nfft, fs);
  double worst = 0, largest = 0;
  for (int32_t m = 0; m < nfft; ++m) {
    long double x = re[0] + (m % 2 == 0 ? re[half] : -re[half]);
    for (int32_t k = 1; k < half; ++k) {
      const int32_t i = static_cast<int32_t>((int64_t{k} * m) % nfft);
      x += 2 * (re[k] * cosTable[i] - im[k] * sinTable[i]);
    }
    x /= nfft;
    worst = std::max(worst, static_cast<double>(std::fabs(out[m] - x)));
    largest = std::max(largest, static_cast<double>(std::fabs(x)));
  }
  EXPECT_GT(largest, 0.1);
  EXPECT_LT(worst, 1e-12 * largest);
}

TEST(InterpolateMeasure, GuardsAndAliasing) {
  const int32_t nfft = 256, fs = 48000;
  const std::vector<double> f = {20, 500, 5000, 20000}, db = {0, 3, -2, -10}, deg = {0, -90, -400, -900};
  std::vector<double> reference = ameq::test::sentinelArray(nfft);
  fdInterpolateMeasure(f.data(), db.data(), deg.data(), 4, reference.data(), nfft, fs);
  EXPECT_TRUE(ameq::test::countWritten(reference, 0, nfft) == static_cast<size_t>(nfft));

  // out may be an input holding nfft values.
  std::vector<double> freqOut(nfft, 0.0);
  std::copy(f.begin(), f.end(), freqOut.begin());
  fdInterpolateMeasure(freqOut.data(), db.data(), deg.data(), 4, freqOut.data(), nfft, fs);
  EXPECT_TRUE(bitEqual(freqOut, reference));

  // Nothing is written without two grid points, points, or a transform size.
  const double zero = 0, level = 1, ph = 0;
  struct Case {
    int32_t n, nfft, fs;
    const double* f;
  } cases[] = {{0, nfft, fs, f.data()},  {-1, nfft, fs, f.data()}, {1, nfft, 1, &zero},
               {4, 384, fs, f.data()},   {4, 1, fs, f.data()},     {4, 0, fs, f.data()},
               {4, 1 << 24, fs, f.data()}};
  for (const Case& c : cases) {
    std::vector<double> out = ameq::test::sentinelArray(nfft);
    fdInterpolateMeasure(c.f, c.f == &zero ? &level : db.data(), c.f == &zero ? &ph : deg.data(), c.n, out.data(), c.nfft, c.fs);
    EXPECT_TRUE(allSentinel(out)) << c.n << " " << c.nfft << " " << c.fs;
  }
  // A single point at 0 Hz below fs/2 gets the appended point and is interpolated.
  std::vector<double> out = ameq::test::sentinelArray(nfft);
  fdInterpolateMeasure(&zero, &level, &ph, 1, out.data(), nfft, fs);
  EXPECT_EQ(ameq::test::countWritten(out, 0, nfft), static_cast<size_t>(nfft));
}

bool slotsEmpty(int32_t nfft) {
  const uint32_t bits = (uint32_t{1} << ameq::fft::slotOf(nfft)) | (uint32_t{1} << ameq::fft::slotOf(nfft / 2));
  const auto slots = ameq::fft::filledSlots();
  return ((slots.forwardTwiddles | slots.inverseTwiddles | slots.bitReversal) & bits) == 0;
}

TEST(InterpolateMeasure, FailureInsideLeavesOut) {
  // A size no other test in this program transforms, so that its tables are built here.
  const int32_t nfft = 1 << 15, fs = 48000;
  ASSERT_TRUE(slotsEmpty(nfft));
  const std::vector<double> f = {20, 500, 5000, 20000}, db = {0, 3, -2, -10}, deg = {0, -90, -400, -900};
  std::vector<double> out(nfft);
  auto call = [&] {
    std::fill(out.begin(), out.end(), ameq::test::kSentinel);
    fdInterpolateMeasure(f.data(), db.data(), deg.data(), 4, out.data(), nfft, fs);
  };
  // Each allocation failing in turn, table builds included, then with the tables cached.
  long failingRuns = 0;
  for (long i = 0;; ++i) {
    long failures = 0;
    {
      ameq::test::FailAllocations fail(i);
      call();
      failures = fail.failures();
    }
    if (failures == 0) break;
    ++failingRuns;
    EXPECT_TRUE(allSentinel(out)) << "allocation " << i;
  }
  EXPECT_GE(failingRuns, 2);  // the scratch block and at least one table
  EXPECT_FALSE(allSentinel(out));
  const long counted = forEachAllocationFailing(call, [&](long i) { EXPECT_TRUE(allSentinel(out)) << "cached, allocation " << i; });
  EXPECT_EQ(counted, 1) << "one scratch block";
}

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

// The same in long double, against the exact mean: the ratio up to rounding far below the double one.
long double exactRatio(const double* w, int32_t L) {
  long double S = 0;
  for (int32_t i = 0; i < L; ++i) S += w[i];
  const long double mu = S / L;
  long double A = 0, Q = 0;
  for (int32_t i = 0; i < L; ++i) {
    A += std::fabs(w[i] - mu);
    Q += (w[i] - mu) * (w[i] - mu);
  }
  return A / std::sqrt(Q);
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
  {
    std::vector<double> ir = roomResponse(50, 16);
    for (size_t i = 12000; i < ir.size(); ++i) ir[i] = 0.1;  // windows whose mean is a rounding step off
    cases.push_back({"constant tail", ir, 20, 48000});
  }
  {
    std::vector<double> ir = noise(20000, 0.05, 1e9);
    ir[0] = 1.0;
    for (int i = 4000; i < 7500; ++i) ir[i] = 5.0;  // into and out of a constant stretch far above the noise
    for (int i = 11000; i < 11961; ++i) ir[i] = -0.3;  // one sample longer than the window
    for (int i = 15000; i < 15959; ++i) ir[i] = 0.1;   // one sample shorter
    cases.push_back({"constant stretches", ir, 20, 48000});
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
    // Constant windows exactly as computed directly; every other window within 1e-12 of the direct
    // computation or, where that strays (a window of nearly one value, beside a constant stretch,
    // where its rounding of mu enters A once per sample), of the exact ratio.
    int32_t constantOff = 0, off = 0;
    double worst = 0;
    for (int32_t k = 0; k < M; ++k) {
      const double* w = c.ir.data() + peak + k;
      if (std::all_of(w, w + L, [&](double x) { return x == w[0]; })) {
        constantOff += !bitEqual(&ratio[k], &expected[k], 1);
        continue;
      }
      const double direct = std::fabs(ratio[k] - expected[k]) / std::fabs(expected[k]);
      const long double exact = exactRatio(w, L);
      const double err = std::min(direct, static_cast<double>(std::fabs((ratio[k] - exact) / exact)));
      off += !(err < 1e-12);
      worst = std::max(worst, direct);
    }
    EXPECT_EQ(constantOff, 0);
    EXPECT_EQ(off, 0) << "largest departure from the direct computation " << worst;
    EXPECT_EQ(MixingTimeMs(c.ir.data(), c.winMs, c.fs, n), mixingFromRatios(expected, c.fs / 1000));
  }
}

// A window of one value c: mu = S*(1/L) is often a rounding step off c, so every deviation is the
// same non-zero value and the ratio about sqrt(L) (c = 0 gives 0/0). Every such window is the same
// and comes out exactly as its direct computation, over stretches longer than a run of L positions.
TEST(MixingTime, ConstantWindowsMatchDirectComputation) {
  struct Case {
    double c;
    int32_t L;
  } cases[] = {{0.1, 49}, {0.1, 960}, {0.0, 48}, {5.0, 960}, {5.0, 7}, {-0.3, 441}, {1e-300, 33}, {0.1, 2}, {0.1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "c " << c.c << " L " << c.L);
    const std::vector<double> p(4 * c.L + 50, c.c);
    const int32_t M = size32(p) - c.L + 1;
    const std::vector<double> expected = directRatios(p.data(), c.L, M);
    std::vector<double> ratio(M);
    ASSERT_TRUE(ameq::gaussianityRatios(p.data(), c.L, M, ratio.data()));
    EXPECT_TRUE(bitEqual(ratio, expected));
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
