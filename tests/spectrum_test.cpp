#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ameq.h"
#include "fft/tables.h"
#include "support/dft.h"
#include "spectrum/spectrum.h"
#include "support/alloc_control.h"
#include "support/arrays.h"

namespace {

using ameq::test::allSentinel;
using ameq::test::directDft;
using ameq::test::LComplex;
using ameq::test::bitEqual;
using ameq::test::countWritten;
using ameq::test::randomArray;
using ameq::test::sentinelArray;

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

int32_t size32(const std::vector<double>& v) { return static_cast<int32_t>(v.size()); }

// ---- conversions ----------------------------------------------------------------------------------

TEST(SpectrumConversions, KnownBins) {
  const std::vector<double> cpx = {3, 4, 0, 0, 1e-10, 0, -1, 0};
  auto mag = sentinelArray(5), db = sentinelArray(5);
  fdMagn(cpx.data(), mag.data(), 4);
  fdMagndB(cpx.data(), db.data(), 4);
  EXPECT_EQ(mag[0], 5.0);
  EXPECT_EQ(mag[1], 0.0);
  EXPECT_EQ(mag[3], 1.0);
  EXPECT_DOUBLE_EQ(db[0], 13.979400086720377);  // 10*log10(25)
  EXPECT_DOUBLE_EQ(db[1], -200.0);
  EXPECT_DOUBLE_EQ(db[2], -196.9897000433602);  // power guard: 10*log10(1e-20 + 1e-20)
  EXPECT_DOUBLE_EQ(db[3], 0.0);
  EXPECT_EQ(countWritten(mag, 4, 5) + countWritten(db, 4, 5), 0u);
}

TEST(SpectrumConversions, MagnitudeGuardDiffersFromPowerGuard) {
  const std::vector<double> mag = {0, 1e-10, 1, 10};
  auto db = sentinelArray(5);
  fdMagnToMagndB(mag.data(), db.data(), 4);
  EXPECT_DOUBLE_EQ(db[0], -200.0);
  EXPECT_DOUBLE_EQ(db[1], -193.97940008672037);  // 20*log10(2e-10)
  EXPECT_GT(db[2], 8e-10);                       // 20*log10(1 + 1e-10), not 0
  EXPECT_LT(db[2], 9e-10);
  EXPECT_GT(db[3], 20.0);  // the guard lifts every level a little
  EXPECT_NEAR(db[3], 20.0, 1e-10);
  EXPECT_EQ(countWritten(db, 4, 5), 0u);
}

TEST(SpectrumConversions, LevelsToMagnitudesAndBack) {
  const std::vector<double> db = {0, 20, -200, -6.0205999132796239};
  auto mag = sentinelArray(5);
  fdMagndBToMagn(db.data(), mag.data(), 4);
  EXPECT_EQ(mag[0], 1.0);
  EXPECT_DOUBLE_EQ(mag[1], 10.0);
  EXPECT_DOUBLE_EQ(mag[2], 1e-10);
  EXPECT_NEAR(mag[3], 0.5, 1e-15);
  EXPECT_EQ(countWritten(mag, 4, 5), 0u);

  // Levels survive the round trip to within the 1e-10 magnitude guard.
  const auto levels = randomArray(64, 7, -120, 40);
  std::vector<double> m(64), back(64);
  fdMagndBToMagn(levels.data(), m.data(), 64);
  fdMagnToMagndB(m.data(), back.data(), 64);
  for (int i = 0; i < 64; ++i) {
    const double guard = 20 * std::log10(1 + 1e-10 / m[i]);  // what the guard adds, dB
    EXPECT_NEAR(back[i], levels[i] + guard, 1e-12) << i;
  }
}

TEST(SpectrumConversions, PhaseOfBinsWithNyquistForcedToZero) {
  const std::vector<double> cpx = {-1, 0, 0, 1, 0, -1, -3, 0};
  auto phase = sentinelArray(5);
  fdPhase(cpx.data(), phase.data(), 4);
  EXPECT_EQ(phase[0], kPi);
  EXPECT_EQ(phase[1], kPi / 2);
  EXPECT_EQ(phase[2], -kPi / 2);
  EXPECT_EQ(phase[3], 0.0);  // negative real part, yet 0: the last bin is never computed
  EXPECT_EQ(countWritten(phase, 4, 5), 0u);

  const double one[] = {-1, 0};
  auto single = sentinelArray(2);
  fdPhase(one, single.data(), 1);
  EXPECT_EQ(single[0], 0.0);
  EXPECT_EQ(countWritten(single, 1, 2), 0u);
}

TEST(SpectrumConversions, LevelAndPhaseToComplex) {
  const std::vector<double> db = {0, 20, -6};
  const std::vector<double> phase = {kPi / 2, -kPi / 4, 2.5};
  auto cpx = sentinelArray(7);
  fdMagnPhaseToCpx(db.data(), phase.data(), cpx.data(), 3);
  EXPECT_EQ(cpx[0], std::cos(kPi / 2));  // about 6e-17, not 0
  EXPECT_GT(cpx[0], 0.0);
  EXPECT_EQ(cpx[1], 1.0);
  EXPECT_NEAR(cpx[2], 10 * std::sqrt(0.5), 1e-14);
  EXPECT_NEAR(cpx[3], -10 * std::sqrt(0.5), 1e-14);
  // Back through the other conversions: level and phase return.
  std::vector<double> db2(3), ph2(3);
  fdMagndB(cpx.data(), db2.data(), 3);
  fdPhase(cpx.data(), ph2.data(), 3);
  EXPECT_NEAR(db2[2], -6.0, 1e-12);
  EXPECT_NEAR(ph2[0], kPi / 2, 1e-15);
  EXPECT_NEAR(ph2[1], -kPi / 4, 1e-15);
  EXPECT_EQ(countWritten(cpx, 6, 7), 0u);
  // The magnitude is that of fdMagndBToMagn, bit for bit.
  std::vector<double> m(3);
  fdMagndBToMagn(db.data(), m.data(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cpx[2 * i + 1], m[i] * std::sin(phase[i])) << i;
}

TEST(SpectrumConversions, InPlaceEqualsOutOfPlace) {
  const auto cpx = randomArray(2 * 33, 11, -5, 5);
  const auto levels = randomArray(33, 12, -80, 20);
  const auto mags = randomArray(33, 13, 0, 5);
  using Fn = void (*)(const double*, double*, int32_t);
  struct Case {
    const char* name;
    Fn fn;
    const std::vector<double>& in;
  } cases[] = {{"fdMagn", fdMagn, cpx},
               {"fdMagndB", fdMagndB, cpx},
               {"fdMagnToMagndB", fdMagnToMagndB, mags},
               {"fdMagndBToMagn", fdMagndBToMagn, levels},
               {"fdWrapPhase", fdWrapPhase, levels}};
  for (const Case& c : cases) {
    std::vector<double> separate(33);
    c.fn(c.in.data(), separate.data(), 33);
    std::vector<double> inPlace = c.in;
    c.fn(inPlace.data(), inPlace.data(), 33);
    EXPECT_TRUE(bitEqual(inPlace.data(), separate.data(), 33)) << c.name;
  }
}

TEST(SpectrumConversions, NonPositiveCountWritesNothing) {
  const std::vector<double> in(8, 1.0);
  using Fn = void (*)(const double*, double*, int32_t);
  const Fn fns[] = {fdMagn, fdMagndB, fdMagnToMagndB, fdMagndBToMagn, fdPhase,
                    fdUnwrapPhase, fdWrapPhase};
  for (const Fn fn : fns)
    for (int32_t n : {0, -1, INT32_MIN}) {
      auto out = sentinelArray(8);
      fn(in.data(), out.data(), n);
      EXPECT_TRUE(allSentinel(out)) << n;
    }
  for (int32_t n : {0, -3}) {
    auto out = sentinelArray(8);
    fdMagnPhaseToCpx(in.data(), in.data(), out.data(), n);
    fdGroupDelayMs(in.data(), in.data(), out.data(), n);
    fdMagnInvWithTarget(in.data(), in.data(), in.data(), 0, 0, in.data(), out.data(), n);
    fdPhaseInv(in.data(), in.data(), in.data(), in.data(), 0, 1, out.data(), n);
    EXPECT_TRUE(allSentinel(out)) << n;
  }
}

// ---- phase tools ----------------------------------------------------------------------------------

TEST(UnwrapPhase, StepRules) {
  struct Case {
    std::vector<double> in, expected;
  } cases[] = {
      {{1.25}, {1.25}},
      {{0, 3.5, 7.0}, {0, 3.5 - kTwoPi, 7.0 - 2 * kTwoPi}},
      {{0, kPi, 2 * kPi, 3 * kPi}, {0, kPi, 2 * kPi, 3 * kPi}},  // steps of exactly pi are kept
      {{0, 3 * kPi, 0}, {0, kPi, 0}},
      {{0, -3 * kPi, 0}, {0, -kPi, 0}},
      {{0, -kPi, -2 * kPi}, {0, -kPi, -2 * kPi}},
      {{3, -3, 3, -3}, {3, kTwoPi - 3, 3, kTwoPi - 3}},
  };
  for (const Case& c : cases) {
    const size_t n = c.in.size();
    auto out = sentinelArray(n + 1);
    fdUnwrapPhase(c.in.data(), out.data(), static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << i;
    EXPECT_EQ(countWritten(out, n, n + 1), 0u);
  }
}

TEST(UnwrapPhase, RecoversCurvesWithManyTurns) {
  // Smooth phase curves, wrapped into [-pi, pi) in long double: unwrapping gives them back up to
  // the constant whole turns of the first value.
  const int n = 2000;
  for (int shape = 0; shape < 3; ++shape) {
    std::vector<double> truth(n), wrapped(n);
    for (int i = 0; i < n; ++i) {
      const long double f = i / static_cast<long double>(n);
      long double p = shape == 0 ? -2500.0L * f                     // linear: a delay
                      : shape == 1 ? -900.0L * f * f + 40 * std::sin(9 * f)
                                   : 1500.0L * f * f * f - 1200 * f;  // turns back on itself
      truth[i] = static_cast<double>(p);
      const long double twoPi = 6.283185307179586476925L;
      wrapped[i] = static_cast<double>(p - twoPi * std::floor((p + twoPi / 2) / twoPi));
    }
    std::vector<double> out(n);
    fdUnwrapPhase(wrapped.data(), out.data(), n);
    const double offset = truth[0] - out[0];
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out[i] + offset, truth[i], 1e-9) << shape << " " << i;
  }

  // A curve with every step below pi comes back bit for bit; so does ameq::unwrapPhase.
  const auto gentle = randomArray(300, 5, -1.5, 1.5);  // every step below 3
  std::vector<double> out(300), internal(300);
  fdUnwrapPhase(gentle.data(), out.data(), 300);
  ameq::unwrapPhase(gentle.data(), internal.data(), 300);
  EXPECT_TRUE(bitEqual(out, gentle));
  EXPECT_TRUE(bitEqual(internal, gentle));
}

TEST(UnwrapPhase, NonFiniteInputStaysLocalToIEEE) {
  const std::vector<double> in = {0, kNaN, 0.5, 7.0};
  std::vector<double> out(4);
  fdUnwrapPhase(in.data(), out.data(), 4);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_EQ(out[2], 0.5);  // steps next to the NaN are not comparable and add nothing
  EXPECT_NEAR(out[3], 7.0 - kTwoPi, 1e-12);
}

TEST(WrapPhase, IntoOneTurn) {
  const std::vector<double> in = {-kPi, kPi, 3 * kPi, -3 * kPi, 7, 0, -1e-300};
  auto out = sentinelArray(in.size() + 1);
  fdWrapPhase(in.data(), out.data(), size32(in));
  const double expected[] = {-kPi, -kPi, -kPi, -kPi, 7 - kTwoPi, 0, -1e-300};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(countWritten(out, in.size(), in.size() + 1), 0u);

  const auto any = randomArray(500, 3, -200, 200);
  std::vector<double> w(500);
  fdWrapPhase(any.data(), w.data(), 500);
  for (int i = 0; i < 500; ++i) {
    EXPECT_GE(w[i], -kPi) << i;
    EXPECT_LT(w[i], kPi) << i;
    const double turns = (any[i] - w[i]) / kTwoPi;
    EXPECT_NEAR(turns, std::round(turns), 1e-12) << i;
  }
}

TEST(GroupDelay, BackwardDifferences) {
  const std::vector<double> freq = {0, 10}, phase = {0, -0.1};
  auto out = sentinelArray(3);
  fdGroupDelayMs(freq.data(), phase.data(), out.data(), 2);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_DOUBLE_EQ(out[1], 1.5915494309189535);
  EXPECT_EQ(countWritten(out, 2, 3), 0u);

  auto single = sentinelArray(2);
  fdGroupDelayMs(freq.data(), phase.data(), single.data(), 1);
  EXPECT_EQ(single[0], 0.0);
  EXPECT_EQ(countWritten(single, 1, 2), 0u);

  // Equal neighbouring frequencies divide by zero.
  const std::vector<double> sameFreq = {100, 100, 100}, ph = {0, -1, -1};
  std::vector<double> z(3);
  fdGroupDelayMs(sameFreq.data(), ph.data(), z.data(), 3);
  EXPECT_EQ(z[1], std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(z[2]));
}

TEST(GroupDelay, LinearPhaseGivesItsDelay) {
  // Phase -2 pi f tau on an uneven, increasing frequency grid.
  for (double tauMs : {0.0, 2.5, 13.0, -1.75}) {
    const int n = 400;
    std::vector<double> freq(n), phase(n), out(n);
    for (int i = 0; i < n; ++i) {
      freq[i] = 20 * std::pow(1.02, i) + i;
      phase[i] = -kTwoPi * freq[i] * tauMs / 1000;
    }
    fdGroupDelayMs(freq.data(), phase.data(), out.data(), n);
    EXPECT_EQ(out[0], 0.0);
    for (int i = 1; i < n; ++i) ASSERT_NEAR(out[i], tauMs, 1e-9 * (1 + std::fabs(tauMs))) << i;
  }
}

// ---- inversion against a target ---------------------------------------------------------------------

TEST(MagnInvWithTarget, RegularisedInversion) {
  struct Case {
    double meas, target, base, reg, maxDb, weight, expected;
  } cases[] = {
      {-6, 0, 0, 0, 100, 1, 6},                        // plain inversion: target - meas
      {3, -2, 0, 0, 100, 1, -5},
      {-6, 0, 1.5, 0, 100, 0.5, 1.5 + 3},               // half the correction, on the base
      {0, 0, 0, 1, 100, 1, 20 * std::log10(0.5)},       // reg = 1 at 0 dB: about -6.02 dB
      {-20, 0, 0, 0.01, 100, 1, 20 * std::log10(5.0)},  // r = sqrt(reg): the bound 1/(2 sqrt reg)
      {-12, 0, 0, 0, 12, 1, 12},                         // exactly at the cap
      {-13, 0, 0, 0, 12, 1, 12},                         // above it
      {-11, 0, 0, 0, 12, 1, 11},                         // below it
      {-6, 0, 2, 0, 100, 0, 2},                          // no weight: the base passes
      {-6, 0, 2, 0, 100, -1, 2},
      {-6, 0, 2, 0, 100, kNaN, 2},
      {-6, 0, 20, 0, 12, 0, 12},                         // ... capped
  };
  for (const Case& c : cases) {
    auto out = sentinelArray(2);
    fdMagnInvWithTarget(&c.meas, &c.target, &c.base, c.reg, c.maxDb, &c.weight, out.data(), 1);
    EXPECT_NEAR(out[0], c.expected, 1e-12) << c.meas << " " << c.reg << " " << c.weight;
    EXPECT_EQ(countWritten(out, 1, 2), 0u);
  }
}

TEST(MagnInvWithTarget, RegularisationBoundsTheBoost) {
  // 20*log10(r/(r^2 + reg)) in long double, and never above 1/(2 sqrt(reg)).
  const double reg = 0.04;
  const double bound = 20 * std::log10(1 / (2 * std::sqrt(reg)));
  for (double d = -80; d <= 30; d += 0.5) {
    const double zero = 0, one = 1;
    double out;
    fdMagnInvWithTarget(&d, &zero, &zero, reg, 1000, &one, &out, 1);
    const long double r = std::pow(10.0L, d / 20.0L);
    EXPECT_NEAR(out, static_cast<double>(20 * std::log10(r / (r * r + reg))), 1e-10) << d;
    EXPECT_LE(out, bound + 1e-12) << d;
  }
}

TEST(MagnInvWithTarget, OutputMayBeAnyInput) {
  const int n = 40;
  const auto meas = randomArray(n, 21, -30, 10), target = randomArray(n, 22, -5, 5);
  const auto base = randomArray(n, 23, -3, 3), weight = randomArray(n, 24, -0.5, 1);
  std::vector<double> separate(n);
  fdMagnInvWithTarget(meas.data(), target.data(), base.data(), 0.1, 9, weight.data(), separate.data(), n);
  for (int which = 0; which < 4; ++which) {
    std::vector<double> m = meas, t = target, b = base, w = weight;
    double* out = which == 0 ? m.data() : which == 1 ? t.data() : which == 2 ? b.data() : w.data();
    fdMagnInvWithTarget(m.data(), t.data(), b.data(), 0.1, 9, w.data(), out, n);
    EXPECT_TRUE(bitEqual(out, separate.data(), n)) << which;
  }
}

// A grid of n bins, df Hz apart, starting at 0 Hz.
std::vector<double> linearGrid(int n, double df) {
  std::vector<double> f(n);
  for (int i = 0; i < n; ++i) f[i] = i * df;
  return f;
}

TEST(PhaseInv, BandOffsetInversionFadeAndHold) {
  // 0 .. 1500 Hz in 10 Hz bins; the band opens at bin 3; fMax 1000 Hz (bin 100).
  const int n = 151;
  const auto freq = linearGrid(n, 10);
  std::vector<double> phase(n), base(n), weight(n, 0.75);
  for (int i = 0; i < n; ++i) {
    phase[i] = -0.02 * i;
    base[i] = 0.3 - 0.005 * i;
  }
  weight[0] = 1;  // bin 0 opens nothing
  weight[1] = 0;
  weight[2] = -1;
  auto out = sentinelArray(n + 1);
  fdPhaseInv(freq.data(), phase.data(), base.data(), weight.data(), 850, 1000, out.data(), n);

  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[2], 0.0);
  const double p0 = base[2];
  auto inverted = [&](int i) { return p0 - ((1 - weight[i]) * base[i] + weight[i] * phase[i]); };
  // The fade starts at the first bin above 850 Hz (bin 86): bins 3 .. 84 are the plain inversion.
  for (int i = 3; i <= 84; ++i) EXPECT_NEAR(out[i], inverted(i), 1e-14) << i;
  // inverted(100) = 0.29 + 0.05 + 1.5 = 1.84 rad: less than one turn, so the end phase is 0.
  const double endPhase = 0;
  const int bandEnd = 101, f1 = 86, j0 = 85;
  for (int idx = j0; idx < bandEnd; ++idx) {
    const double fade = (idx - j0 + 1) / double(bandEnd - f1 + 1);
    EXPECT_NEAR(out[idx], (1 - fade) * inverted(idx) + fade * endPhase, 1e-14) << idx;
  }
  EXPECT_EQ(out[100], endPhase);
  for (int k = bandEnd; k < n; ++k) EXPECT_EQ(out[k], endPhase) << k;
  EXPECT_EQ(countWritten(out, n, n + 1), 0u);
}

TEST(PhaseInv, FadeStartIsClamped) {
  // A constant inverted value of -7 rad (m = -1: truncation toward zero, end phase -2 pi), on
  // 0 .. 1200 Hz in 1 Hz bins with fMax 1000 Hz.
  const int n = 1201;
  const auto freq = linearGrid(n, 1);
  const std::vector<double> phase(n, 7.0), base(n, 0.0), weight(n, 1.0);
  struct Case {
    double fFade, fStart;
  } cases[] = {{0, 794}, {-5, 794}, {794, 794}, {850, 850}, {891, 891}, {950, 891}, {5000, 891}};
  for (const Case& c : cases) {
    std::vector<double> out(n);
    fdPhaseInv(freq.data(), phase.data(), base.data(), weight.data(), c.fFade, 1000, out.data(), n);
    // The first bin strictly above fStart is f1; the fade covers j0 = f1 - 1 .. 1000.
    const int f1 = static_cast<int>(c.fStart) + 1, j0 = f1 - 1;
    EXPECT_EQ(out[j0 - 1], -7.0) << c.fFade;
    EXPECT_GT(out[j0], -7.0) << c.fFade;  // the first faded bin moves towards -2 pi
    for (int idx = j0; idx <= 1000; ++idx) {
      const double fade = (idx - j0 + 1) / double(1000 - f1 + 2);
      ASSERT_NEAR(out[idx], (1 - fade) * -7.0 + fade * -kTwoPi, 1e-13) << c.fFade << " " << idx;
    }
    for (int k = 1001; k < n; ++k) ASSERT_EQ(out[k], -kTwoPi) << k;
  }
}

TEST(PhaseInv, FirstBinOpensTheBand) {
  // weight[1] > 0: bandStart 1 and p0 = basePhase[0]; the fade then begins at bin 0 when bin 1
  // already lies above fStart.
  const std::vector<double> freq = {0, 900, 950, 1000, 1100};
  const std::vector<double> phase = {0, -8, -9, -10, 0}, base = {0.5, 0, 0, 0, 0}, weight = {0, 1, 1, 1, 1};
  std::vector<double> out(5);
  fdPhaseInv(freq.data(), phase.data(), base.data(), weight.data(), 0, 1000, out.data(), 5);
  // Inverted: 8.5, 9.5, 10.5 -> one turn. Fade from bin 0 (f1 = 1): steps 1/4 .. 1.
  const double end = kTwoPi;
  EXPECT_NEAR(out[0], 0.25 * end, 1e-15);
  EXPECT_NEAR(out[1], 0.5 * 8.5 + 0.5 * end, 1e-14);
  EXPECT_NEAR(out[2], 0.25 * 9.5 + 0.75 * end, 1e-14);
  EXPECT_EQ(out[3], end);
  EXPECT_EQ(out[4], end);
}

TEST(PhaseInv, EdgesOfTheBand) {
  const std::vector<double> freq = {0, 100, 200, 2000, 3000};
  const std::vector<double> phase = {0, -1, -2, -3, -4}, base = {0.1, 0.2, 0.3, 0.4, 0.5};
  struct Case {
    const char* what;
    std::vector<double> weight;
    double fMax;
    std::vector<double> expected;
  } cases[] = {
      // no positive weight from bin 1 on: all zero
      {"no band", {1, 0, -1, kNaN, 0}, 1000, {0, 0, 0, 0, 0}},
      // the first weighted bin lies above fMax: nothing inverted, end phase 0
      {"band above fMax", {0, 0, 0, 1, 1}, 1000, {0, 0, 0, 0, 0}},
      // no inverted bin above the fade start (794 Hz): inverted bins kept, hold above fMax
      {"no fade region", {0, 1, 1, 1, 1}, 1000, {0, 0.1 + 1, 0.1 + 2, 0, 0}},
      // fMax above the grid, fade start below its end: every bin inverted, the last one = end phase
      {"band to the end", {0, 1, 1, 1, 1}, 3100, {0, 1.1, 2.1, 0.5 * 3.1, 0}},
  };
  for (const Case& c : cases) {
    auto out = sentinelArray(6);
    fdPhaseInv(freq.data(), phase.data(), base.data(), c.weight.data(), 0, c.fMax, out.data(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-14) << c.what << " " << i;
    EXPECT_EQ(countWritten(out, 5, 6), 0u) << c.what;
  }

  // A single bin: zero, and no weight read (there is none from bin 1 on).
  auto one = sentinelArray(2);
  fdPhaseInv(freq.data(), phase.data(), base.data(), base.data(), 0, 1000, one.data(), 1);
  EXPECT_EQ(one[0], 0.0);
  EXPECT_EQ(countWritten(one, 1, 2), 0u);
}

// ---- spectral products and convolution ----------------------------------------------------------------

// Runs call with its allocations failing, first on FFT sizes whose tables are not built yet (so that
// table failures are hit too), then with the tables cached, and checks every time that out keeps the
// sentinel. Returns the number of runs in which an allocation failed.
template <typename Call>
long expectUntouchedOnFailure(Call call, std::vector<double>& out) {
  long failingRuns = 0;
  for (long i = 0;; ++i) {
    std::fill(out.begin(), out.end(), ameq::test::kSentinel);
    long failures;
    {
      ameq::test::FailAllocations fail(i);
      call();
      failures = fail.failures();
    }
    if (failures == 0) break;
    ++failingRuns;
    EXPECT_TRUE(allSentinel(out)) << "allocation " << i;
  }
  EXPECT_FALSE(allSentinel(out)) << "the call without a failure writes";
  std::fill(out.begin(), out.end(), ameq::test::kSentinel);
  {
    ameq::test::FailAllocations every;
    call();
  }
  EXPECT_TRUE(allSentinel(out));
  const long counted = ameq::test::forEachAllocationFailing(
      [&] {
        std::fill(out.begin(), out.end(), ameq::test::kSentinel);
        call();
      },
      [&](long i) { EXPECT_TRUE(allSentinel(out)) << "cached tables, allocation " << i; });
  EXPECT_EQ(counted, 1) << "one scratch block once the tables exist";
  return failingRuns;
}

bool slotEmpty(int32_t size) {
  const uint32_t bit = uint32_t{1} << ameq::fft::slotOf(size);
  const auto slots = ameq::fft::filledSlots();
  return ((slots.forwardTwiddles | slots.inverseTwiddles | slots.bitReversal) & bit) == 0;
}

// The linear convolution in long double.
std::vector<long double> directConvolution(const std::vector<double>& x, const std::vector<double>& h) {
  std::vector<long double> y(x.size() + h.size() - 1, 0.0L);
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < h.size(); ++j) y[i + j] += static_cast<long double>(x[i]) * h[j];
  return y;
}

TEST(CpxMul, ProductAndInPlace) {
  const int n = 37;
  const auto a = randomArray(2 * n, 31, -4, 4), b = randomArray(2 * n, 32, -4, 4);
  auto out = sentinelArray(2 * n + 1);
  fdCpxMul(a.data(), b.data(), out.data(), n);
  for (int i = 0; i < n; ++i) {
    const LComplex want = LComplex(a[2 * i], a[2 * i + 1]) * LComplex(b[2 * i], b[2 * i + 1]);
    EXPECT_NEAR(out[2 * i], static_cast<double>(want.real()), 1e-14) << i;
    EXPECT_NEAR(out[2 * i + 1], static_cast<double>(want.imag()), 1e-14) << i;
  }
  EXPECT_EQ(countWritten(out, 2 * n, 2 * n + 1), 0u);

  std::vector<double> overA = a, overB = b, square = a, squareRef(2 * n);
  fdCpxMul(overA.data(), b.data(), overA.data(), n);
  fdCpxMul(a.data(), overB.data(), overB.data(), n);
  fdCpxMul(a.data(), a.data(), squareRef.data(), n);
  fdCpxMul(square.data(), square.data(), square.data(), n);
  EXPECT_TRUE(bitEqual(overA.data(), out.data(), 2 * n));
  EXPECT_TRUE(bitEqual(overB.data(), out.data(), 2 * n));
  EXPECT_TRUE(bitEqual(square, squareRef));

  for (int32_t bad : {0, -2}) {
    auto none = sentinelArray(4);
    fdCpxMul(a.data(), b.data(), none.data(), bad);
    EXPECT_TRUE(allSentinel(none));
  }
}

TEST(Conv, MatchesDirectConvolution) {
  struct Case {
    int32_t nx, nh, size;
  } cases[] = {{1, 1, 2}, {2, 1, 2}, {1, 5, 8},    {3, 2, 4},     {5, 4, 8},
               {4, 5, 8}, {17, 1, 32}, {100, 29, 128}, {300, 212, 512}, {1000, 25, 1024}};
  for (const Case& c : cases) {
    ASSERT_EQ(NextNumPowerOfTwo(c.nx + c.nh - 1), c.size);
    const auto x = randomArray(c.nx, 40 + c.nx, -1, 1), h = randomArray(c.nh, 50 + c.nh, -1, 1);
    const auto want = directConvolution(x, h);
    auto out = sentinelArray(c.size + 1);
    fdConv(x.data(), c.nx, h.data(), c.nh, out.data());
    const double tol = 1e-15 * std::sqrt(double(c.nx) * c.nh) * 8;
    const int32_t length = c.nx + c.nh - 1;
    for (int32_t k = 0; k < length; ++k)
      ASSERT_NEAR(out[k], static_cast<double>(want[k]), tol) << c.nx << "x" << c.nh << " at " << k;
    for (int32_t k = length; k < c.size; ++k) ASSERT_NEAR(out[k], 0.0, tol) << c.nx << "x" << c.nh;
    EXPECT_EQ(countWritten(out, c.size, c.size + 1), 0u) << c.nx << "x" << c.nh;
  }
}

TEST(Conv, ImpulseAndSmallestSize) {
  // A unit impulse reproduces h, then zeros up to N.
  const auto h = randomArray(13, 61, -2, 2);
  const double impulse = 1;
  auto out = sentinelArray(17);
  fdConv(&impulse, 1, h.data(), 13, out.data());
  for (int k = 0; k < 13; ++k) EXPECT_NEAR(out[k], h[k], 1e-15) << k;
  for (int k = 13; k < 16; ++k) EXPECT_NEAR(out[k], 0.0, 1e-15) << k;
  EXPECT_EQ(countWritten(out, 16, 17), 0u);

  // One sample each: N = 2 and the product comes back exactly.
  const double x1 = 0.37, h1 = -2.5;
  auto two = sentinelArray(3);
  fdConv(&x1, 1, &h1, 1, two.data());
  EXPECT_EQ(two[0], x1 * h1);
  EXPECT_EQ(two[1], 0.0);
  EXPECT_EQ(countWritten(two, 2, 3), 0u);
}

TEST(Conv, OutputMayBeAnInputWithRoom) {
  const int32_t nx = 40, nh = 9, size = 64;
  const auto x = randomArray(nx, 71), h = randomArray(nh, 72);
  std::vector<double> separate(size);
  fdConv(x.data(), nx, h.data(), nh, separate.data());
  std::vector<double> overX(size, 0.0), overH(size, 0.0);
  std::copy(x.begin(), x.end(), overX.begin());
  std::copy(h.begin(), h.end(), overH.begin());
  fdConv(overX.data(), nx, h.data(), nh, overX.data());
  fdConv(x.data(), nx, overH.data(), nh, overH.data());
  EXPECT_TRUE(bitEqual(overX, separate));
  EXPECT_TRUE(bitEqual(overH, separate));
}

TEST(Conv, SizesNoCallCanHaveWriteNothing) {
  const double x[4] = {1, 2, 3, 4};
  struct Case {
    int32_t nx, nh;
  } cases[] = {{0, 3}, {3, 0}, {-1, 3}, {3, INT32_MIN}, {(1 << 23), 2}, {(1 << 22) + 1, (1 << 22) + 1},
               {INT32_MAX, INT32_MAX}, {INT32_MAX, 1}};
  for (const Case& c : cases) {
    auto out = sentinelArray(8);
    fdConv(x, c.nx, x, c.nh, out.data());
    EXPECT_TRUE(allSentinel(out)) << c.nx << " " << c.nh;
  }
}

// Circular deconvolution in long double: IDFT(Y conj(X) / (|X|^2 + eps)).
std::vector<long double> directDeconvolution(const std::vector<double>& rec, const std::vector<double>& ref,
                                             double eps) {
  const size_t n = rec.size();
  const auto y = directDft(ameq::test::fromReal(rec.data(), n), n, false);
  const auto x = directDft(ameq::test::fromReal(ref.data(), n), n, false);
  std::vector<LComplex> q(n);
  for (size_t k = 0; k < n; ++k) q[k] = y[k] * std::conj(x[k]) / (std::norm(x[k]) + eps);
  const auto t = directDft(q, n, true);
  std::vector<long double> out(n);
  for (size_t k = 0; k < n; ++k) out[k] = t[k].real();
  return out;
}

TEST(Deconv, RecoversAResponse) {
  // rec = ref convolved with a short response, zero-padded to nfft: plain division gives it back.
  const int32_t nfft = 512;
  const auto ref = randomArray(300, 91), response = randomArray(24, 92);
  const auto conv = directConvolution(ref, response);
  std::vector<double> rec(nfft, 0.0), refPadded(nfft, 0.0);
  for (size_t i = 0; i < conv.size(); ++i) rec[i] = static_cast<double>(conv[i]);
  std::copy(ref.begin(), ref.end(), refPadded.begin());
  auto out = sentinelArray(nfft + 1);
  fdDeconv(rec.data(), refPadded.data(), out.data(), 0, nfft);
  for (int i = 0; i < 24; ++i) EXPECT_NEAR(out[i], response[i], 1e-10) << i;
  for (int i = 24; i < nfft; ++i) ASSERT_NEAR(out[i], 0.0, 1e-10) << i;
  EXPECT_EQ(countWritten(out, nfft, nfft + 1), 0u);
}

TEST(Deconv, RegularisationAgainstDirectQuotient) {
  const int32_t nfft = 64;
  const auto rec = randomArray(nfft, 93), ref = randomArray(nfft, 94);
  long double previousEnergy = INFINITY;
  for (double eps : {0.0, 0.5, 20.0, 1e4}) {
    const auto want = directDeconvolution(rec, ref, eps);
    std::vector<double> out(nfft);
    fdDeconv(rec.data(), ref.data(), out.data(), eps, nfft);
    long double energy = 0;
    for (int i = 0; i < nfft; ++i) {
      EXPECT_NEAR(out[i], static_cast<double>(want[i]), 1e-11) << eps << " " << i;
      energy += static_cast<long double>(out[i]) * out[i];
    }
    EXPECT_LT(energy, previousEnergy) << "a larger eps damps every bin, eps " << eps;
    previousEnergy = energy;
  }
}

TEST(Deconv, SmallestSizeAndAliasing) {
  // nfft = 2, a unit reference: the recording comes back.
  const double rec2[2] = {0.75, -0.25}, unit[2] = {1, 0};
  auto out2 = sentinelArray(3);
  fdDeconv(rec2, unit, out2.data(), 0, 2);
  EXPECT_EQ(out2[0], 0.75);
  EXPECT_EQ(out2[1], -0.25);
  EXPECT_EQ(countWritten(out2, 2, 3), 0u);

  const int32_t nfft = 128;
  const auto rec = randomArray(nfft, 95), ref = randomArray(nfft, 96);
  std::vector<double> separate(nfft);
  fdDeconv(rec.data(), ref.data(), separate.data(), 0.01, nfft);
  std::vector<double> overRec = rec, overRef = ref;
  fdDeconv(overRec.data(), ref.data(), overRec.data(), 0.01, nfft);
  fdDeconv(rec.data(), overRef.data(), overRef.data(), 0.01, nfft);
  EXPECT_TRUE(bitEqual(overRec, separate));
  EXPECT_TRUE(bitEqual(overRef, separate));
}

// ---- minimum phase and time-domain synthesis ----------------------------------------------------------

// Coefficients of prod (1 - z_i z^-1), real for zeros in conjugate pairs.
std::vector<long double> polynomialFromZeros(const std::vector<LComplex>& zeros, long double gain) {
  std::vector<LComplex> p = {LComplex(gain, 0)};
  for (const LComplex& z : zeros) {
    std::vector<LComplex> next(p.size() + 1, 0);
    for (size_t i = 0; i < p.size(); ++i) {
      next[i] += p[i];
      next[i + 1] -= z * p[i];
    }
    p = next;
  }
  std::vector<long double> real(p.size());
  for (size_t i = 0; i < p.size(); ++i) real[i] = p[i].real();
  return real;
}

TEST(MinimumPhase, FlatAndZeroMagnitudesGivePulses) {
  for (double level : {1.0, 0.0, 3.0}) {
    const int32_t nfft = 256;
    std::vector<double> mag(nfft / 2 + 1, level);
    auto out = sentinelArray(nfft + 1);
    fdMinimumPhase(mag.data(), out.data(), nfft);
    EXPECT_NEAR(out[0], level + 1e-5, 1e-14 * (1 + level)) << level;  // the floor is added
    for (int i = 1; i < nfft; ++i) ASSERT_NEAR(out[i], 0.0, 1e-14 * (1 + level)) << level << " " << i;
    EXPECT_EQ(countWritten(out, nfft, nfft + 1), 0u);
  }
}

TEST(MinimumPhase, MixedPhaseResponseFoldsToItsMinimumPhaseTwin) {
  // A mixed-phase FIR with zeros inside and outside the unit circle, all well away from it (so its
  // cepstrum is short), and its minimum-phase twin: the outside zeros z reflected to 1/conj(z),
  // with the gain |z| that keeps the magnitude.
  const LComplex pairOut = std::polar(1.5L, 1.0L), pairIn = std::polar(0.6L, 2.2L);
  const std::vector<LComplex> zeros = {0.5L, -0.6L, 1.8L, pairOut, std::conj(pairOut), pairIn,
                                       std::conj(pairIn)};
  std::vector<LComplex> reflected;
  long double gain = 1;
  for (const LComplex& z : zeros) {
    if (std::abs(z) > 1) {
      reflected.push_back(1.0L / std::conj(z));
      gain *= std::abs(z);
    } else {
      reflected.push_back(z);
    }
  }
  const auto mixed = polynomialFromZeros(zeros, 1), twin = polynomialFromZeros(reflected, gain);

  const int32_t nfft = 1024, half = nfft / 2;
  std::vector<LComplex> taps(mixed.size());
  for (size_t i = 0; i < mixed.size(); ++i) taps[i] = mixed[i];
  const auto spectrum = directDft(taps, nfft, false);
  std::vector<double> mag(half + 1);
  for (int k = 0; k <= half; ++k) mag[k] = static_cast<double>(std::abs(spectrum[k]));

  std::vector<double> out(nfft);
  fdMinimumPhase(mag.data(), out.data(), nfft);

  // Its magnitude is the requested one plus the floor.
  std::vector<LComplex> outL(nfft);
  for (int i = 0; i < nfft; ++i) outL[i] = out[i];
  const auto got = directDft(outL, nfft, false);
  for (int k = 0; k <= half; ++k)
    ASSERT_NEAR(static_cast<double>(std::abs(got[k])), mag[k] + 1e-5, 1e-10 * (1 + mag[k])) << k;

  // It is the minimum-phase twin (up to what the floor changes) ...
  long double peak = 0;
  for (long double c : twin) peak = std::max(peak, std::fabs(c));
  for (int i = 0; i < nfft; ++i) {
    const double want = i < static_cast<int>(twin.size()) ? static_cast<double>(twin[i]) : 0.0;
    ASSERT_NEAR(out[i], want, 1e-4 * static_cast<double>(peak)) << i;
  }
  // ... so its energy arrives earlier than that of the mixed-phase FIR with the same magnitude.
  long double early = 0, earlyMixed = 0;
  for (int i = 0; i < nfft; ++i) {
    early += static_cast<long double>(out[i]) * out[i];
    if (i < static_cast<int>(mixed.size())) earlyMixed += mixed[i] * mixed[i];
    EXPECT_GE(early, earlyMixed * (1 - 1e-9)) << i;
  }
}

TEST(MinimumPhase, SmallestSizeHasNoFold) {
  // nfft = 2: the cepstrum is left as it is, and the response is [(a + b)/2, (a - b)/2] of the
  // floored magnitudes.
  const double mag[2] = {3, 1};
  auto out = sentinelArray(3);
  fdMinimumPhase(mag, out.data(), 2);
  EXPECT_NEAR(out[0], 2 + 1e-5, 1e-14);
  EXPECT_NEAR(out[1], 1.0, 1e-14);
  EXPECT_EQ(countWritten(out, 2, 3), 0u);
}

TEST(MinimumPhase, InPlaceAndInternal) {
  const int32_t nfft = 128;
  const auto mag = randomArray(nfft / 2 + 1, 101, 0.1, 3);
  std::vector<double> separate(nfft), inPlace(nfft, 0.0);
  std::copy(mag.begin(), mag.end(), inPlace.begin());
  fdMinimumPhase(mag.data(), separate.data(), nfft);
  fdMinimumPhase(inPlace.data(), inPlace.data(), nfft);
  EXPECT_TRUE(bitEqual(inPlace, separate));
  std::vector<double> internal(nfft);
  EXPECT_TRUE(ameq::minimumPhase(mag.data(), internal.data(), nfft));
  EXPECT_TRUE(bitEqual(internal, separate));
}

// The circular response of level and phase: rIFFT of fdMagnPhaseToCpx.
std::vector<double> circularResponse(const std::vector<double>& db, const std::vector<double>& ph, int32_t nfft) {
  std::vector<double> cpx(nfft + 2), work(2 * nfft), t(nfft);
  fdMagnPhaseToCpx(db.data(), ph.data(), cpx.data(), nfft / 2 + 1);
  rIFFT(cpx.data(), work.data(), t.data(), nfft);
  return t;
}

TEST(MagnPhaseToTd, PlainInverseAndRotatedWindows) {
  const int32_t nfft = 256;
  const auto db = randomArray(nfft / 2 + 1, 111, -20, 6), ph = randomArray(nfft / 2 + 1, 112, -3, 3);
  const auto t = circularResponse(db, ph, nfft);

  auto plain = sentinelArray(nfft + 1);
  fdMagnPhaseToTd(db.data(), ph.data(), plain.data(), nfft, 0, nfft);
  EXPECT_TRUE(bitEqual(plain.data(), t.data(), nfft));
  EXPECT_EQ(countWritten(plain, nfft, nfft + 1), 0u);

  struct Case {
    int32_t outLen, pre;
  } cases[] = {{64, 0}, {64, 10}, {64, 64}, {300, 44}, {nfft, nfft}, {2 * nfft, nfft}, {1, 1}};
  for (const Case& c : cases) {
    auto out = sentinelArray(c.outLen + 1);
    fdMagnPhaseToTd(db.data(), ph.data(), out.data(), c.outLen, c.pre, nfft);
    for (int32_t i = 0; i < c.outLen; ++i)
      ASSERT_EQ(out[i], t[((i - c.pre) % nfft + nfft) % nfft]) << c.outLen << " " << c.pre << " " << i;
    EXPECT_EQ(countWritten(out, c.outLen, c.outLen + 1), 0u);
  }
}

TEST(MagnPhaseToTd, DelayAndAdvance) {
  const int32_t nfft = 512, half = nfft / 2, delay = 20;
  std::vector<double> flat(half + 1, 0.0), late(half + 1), early(half + 1);
  for (int k = 0; k <= half; ++k) {
    late[k] = -kTwoPi * k * delay / nfft;
    early[k] = kTwoPi * k * delay / nfft;
  }
  for (const auto& [phase, peakAt] : {std::pair{late, 2 * delay}, std::pair{early, 0}}) {
    std::vector<double> out(128);
    fdMagnPhaseToTd(flat.data(), phase.data(), out.data(), 128, delay, nfft);
    EXPECT_EQ(FindPeakIdx(out.data(), 128), peakAt);
    EXPECT_NEAR(out[peakAt], 1.0, 1e-12);
    for (int i = 0; i < 128; ++i) {
      if (i != peakAt) {
        ASSERT_NEAR(out[i], 0.0, 1e-12) << i;
      }
    }
  }
}

TEST(MagnPhaseToTd, OutputMayBeAnInput) {
  const int32_t nfft = 64, outLen = 48, pre = 8, bins = nfft / 2 + 1;
  const auto db = randomArray(bins, 113, -10, 0), ph = randomArray(bins, 114, -3, 3);
  std::vector<double> separate(outLen);
  fdMagnPhaseToTd(db.data(), ph.data(), separate.data(), outLen, pre, nfft);
  // out holds outLen values, more than the bins it is read as.
  std::vector<double> overDb(outLen, 0.0), overPh(outLen, 0.0);
  std::copy(db.begin(), db.end(), overDb.begin());
  std::copy(ph.begin(), ph.end(), overPh.begin());
  fdMagnPhaseToTd(overDb.data(), ph.data(), overDb.data(), outLen, pre, nfft);
  fdMagnPhaseToTd(db.data(), overPh.data(), overPh.data(), outLen, pre, nfft);
  EXPECT_TRUE(bitEqual(overDb.data(), separate.data(), outLen));
  EXPECT_TRUE(bitEqual(overPh.data(), separate.data(), outLen));
}

TEST(MagnPhaseToTd, OutsideTheLimitsTheCopyIsClamped) {
  // Sample i of out is time i - preSamples; only times -nfft .. nfft-1 inside the window are written.
  const int32_t nfft = 32;
  const auto db = randomArray(nfft / 2 + 1, 115, -10, 0), ph = randomArray(nfft / 2 + 1, 116, -3, 3);
  const auto t = circularResponse(db, ph, nfft);
  struct Case {
    int32_t outLen, pre;
  } cases[] = {{10, 20}, {50, 40}, {40, 3}, {100, 60}, {80, -5}, {8, -40}, {16, INT32_MIN}, {16, INT32_MAX},
               {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    const int32_t len = std::max(c.outLen, 0);
    auto out = sentinelArray(len + 1);
    fdMagnPhaseToTd(db.data(), ph.data(), out.data(), c.outLen, c.pre, nfft);
    for (int32_t i = 0; i < len; ++i) {
      const int64_t time = int64_t{i} - c.pre;
      if (time >= -nfft && time < nfft)
        EXPECT_EQ(out[i], t[(time + nfft) % nfft]) << c.outLen << " " << c.pre << " " << i;
      else
        EXPECT_EQ(countWritten(out, i, i + 1), 0u) << c.outLen << " " << c.pre << " " << i;
    }
    EXPECT_EQ(countWritten(out, len, len + 1), 0u) << c.outLen << " " << c.pre;
  }
}

// ---- sizes no call can have, failing allocations -------------------------------------------------

// The smallest power of two from `from` on for which neither that size's FFT tables nor those of half
// of it (the complex transform of a real one) exist yet, so that failing table allocations are
// reached whichever tests ran before.
int32_t unusedTableSize(int32_t from) {
  for (int32_t size = from; size <= (1 << 20); size *= 2)
    if (slotEmpty(size) && slotEmpty(size / 2)) return size;
  ADD_FAILURE() << "every table size from " << from << " is built";
  return from;
}

// Each spectrum function that transforms and allocates: a call at transform size N on inputs a and b
// (N + 2 random values each), the length of its output, and whether N is its own argument (fdConv
// derives N from its signal lengths, nx + nh - 1 = N).
struct TransformingCall {
  const char* name;
  void (*call)(const std::vector<double>& a, const std::vector<double>& b, double* out, int32_t n);
  int32_t outLength;  // 0: N
  bool takesNfft;
};
const TransformingCall kTransformingCalls[] = {
    {"fdConv", [](const std::vector<double>& a, const std::vector<double>& b, double* out,
                  int32_t n) { fdConv(a.data(), n / 2 + 1, b.data(), n / 2, out); },
     0, false},
    {"fdDeconv", [](const std::vector<double>& a, const std::vector<double>& b, double* out,
                    int32_t n) { fdDeconv(a.data(), b.data(), out, 0.1, n); },
     0, true},
    {"fdMinimumPhase", [](const std::vector<double>& a, const std::vector<double>&, double* out,
                          int32_t n) { fdMinimumPhase(a.data(), out, n); },
     0, true},
    {"fdMagnPhaseToTd", [](const std::vector<double>& a, const std::vector<double>& b, double* out,
                           int32_t n) { fdMagnPhaseToTd(a.data(), b.data(), out, 300, 40, n); },
     300, true},
};

TEST(SpectrumSizes, SizesNoCallCanHaveWriteNothing) {
  const auto a = randomArray(64, 97, 0.1, 2), b = randomArray(64, 98, -3, 3);
  for (const TransformingCall& c : kTransformingCalls) {
    if (!c.takesNfft) continue;  // fdConv's own lengths: Conv.SizesNoCallCanHaveWriteNothing
    for (int32_t bad : {0, 1, 3, 6, 12, 24, 96, -4, -32, INT32_MIN, (1 << 24), (1 << 23) + 2}) {
      auto out = sentinelArray(400);
      c.call(a, b, out.data(), bad);
      EXPECT_TRUE(allSentinel(out)) << c.name << " at " << bad;
    }
  }
  std::vector<double> internal = sentinelArray(64);
  EXPECT_FALSE(ameq::minimumPhase(a.data(), internal.data(), 96));
  EXPECT_TRUE(allSentinel(internal));
}

TEST(SpectrumSizes, FailingAllocationLeavesOutUntouched) {
  for (const TransformingCall& c : kTransformingCalls) {
    const int32_t size = unusedTableSize(1 << 11);
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
    const auto a = randomArray(size + 2, 81, 0.1, 2), b = randomArray(size + 2, 82, -3, 3);
    auto out = sentinelArray(c.outLength ? c.outLength : size);
    const long runs = expectUntouchedOnFailure([&] { c.call(a, b, out.data(), size); }, out);
    EXPECT_GE(runs, 2) << "the block and at least one FFT table";
  }
}

}  // namespace
