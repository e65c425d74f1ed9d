/*
 * Checks the low-level helpers on their edge values: double to int32 conversion, transform size
 * limits, flag bytes, scratch memory and the table of vector loop sets. The first three are pure
 * functions, driven by tables or lists of values. The scratch test also makes an allocation fail
 * on purpose to see that the object reports it. The loop set test walks the table in order and
 * compares row addresses, so its result depends on both the build's macros and the processor it
 * runs on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/flag.h"
#include "core/power_of_two.h"
#include "core/scratch.h"
#include "core/truncate.h"
#include "core/vector_paths.h"
#include "support/alloc_control.h"

namespace {

using ameq::truncToInt;

// Fractions are dropped before the range matters: -2147483648.9 truncates to exactly INT32_MIN,
// while 3e9 has no int32 value and is clamped to INT32_MAX. NaN has no nearest limit and gives 0.
TEST(TruncToInt, TruncatesTowardZeroAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    int32_t expected;
  } cases[] = {
      {0.0, 0},           {-0.0, 0},          {1.9, 1},
      {-1.9, -1},         {0.49999, 0},       {-0.99999, 0},
      {2147483646.9, 2147483646},             {2147483647.0, INT32_MAX},
      {2147483647.5, INT32_MAX},              {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},             {-2147483647.9, -2147483647},
      {3e9, INT32_MAX},   {-3e9, INT32_MIN},  {1e300, INT32_MAX},
      {inf, INT32_MAX},   {-inf, INT32_MIN},  {std::nan(""), 0},
      {5e-324, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(truncToInt(c.x), c.expected) << "x = " << c.x;
}

// The accepted sizes run from 2^minLog2 to 2^23, both included, so 2 passes with minLog2 1 but not
// with 2. INT32_MIN has a single bit set, so a bare one-bit test would take it for a power of two.
TEST(TransformSize, PowersOfTwoWithinTheRange) {
  struct Case {
    int32_t n, minLog2;
    bool expected;
  } cases[] = {
      {1, 0, true},         {1, 1, false},        {2, 1, true},          {4, 2, true},
      {2, 2, false},        {0, 0, false},        {-8, 1, false},        {INT32_MIN, 0, false},
      {6, 1, false},        {96, 1, false},       {1 << 23, 1, true},    {1 << 24, 1, false},
      {(1 << 23) + 2, 1, false},                  {1 << 30, 0, false},   {INT32_MAX, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ameq::isTransformSize(c.n, c.minLog2), c.expected) << c.n << " " << c.minLog2;
}

TEST(Flag, AnyNonZeroByteIsTrue) {
  EXPECT_FALSE(ameq::isSet(0));
  // 2 and 0x80 have their lowest bit clear, so testing that bit alone would fail here.
  for (int v : {1, 2, 0x80, 0xFF}) EXPECT_TRUE(ameq::isSet(static_cast<ameq_flag>(v)));
}

TEST(Scratch, OwnsMemoryAndReportsFailure) {
  {
    ameq::Scratch<double> zeroed(1000, ameq::Scratch<double>::Fill::Zeroed);
    ASSERT_TRUE(zeroed.ok());
    for (std::size_t i = 0; i < zeroed.size(); ++i) ASSERT_EQ(zeroed[i], 0.0);
  }
  {
    // The guard is confined to this block, so the refusal of the huge size below cannot come from
    // an injected failure.
    ameq::test::FailAllocations fail;
    ameq::Scratch<double> buf(16);
    EXPECT_FALSE(buf.ok());
    EXPECT_EQ(fail.failures(), 1);
  }
  // A size whose byte count overflows is refused, not wrapped.
  ameq::Scratch<double> huge(SIZE_MAX / 4);
  EXPECT_FALSE(huge.ok());
}

// The one table of loop sets: the portable row first and always run, every row with the loops of
// both subsystems, the choice the last row this processor runs, and a path looked up only where it
// is built and runs.
TEST(VectorPaths, OneTableForBothSubsystems) {
  const ameq::LoopSets sets = ameq::builtLoopSets();
  ASSERT_NE(sets.begin(), sets.end());
  EXPECT_EQ(sets.begin()->path, ameq::Path::Scalar);
  EXPECT_TRUE(sets.begin()->runs());
  const ameq::LoopSet* last = nullptr;
  for (const ameq::LoopSet& set : sets) {
    EXPECT_NE(set.fft, nullptr) << set.name;
    EXPECT_NE(set.smoothing, nullptr) << set.name;
    // Lookup must return the table's own row, not a copy, and null where the processor cannot run
    // it.
    EXPECT_EQ(ameq::loopSetFor(set.path), set.runs() ? &set : nullptr) << set.name;
    if (set.runs()) last = &set;
  }
  EXPECT_EQ(&ameq::chosenLoopSet(), last);
#if defined(AMEQ_VECTOR_PATHS) && defined(__x86_64__)
  ASSERT_NE(ameq::loopSetFor(ameq::Path::Sse2), nullptr);  // part of every x86-64 processor
  EXPECT_STREQ(ameq::loopSetFor(ameq::Path::Sse2)->name, "sse2");
#else
  EXPECT_EQ(ameq::loopSetFor(ameq::Path::Sse2), nullptr);
  EXPECT_EQ(ameq::loopSetFor(ameq::Path::Avx2), nullptr);
  EXPECT_EQ(ameq::loopSetFor(ameq::Path::Avx512), nullptr);
#endif
#if defined(AMEQ_VECTOR_PATHS) && defined(__aarch64__)
  ASSERT_NE(ameq::loopSetFor(ameq::Path::Neon), nullptr);  // part of every 64-bit ARM processor
  EXPECT_STREQ(ameq::loopSetFor(ameq::Path::Neon)->name, "neon");
  EXPECT_EQ(&ameq::chosenLoopSet(), ameq::loopSetFor(ameq::Path::Neon));
#else
  EXPECT_EQ(ameq::loopSetFor(ameq::Path::Neon), nullptr);
#endif
}

}  // namespace
