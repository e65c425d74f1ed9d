/*
 * Checks the library's small array helpers against tables of hand-worked results, with a long
 * double calculation standing in where a Tukey window has no listed weights. Outputs that must not
 * be overrun get one spare sentinel element, which has to survive the call. Several tests also
 * repeat a call in place or with a zero or negative count. Expected values are compared bit for
 * bit where the result is exact and within a tolerance where rounding may differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ameq.h"
#include "support/arrays.h"

namespace {

// The exponent never drops below 1, so inputs of 2 or less all give size 2. Above 1 << 30 the
// exponent is 31, but 2^31 does not fit in int32_t, and the size is then expected to be 0.
TEST(PowerOfTwo, SmallestPowerAtLeastN) {
  struct Case {
    int32_t n, exponent, size;
  } cases[] = {{-5, 1, 2},          {0, 1, 2},           {1, 1, 2},
               {2, 1, 2},           {3, 2, 4},           {1024, 10, 1024},
               {1025, 11, 2048},    {(1 << 30) - 1, 30, 1 << 30},
               {1 << 30, 30, 1 << 30}, {(1 << 30) + 1, 31, 0}, {INT32_MAX, 31, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(NextPowerOfTwo(c.n), c.exponent) << c.n;
    EXPECT_EQ(NextNumPowerOfTwo(c.n), c.size) << c.n;
  }
}

TEST(FindPeakIdx, SignedPeakRule) {
  // The rows pin down how sign and order interact: -5 wins over a later 3 (index 1 of {1, -5, 3,
  // 2}) but loses to an earlier 3 in {1, 3, -5}, and a 5 beats the -5 just before it. Equal maxima
  // give the first, and NaNs are passed over even at index 0.
  const double nan = std::nan("");
  struct Case {
    std::vector<double> in;
    int32_t expected;
  } cases[] = {{{1, -5, 3, 2}, 1},    {{1, 3, -5}, 1},   {{1, 2, -5, 5, 3}, 3},
               {{-1, -2, -3}, 0},     {{1, 3, 3, -2}, 1}, {{0, 0, 0}, 0},
               {{nan, 2, nan, -1}, 1}, {{-4, 3, 1}, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(FindPeakIdx(c.in.data(), static_cast<int32_t>(c.in.size())), c.expected);
  const double one[] = {5};
  EXPECT_EQ(FindPeakIdx(one, 0), 0);
  EXPECT_EQ(FindPeakIdx(one, -1), 0);
}

TEST(cMaxAbsIdx, FirstOfLargestMagnitude) {
  // NaN never wins, wherever it stands, and -inf ties with inf, so the earlier one is kept. The
  // subnormal 1e-320 must still beat both zeros, which fails if subnormals are flushed to zero.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> in;
    int32_t expected;
  } cases[] = {{{1, -2, 2}, 1},        {{-1, -2, -3}, 2},     {{0, 0, 0}, 0},
               {{0.5, -0.5, 3, -3}, 2}, {{nan, 1, nan, -4}, 3}, {{-inf, inf, 1e308}, 0},
               {{-0.0, 0.0, 1e-320}, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(cMaxAbsIdx(c.in.data(), static_cast<int32_t>(c.in.size())), c.expected);
  const double one[] = {5};
  EXPECT_EQ(cMaxAbsIdx(one, 0), 0);
  EXPECT_EQ(cMaxAbsIdx(one, -3), 0);
}

TEST(LinTodB, MagnitudeInDecibels) {
  const std::vector<double> in = {0, 3, -3, 1, -1e-10, 1e5};
  std::vector<double> out = ameq::test::sentinelArray(in.size() + 1);
  LinTodB(in.data(), out.data(), static_cast<int32_t>(in.size()));
  // The level is 20*log10(|x| + 1e-10), so silence gives 20*log10(1e-10) = -200 instead of minus
  // infinity. The same offset turns -1e-10 into 2e-10 below, about -193.98 dB.
  EXPECT_EQ(out[0], -200.0);
  EXPECT_NEAR(out[1], 9.5424, 1e-4);
  EXPECT_NEAR(out[1], static_cast<double>(20 * std::log10(3.0L + 1e-10L)), 1e-14);
  EXPECT_EQ(out[2], out[1]);
  EXPECT_NEAR(out[3], 8.6858896e-10, 1e-16);  // 20*log10(1 + 1e-10)
  EXPECT_NEAR(out[4], 20 * std::log10(2e-10), 1e-12);
  EXPECT_NEAR(out[5], 100.0, 1e-12);
  EXPECT_EQ(ameq::test::countWritten(out, in.size(), out.size()), 0u);
  // in place: the same bits
  std::vector<double> same = in;
  LinTodB(same.data(), same.data(), static_cast<int32_t>(same.size()));
  EXPECT_TRUE(ameq::test::bitEqual(same.data(), out.data(), in.size()));
  // Counts of 0 and -1 must leave out as it was; same still holds the earlier result and serves as
  // the reference.
  LinTodB(in.data(), out.data(), 0);
  LinTodB(in.data(), out.data(), -1);
  EXPECT_TRUE(ameq::test::bitEqual(same.data(), out.data(), in.size()));
}

TEST(FreqLog, LogarithmAbove1Hz) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // Everything up to 1 Hz, negative values and NaN map to 0, while 1.0000001 lies just above the
  // limit and must already give its logarithm.
  const std::vector<double> freq = {0, 0.5, 1, 10, 1000, -100, nan, 1.0000001, 22000, inf};
  const std::vector<double> expected = {0, 0, 0, 1, 3, 0, 0, std::log10(1.0000001), std::log10(22000.0), inf};
  std::vector<double> out = ameq::test::sentinelArray(freq.size() + 1);
  FreqLog(freq.data(), out.data(), static_cast<int32_t>(freq.size()));
  // The bitwise comparison also tells 0.0 from -0.0, which EXPECT_EQ would accept as equal.
  EXPECT_TRUE(ameq::test::bitEqual(out.data(), expected.data(), expected.size()));
  EXPECT_EQ(ameq::test::countWritten(out, freq.size(), out.size()), 0u);
  std::vector<double> same = freq;
  FreqLog(same.data(), same.data(), static_cast<int32_t>(same.size()));
  EXPECT_TRUE(ameq::test::bitEqual(same, expected));
}

TEST(FFTShift, MovesIndexZeroToTheMiddle) {
  struct Case {
    int32_t n;
    std::vector<double> expected;
  } cases[] = {{8, {4, 5, 6, 7, 0, 1, 2, 3}}, {5, {3, 4, 0, 1, 2}}, {2, {1, 0}}, {1, {0}}, {3, {2, 0, 1}}};
  for (const Case& c : cases) {
    std::vector<double> in(c.n);
    // Each element holds its own index, so the expected lists read as source positions. For n = 5
    // the output starts at source 3 and index 0 lands at 5 / 2 = 2.
    for (int32_t i = 0; i < c.n; ++i) in[i] = i;
    std::vector<double> out = ameq::test::sentinelArray(c.n + 1);
    FFTShift(in.data(), out.data(), c.n);
    EXPECT_TRUE(ameq::test::bitEqual(out.data(), c.expected.data(), c.expected.size())) << c.n;
    EXPECT_EQ(ameq::test::countWritten(out, c.n, c.n + 1), 0u) << c.n;
  }
  const double in[] = {1, 2};
  std::vector<double> out = ameq::test::sentinelArray(2);
  FFTShift(in, out.data(), 0);
  FFTShift(in, out.data(), -4);
  EXPECT_TRUE(ameq::test::allSentinel(out));
}

// The taper of every sample, computed directly in long double.
std::vector<double> tukeyOracle(int32_t pre, int32_t post, double ratio) {
  const long double pi = 3.141592653589793238462643383279L;
  // Both fades multiply into weights of 1, so where they overlap a sample gets the product of the
  // two.
  std::vector<long double> w(pre + post + 1, 1.0L);
  const long double a = pre * static_cast<long double>(ratio), b = post * static_cast<long double>(ratio);
  // The truncated a gives the number of faded samples, while the phase uses a itself. With pre = 4
  // and ratio 0.5, a = 2: sample 0 gets 0.5 and sample 1 already gets 1.
  for (int32_t i = 0; i < static_cast<int32_t>(a) && i < pre + post + 1; ++i)
    w[i] *= 0.5L * (std::cos((i + 1) * pi / a - pi) + 1);
  // Mirror of the fade-in, counted back from the end: j = 1 is the last sample, and the length
  // bound stops j before the index goes below 0.
  for (int32_t j = 1; j <= static_cast<int32_t>(b) && j <= pre + post + 1; ++j)
    w[pre + post + 1 - j] *= 0.5L * (std::cos(j * pi / b - pi) + 1);
  return std::vector<double>(w.begin(), w.end());
}

TEST(TukeyWin, RaisedCosineFades) {
  struct Case {
    int32_t pre, post;
    double ratio;
    std::vector<double> expected;  // empty: the long-double oracle
  } cases[] = {
      {4, 4, 0.5, {0.5, 1, 1, 1, 1, 1, 1, 1, 0.5}},
      {4, 4, 1, {0.14644660940672624, 0.5, 0.85355339059327373, 1, 1, 1, 0.85355339059327373, 0.5,
                 0.14644660940672624}},
      {4, 4, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {4, 4, -0.5, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {4, 4, 0.2, {1, 1, 1, 1, 1, 1, 1, 1, 1}},  // A = B = 0.8: no fade
      {4, 4, std::nan(""), {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {0, 3, 1, {1, 1, 0.75, 0.25}},      // no fade-in; the fade-out steps by pi/3
      {10, 3, 0.35, {}},                  // A = 3.5: the steps use the unrounded A
      {100, 37, 0.73, {}},                // different lengths on each side
      {6, 6, 1.5, {}},                    // the fades overlap past the centre
      {4, 4, 3, {}},                      // fades longer than the array stop at its end
      {0, 0, 1, {1}},
  };
  for (const Case& c : cases) {
    const int32_t length = c.pre + c.post + 1;
    std::vector<double> data(length, 1.0);
    TukeyWin(data.data(), c.pre, c.post, c.ratio);
    const std::vector<double> want = c.expected.empty() ? tukeyOracle(c.pre, c.post, c.ratio) : c.expected;
    for (int32_t i = 0; i < length; ++i)
      EXPECT_NEAR(data[i], want[i], 1e-15) << c.pre << " " << c.post << " " << c.ratio << " [" << i << "]";
  }
}

TEST(TukeyWin, MultipliesInPlaceAndStaysInsideTheArray) {
  // the weights multiply what is there
  std::vector<double> data = {2, -4, 8, 3, 5};
  TukeyWin(data.data(), 2, 2, 1);
  // With lengths 2, 2 and ratio 1 the weights are 0.5, 1, 1, 1, 0.5, so the data should become 1,
  // -4, 8, 3, 2.5.
  const std::vector<double> w = tukeyOracle(2, 2, 1);
  const double original[] = {2, -4, 8, 3, 5};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(data[i], original[i] * w[i], 1e-15) << i;
  // a ratio far above 1 (or infinite) and negative lengths write nothing outside the array; the
  // sanitizers see any access past these exact-sized buffers
  for (double ratio : {50.0, 1e300, std::numeric_limits<double>::infinity()}) {
    std::vector<double> d(9, 1.0);
    TukeyWin(d.data(), 4, 4, ratio);
    // Only the range is checked: for 1e300 and infinity the oracle's conversion of the fade length
    // to int32_t would be undefined.
    for (double v : d) EXPECT_TRUE(v >= 0 && v <= 1) << ratio;
  }
  std::vector<double> d(3, 1.0);
  // Each call has pre + post + 1 = 3, matching the buffer. Here -2 * -1.0 is a positive fade
  // length, so testing that product alone would not catch the negative pre.
  TukeyWin(d.data(), -2, 4, -1.0);
  TukeyWin(d.data(), 4, -2, 1.0);
  EXPECT_EQ(d, std::vector<double>(3, 1.0));
}

}  // namespace
