#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ameq.h"

namespace {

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

}  // namespace
