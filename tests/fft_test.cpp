/*
 * Tests the FFT tables, the complex, pair, real and power spectrum transforms, and the sets of
 * loops that run them. Accuracy is measured against a direct long double DFT at sizes up to 4096,
 * while larger sizes are held bit for bit to plain reference forms or checked by round trips and
 * energy. Many buffers start as a sentinel value, so that an element left alone can be told from
 * one that was written. The comparison of loop sets goes through a table of runs that return
 * outputs and scratch as one array. Builds with thread or address sanitizers use smaller sizes in
 * the heaviest tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "ameq.h"
#include "core/vector_paths.h"
#include "fft/engine.h"
#include "fft/fft.h"
#include "fft/kernels.h"
#include "fft/tables.h"
#include "support/dft.h"
#include "support/alloc_control.h"
#include "support/arrays.h"

namespace {

using ameq::test::allSentinel;
using ameq::test::bitEqual;
using ameq::test::sameValues;
using ameq::test::directDft;
using ameq::test::fromInterleaved;
using ameq::test::fromReal;
using ameq::test::LComplex;
using ameq::test::randomArray;
using ameq::test::relativeError;
using ameq::test::sentinelArray;

// The tables are compared with this bit for bit, so its digits must round to the very double they
// store.
constexpr double kSqrtHalf = 0.7071067811865476;

// The smallest l with 2^l >= n: 1 gives 0, 8 gives 3 and 12 gives 4. n must not exceed 2^30,
// beyond which the shift would leave int32_t.
int32_t log2Of(int32_t n) {
  int32_t l = 0;
  while ((int32_t{1} << l) < n) ++l;
  return l;
}

// Error bound of a radix-2 transform relative to the rms of its result: a few ulps per pass.
double tolerance(int32_t nfft) { return 4e-16 * (log2Of(nfft) + 1); }

// ---- Tables ---------------------------------------------------------------------------------------

TEST(FftTables, Size8HoldsTheExactOctantConstants) {
  const double* f = ameq::fft::FFTTwiddleTable(8, 3, false);
  const double* i = ameq::fft::FFTTwiddleTable(8, 3, true);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(i, nullptr);
  // Entry k is the pair (cos, sin) of 2 pi k / 8, with the sine negated in the forward table. Half
  // a turn is stored, k = 0 to 3, so a table of size n holds n doubles.
  const double forward[] = {1, 0, kSqrtHalf, -kSqrtHalf, 0, -1, -kSqrtHalf, -kSqrtHalf};
  const double inverse[] = {1, 0, kSqrtHalf, kSqrtHalf, 0, 1, -kSqrtHalf, kSqrtHalf};
  EXPECT_TRUE(bitEqual(f, forward, 8));
  EXPECT_TRUE(bitEqual(i, inverse, 8));
  const double size4[] = {1, 0, 0, -1};
  const double size2[] = {1, 0};
  EXPECT_TRUE(bitEqual(ameq::fft::FFTTwiddleTable(4, 2, false), size4, 4));
  EXPECT_TRUE(bitEqual(ameq::fft::FFTTwiddleTable(2, 1, false), size2, 2));
}

// The pair (c, s) belongs to the angle pi/8. Entry 3 is (s, -c) because cos(3 pi/8) equals
// sin(pi/8), and entries 5 and 7 are the same two numbers with other signs. Entries 0, 2, 4 and 6
// are the constants of size 8. The comparison is of bits, so it can fail if the table rounds its
// angle, cosine or sine in another way than the lines below.
TEST(FftTables, Size16FillsFourEntriesFromOneCosSinPair) {
  const double theta = 6.283185307179586 / 16;
  const double c = std::cos(theta), s = std::sin(theta);
  const double* f = ameq::fft::FFTTwiddleTable(16, 4, false);
  const double* i = ameq::fft::FFTTwiddleTable(16, 4, true);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(i, nullptr);
  const double forward[] = {1, 0, c, -s, kSqrtHalf, -kSqrtHalf, s, -c,
                            0, -1, -s, -c, -kSqrtHalf, -kSqrtHalf, -c, -s};
  const double inverse[] = {1, 0, c, s, kSqrtHalf, kSqrtHalf, s, c,
                            0, 1, -s, c, -kSqrtHalf, kSqrtHalf, -c, s};
  EXPECT_TRUE(bitEqual(f, forward, 16));
  EXPECT_TRUE(bitEqual(i, inverse, 16));
}

// The reference is formed in long double and then rounded. The bound of 1.2e-16 lies just above
// one ulp of a double in [0.5, 1), which is 2^-53 or about 1.11e-16. It is an absolute bound, so
// for smaller values it allows more than one ulp.
TEST(FftTables, EveryTwiddleWithinAnUlpOfTheUnitRoot) {
  for (int32_t l = 1; l <= 14; ++l) {
    const int32_t n = 1 << l;
    for (bool inverse : {false, true}) {
      const double* t = ameq::fft::FFTTwiddleTable(n, l, inverse);
      ASSERT_NE(t, nullptr);
      for (int32_t k = 0; k < n / 2; ++k) {
        const long double a = 2 * ameq::test::kPiL * k / n;
        const long double re = std::cos(a), im = inverse ? std::sin(a) : -std::sin(a);
        ASSERT_NEAR(t[2 * k], static_cast<double>(re), 1.2e-16) << n << " " << k;
        ASSERT_NEAR(t[2 * k + 1], static_cast<double>(im), 1.2e-16) << n << " " << k;
      }
    }
  }
}

TEST(FftTables, BitReversalReversesTheLowBits) {
  const int32_t* r16 = ameq::fft::FFTBitRevTable(16, 4);
  ASSERT_NE(r16, nullptr);
  const int32_t want16[] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  EXPECT_EQ(std::memcmp(r16, want16, sizeof want16), 0);
  for (int32_t l = 1; l <= 14; ++l) {
    const int32_t n = 1 << l;
    const int32_t* r = ameq::fft::FFTBitRevTable(n, l);
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < n; ++i) {
      int32_t rev = 0;
      // Bit b moves to place l - 1 - b. With l = 4, i = 3 is 0011 and becomes 1100, which is 12,
      // the value at want16[3].
      for (int32_t b = 0; b < l; ++b) rev |= ((i >> b) & 1) << (l - 1 - b);
      ASSERT_EQ(r[i], rev) << n << " " << i;
    }
  }
}

// Equal addresses show that the second request got the cached table and not a rebuilt one. The
// forward and the inverse table of one size must have different addresses, since they differ in
// the sign of the sines.
TEST(FftTables, FilledSlotIsReturnedUnchanged) {
  const double* first = ameq::fft::FFTTwiddleTable(64, 6, true);
  const int32_t* rev = ameq::fft::FFTBitRevTable(64, 6);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ameq::fft::FFTTwiddleTable(64, 6, true), first);
  EXPECT_EQ(ameq::fft::FFTBitRevTable(64, 6), rev);
  EXPECT_NE(ameq::fft::FFTTwiddleTable(64, 6, false), first);
}

// The slot of a size is its base-two logarithm, except that size 1 shares slot 1 with size 2. The
// table functions take size and slot separately and must refuse a pair that does not fit.
TEST(FftTables, SlotRuleAndSizeChecks) {
  EXPECT_EQ(ameq::fft::slotOf(2), 1);
  EXPECT_EQ(ameq::fft::slotOf(1), 1);
  EXPECT_EQ(ameq::fft::slotOf(1024), 10);
  EXPECT_EQ(ameq::fft::slotOf(1 << 23), 23);
  // A size that does not match its slot, or a slot that does not exist, gives no table.
  EXPECT_EQ(ameq::fft::FFTTwiddleTable(8, 4, false), nullptr);
  // 12 is refused although 4 is its logarithm rounded up, because it is no power of two. The two
  // calls after it have size and slot in agreement (1 = 2^0 and 1 << 24 = 2^24), so there it is
  // the slot that lies out of range.
  EXPECT_EQ(ameq::fft::FFTTwiddleTable(12, 4, false), nullptr);
  EXPECT_EQ(ameq::fft::FFTBitRevTable(1, 0), nullptr);
  EXPECT_EQ(ameq::fft::FFTBitRevTable(1 << 24, 24), nullptr);
}

// ---- Against the direct DFT ---------------------------------------------------------------------

TEST(FftAgainstDft, ComplexEverySize) {
  // The direct DFT takes n * n multiplications, nearly 17 million at size 4096, and is computed
  // four times per size here.
  for (int32_t l = 1; l <= 12; ++l) {
    const int32_t nfft = 1 << l;
    const std::size_t n = static_cast<std::size_t>(nfft);
    const auto x = randomArray(2 * n, 100 + l);
    const auto xl = fromInterleaved(x.data(), n);
    for (bool inverse : {false, true}) {
      auto work = sentinelArray(2 * n), out = sentinelArray(2 * n);
      cFFT(x.data(), nfft, work.data(), out.data(), nfft, inverse);
      // The bound grows with the number of passes: 8e-16 at size 2 and 5.2e-15 at size 4096, as a
      // fraction of the rms of the expected spectrum.
      EXPECT_LT(relativeError(out.data(), directDft(xl, n, inverse), n), tolerance(nfft))
          << nfft << (inverse ? " inverse" : " forward");
    }
    // Two real sequences at once: A = real parts, B = imaginary parts.
    std::vector<LComplex> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = x[2 * i];
      b[i] = x[2 * i + 1];
    }
    auto outA = sentinelArray(2 * n), outB = sentinelArray(2 * n);
    cdFFT(x.data(), nfft, outA.data(), outB.data(), nfft, false);
    EXPECT_LT(relativeError(outA.data(), directDft(a, n, false), n), tolerance(nfft)) << nfft;
    EXPECT_LT(relativeError(outB.data(), directDft(b, n, false), n), tolerance(nfft)) << nfft;
  }
}

TEST(FftAgainstDft, RealEverySize) {
  for (int32_t l = 1; l <= 12; ++l) {
    const int32_t nfft = 1 << l;
    const std::size_t n = static_cast<std::size_t>(nfft);
    const auto x = randomArray(n, 200 + l);
    const auto spectrum = directDft(fromReal(x.data(), n), n, false);
    auto out = sentinelArray(2 * n);
    rFFT(x.data(), nfft, out.data(), nfft, false);
    EXPECT_LT(relativeError(out.data(), spectrum, n), tolerance(nfft)) << nfft;

    // The inverse of a half spectrum of a real signal (Hermitian by construction).
    const auto y = randomArray(n, 300 + l);
    const auto ySpectrum = directDft(fromReal(y.data(), n), n, false);
    // Bins 0 to n/2 are n/2 + 1 complex values, hence n + 2 doubles, and that is all rIFFT is
    // given.
    std::vector<double> half(n + 2);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      half[2 * k] = static_cast<double>(ySpectrum[k].real());
      half[2 * k + 1] = static_cast<double>(ySpectrum[k].imag());
    }
    std::vector<LComplex> full(n);
    // The missing bins follow from X[n - k] = conj(X[k]): at n = 8, bin 5 is the conjugate of bin
    // 3. They are built from the rounded doubles in half and not from ySpectrum, so that the
    // reference inverts the same input that rIFFT receives.
    for (std::size_t k = 0; k < n; ++k)
      full[k] = k <= n / 2 ? LComplex(half[2 * k], half[2 * k + 1])
                           : std::conj(LComplex(half[2 * (n - k)], half[2 * (n - k) + 1]));
    const auto signal = directDft(full, n, true);
    auto work = sentinelArray(2 * n), back = sentinelArray(n);
    rIFFT(half.data(), work.data(), back.data(), nfft);
    // relativeError reads interleaved complex values, so the real output gets zero imaginary
    // parts. The rounding residue in the imaginary part of the reference then counts as error as
    // well.
    std::vector<double> backInterleaved(2 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) backInterleaved[2 * i] = back[i];
    EXPECT_LT(relativeError(backInterleaved.data(), signal, n), tolerance(nfft)) << nfft;
  }
}

TEST(FftAgainstDft, Sizes4And8AreExact) {
  // Integer input: every bin of the 4-point DFT and the even bins of the 8-point DFT are integers
  // reached through the exact table entries (1, 0) and (0, -1) alone.
  const double x4[] = {1, 2, -3, 5, 7, -1, 4, 6};
  // The input is 1+2i, -3+5i, 7-i, 4+6i. Bin 0 is the sum, 9+12i. Bin 1 is (x0 - x2) - i(x1 - x3)
  // = (-6+3i) - i(-7-i) = -7+10i.
  const double want4[] = {9, 12, -7, 10, 7, -10, -5, -4};
  double work[16], out[16];
  cFFT(x4, 4, work, out, 4, false);
  EXPECT_TRUE(bitEqual(out, want4, 8));
  // The inverse swaps bins 1 and 3 of the forward result and scales by 1/4. A quarter is a power
  // of two, so the scaling is exact wherever it is applied.
  const double wantInverse4[] = {9 * 0.25, 12 * 0.25, -5 * 0.25, -4 * 0.25,
                                 7 * 0.25, -10 * 0.25, -7 * 0.25, 10 * 0.25};
  cFFT(x4, 4, work, out, 4, true);
  EXPECT_TRUE(bitEqual(out, wantInverse4, 8));

  const double x8[] = {1, 0, 2, -1, 3, 4, -2, 5, 0, 1, 6, -3, -4, 2, 1, 1};
  std::vector<LComplex> xl = fromInterleaved(x8, 8);
  const auto want8 = directDft(xl, 8, false);
  cFFT(x8, 8, work, out, 8, false);
  for (int k = 0; k < 8; ++k) {
    // Odd bins pass through the rounded sqrt(1/2) factors and get a tolerance. For the even bins
    // the cast to double must remove the residue of the long double sums. That works for the
    // integers met here (7+9i, -8-14i, -7+5i, 12+4i), but next to a part that is zero a tiny
    // residue would survive the cast, so new input values should avoid zeros there.
    if (k % 2 == 0) {
      EXPECT_EQ(out[2 * k], static_cast<double>(want8[k].real())) << k;
      EXPECT_EQ(out[2 * k + 1], static_cast<double>(want8[k].imag())) << k;
    } else {
      EXPECT_NEAR(out[2 * k], static_cast<double>(want8[k].real()), 1e-14) << k;
      EXPECT_NEAR(out[2 * k + 1], static_cast<double>(want8[k].imag()), 1e-14) << k;
    }
  }
}

// The loop structure of the transform (blocking, groups of passes in registers, vector loops)
// changes no bit of either buffer against the plain pass-by-pass form, with every set of loops
// this build and processor have, in both directions, with and without zero fill.
TEST(FftAgainstPlainForm, BothBuffersBitIdentical) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // The limits are base-two logarithms: 65536 points with a sanitizer and 1048576 without.
  const int32_t largest = 16;
#else
  const int32_t largest = 20;
#endif
  // Sets that were built in but cannot run on this processor are left out, as calling them could
  // hit instructions it does not have.
  std::vector<const ameq::fft::passes::Kernels*> sets;
  for (const ameq::LoopSet& set : ameq::builtLoopSets())
    if (set.runs()) sets.push_back(set.fft);
  for (int32_t l = 1; l <= largest; ++l) {
    const int32_t nfft = 1 << l;
    const std::size_t n = static_cast<std::size_t>(nfft);
    const auto x = randomArray(2 * n, 400 + l);
    for (bool inverse : {false, true}) {
      // The plain form is handed the library's own tables, so a difference in the results comes
      // from the loops and not from the twiddles or the reordering. Fetching them here also stops
      // the test if a table could not be had.
      const double* tw = ameq::fft::FFTTwiddleTable(nfft, l, inverse);
      const int32_t* rev = ameq::fft::FFTBitRevTable(nfft, l);
      ASSERT_TRUE(tw != nullptr && rev != nullptr);
      // The counts are in complex values: a full input, one just over half, and a single value. At
      // nfft 8 that is 8, 5 and 1, with the rest filled with zeros.
      for (std::size_t count : {n, n / 2 + 1, std::size_t{1}}) {
        std::vector<double> plainWork(2 * n), plainOut(2 * n);
        ameq::test::plainComplexTransform(x.data(), count, plainWork.data(), plainOut.data(), n,
                                          inverse, tw, rev);
        std::vector<double> work(2 * n), out(2 * n);
        cFFT(x.data(), static_cast<int32_t>(count), work.data(), out.data(), nfft, inverse);
        ASSERT_TRUE(bitEqual(out, plainOut)) << nfft << " " << inverse << " " << count;
        ASSERT_TRUE(bitEqual(work, plainWork)) << nfft << " " << inverse << " " << count;
        for (const auto* k : sets) {
          // Refilling both buffers before each set keeps the previous set's correct results from
          // hiding an element that this one fails to write.
          work.assign(2 * n, -7.0);
          out.assign(2 * n, -7.0);
          // This entry counts the input in doubles while cFFT counts complex values, hence 2 *
          // count.
          ASSERT_TRUE(ameq::fft::complexTransformWith(*k, x.data(), 2 * count, work.data(),
                                                      out.data(), nfft, inverse, true));
          ASSERT_TRUE(bitEqual(out, plainOut)) << k << " " << nfft << " " << inverse << " " << count;
          ASSERT_TRUE(bitEqual(work, plainWork)) << k << " " << nfft << " " << inverse << " " << count;
        }
      }
    }
  }
}

// Where a buffer starts inside a cache line decides how the vector loops line their registers up
// with it (the columns left at the ends of each block run one at a time): every start of `work`
// and `out` within a line, with every set of loops, gives the plain form's bits in both buffers,
// and nothing is written outside them.
TEST(FftAgainstPlainForm, EveryBufferOffsetWithinACacheLine) {
  std::vector<const ameq::fft::passes::Kernels*> sets;
  for (const ameq::LoopSet& set : ameq::builtLoopSets())
    if (set.runs()) sets.push_back(set.fft);
  constexpr std::size_t kLine = 8;  // doubles per 64-byte line
  for (int32_t l : {8, 11, 14, 17}) {
    const int32_t nfft = 1 << l;
    const std::size_t n = static_cast<std::size_t>(nfft);
    const auto x = randomArray(2 * n, 900 + l);
    for (bool inverse : {false, true}) {
      const double* tw = ameq::fft::FFTTwiddleTable(nfft, l, inverse);
      const int32_t* rev = ameq::fft::FFTBitRevTable(nfft, l);
      ASSERT_TRUE(tw != nullptr && rev != nullptr);
      std::vector<double> plainWork(2 * n), plainOut(2 * n);
      // The reference does not depend on where the buffers lie, so one result per size and
      // direction serves all offsets and sets.
      ameq::test::plainComplexTransform(x.data(), n, plainWork.data(), plainOut.data(), n, inverse,
                                        tw, rev);
      // One line-aligned array per buffer with room for the offset and a line of sentinels after.
      std::vector<double> workArea(2 * n + 3 * kLine), outArea(2 * n + 3 * kLine);
      // Returns the first element that starts a 64-byte line. If the array begins 6 doubles into a
      // line, (8 - 6) % 8 = 2 are skipped; if it is aligned already, the outer remainder turns 8
      // into 0. At most 7 doubles are skipped and 6 more go to the offset, so of the 24 spare ones
      // at least 11 remain behind the buffer.
      const auto lineAligned = [&](std::vector<double>& area) {
        const auto address = reinterpret_cast<std::uintptr_t>(area.data());
        return area.data() + (kLine - address / sizeof(double) % kLine) % kLine;
      };
      for (const auto* k : sets) {
        // Offsets go in steps of two because a complex value is two doubles. The four starts of
        // each buffer give 16 combinations per set, so alignments that differ between work and out
        // are covered too.
        for (std::size_t workOffset = 0; workOffset < kLine; workOffset += 2) {
          for (std::size_t outOffset = 0; outOffset < kLine; outOffset += 2) {
            std::fill(workArea.begin(), workArea.end(), -7.0);
            std::fill(outArea.begin(), outArea.end(), -7.0);
            double* work = lineAligned(workArea) + workOffset;
            double* out = lineAligned(outArea) + outOffset;
            ASSERT_TRUE(ameq::fft::complexTransformWith(*k, x.data(), 2 * n, work, out, nfft,
                                                        inverse, true));
            // A callable, so that the message is put together just when an assertion fails; the
            // streamed part of a passing assertion is not evaluated.
            const auto where = [&] {
              return testing::Message() << nfft << (inverse ? " inverse" : " forward") << " work+"
                                        << workOffset << " out+" << outOffset;
            };
            ASSERT_TRUE(bitEqual(std::vector<double>(out, out + 2 * n), plainOut)) << where();
            ASSERT_TRUE(bitEqual(std::vector<double>(work, work + 2 * n), plainWork)) << where();
            // An empty range counts as untouched, which happens in front of a buffer when the
            // array is aligned and the offset is 0.
            const auto untouched = [](const double* from, const double* to) {
              return std::all_of(from, to, [](double v) { return v == -7.0; });
            };
            ASSERT_TRUE(untouched(workArea.data(), work) && untouched(outArea.data(), out) &&
                        untouched(work + 2 * n, workArea.data() + workArea.size()) &&
                        untouched(out + 2 * n, outArea.data() + outArea.size()))
                << where();
          }
        }
      }
    }
  }
}

// The real transforms are the half-size complex transform with the split (forward) or merge
// (inverse) step, formed bin by bin as below.
TEST(FftAgainstPlainForm, RealSplitAndMergeBitIdentical) {
  // At l = 2 the half size is 2, and the one inner bin, k = 1, is its own partner m - k. Size 2
  // has no inner bin at all and is left to the two-point test.
  for (int32_t l : {2, 3, 5, 10, 13}) {
    const int32_t nfft = 1 << l;
    const std::size_t n = static_cast<std::size_t>(nfft), m = n / 2;
    const double* w = ameq::fft::FFTTwiddleTable(nfft, l, false);
    ASSERT_NE(w, nullptr);
    const auto x = randomArray(n, 500 + l);
    std::vector<double> work(n), z(n), want(2 * n), got(2 * n);
    // The n real samples are read as m complex ones, with even samples as real and odd samples as
    // imaginary parts. No copying is needed, because the interleaved layout is the same.
    cFFT(x.data(), static_cast<int32_t>(m), work.data(), z.data(), static_cast<int32_t>(m), false);
    // z[0] is the sum of the even samples and z[1] the sum of the odd ones. Their sum is bin 0 and
    // their difference bin m, both purely real.
    want[0] = z[0] + z[1];
    want[1] = 0;
    want[2 * m] = z[0] - z[1];
    want[2 * m + 1] = 0;
    for (std::size_t k = 1; k < m; ++k) {
      // With Z[k] = a + ib and Z[m - k] = c + id, the even samples contribute ((a + c) + i(b - d))
      // / 2 and the odd ones ((b + d) - i(a - c)) / 2, the latter multiplied by the twiddle w[k].
      // The sums must stay grouped as written: another order is equal in algebra but can differ in
      // the last bit, and the comparison below is of bits.
      const double a = z[2 * k], b = z[2 * k + 1], c = z[2 * (m - k)], d = z[2 * (m - k) + 1];
      want[2 * k] = 0.5 * ((a + c) + w[2 * k] * (b + d) + w[2 * k + 1] * (a - c));
      want[2 * k + 1] = 0.5 * ((b - d) - w[2 * k] * (a - c) + w[2 * k + 1] * (b + d));
      // The upper bins are copies with the imaginary sign flipped, so the symmetry is exact and
      // not just within rounding.
      want[2 * (n - k)] = want[2 * k];
      want[2 * (n - k) + 1] = -want[2 * k + 1];
    }
    rFFT(x.data(), nfft, got.data(), nfft, false);
    EXPECT_TRUE(bitEqual(got, want)) << nfft;

    // The forward result now becomes the input of the inverse, so the second half of the test
    // works on a spectrum with exact symmetry.
    const auto& spectrum = want;
    std::vector<double> merged(n), inverseWork(n), back(n), gotBack(n), rWork(2 * n);
    // This undoes the sum and difference of the forward split: half of (z0 + z1) + (z0 - z1) is
    // z0, and half of their difference is z1.
    merged[0] = 0.5 * (spectrum[0] + spectrum[2 * m]);
    merged[1] = 0.5 * (spectrum[0] - spectrum[2 * m]);
    for (std::size_t k = 1; k < m; ++k) {
      // The forward twiddles serve here too. The changed signs of the w[2 * k] terms amount to
      // using the conjugate, so no inverse table of size nfft is involved.
      const double a = spectrum[2 * k], b = spectrum[2 * k + 1], c = spectrum[2 * (m - k)], d = spectrum[2 * (m - k) + 1];
      merged[2 * k] = 0.5 * ((a + c) - w[2 * k] * (b + d) + w[2 * k + 1] * (a - c));
      merged[2 * k + 1] = 0.5 * ((b - d) + w[2 * k] * (a - c) + w[2 * k + 1] * (b + d));
    }
    // The inner inverse divides by m and the merge has already halved, which together make the
    // 1/nfft of the whole inverse.
    cFFT(merged.data(), static_cast<int32_t>(m), inverseWork.data(), back.data(),
         static_cast<int32_t>(m), true);
    rIFFT(spectrum.data(), rWork.data(), gotBack.data(), nfft);
    EXPECT_TRUE(bitEqual(gotBack, back)) << nfft;
    // The merged spectrum must still be intact in the lower n doubles of the scratch after the
    // call, so the inner transform may not use them as its own work area.
    EXPECT_TRUE(bitEqual(rWork.data(), merged.data(), n)) << nfft;
    // The upper half is the inner transform's scratch: its stage before the last.
    EXPECT_TRUE(bitEqual(rWork.data() + n, inverseWork.data(), n)) << nfft;
  }
}

// ---- Every set of loops against the plain one ----------------------------------------------------

using ameq::fft::passes::Kernels;

// Everything a transform writes, its scratch included (what that holds afterwards is defined too),
// with the outputs starting as sentinels. x holds 2*nfft + 2 doubles.
using Run = std::vector<double> (*)(const Kernels&, const std::vector<double>& x, int32_t nfft);

// There are no marks between the parts, so both sides of a comparison have to join them in the
// same order. The sizes are fixed by nfft, which makes a differing index traceable to its buffer.
std::vector<double> joined(std::initializer_list<const std::vector<double>*> parts) {
  std::vector<double> all;
  for (const auto* p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

// The runs use EXPECT and not ASSERT because a fatal GoogleTest assertion returns without a value
// and cannot stand in a function that returns one. After a failure the arrays are therefore still
// returned and compared.
template <bool kInverse, bool kShort>
std::vector<double> runComplex(const Kernels& k, const std::vector<double>& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  auto work = sentinelArray(2 * n), out = sentinelArray(2 * n);
  // At nfft 8 this is 11 of 16 doubles, so the sixth complex value lacks its imaginary part. At
  // nfft 2 it is 5, one more than a full input, which is why x needs more than 2 * nfft doubles.
  const std::size_t doubles = kShort ? n + 3 : 2 * n;  // short: zero fill, odd count of doubles
  EXPECT_TRUE(ameq::fft::complexTransformWith(k, x.data(), doubles, work.data(), out.data(), nfft,
                                              kInverse, true));
  return joined({&out, &work});
}

// Both outputs are compared at full length even with kHalfOnly, so what the transform leaves above
// bin nfft/2 has to agree between the sets of loops as well.
template <bool kHalfOnly>
std::vector<double> runPair(const Kernels& k, const std::vector<double>& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  auto a = sentinelArray(2 * n), b = sentinelArray(2 * n);
  EXPECT_TRUE(ameq::fft::complexPairTransformWith(k, x.data(), nfft, a.data(), b.data(), nfft,
                                                  kHalfOnly));
  return joined({&a, &b});
}

template <bool kHalfOnly, bool kShort>
std::vector<double> runReal(const Kernels& k, const std::vector<double>& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  auto out = sentinelArray(2 * n);
  // This is odd from size 4 on, for example 5 of 8 samples, so the last packed pair is half
  // filled. At size 2 it would be the full count of 2, which explains the smallest size of 4 in
  // the table.
  const int32_t samples = kShort ? nfft / 2 + 1 : nfft;
  EXPECT_TRUE(ameq::fft::realForwardWith(k, x.data(), samples, out.data(), nfft, kHalfOnly));
  return out;
}

// The first nfft + 2 values of x are taken as bins 0 to nfft/2. Being arbitrary, they also put
// values into the imaginary parts of the two end bins, which the inverse has to ignore.
std::vector<double> runRealInverse(const Kernels& k, const std::vector<double>& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  auto work = sentinelArray(2 * n), out = sentinelArray(n);
  EXPECT_TRUE(ameq::fft::realInverseWith(k, x.data(), work.data(), out.data(), nfft));
  return joined({&out, &work});  // work: the merged spectrum, then the inner stage before the last
}

// The spectrum takes 2n doubles, though just its lower half holds bins; psd and db have one value
// for each bin from 0 to nfft/2.
std::vector<double> runPowerSpectrum(const Kernels& k, const std::vector<double>& x, int32_t nfft) {
  const std::size_t n = static_cast<std::size_t>(nfft);
  auto spectrum = sentinelArray(2 * n), psd = sentinelArray(n / 2 + 1), db = sentinelArray(n / 2 + 1);
  EXPECT_TRUE(ameq::fft::powerSpectrumWith(k, x.data(), spectrum.data(), psd.data(), db.data(), nfft));
  return joined({&spectrum, &psd, &db});
}

// The flags are template arguments, so all variants share the pointer type Run and one loop can go
// through them. A size below smallest is skipped for that entry.
const struct {
  const char* name;
  Run run;
  int32_t smallest;
} kTransforms[] = {
    {"cFFT forward", runComplex<false, false>, 2},   {"cFFT inverse", runComplex<true, false>, 2},
    {"cFFT forward short", runComplex<false, true>, 2},
    {"cFFT inverse short", runComplex<true, true>, 2},
    {"cdFFT", runPair<false>, 2},                    {"cdFFT halfOnly", runPair<true>, 2},
    {"rFFT", runReal<false, false>, 2},              {"rFFT halfOnly", runReal<true, false>, 2},
    {"rFFT odd count", runReal<false, true>, 4},     {"rIFFT", runRealInverse, 2},
    {"rPSD", runPowerSpectrum, 2},
};

// Random values in (-1, 1); with `nonFinite`, also a NaN, both infinities and values that overflow
// in the passes, at places that depend on the seed.
// The input of the path comparisons: finite, or with infinities, huge values and NaNs of both
// signs and several payloads among it.
std::vector<double> pathInput(std::size_t doubles, uint32_t seed, bool nonFinite) {
  auto x = randomArray(doubles, seed);
  if (nonFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937 rng(seed);
    // The two finite values lie near the largest double, about 1.8e308: when a pass subtracts one
    // from the other, 1.5e308 + 1.7e308 overflows to infinity. Places are drawn with repetition,
    // so in a short array a later value can replace an earlier one.
    for (double v : {inf, -inf, 1.5e308, -1.7e308}) x[rng() % doubles] = v;
    // A positive and a negative quiet NaN and one with a payload in its low bits. They are copied
    // in as bytes because a sign or payload has to be given as bits.
    const uint64_t payloads[] = {0x7ff8000000000000, 0xfff8000000000000, 0x7ff8000000012345};
    for (uint64_t bits : payloads) std::memcpy(&x[rng() % doubles], &bits, sizeof(double));
  }
  return x;
}

// The vector loops keep every value's operations, operands and order: the transforms give the same
// result (the same bits for every value that is not a NaN, a NaN where the plain loops give one)
// with every set of loops the build and the processor have, at every size up to 2^20, on finite
// and on non-finite input.
TEST(FftPaths, EverySetOfLoopsGivesThePlainLoopsBits) {
  std::vector<int32_t> sizes;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // The sanitizer list covers 2 to 4096 without a gap and adds 16384 as one larger size.
  for (int32_t l = 1; l <= 12; ++l) sizes.push_back(1 << l);
  sizes.push_back(1 << 14);
#else
  for (int32_t l = 1; l <= 20; ++l) sizes.push_back(1 << l);
#endif
  const Kernels& plain = ameq::fft::passes::plainLoops;
  std::vector<const ameq::LoopSet*> sets;
  // The scalar row is left out because its loops are the plain ones, which would just be compared
  // with themselves.
  for (const ameq::LoopSet& set : ameq::builtLoopSets())
    if (set.path != ameq::Path::Scalar && set.runs()) sets.push_back(&set);
  for (int32_t nfft : sizes) {
    for (bool nonFinite : {false, true}) {
      // 2 * nfft + 2 doubles are enough for the longest read in the table, the short complex run
      // at size 2 with its 5 doubles. The seed differs between the finite and the non-finite case,
      // so the background values differ too.
      const auto x = pathInput(2 * static_cast<std::size_t>(nfft) + 2,
                               static_cast<uint32_t>(nfft) + (nonFinite ? 7 : 0), nonFinite);
      for (const auto& t : kTransforms) {
        if (nfft < t.smallest) continue;
        // The plain result is computed once per transform and size and then held against each
        // vector set in turn.
        const auto want = t.run(plain, x, nfft);
        for (const ameq::LoopSet* set : sets)
          ASSERT_TRUE(sameValues(t.run(*set->fft, x, nfft), want))
              << set->name << " " << t.name << " " << nfft << (nonFinite ? " non-finite" : "");
      }
    }
  }
  // With no vector set to run, the loops above compare nothing and the test still passes; the
  // printed 0 is what tells that case apart.
  std::printf("vector loop sets compared with the plain loops: %zu\n", sets.size());
}

// The exports run the set of the chosen row: the last one this processor runs.
TEST(FftPaths, ExportsUseTheFastestSet) {
  // The last row that runs wins, so the order of the rows decides which loops the exports get.
  // Adding a set means placing it after the ones it should be preferred to.
  const ameq::LoopSet* want = nullptr;
  for (const ameq::LoopSet& set : ameq::builtLoopSets())
    if (set.runs()) want = &set;
  ASSERT_NE(want, nullptr);
  // Addresses are compared, so the chosen loops must be the row's own object and not an equal
  // copy. The line after it pins the scalar row to plainLoops, on which the comparison above
  // relies when it skips that row.
  EXPECT_EQ(&ameq::fft::passes::kernels(), want->fft);
  EXPECT_EQ(ameq::loopSetFor(ameq::Path::Scalar)->fft, &ameq::fft::passes::plainLoops);
}

// ---- Round trips and Parseval -------------------------------------------------------------------

TEST(FftRoundTrip, ComplexAndRealAtSpotSizes) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  const int32_t sizes[] = {16, 1 << 9, 1 << 14};
#else
  const int32_t sizes[] = {16, 1 << 9, 1 << 14, 1 << 17, 1 << 20};
#endif
  for (int32_t nfft : sizes) {
    const std::size_t n = static_cast<std::size_t>(nfft);
    // The bound is absolute for the sample errors, as the samples lie in (-1, 1), and grows with
    // the passes: 2.1e-14 at size 2^20.
    const double tol = 1e-15 * (log2Of(nfft) + 1);
    const auto x = randomArray(2 * n, nfft);
    std::vector<double> work(2 * n), spectrum(2 * n), back(2 * n);
    cFFT(x.data(), nfft, work.data(), spectrum.data(), nfft, false);
    cFFT(spectrum.data(), nfft, work.data(), back.data(), nfft, true);
    // At the largest size more than two million squares are added up. Sums in long double keep the
    // rounding of the check itself below what it measures, where that type is wider than double.
    long double energy = 0, specEnergy = 0, worst = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
      energy += static_cast<long double>(x[i]) * x[i];
      specEnergy += static_cast<long double>(spectrum[i]) * spectrum[i];
      worst = std::max(worst, static_cast<long double>(std::fabs(back[i] - x[i])));
    }
    EXPECT_LT(static_cast<double>(worst), tol) << nfft;
    // By Parseval's theorem the unscaled forward transform multiplies the energy by n, so the
    // ratio divided by n must be 1.
    EXPECT_NEAR(static_cast<double>(specEnergy / n / energy), 1.0, tol) << nfft;

    const auto r = randomArray(n, nfft + 1);
    std::vector<double> rspec(2 * n), rwork(2 * n), rback(n);
    // The half spectrum is enough for the way back, since the inverse reads no bin above nfft/2.
    rFFT(r.data(), nfft, rspec.data(), nfft, true);
    rIFFT(rspec.data(), rwork.data(), rback.data(), nfft);
    long double rEnergy = 0, rSpecEnergy = 0, rWorst = 0;
    for (std::size_t i = 0; i < n; ++i) {
      rEnergy += static_cast<long double>(r[i]) * r[i];
      rWorst = std::max(rWorst, static_cast<long double>(std::fabs(rback[i] - r[i])));
    }
    for (std::size_t k = 0; k <= n / 2; ++k) {
      const long double p = static_cast<long double>(rspec[2 * k]) * rspec[2 * k] +
                            static_cast<long double>(rspec[2 * k + 1]) * rspec[2 * k + 1];
      // An inner bin counts twice, for itself and for its mirror image above n/2, while bins 0 and
      // n/2 have no mirror. At n = 16 that is 2 + 2 * 7 = 16 bins in all.
      rSpecEnergy += (k == 0 || k == n / 2) ? p : 2 * p;
    }
    EXPECT_LT(static_cast<double>(rWorst), tol) << nfft;
    EXPECT_NEAR(static_cast<double>(rSpecEnergy / n / rEnergy), 1.0, tol) << nfft;
  }
}

// ---- Complex transform edges --------------------------------------------------------------------

TEST(ComplexFft, ShortAndEmptyInputs) {
  const int32_t nfft = 32;
  const auto x = randomArray(2 * 40, 7);
  for (bool inverse : {false, true}) {
    // 1/32 is a power of two, so scaling is exact and the single-value case below can ask for
    // equality.
    const double scale = inverse ? 1.0 / nfft : 1.0;
    // n = 0 and negative n: all zeros.
    for (int32_t n : {0, -3}) {
      auto work = sentinelArray(2 * nfft), out = sentinelArray(2 * nfft);
      cFFT(x.data(), n, work.data(), out.data(), nfft, inverse);
      // EXPECT_EQ treats -0.0 as equal to 0.0, so the sign of these zeros is left open. The
      // sentinels ensure that the zeros were written by the call.
      for (double v : out) EXPECT_EQ(v, 0.0);
    }
    // n = 1: every bin holds in[0] (times 1/nfft inverse), exactly.
    {
      auto work = sentinelArray(2 * nfft), out = sentinelArray(2 * nfft);
      cFFT(x.data(), 1, work.data(), out.data(), nfft, inverse);
      for (int32_t k = 0; k < nfft; ++k) {
        EXPECT_EQ(out[2 * k], x[0] * scale);
        EXPECT_EQ(out[2 * k + 1], x[1] * scale);
      }
    }
    // n < nfft equals the zero-padded input; n > nfft equals the first nfft values.
    std::vector<double> padded(2 * nfft, 0.0);
    // 11 complex values are 22 doubles; the other 42 of the padded array stay zero.
    std::copy(x.begin(), x.begin() + 2 * 11, padded.begin());
    std::vector<double> work(2 * nfft), a(2 * nfft), b(2 * nfft);
    cFFT(x.data(), 11, work.data(), a.data(), nfft, inverse);
    cFFT(padded.data(), nfft, work.data(), b.data(), nfft, inverse);
    EXPECT_TRUE(bitEqual(a, b));
    // x holds 40 complex values for a transform of 32, so the surplus 8 are real random numbers
    // that would change the result if they were used.
    cFFT(x.data(), 40, work.data(), a.data(), nfft, inverse);
    cFFT(x.data(), nfft, work.data(), b.data(), nfft, inverse);
    EXPECT_TRUE(bitEqual(a, b));
  }
}

TEST(FftInterface, InputNeverWritten) {
  const int32_t nfft = 64;
  // A full input, an even short count and an odd short count. The odd one matters for rFFT, which
  // packs samples in pairs.
  for (int32_t n : {nfft, 20, 7}) {
    auto x = randomArray(2 * nfft, 9);
    const auto copy = x;
    std::vector<double> work(2 * nfft), out(2 * nfft), psd(nfft), db(nfft);
    // The flag selects the inverse in cFFT and halfOnly in the other two. work doubles as the
    // second output of cdFFT, as the contents of the outputs do not matter here.
    for (bool flag : {false, true}) {
      cFFT(x.data(), n, work.data(), out.data(), nfft, flag);
      cdFFT(x.data(), n, work.data(), out.data(), nfft, flag);
      rFFT(x.data(), n, out.data(), nfft, flag);
      EXPECT_TRUE(bitEqual(x, copy)) << n;
    }
    // rPSD has no sample count and reads nfft values, so n does not affect this call.
    rPSD(x.data(), out.data(), psd.data(), db.data(), nfft);
    EXPECT_TRUE(bitEqual(x, copy)) << n;
  }
}

TEST(ComplexFft, TwoAndOnePointTransforms) {
  const double x[] = {1.25, -3.5, 0.75, 2.0};
  auto work = sentinelArray(4), out = sentinelArray(4);
  cFFT(x, 2, work.data(), out.data(), 2, false);
  const double forward[] = {1.25 + 0.75, -3.5 + 2.0, 1.25 - 0.75, -3.5 - 2.0};
  EXPECT_TRUE(bitEqual(out.data(), forward, 4));
  cFFT(x, 2, work.data(), out.data(), 2, true);
  // The expected values are scaled first and added afterwards, the order that the contents of work
  // below confirm. All numbers are short binary fractions, so each step is exact.
  const double inverse[] = {1.25 * 0.5 + 0.75 * 0.5, -3.5 * 0.5 + 2.0 * 0.5, 1.25 * 0.5 - 0.75 * 0.5,
                            -3.5 * 0.5 - 2.0 * 0.5};
  EXPECT_TRUE(bitEqual(out.data(), inverse, 4));
  // Afterwards work holds the stage before the last: for size 2 the reordered input.
  const double reordered[] = {1.25 * 0.5, -3.5 * 0.5, 0.75 * 0.5, 2.0 * 0.5};
  EXPECT_TRUE(bitEqual(work.data(), reordered, 4));

  // Size 1 is the identity in both directions and leaves work alone.
  for (bool inverse : {false, true}) {
    auto w1 = sentinelArray(2), o1 = sentinelArray(2);
    cFFT(x, 1, w1.data(), o1.data(), 1, inverse);
    EXPECT_TRUE(bitEqual(o1.data(), x, 2));
    EXPECT_TRUE(allSentinel(w1));
  }
}

TEST(ComplexFft, PairSeparationAndSymmetry) {
  const int32_t nfft = 128;
  const std::size_t n = nfft, m = n / 2;
  // Zero imaginary parts: B vanishes and A is the transform of the real parts.
  auto x = randomArray(2 * n, 11);
  for (std::size_t i = 0; i < n; ++i) x[2 * i + 1] = 0;
  std::vector<double> work(2 * n), z(2 * n), outA(2 * n), outB(2 * n);
  cFFT(x.data(), nfft, work.data(), z.data(), nfft, false);
  cdFFT(x.data(), nfft, outA.data(), outB.data(), nfft, false);
  for (std::size_t i = 0; i < 2 * n; ++i) {
    // The second spectrum arises from differences of mirrored bins that cancel just up to
    // rounding, so this is a tolerance and not a test for zero.
    EXPECT_NEAR(outB[i], 0.0, 1e-13) << i;
    EXPECT_NEAR(outA[i], z[i], 1e-13) << i;
  }

  // Full spectra: exact conjugate symmetry and real bins 0 and nfft/2.
  const auto y = randomArray(2 * n, 12);
  cdFFT(y.data(), nfft, outA.data(), outB.data(), nfft, false);
  for (const auto* s : {&outA, &outB}) {
    EXPECT_EQ((*s)[1], 0.0);
    EXPECT_EQ((*s)[2 * m + 1], 0.0);
    // The mirrored bins must be equal and not merely close, which holds when they are copied from
    // the lower half and not computed a second time.
    for (std::size_t k = 1; k < m; ++k) {
      EXPECT_EQ((*s)[2 * (n - k)], (*s)[2 * k]);
      EXPECT_EQ((*s)[2 * (n - k) + 1], -(*s)[2 * k + 1]);
    }
  }
  // halfOnly: the same bins 0 .. nfft/2; above them outA keeps the raw transform Z.
  auto halfA = sentinelArray(2 * n), halfB = sentinelArray(2 * n);
  cdFFT(y.data(), nfft, halfA.data(), halfB.data(), nfft, true);
  cFFT(y.data(), nfft, work.data(), z.data(), nfft, false);
  // n + 2 doubles are bins 0 to 64 of the 128, both ends included. The n - 2 doubles after them,
  // compared below, are the remaining 63 bins.
  EXPECT_TRUE(bitEqual(halfA.data(), outA.data(), n + 2));
  EXPECT_TRUE(bitEqual(halfB.data(), outB.data(), n + 2));
  EXPECT_TRUE(bitEqual(halfA.data() + n + 2, z.data() + n + 2, n - 2));
}

// ---- Real transform edges -----------------------------------------------------------------------

TEST(RealFft, ImpulseAndConstant) {
  const int32_t nfft = 256;
  const std::size_t n = nfft;
  std::vector<double> impulse(n, 0.0), constant(n, 0.75), out(2 * n);
  impulse[0] = 1;
  rFFT(impulse.data(), nfft, out.data(), nfft, false);
  for (std::size_t k = 0; k < n; ++k) {
    // Beyond the first sample the input is zero, so rounded twiddles multiply nothing but zeros
    // and the result can be exactly 1 in each bin.
    EXPECT_EQ(out[2 * k], 1.0) << k;
    EXPECT_EQ(out[2 * k + 1], 0.0) << k;
  }
  rFFT(constant.data(), nfft, out.data(), nfft, false);
  // 0.75 * 256 = 192, and the partial sums on the way are exact. In the other bins equal numbers
  // are subtracted from each other, which leaves true zeros.
  EXPECT_EQ(out[0], 0.75 * nfft);
  for (std::size_t i = 1; i < 2 * n; ++i) EXPECT_EQ(out[i], 0.0) << i;
}

TEST(RealFft, PaddingCuttingAndOddCounts) {
  const int32_t nfft = 64;
  // There are 80 samples, more than the 64 of the transform. The case with n = 81 names more than
  // the array holds and relies on the cut to nfft taking place before anything is read.
  const auto x = randomArray(80, 21);
  struct Case {
    int32_t n;
    std::size_t used;  // samples that the transform must see
  } cases[] = {{0, 0}, {-2, 0}, {10, 10}, {11, 11}, {1, 1}, {63, 63}, {64, 64}, {80, 64}, {81, 64}};
  for (const Case& c : cases) {
    std::vector<double> padded(nfft, 0.0);
    // used is n limited to the range 0 to nfft. With 11 samples, the sixth packed pair consists of
    // a sample and a zero, which must give the same bits as explicit padding.
    std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(c.used), padded.begin());
    std::vector<double> got(2 * nfft), want(2 * nfft);
    rFFT(x.data(), c.n, got.data(), nfft, false);
    rFFT(padded.data(), nfft, want.data(), nfft, false);
    EXPECT_TRUE(bitEqual(got, want)) << c.n;
  }
}

TEST(RealFft, HalfOnlyMatchesTheFullSpectrum) {
  const int32_t nfft = 512;
  const std::size_t n = nfft, m = n / 2;
  const auto x = randomArray(n, 31);
  std::vector<double> full(2 * n), half(2 * n), work(n), z(n);
  rFFT(x.data(), nfft, full.data(), nfft, false);
  rFFT(x.data(), nfft, half.data(), nfft, true);
  // 514 doubles are bins 0 to 256, the part that both modes promise.
  EXPECT_TRUE(bitEqual(full.data(), half.data(), n + 2));
  EXPECT_EQ(full[1], 0.0);
  EXPECT_EQ(full[2 * m + 1], 0.0);
  for (std::size_t k = 1; k < m; ++k) {
    EXPECT_EQ(full[2 * (n - k)], full[2 * k]);
    EXPECT_EQ(full[2 * (n - k) + 1], -full[2 * k + 1]);
  }
  // Above bin m, halfOnly leaves the half-size transform of the packed samples.
  cFFT(x.data(), static_cast<int32_t>(m), work.data(), z.data(), static_cast<int32_t>(m), false);
  // Z[k] stands at place m + k, so Z[1] is found right after bin m, at double n + 2. Z[0] is not
  // compared because bin m of the spectrum occupies its place.
  EXPECT_TRUE(bitEqual(half.data() + n + 2, z.data() + 2, n - 2));
}

TEST(RealFft, InverseIgnoresWhatItMustAndMayWriteOverItsInput) {
  const int32_t nfft = 128;
  const std::size_t n = nfft, m = n / 2;
  const auto x = randomArray(n, 41);
  std::vector<double> spectrum(2 * n), work(2 * n), clean(n);
  rFFT(x.data(), nfft, spectrum.data(), nfft, true);
  // The imaginary parts of the two end bins are set to zero for the reference, so that the garbage
  // put there later is compared against a neutral input.
  spectrum[1] = 0;
  spectrum[2 * m + 1] = 0;
  rIFFT(spectrum.data(), work.data(), clean.data(), nfft);

  auto dirty = spectrum;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  dirty[1] = nan;
  dirty[2 * m + 1] = 1e300;
  // NaN is used for the part above bin m because a single read of it would spread into the output
  // and break the comparison. The copy taken afterwards also shows that the call left its input as
  // it was.
  for (std::size_t i = n + 2; i < 2 * n; ++i) dirty[i] = nan;
  const auto dirtyCopy = dirty;
  std::vector<double> got(n);
  rIFFT(dirty.data(), work.data(), got.data(), nfft);
  EXPECT_TRUE(bitEqual(got, clean));
  EXPECT_TRUE(bitEqual(dirty, dirtyCopy));
  // out == in
  rIFFT(dirty.data(), work.data(), dirty.data(), nfft);
  // Working in place is possible because the spectrum is merged into work before the output is
  // written. The output has n doubles, so just the first half of dirty is compared.
  EXPECT_TRUE(bitEqual(dirty.data(), clean.data(), n));
}

TEST(RealFft, TwoPointTransformsAreExact) {
  const double x[] = {1.5, -0.25};
  auto out = sentinelArray(4);
  rFFT(x, 2, out.data(), 2, false);
  const double spectrum[] = {1.5 + -0.25, 0, 1.5 - -0.25, 0};
  EXPECT_TRUE(bitEqual(out.data(), spectrum, 4));
  // The values 99 stand in the imaginary parts of bins 0 and 1, which do not enter the result: the
  // signal is 0.5 * (3 - 1) = 1 and 0.5 * (3 + 1) = 2.
  const double half[] = {3.0, 99.0, -1.0, 99.0};
  auto work = sentinelArray(4), back = sentinelArray(2);
  rIFFT(half, work.data(), back.data(), 2);
  const double signal[] = {0.5 * (3.0 + -1.0), 0.5 * (3.0 - -1.0)};
  EXPECT_TRUE(bitEqual(back.data(), signal, 2));
}

TEST(PowerSpectrum, ZeroAndImpulse) {
  const int32_t nfft = 64;
  const std::size_t n = nfft, m = n / 2;
  std::vector<double> zero(n, 0.0), impulse(n, 0.0);
  impulse[0] = 1;
  // psd and db have one element more than the m + 1 bins, and it must still be a sentinel after
  // the call.
  auto spectrum = sentinelArray(2 * n), psd = sentinelArray(m + 2), db = sentinelArray(m + 2);
  rPSD(zero.data(), spectrum.data(), psd.data(), db.data(), nfft);
  for (std::size_t k = 0; k <= m; ++k) {
    // Silence gives the floor of 1e-20 instead of zero, so the logarithm stays finite: 10 *
    // log10(1e-20) = -200.
    EXPECT_EQ(psd[k], 1e-20);
    EXPECT_DOUBLE_EQ(db[k], -200.0);
  }
  EXPECT_EQ(ameq::test::countWritten(psd, m + 1, m + 2), 0u);
  EXPECT_EQ(ameq::test::countWritten(db, m + 1, m + 2), 0u);
  rPSD(impulse.data(), spectrum.data(), psd.data(), db.data(), nfft);
  for (std::size_t k = 0; k <= m; ++k) {
    // The impulse has magnitude 1 in each bin. Inner bins count double, for their mirror image as
    // well, while bins 0 and m do not.
    const bool edge = k == 0 || k == m;
    // In double precision 1 + 1e-20 rounds to 1, so the floor has no effect on bins of this size
    // and the decibel values below can leave it out.
    EXPECT_EQ(psd[k], edge ? 1.0 + 1e-20 : 2.0 + 1e-20) << k;
    EXPECT_EQ(db[k], 10 * std::log10(edge ? 1.0 : 2.0)) << k;
  }
  // spectrum holds the half spectrum as rFFT with halfOnly writes it.
  std::vector<double> want(2 * n);
  rFFT(impulse.data(), nfft, want.data(), nfft, true);
  EXPECT_TRUE(bitEqual(spectrum, want));
}

// ---- Sizes outside the contract -----------------------------------------------------------------

TEST(FftSizes, InvalidSizesWriteNothing) {
  const auto x = randomArray(64, 51);
  // Zero, negative values, sizes that are no power of two, and powers of two above the largest
  // table size, 2^23. The buffers have just 64 doubles, so the size has to be refused before any
  // element is written.
  for (int32_t nfft : {0, -8, 3, 6, 12, 1 << 24, 1 << 30, INT32_MIN}) {
    auto work = sentinelArray(64), out = sentinelArray(64), extra = sentinelArray(64);
    cFFT(x.data(), 8, work.data(), out.data(), nfft, false);
    cdFFT(x.data(), 8, out.data(), work.data(), nfft, false);
    rFFT(x.data(), 8, out.data(), nfft, false);
    rIFFT(x.data(), work.data(), out.data(), nfft);
    rPSD(x.data(), out.data(), work.data(), extra.data(), nfft);
    EXPECT_TRUE(allSentinel(work) && allSentinel(out) && allSentinel(extra)) << nfft;
  }
  // The real transforms and cdFFT start at size 2.
  auto work = sentinelArray(8), out = sentinelArray(8), extra = sentinelArray(8);
  // cFFT is missing from these calls because it does accept size 1, as a plain copy.
  rFFT(x.data(), 1, out.data(), 1, false);
  rIFFT(x.data(), work.data(), out.data(), 1);
  rPSD(x.data(), out.data(), work.data(), extra.data(), 1);
  cdFFT(x.data(), 1, out.data(), work.data(), 1, false);
  EXPECT_TRUE(allSentinel(work) && allSentinel(out) && allSentinel(extra));
}

// The internal operations that other subsystems call, each against the direct DFT (the exports are
// checked against it above), so that a fault in how either side maps its arguments shows.
TEST(FftInterface, InternalOperationsAgainstTheDft) {
  const int32_t nfft = 256;
  const std::size_t n = nfft;
  const auto x = randomArray(2 * n, 61);
  const auto xl = fromInterleaved(x.data(), n);
  for (bool inverse : {false, true}) {
    auto work = sentinelArray(2 * n), out = sentinelArray(2 * n);
    ASSERT_TRUE(ameq::fft::complexTransform(x.data(), nfft, work.data(), out.data(), nfft, inverse));
    EXPECT_LT(relativeError(out.data(), directDft(xl, n, inverse), n), tolerance(nfft)) << inverse;
  }
  // The prepare functions report whether a size can be served: true here, and false for 1 << 24 at
  // the end of the test.
  ASSERT_TRUE(ameq::fft::prepareRealForward(nfft));
  ASSERT_TRUE(ameq::fft::prepareRealInverse(nfft));
  // Real forward of the first n samples: the full spectrum, or the half spectrum in the lower half.
  const auto spectrum = directDft(fromReal(x.data(), n), n, false);
  for (bool halfOnly : {false, true}) {
    auto out = sentinelArray(2 * n);
    ASSERT_TRUE(ameq::fft::realForward(x.data(), nfft, out.data(), nfft, halfOnly));
    // With halfOnly the comparison stops after 129 bins, since what lies above them is not part of
    // the spectrum.
    const std::size_t bins = halfOnly ? n / 2 + 1 : n;
    EXPECT_LT(relativeError(out.data(), spectrum, bins), tolerance(nfft)) << halfOnly;
  }
  // Real inverse of that half spectrum gives the signal back.
  std::vector<double> half(n + 2);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    half[2 * k] = static_cast<double>(spectrum[k].real());
    half[2 * k + 1] = static_cast<double>(spectrum[k].imag());
  }
  auto work = sentinelArray(2 * n), back = sentinelArray(n);
  ASSERT_TRUE(ameq::fft::realInverse(half.data(), work.data(), back.data(), nfft));
  double worst = 0;
  // x holds 2n values, of which the real transform used the first n, so those are the ones that
  // must come back.
  for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(back[i] - x[i]));
  EXPECT_LT(worst, 1e-14);
  // 3 is no power of two, 1 is too small for a real transform and 1 << 24 is above the largest
  // size. These operations return false where the exports return nothing.
  EXPECT_FALSE(ameq::fft::complexTransform(x.data(), 4, work.data(), back.data(), 3, false));
  EXPECT_FALSE(ameq::fft::realForward(x.data(), 4, back.data(), 1, false));
  EXPECT_FALSE(ameq::fft::prepareRealInverse(1 << 24));
}

// Once the tables of a size exist, no transform allocates anything.
TEST(FftInterface, NoAllocationOnceTablesExist) {
  const int32_t nfft = 2048;
  const std::size_t n = nfft;
  const auto x = randomArray(2 * n, 81);
  std::vector<double> a(2 * n), b(2 * n), c(n + 1), d(n + 1);
  // A lambda held by auto, with captures by reference, allocates nothing itself, so the count
  // below belongs to the transforms. a and b serve as scratch and output in turn, as the values
  // are not checked.
  auto all = [&] {
    cFFT(x.data(), nfft, a.data(), b.data(), nfft, 0);
    cFFT(x.data(), nfft, a.data(), b.data(), nfft, 1);
    cdFFT(x.data(), nfft, a.data(), b.data(), nfft, 0);
    rFFT(x.data(), nfft, a.data(), nfft, 0);
    rIFFT(x.data(), a.data(), b.data(), nfft);
    rPSD(x.data(), a.data(), c.data(), d.data(), nfft);
  };
  // The first round builds the tables still missing for this size, which does allocate. The
  // counter must therefore be read after it and not before.
  all();
  const long before = ameq::test::allocationCount();
  all();
  EXPECT_EQ(ameq::test::allocationCount(), before);
}

// Flags are one byte; any non-zero value is true.
TEST(FftInterface, AnyNonZeroFlagIsTrue) {
  const int32_t nfft = 16;
  const auto x = randomArray(2 * nfft, 71);
  std::vector<double> w(2 * nfft), a(2 * nfft), b(2 * nfft);
  cFFT(x.data(), nfft, w.data(), a.data(), nfft, 1);
  // 0x80 has its lowest bit clear, so code that looked at that bit alone would run the forward
  // transform here and the results would differ.
  cFFT(x.data(), nfft, w.data(), b.data(), nfft, 0x80);
  EXPECT_TRUE(bitEqual(a, b));
}

}  // namespace
