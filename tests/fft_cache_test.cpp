// The FFT table caches as a whole process sees them: which slots a transform fills, what a failed
// table allocation leaves behind, and first transforms racing from many threads. Every test uses
// sizes that no other test of this program touches, so the outcome does not depend on test order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "ameq.h"
#include "fft/tables.h"
#include "support/alloc_control.h"
#include "support/arrays.h"

namespace {

using ameq::fft::filledSlots;
using ameq::fft::FilledSlots;
using ameq::test::allSentinel;
using ameq::test::bitEqual;
using ameq::test::FailAllocations;
using ameq::test::randomArray;
using ameq::test::sentinelArray;

constexpr uint32_t bit(int slot) { return uint32_t{1} << slot; }

struct SlotMasks {
  uint32_t forward, inverse, bitRev;
};

SlotMasks newSlots(const FilledSlots& before, const FilledSlots& after) {
  return {after.forwardTwiddles & ~before.forwardTwiddles,
          after.inverseTwiddles & ~before.inverseTwiddles, after.bitReversal & ~before.bitReversal};
}

int popcount(uint32_t v) {
  int c = 0;
  for (; v != 0; v &= v - 1) ++c;
  return c;
}

TEST(FftCache, FirstInverseRealTransformOf1024FillsItsThreeSlots) {
  const FilledSlots before = filledSlots();
  ASSERT_EQ(before.forwardTwiddles & bit(10), 0u);
  ASSERT_EQ(before.inverseTwiddles & bit(9), 0u);
  ASSERT_EQ(before.bitReversal & bit(9), 0u);
  std::vector<double> in(1026, 0.0), work(2048), out(1024);
  in[0] = 1;
  rIFFT(in.data(), work.data(), out.data(), 1024);
  const SlotMasks added = newSlots(before, filledSlots());
  EXPECT_EQ(added.forward, bit(10));
  EXPECT_EQ(added.inverse, bit(9));
  EXPECT_EQ(added.bitRev, bit(9));
  EXPECT_EQ(out[0], 1.0 / 1024);
}

// A transform whose tables cannot all be had writes nothing; each table that was built stays
// cached. Runs the transform with every allocation failing, then repeatedly with only the first
// one succeeding (so one more table is cached per run), until it succeeds; the result must then
// equal that of a later, ordinary call.
struct FailCase {
  const char* name;
  int tables;  // tables the first transform of this size builds
  std::function<void(std::vector<double>& a, std::vector<double>& b, std::vector<double>& c)> call;
  std::size_t length;  // of each of the three output arrays
};

TEST(FftCache, FailedTableAllocationWritesNothing) {
  const auto x = randomArray(1 << 21, 81);
  const double* in = x.data();
  const FailCase cases[] = {
      {"cFFT forward", 2, [in](auto& a, auto& b, auto&) { cFFT(in, 1 << 12, a.data(), b.data(), 1 << 12, 0); },
       2 << 12},
      {"cFFT inverse", 2, [in](auto& a, auto& b, auto&) { cFFT(in, 1 << 11, a.data(), b.data(), 1 << 11, 1); },
       2 << 11},
      {"cdFFT", 2, [in](auto& a, auto& b, auto&) { cdFFT(in, 1 << 14, a.data(), b.data(), 1 << 14, 0); },
       2 << 14},
      {"rFFT", 3, [in](auto& a, auto&, auto&) { rFFT(in, 1 << 16, a.data(), 1 << 16, 1); }, 2 << 16},
      {"rIFFT", 3, [in](auto& a, auto& b, auto&) { rIFFT(in, a.data(), b.data(), 1 << 18); }, 2 << 18},
      {"rPSD", 3,
       [in](auto& a, auto& b, auto& c) { rPSD(in, a.data(), b.data(), c.data(), 1 << 20); }, 2 << 20},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = sentinelArray(c.length), b = sentinelArray(c.length), d = sentinelArray(c.length);
    const FilledSlots start = filledSlots();
    {
      FailAllocations all;
      c.call(a, b, d);
      EXPECT_GT(all.failures(), 0);
    }
    EXPECT_TRUE(allSentinel(a) && allSentinel(b) && allSentinel(d));
    SlotMasks added = newSlots(start, filledSlots());
    EXPECT_EQ(added.forward | added.inverse | added.bitRev, 0u);
    for (int built = 1; built < c.tables; ++built) {
      {
        FailAllocations second(1);
        c.call(a, b, d);
        EXPECT_EQ(second.failures(), 1);
      }
      EXPECT_TRUE(allSentinel(a) && allSentinel(b) && allSentinel(d)) << built;
      added = newSlots(start, filledSlots());
      EXPECT_EQ(popcount(added.forward) + popcount(added.inverse) + popcount(added.bitRev), built);
    }
    c.call(a, b, d);
    added = newSlots(start, filledSlots());
    EXPECT_EQ(popcount(added.forward) + popcount(added.inverse) + popcount(added.bitRev), c.tables);
    EXPECT_FALSE(allSentinel(b) && allSentinel(a));
    auto a2 = sentinelArray(c.length), b2 = sentinelArray(c.length), d2 = sentinelArray(c.length);
    c.call(a2, b2, d2);
    EXPECT_TRUE(bitEqual(a, a2) && bitEqual(b, b2) && bitEqual(d, d2));
  }
}

// Many threads make the first transforms of the same sizes at the same moment; every result must
// equal that of a single-threaded call made afterwards.
TEST(FftCache, ConcurrentFirstTransforms) {
  // Sizes and slots used by no other test of this program.
  const int32_t cSize = 1 << 13, rSize = 1 << 6, iSize = 1 << 8, pairSize = 1 << 3;
  const FilledSlots before = filledSlots();
  ASSERT_EQ(before.forwardTwiddles & (bit(13) | bit(6) | bit(5) | bit(8) | bit(3)), 0u);
  ASSERT_EQ(before.inverseTwiddles & (bit(13) | bit(7)), 0u);
  ASSERT_EQ(before.bitReversal & (bit(13) | bit(5) | bit(7) | bit(3)), 0u);

  const auto x = randomArray(2 * cSize, 91);
  struct Results {
    std::vector<double> cf, ci, r, ri, pa, pb, work;
  };
  auto run = [&](Results& res, int order) {
    res.cf.assign(2 * cSize, 0);
    res.ci.assign(2 * cSize, 0);
    res.r.assign(2 * rSize, 0);
    res.ri.assign(iSize, 0);
    res.pa.assign(2 * pairSize, 0);
    res.pb.assign(2 * pairSize, 0);
    res.work.assign(2 * cSize, 0);
    // Each thread starts with a different transform, so that all of them race.
    for (int step = 0; step < 5; ++step) {
      switch ((step + order) % 5) {
        case 0: cFFT(x.data(), cSize, res.work.data(), res.cf.data(), cSize, 0); break;
        case 1: cFFT(x.data(), cSize, res.work.data(), res.ci.data(), cSize, 1); break;
        case 2: rFFT(x.data(), rSize, res.r.data(), rSize, 0); break;
        case 3: rIFFT(x.data(), res.work.data(), res.ri.data(), iSize); break;
        default: cdFFT(x.data(), pairSize, res.pa.data(), res.pb.data(), pairSize, 0); break;
      }
    }
  };

  const int threads = 12;
  std::vector<Results> results(threads);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      run(results[t], t);
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  go.store(true);
  for (auto& th : pool) th.join();

  Results reference;
  run(reference, 0);
  for (int t = 0; t < threads; ++t) {
    EXPECT_TRUE(bitEqual(results[t].cf, reference.cf)) << t;
    EXPECT_TRUE(bitEqual(results[t].ci, reference.ci)) << t;
    EXPECT_TRUE(bitEqual(results[t].r, reference.r)) << t;
    EXPECT_TRUE(bitEqual(results[t].ri, reference.ri)) << t;
    EXPECT_TRUE(bitEqual(results[t].pa, reference.pa)) << t;
    EXPECT_TRUE(bitEqual(results[t].pb, reference.pb)) << t;
  }
  // The published tables are the complete ones.
  const double* tw = ameq::fft::FFTTwiddleTable(cSize, 13, false);
  ASSERT_NE(tw, nullptr);
  EXPECT_EQ(tw[2 * (cSize / 4) + 1], -1.0);
}

}  // namespace
