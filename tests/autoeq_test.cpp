/*
 * Checks a bell equaliser and a routine that cuts an FIR filter from a desired response, mostly by
 * recomputing results a second way in long double. design() turns grid indices into a biquad and
 * sectionResponse() evaluates it directly, the yardstick for the level, Q search and apply tests.
 * fftGrid() supplies the per-bin curves those calls read, and the loop test chains them: find a
 * peak, search its Q, subtract the bell, repeat. The FIR tests go from pulses() through
 * desiredFromTime() to firCut(), whose reported response is transformed again. Sentinel-filled
 * outputs with a spare element reveal stray writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <tuple>
#include <vector>

#include "ameq.h"
#include "autoeq/bell.h"
#include "core/truncate.h"
#include "support/alloc_control.h"
#include "support/arrays.h"

namespace {

using ameq::BellCoeffs;
using Complex = std::complex<long double>;

// H(e^{jw}) of a section, evaluated directly as a complex rational function of its coefficients.
Complex sectionResponse(const BellCoeffs& c, long double w) {
  using L = long double;
  const Complex z1 = std::polar(1.0L, -w);  // z^-1
  const Complex z2 = z1 * z1;
  // The leading denominator coefficient is an implied 1, and a1 and a2 are added here, so a
  // recurrence built from the same coefficients has to subtract them, as filterReference does.
  return (L(c.b0) + L(c.b1) * z1 + L(c.b2) * z2) / (1.0L + L(c.a1) * z1 + L(c.a2) * z2);
}

// g and q are grid indices, not decibels or Q values. A function that returns a value cannot use
// ASSERT, so a rejected bell is recorded with its inputs and the caller goes on with the
// zero-initialised struct.
BellCoeffs design(int32_t f, int32_t g, int32_t q, int32_t fs) {
  BellCoeffs c{};
  EXPECT_TRUE(ameq::designBell(f, g, q, fs, c)) << f << " " << g << " " << q << " " << fs;
  return c;
}

// ---- grids --------------------------------------------------------------------------------------

TEST(BellGrid, QGridHoldsTheTabulatedValues) {
  // Typed in from the grid's published table, ten values per row.
  const double table[101] = {
      0.4,  0.42, 0.45, 0.47, 0.5,  0.53, 0.56, 0.59, 0.63, 0.67,  //
      0.71, 0.75, 0.79, 0.84, 0.89, 0.94, 1,    1.06, 1.12, 1.19,  //
      1.26, 1.3,  1.4,  1.5,  1.6,  1.7,  1.8,  1.9,  2,    2.1,   //
      2.2,  2.4,  2.5,  2.7,  2.8,  3,    3.2,  3.4,  3.6,  3.8,   //
      4,    4.2,  4.5,  4.8,  5,    5.3,  5.7,  6,    6.3,  6.7,   //
      7.1,  7.6,  8,    8.5,  9,    9.5,  10.1, 10.7, 11.3, 12,    //
      12.7, 13.5, 14,   15,   16,   17,   18,   19,   20,   21,    //
      23,   24,   25,   27,   29,   30,   32,   34,   36,   38,    //
      40,   43,   45,   48,   51,   54,   57,   60,   64,   68,    //
      72,   76,   81,   85,   91,   96,   102,  108,  114,  121,   //
      128};
  static_assert(AMEQ_Q_GRID_SIZE == 101 && AMEQ_Q_IDX_MAX == 100, "101 Q values");
  // Exact equality is fair here: both sides should be the double nearest to the same short
  // decimal.
  for (int i = 0; i < AMEQ_Q_GRID_SIZE; ++i) EXPECT_EQ(ameq_q_grid[i], table[i]) << "index " << i;
  // The bell code reads the very table of the public header.
  EXPECT_EQ(&ameq::qGrid[0], &ameq_q_grid[0]);
}

TEST(BellGrid, GainsFollowTheirRule) {
  static_assert(AMEQ_GAIN_GRID_SIZE == 61 && AMEQ_GAIN_IDX_MAX == 60 && AMEQ_GAIN_IDX_FLAT == 30,
                "61 gains, 0 dB in the middle");
  for (int i = 0; i < ameq::kGainGridSize; ++i) {
    // Index 0 gives -15 dB, 30 gives 0 and 60 gives +15. Multiples of 0.5 are exact in binary, so
    // the next check needs no tolerance.
    const double db = -15 + 0.5 * i;
    EXPECT_EQ(ameq::gainDbGrid[i], db);
    // 10^(dB/20) rounded to four decimals, derived in long double.
    const double fourDecimals =
        static_cast<double>(std::round(std::pow(10.0L, static_cast<long double>(db) / 20) * 10000)) / 10000.0;
    // For index 60, 10^(15/20) = 5.62341 scales to 56234.1, rounds to 56234 and becomes 5.6234.
    // Dividing the rounded integer by 10000.0 gives the double nearest to that decimal, which is
    // what a typed literal holds.
    EXPECT_EQ(ameq::gainLinGrid[i], fourDecimals) << i;
  }
  // Both ends and the middle are spelt out as literals, independent of the formula above. The ends
  // are not exact reciprocals: 0.1778 * 5.6234 is about 0.99984, which matters wherever a cut has
  // to undo a boost.
  EXPECT_EQ(ameq::gainLinGrid[0], 0.1778);
  EXPECT_EQ(ameq::gainLinGrid[30], 1.0);
  EXPECT_EQ(ameq::gainLinGrid[60], 5.6234);
}

// ---- design rate and effective Q ------------------------------------------------------------------

TEST(BellDesignRate, LowFrequenciesUseTheLoweredRate) {
  // The cases bracket the switch: 95000 at 60 Hz, but 96000 at 61 Hz and at 1000 Hz, so the rate
  // steps by 1000 between two neighbouring integer frequencies. A tolerance of 0 demands the exact
  // value.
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
  // A gain index is 30 + 2 * dB, so 36 is 3 dB, the last case here with the constant 1.9799, and
  // 37 is 3.5 dB, where the factor has begun to fall. Passing a Q of 1.0 makes the result the
  // factor itself.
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
  // f and fs are in Hz, while gainIdx and qIdx index the 61 gains and the 101 Q values. The
  // rejection tests also put out-of-range indices in here on purpose.
  int32_t f, gainIdx, qIdx, fs;
};
// The set mixes boosts, cuts (18, 0 and 5) and a flat bell (30), takes both ends of the gain and Q
// grids, and includes a centre just below half the rate (23000 at 48000) and a 45 Hz centre that
// gets a lowered design rate.
const BellCase kBells[] = {{1000, 42, 16, 48000}, {63, 18, 60, 48000},  {20, 0, 0, 48000},
                           {15000, 60, 100, 48000}, {23000, 36, 40, 48000}, {45, 50, 30, 96000},
                           {8000, 5, 80, 96000},  {250, 30, 50, 48000}, {61, 55, 20, 44100}};

TEST(DesignBell, MatchesTheAnalogPrototypeThroughTheBilinearTransform) {
  for (const BellCase& b : kBells) {
    const BellCoeffs c = design(b.f, b.gainIdx, b.qIdx, b.fs);
    // Substituting s = (1 - z^-1) / (K (1 + z^-1)) turns an s term into a multiple of 1 - z^-2,
    // which adds nothing to the z^-1 coefficient. Numerator and denominator differ only in their s
    // term, so their middle coefficients must agree to the last bit.
    EXPECT_EQ(c.b1, c.a1);
    // At 48000 the design uses that rate itself. For other host rates it uses bellDesignRate, so
    // the 44100 case at 61 Hz is designed at 96000.
    const long double rate = b.fs == 48000 ? 48000.0L : ameq::bellDesignRate(b.f);
    // K is the tangent of half the centre angle, which pins the digital centre to the analog one:
    // 1000 Hz at 48000 gives tan(0.06545) = 0.0655.
    const long double k = std::tan(3.141592653589793238L * b.f / rate);
    const long double qe = ameq::effectiveBellQ(b.gainIdx, ameq::qGrid[b.qIdx]);
    // A cut takes the reciprocal of the mirrored boost rather than its own table entry. Index 18
    // (-6 dB) uses 1 / 1.9953 = 0.50118, where the table holds 0.5012, a difference far above the
    // 1e-9 tolerances below.
    const long double v = b.gainIdx >= 30 ? ameq::gainLinGrid[b.gainIdx] : 1 / static_cast<long double>(ameq::gainLinGrid[60 - b.gainIdx]);
    // Peaking prototype normalised to the centre: boost (s^2 + s V/Qe + 1)/(s^2 + s/Qe + 1), and
    // the reciprocal for a cut; s = j tan(w/2)/K maps the unit circle onto the analog axis.
    const long double num = v >= 1 ? v / qe : 1 / qe;
    // At s = j the terms s^2 + 1 cancel and the response is num / den, which comes to v in both
    // branches: (v / qe) / (1 / qe) for a boost and (1 / qe) / (1 / (v * qe)) for a cut.
    const long double den = v >= 1 ? 1 / qe : 1 / (v * qe);
    // The angles stay below pi, where tan(w / 2) has its pole. The last one is the centre of the
    // bell itself, where an error in K or V shows most clearly.
    for (long double w : {0.001L, 0.3L, 1.0L, 2.0L, 3.0L, static_cast<long double>(2 * std::atan(k))}) {
      const Complex s(0, std::tan(w / 2) / k);
      const Complex analog = (s * s + s * num + 1.0L) / (s * s + s * den + 1.0L);
      const Complex digital = sectionResponse(c, w);
      // The error is taken relative to the analog response, so a deep cut is held to the same
      // number of digits as a boost.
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
    // phi = 0 is 0 Hz, where a bell leaves the level alone whatever its gain.
    EXPECT_NEAR(ameq::bellLevelDb(c, 0.0), 0.0, 1e-9);
    for (double w = 0.01; w < 3.14; w += 0.05) {
      // The power response of a section with real coefficients depends on w through cos w alone,
      // and cos w = 1 - 2 phi. One value per bin, sin^2(w / 2), is therefore enough to obtain the
      // level.
      const double phi = std::sin(w / 2) * std::sin(w / 2);
      const double expected = static_cast<double>(20 * std::log10(std::abs(sectionResponse(c, w))));
      EXPECT_NEAR(ameq::bellLevelDb(c, phi), expected, 1e-8) << b.f << " at w = " << w;
    }
  }
  // At the centre: 20 log10 V for a boost, its negative for a cut.
  const double w = 2 * 1000 * 6.544984694978737e-05;
  // w is the centre angle of 1000 Hz at 48000, about 0.1309 rad. The level there depends on the
  // gain and not on Q, so the Q index in the next two checks is arbitrary.
  const double phi = std::sin(w / 2) * std::sin(w / 2);
  EXPECT_NEAR(ameq::bellLevelDb(design(1000, 60, 16, 48000), phi), 20 * std::log10(5.6234), 1e-9);
  // The expected value is the negated boost and not 20 log10(0.1778). The two are about 0.0014 dB
  // apart, so this also shows that a cut is built as the reciprocal of 5.6234.
  EXPECT_NEAR(ameq::bellLevelDb(design(1000, 0, 16, 48000), phi), -20 * std::log10(5.6234), 1e-9);
}

TEST(DesignBell, UsesTheLiteralAngleAt48000) {
  // freq * 6.544984694978737e-05 and pi * freq / 48000 differ in the last bits for some
  // frequencies; the design must use the former.
  for (int32_t f : {1000, 3000, 7000, 12345}) {
    const double k = std::tan(f * 6.544984694978737e-05);
    // With s = 1 + K^2, the expression 2 * (s - 2) / d below is 2 (K^2 - 1) / d. The operations
    // are repeated in this exact form because the comparison is bit for bit; an equivalent formula
    // may round differently and fail.
    const double s = 1 + k * k;
    const double a = k / ameq::effectiveBellQ(36, ameq::qGrid[20]);
    const double d = s + a;
    const BellCoeffs c = design(f, 36, 20, 48000);
    EXPECT_EQ(c.a1, 2 * (s - 2) / d) << f;
    EXPECT_EQ(c.b0, (s + ameq::gainLinGrid[36] * a) / d) << f;
  }
}

TEST(DesignBell, RatesOtherThan48000AreDesignedAs96000) {
  // The frequencies lie on both sides of the change at 60/61 Hz, so the lowered design rate as
  // well as the full 96000 is compared between the two host rates.
  for (int32_t f : {20, 45, 60, 61, 1000, 20000}) {
    const BellCoeffs a = design(f, 40, 30, 44100), b = design(f, 40, 30, 96000), c = design(f, 40, 30, 48000);
    // Reads five doubles starting at a1, which relies on BellCoeffs storing its five coefficients
    // contiguously with a1 first. Reordering or adding members would change what is compared here.
    EXPECT_TRUE(ameq::test::bitEqual(&a.a1, &b.a1, 5)) << f;
    // The 48000 design has to differ, otherwise the check above would also pass for a design that
    // ignored fs.
    EXPECT_FALSE(ameq::test::bitEqual(&a.a1, &c.a1, 5)) << f;
  }
}

// ---- rejected bells -------------------------------------------------------------------------------

TEST(DesignBell, RejectsBellsOutsideTheGridOrTheDesignRange) {
  // Four entries step just outside the gain and Q grids, two have a centre at or below 0 Hz, and
  // the others sit at or above half the design rate: 24000 for 48000, and 48000 for 96000. The
  // last entry shows that 48000 Hz is refused at a host rate of 44100 too.
  const BellCase rejected[] = {{1000, -1, 10, 48000}, {1000, 61, 10, 48000}, {1000, 40, -1, 48000},
                               {1000, 40, 101, 48000}, {0, 40, 10, 48000},    {-100, 40, 10, 48000},
                               {24000, 40, 10, 48000}, {30000, 40, 10, 48000}, {48000, 40, 10, 96000},
                               {48000, 40, 10, 44100}};
  for (const BellCase& b : rejected) {
    // The struct starts with recognisable values, so a rejected design that wrote its results
    // anyway would change a1 from 1.
    BellCoeffs c{1, 2, 3, 4, 5};
    EXPECT_FALSE(ameq::designBell(b.f, b.gainIdx, b.qIdx, b.fs, c)) << b.f << " " << b.gainIdx << " " << b.qIdx;
    EXPECT_EQ(c.a1, 1);
  }
  BellCoeffs c;
  // The last integer frequency below each limit is accepted, and so is 1 Hz at the bottom.
  EXPECT_TRUE(ameq::designBell(23999, 40, 10, 48000, c));
  EXPECT_TRUE(ameq::designBell(47999, 40, 10, 96000, c));
  EXPECT_TRUE(ameq::designBell(1, 40, 10, 44100, c));
}

// ---- tdIirBellFiltering ---------------------------------------------------------------------------

// Direct-form-II reference in long double.
std::vector<double> filterReference(const std::vector<double>& x, const BellCoeffs& c) {
  std::vector<double> y(x.size());
  // Both delays start at zero, so the reference agrees only with a filter that also starts from
  // rest on each call.
  long double u1 = 0, u2 = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    // u is the delay-line value: the input minus the feedback terms. Keeping it in long double
    // makes the rounding of the reference small beside that of a double implementation.
    const long double u = x[k] - c.a1 * u1 - c.a2 * u2;
    y[k] = static_cast<double>(c.b0 * u + c.b1 * u1 + c.b2 * u2);
    // The older delay has to take u1 before u1 is overwritten. In the other order both delays
    // would hold the current sample and the filter would lose its second-order memory.
    u2 = u1;
    u1 = u;
  }
  return y;
}

TEST(TdIirBellFiltering, FiltersThroughTheCascadeInOrder) {
  const std::vector<double> input = ameq::test::randomArray(4000, 7);
  // Gain indices 20 and 50 are -5 dB and +10 dB, and Q indices 30 and 70 are 2.2 and 23, so the
  // cascade holds a broad cut followed by a narrow boost.
  const int32_t f[] = {100, 2500}, g[] = {20, 50}, q[] = {30, 70};
  std::vector<double> x = input;
  tdIirBellFiltering(f, g, q, 2, x.data(), static_cast<int32_t>(x.size()), 48000);
  const std::vector<double> expected =
      filterReference(filterReference(input, design(100, 20, 30, 48000)), design(2500, 50, 70, 48000));
  // A tolerance is used instead of a bit comparison because the reference carries its state in
  // long double. ASSERT stops at the first bad sample and so avoids thousands of follow-up
  // messages.
  for (std::size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(x[k], expected[k], 1e-10) << k;
}

TEST(TdIirBellFiltering, FlatBellPassesAndMirroredCutRestores) {
  const std::vector<double> input = ameq::test::randomArray(5000, 11);
  const int32_t n = static_cast<int32_t>(input.size());
  {
    // Gain index 30 has V = 1, which makes numerator and denominator the same polynomial. The
    // section then passes its input, apart from rounding in the recursion.
    const int32_t f[] = {1000}, g[] = {30}, q[] = {40};
    std::vector<double> x = input;
    tdIirBellFiltering(f, g, q, 1, x.data(), n, 48000);
    for (int32_t k = 0; k < n; ++k) ASSERT_NEAR(x[k], input[k], 1e-13) << k;
  }
  // Indices gain and 60 - gain form a boost and its reciprocal cut with the same effective Q, so
  // the zeros of one section cancel the poles of the other. The values run the pair in both
  // orders: 0 and 12 cut first, 42 and 60 boost first.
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
  // Just the third bell (1000 Hz, index 45, Q index 20) is valid. The others fail in turn on a
  // frequency of 0, gain index 61, a centre at half the rate, Q index 101 and gain index -1.
  const int32_t f[] = {0, 500, 1000, 24000, 2000, 700}, g[] = {40, 61, 45, 40, 38, -1},
                q[] = {10, 10, 20, 10, 101, 10};
  std::vector<double> x = input;
  tdIirBellFiltering(f, g, q, 6, x.data(), n, 48000);
  std::vector<double> expected = input;
  // The offset of 2 hands over the third bell alone. The bit comparison that follows then proves
  // that a skipped bell neither touches the samples nor stops the bells after it.
  tdIirBellFiltering(f + 2, g + 2, q + 2, 1, expected.data(), n, 48000);
  EXPECT_TRUE(ameq::test::bitEqual(x, expected));
  // Guards against passing because nothing was filtered at all.
  EXPECT_FALSE(ameq::test::bitEqual(x, input));
}

TEST(TdIirBellFiltering, NothingToDoLeavesTheSignal) {
  const int32_t f[] = {1000}, g[] = {50}, q[] = {10};
  std::vector<double> x = ameq::test::randomArray(64, 5), before = x;
  // The first two calls have no bells to apply, the last two a valid bell but no samples. Zero and
  // negative counts have to behave alike.
  tdIirBellFiltering(f, g, q, 0, x.data(), 64, 48000);
  tdIirBellFiltering(f, g, q, -3, x.data(), 64, 48000);
  tdIirBellFiltering(f, g, q, 1, x.data(), 0, 48000);
  tdIirBellFiltering(f, g, q, 1, x.data(), -1, 48000);
  EXPECT_TRUE(ameq::test::bitEqual(x, before));
}

// ---- fdBellMagndB ---------------------------------------------------------------------------------

TEST(FdBellMagndB, ClosedFormCurve) {
  // Entry 0 is output as 0 whatever its frequency; the 123 Hz placed there would otherwise give a
  // small but nonzero level.
  const double freq[] = {123.0, 1000.0, 2000.0, 500.0, 4000.0};
  std::vector<double> out = ameq::test::sentinelArray(6);
  fdBellMagndB(1000, 6.5, 1.0, freq, out.data(), 5);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 6.5);
  // The curve is gain / (1 + Q^2 (f/fc - fc/f)^2). At 2000 Hz with Q 1 the bracket is 2 - 0.5 =
  // 1.5, so the divisor is 1 + 2.25 = 3.25 and the level 2 dB. At 500 Hz the bracket only changes
  // sign.
  EXPECT_DOUBLE_EQ(out[2], 6.5 / 3.25);
  EXPECT_DOUBLE_EQ(out[3], 6.5 / 3.25);  // symmetric on a log axis
  EXPECT_DOUBLE_EQ(out[4], 6.5 / (1 + 3.75 * 3.75));
  EXPECT_EQ(ameq::test::countWritten(out, 5, 6), 0u);

  // in place
  std::vector<double> inPlace(freq, freq + 5);
  fdBellMagndB(1000, 6.5, 1.0, inPlace.data(), inPlace.data(), 5);
  // Input and output may be the same array, which holds as long as each level is computed from its
  // own frequency before that slot is written.
  EXPECT_TRUE(ameq::test::bitEqual(inPlace.data(), out.data(), 5));
}

TEST(FdBellMagndB, ShortCounts) {
  const double freq[] = {1000.0, 1000.0};
  std::vector<double> out = ameq::test::sentinelArray(2);
  fdBellMagndB(1000, 3, 2, freq, out.data(), 0);
  fdBellMagndB(1000, 3, 2, freq, out.data(), -5);
  EXPECT_TRUE(ameq::test::allSentinel(out));
  // With a count of 1 just the forced zero is written, even though freq[0] equals the bell's
  // centre and the formula would give 3.
  fdBellMagndB(1000, 3, 2, freq, out.data(), 1);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(ameq::test::countWritten(out, 1, 2), 0u);
}

// ---- the bell loop's curves -----------------------------------------------------------------------

constexpr double kTestPi = 3.141592653589793;

// The per-bin curves of the FFT grid of size nfft at rate fs, as a host fills them.
struct Grid {
  // n is the number of bins that callers pass on. A test may lower it after filling, as the oracle
  // test does, and the vectors then stay longer than n.
  int32_t n = 0;
  // phi holds sin^2(w / 2) for each bin. trig holds four values per bin, interleaved as cos w, cos
  // 2w, sin w, sin 2w, so bin k starts at 4 * k.
  std::vector<double> freq, phi, trig;
  double fs = 0;
};

Grid fftGrid(int32_t nfft, int32_t fs) {
  Grid g;
  // Bin 0 (0 Hz) and the bin at fs / 2 are both included: 4096 points give 2049 bins, 11.71875 Hz
  // apart at 48000.
  g.n = nfft / 2 + 1;
  g.fs = fs;
  for (int32_t k = 0; k < g.n; ++k) {
    // The cast comes first so that the division is done in double; in integers the bin frequencies
    // would be truncated to whole hertz.
    const double f = static_cast<double>(k) * fs / nfft;
    const double w = 2 * kTestPi * f / fs;
    g.freq.push_back(f);
    g.phi.push_back(std::sin(w / 2) * std::sin(w / 2));
    g.trig.insert(g.trig.end(), {std::cos(w), std::cos(2 * w), std::sin(w), std::sin(2 * w)});
  }
  return g;
}

// Uses the same angle as fftGrid, so responses evaluated here can be compared with results
// computed from phi and trig.
double angleOfBin(const Grid& g, int32_t k) { return 2 * kTestPi * g.freq[k] / g.fs; }

// ---- fdAeqIirFindBellFreq -------------------------------------------------------------------------

constexpr int32_t kUntouched = -12345;

TEST(FdAeqIirFindBellFreq, RunScan) {
  // Octave-spaced bins: bin k >= 1 at 100 * 2^(k-1) Hz, so every step between bins is log10 2 wide.
  const auto octaves = [](std::size_t n) {
    // Entry 0 stays at 0 Hz as in an FFT grid. The longest case has nine entries and so ends at
    // 12800 Hz, which keeps all usable bins between 20 Hz and 20 kHz and leaves the shift into the
    // audio band out of this test.
    std::vector<double> f(n, 0.0);
    for (std::size_t k = 1; k < n; ++k) f[k] = 100 * std::pow(2.0, static_cast<double>(k - 1));
    return f;
  };
  struct Case {
    const char* what;
    std::vector<double> corr;
    // runs is the expected return value, peak the bin of the largest deviation in the winning run,
    // and centre the first bin at or above the geometric mean of its end frequencies. In "width
    // outweighs depth", bins 1..4 span three octaves at depth 1 and beat one octave at 2.5. Their
    // ends, 100 and 800 Hz, have a mean of 283 Hz, so the centre is bin 3 at 400 Hz.
    int32_t runs, peak, centre;
  } cases[] = {
      {"nothing to correct", {9, 0.49, -0.49, 0, 0.3}, 0, kUntouched, kUntouched},
      {"+-0.5 belong to runs", {0, 0.5, 0.5, 0, -0.5, -0.5, -0.6}, 2, 6, 5},
      // Bin 3 only ends the positive run; the negative run is 4..5, open at the end, and wins the
      // tie of equal scores against the earlier run.
      {"five-bin example", {0, 1, 1, -1, -1, -1}, 2, 4, 5},
      {"later of two equal closed runs", {0, 2, 2, 0, 2, 2, 0}, 2, 4, 5},
      {"open run wins a tie", {0, 3, 3, 0, 0, 3, 3}, 2, 5, 6},
      {"only one-bin runs: the last", {0, 1, 0, -2, 0, 3, 0.1}, 3, 5, 5},
      {"equal maxima: the first", {0, 1, 4, 2, 4, 1, 0}, 1, 2, 3},
      {"negative run: the deepest", {0, -1, -3, -5, -2, 0.2}, 1, 3, 3},
      {"width outweighs depth", {0, 1, 1, 1, 1, 0, 2.5, 2.5, 0}, 2, 1, 3},
      {"depth outweighs width", {0, 1, 1, 0, 4, 4, 0}, 2, 4, 5},
      {"sign change ends a run, the bin is not examined again", {0, 1, 1, -1, -1, 0.4}, 2, 1, 2},
      {"bin ending a run starts nothing", {0, 2, 2, 2, -3, 0, 0}, 1, 1, 2},
  };
  for (const Case& c : cases) {
    const std::vector<double> freq = octaves(c.corr.size());
    // Both outputs are reset for each case, so a call that leaves them alone cannot pass on the
    // values of the case before.
    int32_t peak = kUntouched, centre = kUntouched;
    const int32_t n = static_cast<int32_t>(c.corr.size());
    EXPECT_EQ(fdAeqIirFindBellFreq(freq.data(), c.corr.data(), &peak, &centre, n), c.runs) << c.what;
    EXPECT_EQ(peak, c.peak) << c.what;
    EXPECT_EQ(centre, c.centre) << c.what;
  }
}

TEST(FdAeqIirFindBellFreq, CentreIsTheFirstBinAtTheGeometricMean) {
  // Linear axis 0, 10, 20, ...: a run over bins 2..18 (20 .. 180 Hz) has its geometric mean at 60 Hz,
  // bin 6 exactly; over bins 3..17 (30 .. 170 Hz) at 71.4 Hz, so bin 8 (the first at or above).
  for (const auto& [first, last, centre] : {std::tuple{2, 18, 6}, std::tuple{3, 17, 8}}) {
    std::vector<double> freq(25), corr(25, 0.0);
    for (int32_t k = 0; k < 25; ++k) freq[k] = 10.0 * k;
    // The small slope puts the largest value on the last bin of the run, 1.18 at bin 18 or 1.17 at
    // bin 17. Peak and centre then differ, and mixing them up would be noticed.
    for (int32_t k = first; k <= last; ++k) corr[k] = 1 + 0.01 * k;
    int32_t peak = kUntouched, c = kUntouched;
    EXPECT_EQ(fdAeqIirFindBellFreq(freq.data(), corr.data(), &peak, &c, 25), 1);
    EXPECT_EQ(c, centre) << first;
    EXPECT_EQ(peak, last) << first;
  }
}

TEST(FdAeqIirFindBellFreq, BinsAreMovedIntoTheAudioBandEachOnItsOwn) {
  // In the first case the run is bins 1..4, with its peak at 12 Hz and its mean at 8 Hz; both
  // climb to bin 5, the first at or above 20 Hz. In the third case the peak at 5 Hz climbs to bin
  // 3, while the centre is there already: the mean of 5 and 160 Hz is 28.3 Hz, and 40 Hz is the
  // first bin above it.
  struct Case {
    const char* what;
    std::vector<double> freq, corr;
    int32_t peak, centre;
  } cases[] = {
      {"run wholly below 20 Hz", {0, 4, 8, 12, 16, 21, 30}, {0, 1, 2, 3, 1, 0, 0}, 5, 5},
      {"run wholly above 20 kHz",
       {0, 15000, 19000, 20000, 21000, 22000, 23000}, {0, 0, 0, 0, 1, 3, 2}, 3, 3},
      {"only the peak leaves its run",
       {0, 5, 10, 40, 80, 160, 320}, {0, 6, 1, 1, 1, 1, 0}, 3, 3},
      {"no bin reaches 20 Hz: stops at the last bin", {0, 1, 2, 4, 8, 16}, {0, 1, 1, 1, 1, 1}, 5, 5},
      // freq[0] holds a value above 20 kHz: going down stops at bin 0 without reading it.
      {"none at or below 20 kHz: stops at bin 0",
       {30000, 21000, 22000, 23000, 24000}, {0, 1, 1, 1, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t peak = kUntouched, centre = kUntouched;
    const int32_t n = static_cast<int32_t>(c.freq.size());
    // The number of runs is not the point here; a positive count just confirms that peak and
    // centre were written.
    EXPECT_GT(fdAeqIirFindBellFreq(c.freq.data(), c.corr.data(), &peak, &centre, n), 0) << c.what;
    EXPECT_EQ(peak, c.peak) << c.what;
    EXPECT_EQ(centre, c.centre) << c.what;
  }
}

TEST(FdAeqIirFindBellFreq, ShortArraysGiveNothing) {
  const double freq[] = {0, 100}, corr[] = {5, 5};
  int32_t peak = kUntouched, centre = kUntouched;
  // Both corrections are 5, well beyond the 0.5 threshold, so a result of 0 for n = 1 shows that
  // bin 0 is never taken as a run.
  for (int32_t n : {1, 0, -4}) EXPECT_EQ(fdAeqIirFindBellFreq(freq, corr, &peak, &centre, n), 0);
  EXPECT_EQ(peak, kUntouched);
  EXPECT_EQ(centre, kUntouched);
  // Two bins: one usable bin makes a one-bin run (element 0 is not read).
  EXPECT_EQ(fdAeqIirFindBellFreq(freq, corr, &peak, &centre, 2), 1);
  EXPECT_EQ(peak, 1);
  EXPECT_EQ(centre, 1);
}

// ---- fdAeqIirFindBellQ ----------------------------------------------------------------------------

// Exhaustive oracle: the section's power ratio at every bin from its complex response in long
// double, each side taken up to (not including) its first bin within the +-0.1 dB ratios.
long double oracleScore(const Grid& g, const std::vector<double>& corr, int32_t c, const BellCoeffs& s) {
  std::vector<long double> ratio(g.n);
  for (int32_t k = 0; k < g.n; ++k) ratio[k] = std::norm(sectionResponse(s, angleOfBin(g, k)));
  const auto term = [&](int32_t k) {
    // A single bin contributes corr^2 - (corr - l)^2 = 2 corr l - l^2, the drop in squared error
    // when a bell of level l is subtracted. With corr = 6, a level of 6 scores 36 and a level of 3
    // scores 27; with corr = 0, a level of 1 costs 1.
    const long double l = 10 * std::log10(ratio[k]);
    return 2 * corr[k] * l - l * l;
  };
  // The bounds are power ratios: 10^(0.1/10) = 1.0233 and 10^(-0.1/10) = 0.9772. Working on the
  // ratio avoids a logarithm in the test.
  const auto inSkirt = [&](int32_t k) { return 0.9772L < ratio[k] && ratio[k] < 1.0233L; };
  // The starting bin counts unconditionally, even inside the skirt. Each side then stops at its
  // first skirt bin and does not resume, so a flat bell scores just this one term, which is zero.
  long double score = term(c);
  for (int32_t k = c - 1; k >= 0 && !inSkirt(k); --k) score += term(k);
  for (int32_t k = c + 1; k < g.n && !inSkirt(k); ++k) score += term(k);
  return score;
}

// A correction curve with a boost around 1 kHz, a cut around 150 Hz and a ripple.
std::vector<double> bumpyCurve(const Grid& g) {
  std::vector<double> corr(g.n, 0.0);
  // Starts at 1 because the logarithm of the 0 Hz bin is minus infinity; that bin keeps a
  // correction of 0.
  for (int32_t k = 1; k < g.n; ++k) {
    const double oct = std::log2(g.freq[k] / 1000);
    const double octLow = std::log2(g.freq[k] / 150);
    corr[k] = 6 * std::exp(-oct * oct / 0.18) - 4 * std::exp(-octLow * octLow / 0.5) +
              0.3 * std::sin(0.05 * k);
  }
  return corr;
}

TEST(FdAeqIirFindBellQ, MatchesAnExhaustiveOracle) {
  // The grid stops short of the Nyquist bin (where every bell is flat), so that a centre at the last
  // bin still sees a bell.
  Grid g = fftGrid(4096, 48000);
  // Only the count shrinks; phi and freq keep their 2049 entries. The last bin in use is 899, at
  // about 10535 Hz.
  g.n = 900;
  const std::vector<double> bumpy = bumpyCurve(g), flatCut(g.n, -3.0);
  struct Case {
    // centre is the bin where scoring starts and need not lie at freqHz. Bin 85 is 996.09 Hz and
    // matches its bell, while the cases at bin 0 and at the last bin start away from the bell's
    // own centre and leave one side without bins.
    int32_t centre, freqHz, gainIdx;
    // onFlatCut selects the constant -3 dB curve. helps says whether the best bell over the whole
    // Q grid should score above 1: a -3 dB bell (index 24) does on that curve, a boost does not.
    bool onFlatCut, helps;
  } cases[] = {{85, 996, 42, false, true},       {13, 152, 22, false, true},
               {85, 996, 50, false, true},       {400, 4687, 36, false, false},
               {0, 25, 24, true, true},          {0, 100, 40, true, false},
               {g.n - 1, 10000, 24, true, true}, {g.n - 1, 9000, 50, true, false}};
  for (const Case& c : cases) {
    const std::vector<double>& corr = c.onFlatCut ? flatCut : bumpy;
    std::vector<long double> oracle;
    // The slow oracle runs once per Q. The loop over qMax then needs just a running maximum to
    // know the right answer for each limit.
    for (int32_t qi = 0; qi <= 100; ++qi)
      oracle.push_back(oracleScore(g, corr, c.centre, design(c.freqHz, c.gainIdx, qi, 48000)));
    // For every qMax, the result is the oracle's best over 0 .. qMax, and qIdx the lowest index
    // holding it (where another index comes within rounding of it, either may win).
    long double runningBest = -1e10L;
    int32_t runningIdx = -1;
    for (int32_t qMax = 0; qMax <= 100; ++qMax) {
      // The strict comparison keeps the lowest index among equal scores, the same tie rule that is
      // expected of the function.
      if (oracle[qMax] > runningBest) {
        runningBest = oracle[qMax];
        runningIdx = qMax;
      }
      int32_t qIdx = kUntouched;
      const double best = fdAeqIirFindBellQ(c.centre, corr.data(), g.phi.data(), c.freqHz, c.gainIdx,
                                            &qIdx, qMax, 48000, g.n);
      const double tol = 1e-9 * (1 + std::fabs(best));
      ASSERT_NEAR(best, static_cast<double>(runningBest), tol) << c.centre << " qMax " << qMax;
      ASSERT_TRUE(qIdx >= 0 && qIdx <= qMax) << qIdx;
      // Two Q values can score so nearly alike that double and long double rank them differently.
      // In that case the chosen index only has to reach the best score; otherwise it must match
      // exactly.
      bool nearTie = false;
      for (int32_t qi = 0; qi <= qMax; ++qi)
        nearTie |= qi != runningIdx && std::fabs(static_cast<double>(oracle[qi] - runningBest)) < 10 * tol;
      if (nearTie)
        EXPECT_NEAR(static_cast<double>(oracle[qIdx]), best, tol) << c.centre << " qMax " << qMax;
      else
        EXPECT_EQ(qIdx, runningIdx) << c.centre << " qMax " << qMax;
    }
    // By now runningBest covers the full Q grid. This confirms that the table really contains both
    // worthwhile and useless bells.
    EXPECT_EQ(runningBest > 1.0L, c.helps) << c.centre << " " << c.freqHz << " " << c.gainIdx;
  }
}

TEST(FdAeqIirFindBellQ, FlatBellScoresZeroAndTheLowestQWinsTies) {
  const Grid g = fftGrid(1024, 48000);
  const std::vector<double> corr = bumpyCurve(g);
  for (int32_t centre : {0, 21, g.n - 1}) {
    int32_t qIdx = kUntouched;
    // A level of 0 dB makes the score 2 corr * 0 - 0 = 0 for each Q, so 101 candidates tie and
    // index 0 has to win. The centres include both ends of the grid.
    EXPECT_EQ(fdAeqIirFindBellQ(centre, corr.data(), g.phi.data(), 1000, 30, &qIdx, 100, 48000, g.n), 0.0);
    EXPECT_EQ(qIdx, 0);
  }
}

TEST(FdAeqIirFindBellQ, QIndexLimits) {
  const Grid g = fftGrid(2048, 48000);
  const std::vector<double> corr = bumpyCurve(g);
  const auto find = [&](int32_t qMax, int32_t& qIdx) {
    return fdAeqIirFindBellQ(42, corr.data(), g.phi.data(), 996, 44, &qIdx, qMax, 48000, g.n);
  };
  int32_t q0 = kUntouched, q100 = kUntouched, q150 = kUntouched, qNone = kUntouched;
  const double best0 = find(0, q0);
  EXPECT_EQ(q0, 0);
  EXPECT_NEAR(best0, static_cast<double>(oracleScore(g, corr, 42, design(996, 44, 0, 48000))), 1e-9 * std::fabs(best0));
  const double best100 = find(100, q100);
  // A limit beyond the grid must act like 100, with the same score and index, and must not read
  // past the last Q.
  EXPECT_EQ(find(150, q150), best100);
  EXPECT_EQ(q150, q100);
  // With no Q to try, the search returns its starting value of -1e10 and leaves the index
  // unwritten.
  EXPECT_EQ(find(-1, qNone), -1e10);
  EXPECT_EQ(qNone, kUntouched);
}

TEST(FdAeqIirFindBellQ, RejectedInputReadsNothing) {
  // The curves are null: any read would fault.
  struct Case {
    // In order: centre below 0, centre equal to n, gain index above and below the grid, frequency
    // 0, frequency at half the design rate for 48000 and for 44100, and no bins at all. Each must
    // be refused before the curves are touched.
    int32_t centre, freqHz, gainIdx, fs, n;
  } cases[] = {{-1, 1000, 40, 48000, 10},  {10, 1000, 40, 48000, 10}, {3, 1000, 61, 48000, 10},
               {3, 1000, -1, 48000, 10},   {3, 0, 40, 48000, 10},     {3, 24000, 40, 48000, 10},
               {3, 48000, 40, 44100, 10},  {0, 1000, 40, 48000, 0}};
  for (const Case& c : cases) {
    int32_t qIdx = kUntouched;
    // The value -1e10 fails the score > 0 test in a loop like the one in BellLoop, so a refused
    // bell ends that loop instead of being applied.
    EXPECT_EQ(fdAeqIirFindBellQ(c.centre, nullptr, nullptr, c.freqHz, c.gainIdx, &qIdx, 100, c.fs, c.n), -1e10);
    EXPECT_EQ(qIdx, kUntouched);
  }
}

// ---- fdAeqIirApplyBell ----------------------------------------------------------------------------

TEST(FdAeqIirApplyBell, LevelAndPhaseOfTheSectionResponse) {
  const Grid g = fftGrid(2048, 48000);
  // The 96000 case still uses the grid made for 48000. That is sound because the response of a
  // section depends only on its coefficients and the angle w, and both sides of the comparison use
  // the grid's angle.
  for (const BellCase& b : {BellCase{1000, 42, 16, 48000}, BellCase{80, 10, 60, 48000},
                            BellCase{12000, 55, 90, 48000}, BellCase{45, 20, 30, 96000}}) {
    std::vector<double> corr = ameq::test::randomArray(g.n, 3, -5, 5), phase = ameq::test::randomArray(g.n, 4);
    const std::vector<double> corr0 = corr, phase0 = phase;
    fdAeqIirApplyBell(corr.data(), g.phi.data(), g.trig.data(), b.f, b.gainIdx, b.qIdx, phase.data(), b.fs, g.n);
    const BellCoeffs c = design(b.f, b.gainIdx, b.qIdx, b.fs);
    for (int32_t k = 0; k < g.n; ++k) {
      const Complex h = sectionResponse(c, angleOfBin(g, k));
      // The level is subtracted, because corr holds what is still to be corrected, while the phase
      // is added up over the bells applied.
      ASSERT_NEAR(corr0[k] - corr[k], static_cast<double>(20 * std::log10(std::abs(h))), 1e-8) << b.f << " bin " << k;
      ASSERT_NEAR(phase[k] - phase0[k], static_cast<double>(std::arg(h)), 1e-9) << b.f << " bin " << k;
    }
    EXPECT_EQ(phase[0], phase0[0]) << "the 0 Hz bin gains no phase";
    EXPECT_NEAR(corr[0], corr0[0], 1e-9) << "nor level";
  }
}

TEST(FdAeqIirApplyBell, MirroredCutRestoresAndFlatBellChangesNothing) {
  const Grid g = fftGrid(4096, 48000);
  const std::vector<double> corr0 = bumpyCurve(g), phase0 = ameq::test::randomArray(g.n, 9);
  for (int32_t gain : {0, 17, 42, 60}) {
    std::vector<double> corr = corr0, phase = phase0;
    fdAeqIirApplyBell(corr.data(), g.phi.data(), g.trig.data(), 700, gain, 40, phase.data(), 48000, g.n);
    // Makes sure that the first call really changed the curve, so that restoring it means
    // something.
    EXPECT_FALSE(ameq::test::bitEqual(corr, corr0));
    fdAeqIirApplyBell(corr.data(), g.phi.data(), g.trig.data(), 700, 60 - gain, 40, phase.data(), 48000, g.n);
    for (int32_t k = 0; k < g.n; ++k) {
      // The mirrored bell has the reciprocal response, so its level and phase cancel those of the
      // first call up to rounding.
      ASSERT_NEAR(corr[k], corr0[k], 1e-11) << gain << " " << k;
      ASSERT_NEAR(phase[k], phase0[k], 1e-11) << gain << " " << k;
    }
  }
  std::vector<double> corr = corr0, phase = phase0;
  fdAeqIirApplyBell(corr.data(), g.phi.data(), g.trig.data(), 700, 30, 40, phase.data(), 48000, g.n);
  for (int32_t k = 0; k < g.n; ++k) {
    ASSERT_NEAR(corr[k], corr0[k], 1e-12) << k;
    ASSERT_NEAR(phase[k], phase0[k], 1e-12) << k;
  }
}

TEST(FdAeqIirApplyBell, RejectedBellOrNoBinsChangeNothing) {
  const Grid g = fftGrid(256, 48000);
  const std::vector<double> corr0 = ameq::test::randomArray(g.n, 1), phase0 = ameq::test::randomArray(g.n, 2);
  for (const BellCase& b : {BellCase{1000, 61, 10, 48000}, BellCase{1000, 40, 101, 48000},
                            BellCase{0, 40, 10, 48000}, BellCase{24000, 40, 10, 48000},
                            BellCase{1000, 40, 10, 48000}}) {
    std::vector<double> corr = corr0, phase = phase0;
    // The last case is a valid bell run with n = 0. The other four keep the full grid and have to
    // be refused for their gain index, Q index or frequency.
    const int32_t n = b.gainIdx == 40 && b.qIdx == 10 && b.f == 1000 ? 0 : g.n;
    fdAeqIirApplyBell(corr.data(), g.phi.data(), g.trig.data(), b.f, b.gainIdx, b.qIdx, phase.data(), b.fs, n);
    EXPECT_TRUE(ameq::test::bitEqual(corr, corr0)) << b.f;
    EXPECT_TRUE(ameq::test::bitEqual(phase, phase0)) << b.f;
  }
}

// ---- fdAeqCorrUpdateCurve -------------------------------------------------------------------------

double raisedCosine(double x, double centre, double width) {
  // Falls from 1 at the centre through 0.5 at half the width to 0 at the full width. Results are
  // compared with it exactly, so even a harmless rearrangement of this expression may upset the
  // tests that use it.
  return 0.5 * (1 + std::cos(kTestPi * (x - centre) / width));
}

TEST(FdAeqCorrUpdateCurve, WindowRegionsAndTheirBoundaries) {
  // f1 = 100 Hz (La = 2), f2 = 1000 Hz (Lb = 3), one octave rising, two octaves falling.
  const double lo = 2 - 0.301, hi = 3 + 0.301 * 2;
  // The axis is log10 of the frequency, so minus infinity stands for the 0 Hz bin, and an octave
  // is 0.301. At the lower edge lo the weight is exactly 0, while hi still belongs to the falling
  // edge, where the cosine formula gives a value that may differ from 0 by rounding.
  const std::vector<double> axis = {-INFINITY, 1.0, lo, 1.8, 2.0, 2.5, 3.0, 3.3, hi, 3.7, 4.0};
  const std::vector<double> expected = {0, 0, 0, raisedCosine(1.8, 2, 0.301), 1, 1, 1,
                                        raisedCosine(3.3, 3, 0.602), raisedCosine(hi, 3, 0.602), 0, 0};
  std::vector<double> weight = ameq::test::sentinelArray(axis.size() + 1);
  // The eighth argument selects the window (0) or the notch (1). The 0.25 is the level that a
  // notch goes down to; the window ignores it and still runs from 0 to 1.
  fdAeqCorrUpdateCurve(axis.data(), 100, 1000, 0.25, 0, 1, 2, 0, weight.data(), static_cast<int32_t>(axis.size()));
  for (std::size_t i = 0; i < axis.size(); ++i) EXPECT_EQ(weight[i], expected[i]) << i;
  EXPECT_NEAR(weight[8], 0, 1e-15);
  EXPECT_EQ(ameq::test::countWritten(weight, axis.size(), axis.size() + 1), 0u);
}

TEST(FdAeqCorrUpdateCurve, WindowWithoutEdgesOrFlatTop) {
  const std::vector<double> axis = {1.0, 1.8, 2.0, 2.2, 2.5, 3.0, 3.2, 3.5};
  const int32_t n = static_cast<int32_t>(axis.size());
  // An edge of zero octaves becomes a step, and the two ends treat the boundary differently: a bin
  // exactly at f1 gets 0 when there is no rising edge, while a bin exactly at f2 keeps 1 when
  // there is no falling edge.
  struct Case {
    const char* what;
    double f1, f2, octLow, octHigh;
    std::vector<double> expected;
  } cases[] = {
      {"no rising edge", 100, 1000, 0, 1, {0, 0, 0, 1, 1, 1, raisedCosine(3.2, 3, 0.301), 0}},
      {"no falling edge", 100, 1000, 1, 0, {0, raisedCosine(1.8, 2, 0.301), 1, 1, 1, 1, 0, 0}},
      {"no edges", 100, 1000, 0, 0, {0, 0, 0, 1, 1, 1, 0, 0}},
      {"f1 = f2", 1000, 1000, 1, 1,
       {0, 0, 0, 0, 0, 1, raisedCosine(3.2, 3, 0.301), 0}},
  };
  for (const Case& c : cases) {
    std::vector<double> weight = ameq::test::sentinelArray(axis.size());
    fdAeqCorrUpdateCurve(axis.data(), c.f1, c.f2, 0, 0, c.octLow, c.octHigh, 0, weight.data(), n);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(weight[i], c.expected[i]) << c.what << " " << i;
  }
}

TEST(FdAeqCorrUpdateCurve, EveryScanEndsAtN) {
  // An axis that never rises above the window's or the notch's upper edge, held in exactly n
  // doubles: the scans stop at n.
  const std::vector<double> axis = {1.0, 2.2, 2.5};
  std::vector<double> weight = ameq::test::sentinelArray(3);
  fdAeqCorrUpdateCurve(axis.data(), 10, 10000, 0, 0, 1, 1, 0, weight.data(), 3);
  EXPECT_EQ(weight, (std::vector<double>{1, 1, 1}));
  // These axes lie wholly below the lower edge of the window and of the notch, so the search for
  // the first bin inside runs to the end. The window then gives zeros, and the notch leaves the
  // weights as they were.
  for (double lowAxis : {1.0, 2.0}) {
    const std::vector<double> few(3, lowAxis);
    std::vector<double> w = ameq::test::sentinelArray(3);
    fdAeqCorrUpdateCurve(few.data(), 1000, 2000, 0, 0, 1, 1, 0, w.data(), 3);
    EXPECT_EQ(w, (std::vector<double>{0, 0, 0}));
    std::vector<double> ones(3, 1.0);
    fdAeqCorrUpdateCurve(few.data(), 1000, 0, 0, 0, 1, 0, 1, ones.data(), 3);  // notch never reached
    EXPECT_EQ(ones, (std::vector<double>(3, 1.0)));
  }
  std::vector<double> ones(3, 1.0);
  // The notch around 300 Hz spans 2.176 to 2.778 on the log axis. The bin at 2.2 is the first
  // inside, and 2.5 is the last bin of the array, so the scan ends at n before it finds the upper
  // edge.
  fdAeqCorrUpdateCurve(axis.data(), 300, 0, 0, 0, 2, 0, 1, ones.data(), 3);  // notch runs off the end
  EXPECT_EQ(ones[0], 1.0);
  EXPECT_EQ(ones[1], 1.0);  // the first bin inside the notch
  EXPECT_EQ(ones[2], 1 - raisedCosine(2.5, std::log10(300.0), 0.301));
  std::vector<double> untouched = ameq::test::sentinelArray(3);
  // Zero and negative counts write nothing, whatever the mode; the last call checks this for a
  // mode value other than 0 and 1.
  fdAeqCorrUpdateCurve(axis.data(), 100, 1000, 0, 0, 1, 1, 0, untouched.data(), 0);
  fdAeqCorrUpdateCurve(axis.data(), 100, 1000, 0, 0, 1, 1, 0, untouched.data(), -2);
  fdAeqCorrUpdateCurve(axis.data(), 100, 1000, 0, 0, 1, 1, 5, untouched.data(), 0);
  EXPECT_TRUE(ameq::test::allSentinel(untouched));
}

TEST(FdAeqCorrUpdateCurve, NotchBoundaries) {
  // Centre 1 kHz (La = 3), two octaves wide: lo = 3 - 0.301, hi = 3 + 0.301.
  const double lo = 3 - 0.1505 * 2, hi = 3 + 0.1505 * 2;
  const std::vector<double> axis = {2.0, lo, 2.8, 2.9, 3.0, 3.1, hi, 3.5};
  const int32_t n = static_cast<int32_t>(axis.size());
  const auto dip = [&](double x) { return raisedCosine(x, 3, 0.301); };
  {  // depth 1 on a curve of ones: bin 2 (2.8) is the first inside and keeps its weight
    std::vector<double> w(n, 1.0);
    // A notch takes its centre from f1, its level from the fourth argument and its full width in
    // octaves from the sixth. The -1 values fill the places of f2 and the falling edge, which it
    // does not use.
    fdAeqCorrUpdateCurve(axis.data(), 1000, -1, 0, 0, 2, -1, 1, w.data(), n);
    const std::vector<double> expected = {1, 1, 1, 1 - dip(2.9), 0, 1 - dip(3.1), 1, 1};
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(w[i], expected[i]) << i;
  }
  {  // level 1: unchanged
    // Level 1 means a depth of 0, so subtracting the dip must leave random weights identical to
    // the bit.
    std::vector<double> w = ameq::test::randomArray(n, 5, 0, 1);
    const std::vector<double> before = w;
    fdAeqCorrUpdateCurve(axis.data(), 1000, -1, 1, 0, 2, -1, 1, w.data(), n);
    EXPECT_TRUE(ameq::test::bitEqual(w, before));
  }
  {  // a bin exactly at the centre that is the first inside the notch keeps its weight
    const std::vector<double> shortAxis = {2.0, 3.0, 3.1, 3.5};
    std::vector<double> w(4, 1.0);
    fdAeqCorrUpdateCurve(shortAxis.data(), 1000, -1, 0, 0, 2, -1, 1, w.data(), 4);
    EXPECT_EQ(w, (std::vector<double>{1, 1, 1 - dip(3.1), 1}));
  }
  {  // never below 0, and a weight of 0 stays 0; partial depth
    std::vector<double> w = {0.5, 0.5, 0.5, 0.2, 0.0, 0.9, 0.5, 0.5};
    fdAeqCorrUpdateCurve(axis.data(), 1000, -1, 0.25, 0, 2, -1, 1, w.data(), n);
    // The notch subtracts (1 - level) * dip instead of scaling the weight. dip(2.9) is about 0.564
    // before the factor 0.75 and about 0.752 raw, so 0.2 would go below zero and is held at 0,
    // while 0.9 ends near 0.336.
    const double v3 = 0.2 - 0.75 * dip(2.9), v5 = 0.9 - 0.75 * dip(3.1);
    const std::vector<double> expected = {0.5, 0.5, 0.5, v3 >= 0 ? v3 : 0, 0, v5 >= 0 ? v5 : 0, 0.5, 0.5};
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(w[i], expected[i]) << i;
      EXPECT_GE(w[i], 0) << i;
    }
    EXPECT_EQ(w[3], 0.0);
  }
}

// ---- the whole bell loop --------------------------------------------------------------------------

TEST(BellLoop, BellsPlacedOneByOneReduceTheError) {
  const int32_t fs = 48000;
  const Grid g = fftGrid(8192, fs);
  // Peaks and dips on a log axis, plus a slow tilt.
  std::vector<double> corr(g.n, 0.0);
  struct Bump {
    double fc, db, octWidth;
  } bumps[] = {{60, 7, 0.4}, {250, -5, 0.7}, {1500, 4, 0.3}, {6000, -6, 1.0}, {11000, 3, 0.2}};
  for (int32_t k = 1; k < g.n; ++k)
    for (const Bump& b : bumps) {
      const double oct = std::log2(g.freq[k] / b.fc) / b.octWidth;
      corr[k] += b.db * std::exp(-oct * oct);
    }
  std::vector<double> phase(g.n, 0.0);
  // Sums the squared remaining correction between 20 Hz and 20 kHz. It captures corr by reference,
  // so each call measures the curve as the bells applied so far have left it.
  const auto bandError = [&] {
    double e = 0;
    for (int32_t k = 1; k < g.n; ++k)
      if (g.freq[k] >= 20 && g.freq[k] <= 20000) e += corr[k] * corr[k];
    return e;
  };
  std::vector<double> errors = {bandError()};
  int32_t bells = 0;
  // The cap of 40 keeps the test finite if the search never reports that it is done.
  for (; bells < 40; ++bells) {
    int32_t peak = -1, centre = -1;
    // A return of 0 means that no bin is left at or beyond 0.5 dB, and the two indices were then
    // not written.
    if (fdAeqIirFindBellFreq(g.freq.data(), corr.data(), &peak, &centre, g.n) == 0) break;
    const int32_t freqHz = ameq::truncToInt(g.freq[peak]);
    // Converts dB to a grid index in steps of 0.5: a remaining 7 dB gives 30 + 14 = 44, and -5 dB
    // gives 20. Rounding before the truncation makes it the nearest step for both signs.
    int32_t gainIdx = 30 + ameq::truncToInt(std::round(corr[peak] / 0.5));
    // Corrections beyond 15 dB are clamped to the ends of the grid; without this, the bell would
    // be rejected and the loop would stop early.
    gainIdx = gainIdx < 0 ? 0 : gainIdx > 60 ? 60 : gainIdx;
    int32_t qIdx = -1;
    const double score = fdAeqIirFindBellQ(peak, corr.data(), g.phi.data(), freqHz, gainIdx, &qIdx, 100, fs, g.n);
    // A score of 0 or less means that no Q lowers the squared error. Written as a negation, the
    // test also stops on a NaN.
    if (!(score > 0)) break;
    ASSERT_GE(qIdx, 0);
    // Updating corr is what moves the loop on. Without it the next search would find the same peak
    // again.
    fdAeqIirApplyBell(corr.data(), g.phi.data(), g.trig.data(), freqHz, gainIdx, qIdx, phase.data(), fs, g.n);
    errors.push_back(bandError());
  }
  ASSERT_GE(bells, 5);
  EXPECT_LT(errors.back(), 0.05 * errors.front());
  // Each committed bell had a positive score: it lowered the squared error on the bins it counted,
  // and so, up to its sub-0.1 dB skirt, over the band.
  for (std::size_t i = 1; i < errors.size(); ++i) EXPECT_LT(errors[i], errors[i - 1]) << "bell " << i;
}

// ---- fdAeqFirCut ----------------------------------------------------------------------------------

// A desired response given as its circular time response x (nfft samples): level and phase of
// bins 0 .. nfft/2 from a direct transform in long double.
struct Desired {
  // Both vectors hold nfft / 2 + 1 entries; phase may stay empty when minimum phase is asked for,
  // since it is not read then.
  std::vector<double> magDb, phase;
};

Desired desiredFromTime(const std::vector<double>& x) {
  const std::size_t nfft = x.size();
  Desired d;
  for (std::size_t m = 0; m <= nfft / 2; ++m) {
    Complex sum = 0;
    for (std::size_t t = 0; t < nfft; ++t) {
      // Skipping zero samples keeps the direct transform fast for pulse inputs, where just a few
      // of the nfft samples contribute.
      if (x[t] == 0) continue;
      // Reducing m * t modulo nfft keeps the angle within one turn, so no precision is lost on
      // large arguments.
      const long double a = -2 * 3.141592653589793238462643383279502884L * static_cast<long double>((m * t) % nfft) / nfft;
      sum += static_cast<long double>(x[t]) * std::polar(1.0L, a);
    }
    d.magDb.push_back(static_cast<double>(10 * std::log10(std::norm(sum))));
    d.phase.push_back(static_cast<double>(std::arg(sum)));
  }
  return d;
}

// A circular response of pulses: (time, height) with negative times before time zero.
std::vector<double> pulses(int32_t nfft, std::initializer_list<std::pair<int32_t, double>> list) {
  std::vector<double> x(nfft, 0.0);
  // The remainder of a negative number is negative in C++, hence the second step: -100 in 1024
  // gives -100, then 924. Pulses at the same place add up.
  for (const auto& [time, height] : list) x[(time % nfft + nfft) % nfft] += height;
  return x;
}

struct FirResult {
  int32_t lead;
  std::vector<double> fir, outDb, outPhase;
};

FirResult firCut(const Desired& d, int32_t taps, int32_t mode, double preMs, int32_t nfft, bool readPhase = true) {
  FirResult r;
  // Each output gets one element more than the call may write, and its sentinel must survive.
  r.fir = ameq::test::sentinelArray(taps + 1);
  r.outDb = ameq::test::sentinelArray(nfft / 2 + 2);
  r.outPhase = ameq::test::sentinelArray(nfft / 2 + 2);
  // lead is the tap that holds time zero, so tap j carries the sample at time j - lead. A null
  // phase pointer makes any read of it fault, which is how the minimum-phase test shows that the
  // phase is not needed.
  r.lead = fdAeqFirCut(d.magDb.data(), readPhase ? d.phase.data() : nullptr, r.fir.data(), r.outDb.data(),
                       r.outPhase.data(), taps, mode, preMs, nfft);
  return r;
}

// Index and height of the largest |tap|.
std::pair<int32_t, double> largestTap(const std::vector<double>& fir, int32_t taps) {
  int32_t at = 0;
  // The search covers taps entries only and so leaves out the trailing sentinel. On equal heights
  // the first tap wins.
  for (int32_t j = 1; j < taps; ++j)
    if (std::fabs(fir[j]) > std::fabs(fir[at])) at = j;
  return {at, fir[at]};
}

// The reported response against a direct transform of the cut FIR, referred to its time-zero tap.
void expectReportedResponse(const FirResult& r, int32_t taps, int32_t nfft, const char* what) {
  const int32_t half = nfft / 2;
  EXPECT_EQ(ameq::test::countWritten(r.fir, taps, taps + 1), 0u) << what;
  EXPECT_EQ(ameq::test::countWritten(r.outDb, half + 1, half + 2), 0u) << what;
  EXPECT_EQ(ameq::test::countWritten(r.outPhase, half + 1, half + 2), 0u) << what;
  // The phase at half the sampling rate is reported as 0 by convention, which is why the loop
  // below leaves that bin out of its phase check.
  EXPECT_EQ(r.outPhase[half], 0.0) << what;
  for (int32_t m = 0; m <= half; ++m) {
    Complex h = 0;
    for (int32_t j = 0; j < taps; ++j) {
      // j - lead is negative for taps ahead of time zero, so the product with m is brought into 0
      // .. nfft - 1 before it becomes an angle.
      const int64_t t = ((static_cast<int64_t>(j - r.lead) * m) % nfft + nfft) % nfft;
      h += static_cast<long double>(r.fir[j]) *
           std::polar(1.0L, -2 * 3.141592653589793238462643383279502884L * t / nfft);
    }
    const long double power = std::norm(h);
    // The small floor inside the logarithm turns a silent bin into -200 dB instead of minus
    // infinity, so the reported level is always finite.
    ASSERT_NEAR(r.outDb[m], static_cast<double>(10 * std::log10(power + 1e-20L)), 1e-9) << what << " bin " << m;
    // Where the power is nearly zero the angle is mostly rounding noise and is not compared.
    if (m < half && power > 1e-12) {
      // The remainder maps the difference into -pi .. pi, so phases just either side of the wrap
      // count as equal.
      const double dp = std::remainder(r.outPhase[m] - static_cast<double>(std::arg(h)), 2 * kTestPi);
      ASSERT_NEAR(dp, 0, 1e-9) << what << " bin " << m;
    }
  }
}

TEST(FdAeqFirCut, LeadsForPulses) {
  const int32_t nfft = 1024, taps = 512;
  const Desired late = desiredFromTime(pulses(nfft, {{10, 1.0}}));
  const Desired early = desiredFromTime(pulses(nfft, {{-100, 1.0}}));
  const Desired atZero = desiredFromTime(pulses(nfft, {{0, 1.0}}));
  struct Case {
    const char* what;
    // Refers to one of the three responses above, which spares copies but means that they have to
    // outlive the table.
    const Desired& d;
    int32_t taps, mode;
    double preMs;
    // In mode 0 the lead is the pre-roll in ms times 48, truncated and clamped to 0 .. taps: 0.99
    // gives 47.52, so 47, and 50 gives 2400, so 512. The pulse lands on tap lead + time: 120 + 10
    // = 130 for the late pulse, 120 - 100 = 20 for the early one.
    int32_t lead, pulseTap;
  } cases[] = {
      {"mode 0, 2.5 ms", late, taps, 0, 2.5, 120, 130},
      {"mode 0, truncation", late, taps, 0, 0.99, 47, 57},
      {"mode 0, negative lead clamped", late, taps, 0, -3, 0, 10},
      {"mode 0, lead beyond taps clamped", early, taps, 0, 50, taps, taps - 100},
      {"mode 0, early pulse", early, taps, 0, 2.5, 120, 20},
      {"mode 4, even taps", late, taps, 4, 0, 256, 266},
      {"mode 4, odd taps", late, 511, 4, 0, 255, 265},
      // Every lead from 48 holds a pulse at time d >= 0: the smallest wins.
      {"mode 1, late pulse", late, taps, 1, 0, 48, 58},
      {"mode 2, late pulse", late, taps, 2, 0, 48, 58},
      {"mode 3, late pulse", late, taps, 3, 0, 48, 58},
      {"mode 6, late pulse", late, taps, 6, 0, 48, 58},
      {"mode -1, late pulse", late, taps, -1, 0, 48, 58},
      // A pulse d samples early: the smallest lead that holds it.
      {"mode 1, early pulse", early, taps, 1, 0, 100, 0},
      {"mode 3, early pulse", early, taps, 3, 0, 100, 0},
      {"mode 1, pulse at zero", atZero, taps, 1, 0, 48, 48},
      // taps below 96: no lead satisfies the rule, which falls back to taps/2.
      {"energy rule, 95 taps", late, 95, 1, 0, 47, 57},
      {"energy rule, 96 taps", late, 96, 1, 0, 48, 58},
  };
  for (const Case& c : cases) {
    const FirResult r = firCut(c.d, c.taps, c.mode, c.preMs, nfft);
    EXPECT_EQ(r.lead, c.lead) << c.what;
    const auto [at, height] = largestTap(r.fir, c.taps);
    EXPECT_EQ(at, c.pulseTap) << c.what;
    EXPECT_NEAR(height, 1.0, 1e-12) << c.what;
    for (int32_t j = 0; j < c.taps; ++j)
      if (j != at) {
        ASSERT_NEAR(r.fir[j], 0, 1e-12) << c.what << " tap " << j;
      }
    expectReportedResponse(r, c.taps, nfft, c.what);
  }
}

TEST(FdAeqFirCut, EnergyFactors) {
  // A main pulse at time zero and a small pre-echo 100 samples before it: the windows with leads of
  // 100 or more hold 1 + p^2 of energy, the shorter ones 1. Mode 1 takes the most energy; modes 2
  // and 3 accept a window that misses at most 1/1.003 and 1/1.0005 of it.
  const int32_t nfft = 1024, taps = 512;
  struct Case {
    // With pre = 0.03 the total is 1.0009. Mode 2 needs 1.0009 / 1.003, less than 1, so the short
    // lead of 48 will do; mode 3 needs 1.0009 / 1.0005, more than 1, and must go to 100. At 0.02
    // the total of 1.0004 satisfies mode 3 with 48 as well. Modes 7 and -5 give the same leads as
    // mode 3.
    double pre;
    int32_t mode, lead;
  } cases[] = {{0.03, 1, 100}, {0.03, 2, 48}, {0.03, 3, 100}, {0.03, 7, 100},
               {0.02, 1, 100}, {0.02, 2, 48}, {0.02, 3, 48},  {0.02, -5, 48},
               {0.06, 2, 100}};
  for (const Case& c : cases) {
    const Desired d = desiredFromTime(pulses(nfft, {{0, 1.0}, {-100, c.pre}}));
    const FirResult r = firCut(d, taps, c.mode, 0, nfft);
    EXPECT_EQ(r.lead, c.lead) << c.pre << " mode " << c.mode;
    EXPECT_NEAR(r.fir[c.lead], 1.0, 1e-12) << c.pre << " mode " << c.mode;
  }
}

TEST(FdAeqFirCut, WholeLengthCutKeepsTheResponse) {
  // taps = nfft: nothing is cut away, the FIR is the circular response rotated by lead, and the
  // reported response is the desired one.
  const int32_t nfft = 512;
  const std::vector<double> x = ameq::test::randomArray(nfft, 21);
  const Desired d = desiredFromTime(x);
  // Mode 0 gives 1.5 * 48 = 72 and mode 4 half of 512. Under the energy rule a window of the full
  // length holds everything at any lead, so the smallest one, 48, wins.
  for (const auto& [mode, preMs, lead] : {std::tuple{0, 1.5, 72}, std::tuple{4, 0.0, 256}, std::tuple{1, 0.0, 48},
                                          std::tuple{2, 0.0, 48}, std::tuple{3, 0.0, 48}}) {
    const FirResult r = firCut(d, nfft, mode, preMs, nfft);
    EXPECT_EQ(r.lead, lead) << mode;
    for (int32_t j = 0; j < nfft; ++j) ASSERT_NEAR(r.fir[j], x[(j - lead + nfft) % nfft], 1e-12) << mode << " " << j;
    for (int32_t m = 0; m <= nfft / 2; ++m) {
      ASSERT_NEAR(r.outDb[m], d.magDb[m], 1e-9) << mode << " bin " << m;
      if (m >= 1 && m < nfft / 2) {
        ASSERT_NEAR(std::remainder(r.outPhase[m] - d.phase[m], 2 * kTestPi), 0, 1e-9) << mode << " bin " << m;
      }
    }
    EXPECT_EQ(r.outPhase[nfft / 2], 0.0);
    expectReportedResponse(r, nfft, nfft, "whole length");
  }
}

TEST(FdAeqFirCut, ShortCutOfARandomResponse) {
  // A response longer than the FIR: the report is the response of what was kept, in every mode.
  const int32_t nfft = 1024;
  std::vector<double> x = ameq::test::randomArray(nfft, 8);
  // The decay follows the circular distance from time zero, so the energy gathers around it on
  // both sides and 300 taps cut off a small but real tail.
  for (int32_t t = 0; t < nfft; ++t) x[t] *= std::exp(-std::min(t, nfft - t) / 40.0);
  const Desired d = desiredFromTime(x);
  for (int32_t mode : {0, 1, 2, 3, 4, 9}) {
    const FirResult r = firCut(d, 300, mode, 0.5, nfft);
    // The lead is taken from the result instead of a table; whichever the mode chose, the kept
    // taps must be an unaltered stretch of the circular response.
    for (int32_t j = 0; j < 300; ++j) ASSERT_NEAR(r.fir[j], x[(j - r.lead + nfft) % nfft], 1e-12) << mode << " " << j;
    expectReportedResponse(r, 300, nfft, "short cut");
  }
}

TEST(FdAeqFirCut, EnergyRuleWithoutEnergyFallsBackToHalf) {
  const int32_t nfft = 256;
  // A level of minus infinity is a magnitude of zero. The total energy is then 0 and no lead
  // stands out, so half of the 200 taps is expected.
  Desired silent{std::vector<double>(nfft / 2 + 1, -INFINITY), std::vector<double>(nfft / 2 + 1, 0.0)};
  const FirResult r = firCut(silent, 200, 1, 0, nfft);
  EXPECT_EQ(r.lead, 100);
  for (int32_t j = 0; j < 200; ++j) EXPECT_EQ(r.fir[j], 0.0);
  EXPECT_EQ(r.outDb[3], -200.0);
}

TEST(FdAeqFirCut, MinimumPhase) {
  // h = 1 + 0.5 z^-1 + 0.25 z^-2 has its zeros inside the unit circle: it is its own minimum-phase
  // response, up to the 1e-5 magnitude floor of the reconstruction.
  const int32_t nfft = 1024;
  const Desired d = desiredFromTime(pulses(nfft, {{0, 1.0}, {1, 0.5}, {2, 0.25}}));
  // The short lengths cut into the three-tap response itself: with 2 taps the 0.25 is lost, with 1
  // just the leading pulse remains. The 7.0 ms of pre-roll would mean 336 samples in mode 0, but
  // here the lead stays 0.
  for (int32_t taps : {64, 3, 2, 1}) {
    const FirResult r = firCut(d, taps, 5, 7.0, nfft, /*readPhase=*/false);
    EXPECT_EQ(r.lead, 0) << taps;
    const double expected[] = {1.0, 0.5, 0.25};
    for (int32_t j = 0; j < taps; ++j) ASSERT_NEAR(r.fir[j], j < 3 ? expected[j] : 0.0, 1e-4) << taps << " tap " << j;
    // An odd taps is transformed with every tap, the last one included.
    expectReportedResponse(r, taps, nfft, "minimum phase");
  }
  // A flat level of 0 dB: a single pulse of 1 + 1e-5.
  const Desired flat{std::vector<double>(nfft / 2 + 1, 0.0), {}};
  const FirResult r = firCut(flat, 16, 5, 0, nfft, false);
  EXPECT_NEAR(r.fir[0], 1 + 1e-5, 1e-12);
  for (int32_t j = 1; j < 16; ++j) EXPECT_NEAR(r.fir[j], 0, 1e-12);
}

TEST(FdAeqFirCut, OutOfContractSizesWriteNothing) {
  const int32_t nfft = 256;
  const Desired d = desiredFromTime(pulses(nfft, {{0, 1.0}}));
  // In turn: more taps than the transform length, a negative count, an odd length, and lengths of
  // zero and below. The input arrays were made for 256.
  for (const auto& [taps, size] : {std::pair{257, 256}, std::pair{-1, 256}, std::pair{100, 255},
                                   std::pair{100, 0}, std::pair{100, -256}}) {
    for (int32_t mode : {0, 5}) {
      std::vector<double> fir = ameq::test::sentinelArray(300), outDb = ameq::test::sentinelArray(300),
                          outPhase = ameq::test::sentinelArray(300);
      // A return of 0 is also the regular lead of mode 5, so the result alone does not reveal a
      // refusal; the untouched outputs do.
      EXPECT_EQ(fdAeqFirCut(d.magDb.data(), d.phase.data(), fir.data(), outDb.data(), outPhase.data(),
                            taps, mode, 1.0, size), 0);
      EXPECT_TRUE(ameq::test::allSentinel(fir) && ameq::test::allSentinel(outDb) && ameq::test::allSentinel(outPhase))
          << taps << " " << size << " mode " << mode;
    }
  }
}

TEST(FdAeqFirCut, FailingAllocationWritesNothing) {
  // Sizes no other test transforms, so that the table builds are among the allocations: each
  // allocation fails in turn until a call needs no more.
  for (const auto& [nfft, mode] : {std::pair{8192, 0}, std::pair{4096, 5}, std::pair{2048, 3}}) {
    const Desired d = desiredFromTime(pulses(nfft, {{0, 1.0}, {3, 0.5}}));
    for (long nth = 0;; ++nth) {
      // Stops a runaway loop should calls keep reporting failed allocations.
      ASSERT_LT(nth, 100);
      std::vector<double> fir = ameq::test::sentinelArray(200), outDb = ameq::test::sentinelArray(nfft / 2 + 1),
                          outPhase = ameq::test::sentinelArray(nfft / 2 + 1);
      // Created after the vectors, so their own allocations are not the ones made to fail.
      ameq::test::FailAllocations fail(nth);
      const int32_t lead = fdAeqFirCut(d.magDb.data(), d.phase.data(), fir.data(), outDb.data(), outPhase.data(),
                                       200, mode, 1.0, nfft);
      // No failure means that the call needed no more than nth allocations and ran to the end, so
      // this pass checks the normal result and leaves the loop. Mode 0 gives 1.0 * 48 = 48, and
      // mode 3 reaches the same lead as the smallest that holds both pulses.
      if (fail.failures() == 0) {
        EXPECT_EQ(lead, mode == 5 ? 0 : 48) << nfft;
        EXPECT_FALSE(ameq::test::allSentinel(outDb));
        EXPECT_GE(nth, mode == 5 ? 2 : 1) << "the block, and in mode 5 the minimum phase's, at least";
        break;
      }
      // Wherever the allocation failed, the outputs must still be untouched, so the function may
      // start writing only once it has all its memory.
      EXPECT_EQ(lead, 0) << nfft << " allocation " << nth;
      EXPECT_TRUE(ameq::test::allSentinel(fir) && ameq::test::allSentinel(outDb) && ameq::test::allSentinel(outPhase))
          << nfft << " allocation " << nth;
    }
  }
}

}  // namespace
