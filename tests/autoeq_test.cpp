#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "ameq.h"
#include "autoeq/bell.h"
#include "support/arrays.h"

namespace {

using ameq::BellCoeffs;
using Complex = std::complex<long double>;

// H(e^{jw}) of a section, evaluated directly as a complex rational function of its coefficients.
Complex sectionResponse(const BellCoeffs& c, long double w) {
  using L = long double;
  const Complex z1 = std::polar(1.0L, -w);  // z^-1
  const Complex z2 = z1 * z1;
  return (L(c.b0) + L(c.b1) * z1 + L(c.b2) * z2) / (1.0L + L(c.a1) * z1 + L(c.a2) * z2);
}

BellCoeffs design(int32_t f, int32_t g, int32_t q, int32_t fs) {
  BellCoeffs c{};
  EXPECT_TRUE(ameq::designBell(f, g, q, fs, c)) << f << " " << g << " " << q << " " << fs;
  return c;
}

// ---- grids --------------------------------------------------------------------------------------

TEST(BellGrid, QGridAscendsFrom04To128) {
  EXPECT_EQ(ameq::qGrid[0], 0.4);
  EXPECT_EQ(ameq::qGrid[16], 1.0);
  EXPECT_EQ(ameq::qGrid[100], 128.0);
  for (int i = 1; i < ameq::kQGridSize; ++i) {
    EXPECT_GT(ameq::qGrid[i], ameq::qGrid[i - 1]) << i;
    // neighbours stand roughly a twelfth of a doubling apart
    EXPECT_NEAR(std::log2(ameq::qGrid[i] / ameq::qGrid[i - 1]), 1.0 / 12, 0.06) << i;
  }
}

TEST(BellGrid, GainsFollowTheirRule) {
  for (int i = 0; i < ameq::kGainGridSize; ++i) {
    const double db = -15 + 0.5 * i;
    EXPECT_EQ(ameq::gainDbGrid[i], db);
    // 10^(dB/20) rounded to four decimals, derived in long double.
    const double fourDecimals =
        static_cast<double>(std::round(std::pow(10.0L, static_cast<long double>(db) / 20) * 10000)) / 10000.0;
    EXPECT_EQ(ameq::gainLinGrid[i], fourDecimals) << i;
  }
  EXPECT_EQ(ameq::gainLinGrid[0], 0.1778);
  EXPECT_EQ(ameq::gainLinGrid[30], 1.0);
  EXPECT_EQ(ameq::gainLinGrid[60], 5.6234);
}

// ---- design rate and effective Q ------------------------------------------------------------------

TEST(BellDesignRate, LowFrequenciesUseTheLoweredRate) {
  struct Case {
    int32_t f;
    double rate;
    double tol;
  } cases[] = {{0, 78000, 1e-6},  {10, 83750, 1e-6}, {20, 88000, 0},    {30, 91000, 1e-6},
               {40, 93000, 1e-6}, {50, 94250, 1e-4}, {60, 95000, 1e-4}, {61, 96000, 0},
               {1000, 96000, 0}};
  for (const Case& c : cases) EXPECT_NEAR(ameq::bellDesignRate(c.f), c.rate, c.tol) << c.f;
  EXPECT_EQ(ameq::bellDesignRate(20), 88000.0);
}

TEST(EffectiveBellQ, FactorsByGain) {
  struct Case {
    int32_t gainIdx;
    double factor;
  } cases[] = {{30, 1.9799}, {31, 1.9799}, {36, 1.9799}, {37, 1.864047}, {42, 1.402197},
               {48, 1.111751}, {54, 1.026470}, {60, 0.997920}};
  for (const Case& c : cases) {
    EXPECT_NEAR(ameq::effectiveBellQ(c.gainIdx, 1.0), c.factor, 5e-7) << c.gainIdx;
    // a cut of the same size gets the same factor
    EXPECT_EQ(ameq::effectiveBellQ(60 - c.gainIdx, 2.5), ameq::effectiveBellQ(c.gainIdx, 2.5));
  }
  EXPECT_NEAR(ameq::effectiveBellQ(42, ameq::qGrid[16]), 1.402197, 5e-7);  // 6 dB at Q 1
  EXPECT_EQ(ameq::effectiveBellQ(34, ameq::qGrid[16]), 1.9799);            // 2 dB at Q 1
}

// ---- design against an independent evaluation of the section --------------------------------------

struct BellCase {
  int32_t f, gainIdx, qIdx, fs;
};
const BellCase kBells[] = {{1000, 42, 16, 48000}, {63, 18, 60, 48000},  {20, 0, 0, 48000},
                           {15000, 60, 100, 48000}, {23000, 36, 40, 48000}, {45, 50, 30, 96000},
                           {8000, 5, 80, 96000},  {250, 30, 50, 48000}, {61, 55, 20, 44100}};

TEST(DesignBell, MatchesTheAnalogPrototypeThroughTheBilinearTransform) {
  for (const BellCase& b : kBells) {
    const BellCoeffs c = design(b.f, b.gainIdx, b.qIdx, b.fs);
    EXPECT_EQ(c.b1, c.a1);
    const long double rate = b.fs == 48000 ? 48000.0L : ameq::bellDesignRate(b.f);
    const long double k = std::tan(3.141592653589793238L * b.f / rate);
    const long double qe = ameq::effectiveBellQ(b.gainIdx, ameq::qGrid[b.qIdx]);
    const long double v = b.gainIdx >= 30 ? ameq::gainLinGrid[b.gainIdx] : 1 / static_cast<long double>(ameq::gainLinGrid[60 - b.gainIdx]);
    // Peaking prototype normalised to the centre: boost (s^2 + s V/Qe + 1)/(s^2 + s/Qe + 1), and
    // the reciprocal for a cut; s = j tan(w/2)/K maps the unit circle onto the analog axis.
    const long double num = v >= 1 ? v / qe : 1 / qe;
    const long double den = v >= 1 ? 1 / qe : 1 / (v * qe);
    for (long double w : {0.001L, 0.3L, 1.0L, 2.0L, 3.0L, static_cast<long double>(2 * std::atan(k))}) {
      const Complex s(0, std::tan(w / 2) / k);
      const Complex analog = (s * s + s * num + 1.0L) / (s * s + s * den + 1.0L);
      const Complex digital = sectionResponse(c, w);
      EXPECT_NEAR(std::abs(digital - analog) / std::abs(analog), 0, 1e-9)
          << b.f << " " << b.gainIdx << " " << b.qIdx << " at w = " << static_cast<double>(w);
    }
    // At the pre-warped centre the response is V (boost) or 1/V (cut), with zero phase.
    const Complex centre = sectionResponse(c, 2 * std::atan(k));
    EXPECT_NEAR(static_cast<double>(std::abs(centre)), static_cast<double>(v), 1e-9 * v);
    EXPECT_NEAR(static_cast<double>(std::arg(centre)), 0, 1e-9);
  }
}

TEST(BellLevelDb, EqualsTheLevelOfTheSectionResponse) {
  for (const BellCase& b : kBells) {
    const BellCoeffs c = design(b.f, b.gainIdx, b.qIdx, b.fs);
    EXPECT_NEAR(ameq::bellLevelDb(c, 0.0), 0.0, 1e-9);
    for (double w = 0.01; w < 3.14; w += 0.05) {
      const double phi = std::sin(w / 2) * std::sin(w / 2);
      const double expected = static_cast<double>(20 * std::log10(std::abs(sectionResponse(c, w))));
      EXPECT_NEAR(ameq::bellLevelDb(c, phi), expected, 1e-8) << b.f << " at w = " << w;
    }
  }
  // At the centre: 20 log10 V for a boost, its negative for a cut.
  const double w = 2 * 1000 * 6.544984694978737e-05;
  const double phi = std::sin(w / 2) * std::sin(w / 2);
  EXPECT_NEAR(ameq::bellLevelDb(design(1000, 60, 16, 48000), phi), 20 * std::log10(5.6234), 1e-9);
  EXPECT_NEAR(ameq::bellLevelDb(design(1000, 0, 16, 48000), phi), -20 * std::log10(5.6234), 1e-9);
}

TEST(DesignBell, UsesTheLiteralAngleAt48000) {
  // freq * 6.544984694978737e-05 and pi * freq / 48000 differ in the last bits for some
  // frequencies; the design must use the former.
  for (int32_t f : {1000, 3000, 7000, 12345}) {
    const double k = std::tan(f * 6.544984694978737e-05);
    const double s = 1 + k * k;
    const double a = k / ameq::effectiveBellQ(36, ameq::qGrid[20]);
    const double d = s + a;
    const BellCoeffs c = design(f, 36, 20, 48000);
    EXPECT_EQ(c.a1, 2 * (s - 2) / d) << f;
    EXPECT_EQ(c.b0, (s + ameq::gainLinGrid[36] * a) / d) << f;
  }
}

TEST(DesignBell, RatesOtherThan48000AreDesignedAs96000) {
  for (int32_t f : {20, 45, 60, 61, 1000, 20000}) {
    const BellCoeffs a = design(f, 40, 30, 44100), b = design(f, 40, 30, 96000), c = design(f, 40, 30, 48000);
    EXPECT_TRUE(ameq::test::bitEqual(&a.a1, &b.a1, 5)) << f;
    EXPECT_FALSE(ameq::test::bitEqual(&a.a1, &c.a1, 5)) << f;
  }
}

// ---- rejected bells -------------------------------------------------------------------------------

TEST(DesignBell, RejectsBellsOutsideTheGridOrTheDesignRange) {
  const BellCase rejected[] = {{1000, -1, 10, 48000}, {1000, 61, 10, 48000}, {1000, 40, -1, 48000},
                               {1000, 40, 101, 48000}, {0, 40, 10, 48000},    {-100, 40, 10, 48000},
                               {24000, 40, 10, 48000}, {30000, 40, 10, 48000}, {48000, 40, 10, 96000},
                               {48000, 40, 10, 44100}};
  for (const BellCase& b : rejected) {
    BellCoeffs c{1, 2, 3, 4, 5};
    EXPECT_FALSE(ameq::designBell(b.f, b.gainIdx, b.qIdx, b.fs, c)) << b.f << " " << b.gainIdx << " " << b.qIdx;
    EXPECT_EQ(c.a1, 1);
  }
  BellCoeffs c;
  EXPECT_TRUE(ameq::designBell(23999, 40, 10, 48000, c));
  EXPECT_TRUE(ameq::designBell(47999, 40, 10, 96000, c));
  EXPECT_TRUE(ameq::designBell(1, 40, 10, 44100, c));
}

// ---- tdIirBellFiltering ---------------------------------------------------------------------------

// Direct-form-II reference in long double.
std::vector<double> filterReference(const std::vector<double>& x, const BellCoeffs& c) {
  std::vector<double> y(x.size());
  long double u1 = 0, u2 = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const long double u = x[k] - c.a1 * u1 - c.a2 * u2;
    y[k] = static_cast<double>(c.b0 * u + c.b1 * u1 + c.b2 * u2);
    u2 = u1;
    u1 = u;
  }
  return y;
}

TEST(TdIirBellFiltering, FiltersThroughTheCascadeInOrder) {
  const std::vector<double> input = ameq::test::randomArray(4000, 7);
  const int32_t f[] = {100, 2500}, g[] = {20, 50}, q[] = {30, 70};
  std::vector<double> x = input;
  tdIirBellFiltering(f, g, q, 2, x.data(), static_cast<int32_t>(x.size()), 48000);
  const std::vector<double> expected =
      filterReference(filterReference(input, design(100, 20, 30, 48000)), design(2500, 50, 70, 48000));
  for (std::size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(x[k], expected[k], 1e-10) << k;
}

TEST(TdIirBellFiltering, FlatBellPassesAndMirroredCutRestores) {
  const std::vector<double> input = ameq::test::randomArray(5000, 11);
  const int32_t n = static_cast<int32_t>(input.size());
  {
    const int32_t f[] = {1000}, g[] = {30}, q[] = {40};
    std::vector<double> x = input;
    tdIirBellFiltering(f, g, q, 1, x.data(), n, 48000);
    for (int32_t k = 0; k < n; ++k) ASSERT_NEAR(x[k], input[k], 1e-13) << k;
  }
  for (int32_t gain : {0, 12, 42, 60}) {
    const int32_t f[] = {300, 300}, g[] = {gain, 60 - gain}, q[] = {50, 50};
    std::vector<double> x = input;
    tdIirBellFiltering(f, g, q, 2, x.data(), n, 48000);
    for (int32_t k = 0; k < n; ++k) ASSERT_NEAR(x[k], input[k], 1e-9) << "gain " << gain << " k " << k;
  }
}

TEST(TdIirBellFiltering, SkipsRejectedBellsAndAppliesTheOthers) {
  const std::vector<double> input = ameq::test::randomArray(1000, 3);
  const int32_t n = static_cast<int32_t>(input.size());
  const int32_t f[] = {0, 500, 1000, 24000, 2000, 700}, g[] = {40, 61, 45, 40, 38, -1},
                q[] = {10, 10, 20, 10, 101, 10};
  std::vector<double> x = input;
  tdIirBellFiltering(f, g, q, 6, x.data(), n, 48000);
  std::vector<double> expected = input;
  tdIirBellFiltering(f + 2, g + 2, q + 2, 1, expected.data(), n, 48000);
  EXPECT_TRUE(ameq::test::bitEqual(x, expected));
  EXPECT_FALSE(ameq::test::bitEqual(x, input));
}

TEST(TdIirBellFiltering, NothingToDoLeavesTheSignal) {
  const int32_t f[] = {1000}, g[] = {50}, q[] = {10};
  std::vector<double> x = ameq::test::randomArray(64, 5), before = x;
  tdIirBellFiltering(f, g, q, 0, x.data(), 64, 48000);
  tdIirBellFiltering(f, g, q, -3, x.data(), 64, 48000);
  tdIirBellFiltering(f, g, q, 1, x.data(), 0, 48000);
  tdIirBellFiltering(f, g, q, 1, x.data(), -1, 48000);
  EXPECT_TRUE(ameq::test::bitEqual(x, before));
}

// ---- fdBellMagndB ---------------------------------------------------------------------------------

TEST(FdBellMagndB, ClosedFormCurve) {
  const double freq[] = {123.0, 1000.0, 2000.0, 500.0, 4000.0};
  std::vector<double> out = ameq::test::sentinelArray(6);
  fdBellMagndB(1000, 6.5, 1.0, freq, out.data(), 5);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 6.5);
  EXPECT_DOUBLE_EQ(out[2], 6.5 / 3.25);
  EXPECT_DOUBLE_EQ(out[3], 6.5 / 3.25);  // symmetric on a log axis
  EXPECT_DOUBLE_EQ(out[4], 6.5 / (1 + 3.75 * 3.75));
  EXPECT_EQ(ameq::test::countWritten(out, 5, 6), 0u);

  // in place
  std::vector<double> inPlace(freq, freq + 5);
  fdBellMagndB(1000, 6.5, 1.0, inPlace.data(), inPlace.data(), 5);
  EXPECT_TRUE(ameq::test::bitEqual(inPlace.data(), out.data(), 5));
}

TEST(FdBellMagndB, ShortCounts) {
  const double freq[] = {1000.0, 1000.0};
  std::vector<double> out = ameq::test::sentinelArray(2);
  fdBellMagndB(1000, 3, 2, freq, out.data(), 0);
  fdBellMagndB(1000, 3, 2, freq, out.data(), -5);
  EXPECT_TRUE(ameq::test::allSentinel(out));
  fdBellMagndB(1000, 3, 2, freq, out.data(), 1);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(ameq::test::countWritten(out, 1, 2), 0u);
}

}  // namespace
