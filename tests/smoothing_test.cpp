#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "ameq.h"
#include "core/vector_paths.h"
#include "smoothing/band.h"
#include "smoothing/sums.h"
#include "smoothing/kernels.h"
#include "smoothing/window.h"
#include "support/alloc_control.h"
#include "support/arrays.h"

namespace {

using ameq::smoothing::BinRange;
using ameq::smoothing::HannWindow;
using ameq::smoothing::Kernels;
using ameq::smoothing::RectWindow;
using ameq::smoothing::SmoothingBand;
using ameq::test::bitEqual;
using ameq::test::countWritten;
using ameq::test::randomArray;
using ameq::test::sentinelArray;

constexpr double kPi = 3.141592653589793;

// ---- the families under test, behind one shape -----------------------------------------------------

struct Args {
  double octaves;
  bool fullBand;
  double fLow;
  double fHigh;
  int32_t fs;
  int32_t nfft;
};

// A spectrum as the functions see it: real parts, and imaginary parts for the complex families.
struct Spectrum {
  std::vector<double> re, im;
};

Spectrum sentinelSpectrum(std::size_t n) { return {sentinelArray(n), sentinelArray(n)}; }

struct Family {
  const char* name;
  bool hann;
  bool complex;
  void (*whole)(const Spectrum& in, Spectrum& out, const Args& a);
  void (*piece)(const Spectrum& in, Spectrum& out, const Args& a, int32_t part);
  // The same calls with a given set of loops in place of the exports' choice.
  void (*wholeOn)(const Kernels& k, const Spectrum& in, Spectrum& out, const Args& a);
  void (*pieceOn)(const Kernels& k, const Spectrum& in, Spectrum& out, const Args& a, int32_t part);
};

template <int N>
ameq::smoothing::Spectra<N> spectraOf(const Spectrum& in, Spectrum& out) {
  if constexpr (N == 1) {
    return {{in.re.data()}, {out.re.data()}};
  } else {
    return {{in.re.data(), in.im.data()}, {out.re.data(), out.im.data()}};
  }
}
ameq::smoothing::SmoothingArgs argsOf(const Args& a) {
  return {a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft};
}
template <class Window, int N>
void wholeOn(const Kernels& k, const Spectrum& in, Spectrum& out, const Args& a) {
  ameq::smoothing::smoothWholeBand<Window, N>(spectraOf<N>(in, out), argsOf(a), k);
}
template <class Window, int N>
void pieceOn(const Kernels& k, const Spectrum& in, Spectrum& out, const Args& a, int32_t part) {
  ameq::smoothing::smoothPart<Window, N>(spectraOf<N>(in, out), argsOf(a), part, k);
}

const Family kFamilies[] = {
    {"Hann", true, false,
     [](const Spectrum& in, Spectrum& out, const Args& a) {
       fdHannSmoothing(in.re.data(), out.re.data(), a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](const Spectrum& in, Spectrum& out, const Args& a, int32_t p) {
       fdpHannSmoothing(in.re.data(), out.re.data(), a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, p,
                        a.nfft);
     },
     &wholeOn<HannWindow, 1>, &pieceOn<HannWindow, 1>},
    {"Rect", false, false,
     [](const Spectrum& in, Spectrum& out, const Args& a) {
       fdRectSmoothing(in.re.data(), out.re.data(), a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](const Spectrum& in, Spectrum& out, const Args& a, int32_t p) {
       fdpRectSmoothing(in.re.data(), out.re.data(), a.octaves, a.fullBand, a.fLow, a.fHigh, a.fs, p,
                        a.nfft);
     },
     &wholeOn<RectWindow, 1>, &pieceOn<RectWindow, 1>},
    {"CpxHann", true, true,
     [](const Spectrum& in, Spectrum& out, const Args& a) {
       fdCpxHannSmoothing(in.re.data(), in.im.data(), out.re.data(), out.im.data(), a.octaves,
                          a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](const Spectrum& in, Spectrum& out, const Args& a, int32_t p) {
       fdpCpxHannSmoothing(in.re.data(), in.im.data(), out.re.data(), out.im.data(), a.octaves,
                           a.fullBand, a.fLow, a.fHigh, a.fs, p, a.nfft);
     },
     &wholeOn<HannWindow, 2>, &pieceOn<HannWindow, 2>},
    {"CpxRect", false, true,
     [](const Spectrum& in, Spectrum& out, const Args& a) {
       fdCpxRectSmoothing(in.re.data(), in.im.data(), out.re.data(), out.im.data(), a.octaves,
                          a.fullBand, a.fLow, a.fHigh, a.fs, a.nfft);
     },
     [](const Spectrum& in, Spectrum& out, const Args& a, int32_t p) {
       fdpCpxRectSmoothing(in.re.data(), in.im.data(), out.re.data(), out.im.data(), a.octaves,
                           a.fullBand, a.fLow, a.fHigh, a.fs, p, a.nfft);
     },
     &wholeOn<RectWindow, 2>, &pieceOn<RectWindow, 2>},
};

// Outputs compared over every element, so stray writes beyond bin half show too.
bool sameOutput(const Family& f, const Spectrum& a, const Spectrum& b) {
  return bitEqual(a.re, b.re) && (!f.complex || bitEqual(a.im, b.im));
}
bool untouched(const Family& f, const Spectrum& s) {
  return ameq::test::allSentinel(s.re) && (!f.complex || ameq::test::allSentinel(s.im));
}

// The input, with room for a few elements beyond bin half that must never be read into a result.
Spectrum randomSpectrum(int32_t nfft, uint32_t seed, std::size_t extra = 3) {
  const std::size_t n = static_cast<std::size_t>(nfft >> 1) + 1 + extra;
  Spectrum s{randomArray(n, seed, 0.1, 2), randomArray(n, seed + 1000, -1, 1)};
  for (std::size_t i = n - extra; i < n; ++i) s.re[i] = s.im[i] = std::nan("");
  return s;
}

// ---- an independent transcription of the smoothing rules ------------------------------------------

// One bin at a time, straight from the definition: band from the edges, half-width from the
// spread, and (Hann) the weights rotated afresh for every centre bin. Bins beyond half keep the
// sentinel (the functions must not write them).
std::vector<double> reference(const std::vector<double>& in, bool hann, const Args& a) {
  const int half = a.nfft / 2;
  std::vector<double> out(in);
  std::fill(out.begin() + half + 1, out.end(), ameq::test::kSentinel);
  int first = 0, last = half;
  if (!a.fullBand) {
    first = static_cast<int>(std::trunc(static_cast<double>(a.nfft) * a.fLow / static_cast<double>(a.fs)));
    last = static_cast<int>(std::trunc(static_cast<double>(a.nfft) * a.fHigh / static_cast<double>(a.fs)));
  }
  const double w = std::min(a.octaves, 2.0);
  const double spread = (std::pow(2.0, w / 2) - std::pow(0.5, w / 2)) * 0.5;
  for (int k = first; k <= last; ++k) {
    const int n = static_cast<int>(std::trunc(k * spread));
    auto upper = [&](int j) { return in[static_cast<std::size_t>(std::min(k + j, half))]; };
    double acc = in[k];
    double scale;
    if (hann) {
      scale = 1.0 / (n + 1);
      const double c = std::cos(scale * kPi), s = std::sin(scale * kPi);
      double v = 1, u = 0;
      for (int j = 1; j <= n; ++j) {
        const double v1 = c * v - s * u, u1 = c * u + s * v;
        v = v1;
        u = u1;
        const double weight = (v + 1) * 0.5;
        acc += weight * in[k - j];
        acc += weight * upper(j);
      }
    } else {
      scale = 1.0 / (2 * n + 1);
      for (int j = 1; j <= n; ++j) {
        acc += in[k - j];
        acc += upper(j);
      }
    }
    out[k] = acc * scale;
  }
  return out;
}

// Runs a family's whole-band function on fresh sentinel outputs.
Spectrum runWhole(const Family& f, const Spectrum& in, const Args& a) {
  Spectrum out = sentinelSpectrum(in.re.size());
  f.whole(in, out, a);
  return out;
}

// ---- band, width and pieces --------------------------------------------------------------------------

TEST(SmoothingBand, EdgesFromFrequencies) {
  const double nan = std::nan("");
  struct Case {
    bool fullBand;
    double fLow, fHigh;
    int32_t fs, nfft;
    int32_t half, kStart, kEnd;
  } cases[] = {
      {true, nan, nan, 48000, 1024, 512, 0, 512},         // edges not read
      {false, 100, 1000, 48000, 1024, 512, 2, 21},         // 2.13.., 21.33..
      {false, 33.9, 33.9, 300, 1000, 500, 113, 113},       // nfft*fLow first: 33900/300 = 113 exactly
      {false, 0, 24000, 48000, 1024, 512, 0, 512},         // band edges at 0 and fs/2
      {false, 0, 24000, 48000, 1023, 511, 0, 511},         // odd nfft: 511.5 truncates to half
      {false, 500, 100, 48000, 1024, 512, 10, 2},          // fHigh below fLow
      {false, 0.3, 0.4, 48000, 1, 0, 0, 0},                // nfft 1: the spectrum is bin 0
  };
  for (const Case& c : cases) {
    const SmoothingBand b = ameq::smoothing::makeSmoothingBand(c.fullBand, c.fLow, c.fHigh, c.fs, c.nfft);
    EXPECT_EQ(b.half, c.half) << c.nfft;
    EXPECT_EQ(b.kStart, c.kStart) << c.fLow;
    EXPECT_EQ(b.kEnd, c.kEnd) << c.fHigh;
  }
}

TEST(SmoothingSpread, ValuesAndFirstBinsWithANeighbour) {
  struct Case {
    double octaves, spread;
    int32_t firstWide;  // first bin with n(k) >= 1
  } cases[] = {{1.0 / 24, 0.0144411, 70}, {1.0 / 12, 0.0288851, 35}, {1.0 / 6, 0.0577944, 18},
               {1.0 / 3, 0.115782, 9},     {0.5, 0.174155, 6},         {1, 0.353553, 3},
               {2, 0.75, 2},               {5, 0.75, 2}};
  for (const Case& c : cases) {
    const double s = ameq::smoothing::smoothingSpread(c.octaves);
    EXPECT_NEAR(s, c.spread, 5e-7) << c.octaves;
    EXPECT_EQ(ameq::smoothing::halfWidth(c.firstWide - 1, s), 0) << c.octaves;
    EXPECT_EQ(ameq::smoothing::halfWidth(c.firstWide, s), 1) << c.octaves;
  }
  EXPECT_EQ(ameq::smoothing::smoothingSpread(2), 0.75);
  EXPECT_EQ(ameq::smoothing::smoothingSpread(5), 0.75);
  EXPECT_EQ(ameq::smoothing::smoothingSpread(std::numeric_limits<double>::infinity()), 0.75);
  EXPECT_EQ(ameq::smoothing::smoothingSpread(0), 0.0);
  // The width rule: spread 0.75 gives bin 7 a half-width of 5 and bin 4 one of 3.
  EXPECT_EQ(ameq::smoothing::halfWidth(7, 0.75), 5);
  EXPECT_EQ(ameq::smoothing::halfWidth(4, 0.75), 3);
}

TEST(SmoothingPart, PiecesOfTheBand) {
  const auto piece = [](int32_t kStart, int32_t kEnd, int32_t part) {
    return ameq::smoothing::selectSmoothingPart(SmoothingBand{200, kStart, kEnd}, part);
  };
  // A band of 20 bins from 100: pieces of 2 bins, the last taking the remaining 6.
  for (int32_t p = 0; p < 7; ++p) {
    EXPECT_EQ(piece(100, 119, p).first, 100 + 2 * p);
    EXPECT_EQ(piece(100, 119, p).last, 101 + 2 * p);
  }
  EXPECT_EQ(piece(100, 119, 7).first, 114);
  EXPECT_EQ(piece(100, 119, 7).last, 119);
  // Fewer than 8 bins: pieces 0..6 are empty, piece 7 is the whole band.
  for (int32_t p = 0; p < 7; ++p) EXPECT_TRUE(piece(10, 16, p).empty()) << p;
  EXPECT_EQ(piece(10, 16, 7).first, 10);
  EXPECT_EQ(piece(10, 16, 7).last, 16);
  // Exactly 8 bins: one bin each.
  for (int32_t p = 0; p < 8; ++p) {
    EXPECT_EQ(piece(10, 17, p).first, 10 + p);
    EXPECT_EQ(piece(10, 17, p).last, 10 + p);
  }
  // The band ends before it starts: no piece has a bin.
  for (int32_t p = 0; p < 8; ++p) EXPECT_TRUE(piece(50, 20, p).empty()) << p;
}

// ---- windows ------------------------------------------------------------------------------------------

TEST(SmoothingWindow, RunsOfOneHalfWidth) {
  // With spread 0.75 the half-widths of bins 4..7 are 3, 3, 4, 5: the window is set at 4, 6, 7.
  std::vector<int32_t> widths, firsts, lasts;
  ameq::smoothing::forEachHalfWidthRun(BinRange{4, 7}, 0.75, [&](int32_t n, BinRange run) {
    widths.push_back(n);
    firsts.push_back(run.first);
    lasts.push_back(run.last);
  });
  EXPECT_EQ(widths, (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(firsts, (std::vector<int32_t>{4, 6, 7}));
  EXPECT_EQ(lasts, (std::vector<int32_t>{5, 6, 7}));
  int calls = 0;
  ameq::smoothing::forEachHalfWidthRun(BinRange{5, 4}, 0.75, [&](int32_t, BinRange) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(SmoothingWindow, HannWeightsRebuiltExactlyWhenTheHalfWidthChanges) {
  ameq::smoothing::HannWindow window(0.75, 8);  // room for n up to 6
  ASSERT_TRUE(window.ok());
  // weights of the rotation recurrence, and the poison that shows whether they were rebuilt
  const auto rotated = [](int32_t n) {
    std::vector<double> w(static_cast<std::size_t>(n) + 1, 0.0);
    const double theta = (1.0 / (n + 1)) * kPi;
    const double c = std::cos(theta), s = std::sin(theta);
    double v = 1, u = 0;
    for (int32_t j = 1; j <= n; ++j) {
      const double v1 = c * v - s * u;
      u = c * u + s * v;
      v = v1;
      w[j] = (v + 1) * 0.5;
    }
    return w;
  };
  const auto holds = [&](const std::vector<double>& w) {
    return bitEqual(window.weights() + 1, w.data() + 1, w.size() - 1);
  };
  double* mutableWeights = const_cast<double*>(window.weights());
  const std::vector<double> poison(7, 42.0);

  window.setHalfWidth(3);
  EXPECT_TRUE(holds(rotated(3)));
  EXPECT_EQ(window.scale(), 1.0 / 4);
  std::fill(mutableWeights + 1, mutableWeights + 4, 42.0);
  window.setHalfWidth(3);  // same n: kept
  EXPECT_TRUE(holds(std::vector<double>(poison.begin(), poison.begin() + 4)));
  window.setHalfWidth(4);  // n changed: rebuilt
  EXPECT_TRUE(holds(rotated(4)));
  EXPECT_EQ(window.scale(), 1.0 / 5);
  window.setHalfWidth(2);
  EXPECT_TRUE(holds(rotated(2)));

  // n = 2 gives about 0.75 and 0.25; the weights with the centre sum to n + 1.
  EXPECT_NEAR(window.weights()[1], 0.75, 1e-15);
  EXPECT_NEAR(window.weights()[2], 0.25, 1e-15);
  for (int32_t n : {1, 2, 5, 6}) {
    window.setHalfWidth(n);
    double sum = 1;
    for (int32_t j = 1; j <= n; ++j) {
      EXPECT_NEAR(window.weights()[j], (1 + std::cos(j * kPi / (n + 1))) / 2, 1e-15) << n << " " << j;
      sum += 2 * window.weights()[j];
    }
    EXPECT_NEAR(sum, n + 1, 1e-14) << n;
  }
  window.setHalfWidth(1);
  EXPECT_EQ(window.weights()[1], 0.5);  // (cos(pi/2) + 1) * 0.5 rounds to one half
}

// ---- results ----------------------------------------------------------------------------------------

// The smallest windows and the top edge, written out term by term (nfft 16, one octave: n is 0 for
// bins 0..2, 1 for bins 3..5 and 2 for bins 6..8 = half).
TEST(SmoothingResult, SmallWindowsAndTopEdgeWrittenOut) {
  const Spectrum in = randomSpectrum(16, 7);
  const std::vector<double>& x = in.re;
  const Args a{1, true, 0, 0, 48000, 16};
  const Spectrum hann = runWhole(kFamilies[0], in, a);
  const Spectrum rect = runWhole(kFamilies[1], in, a);

  for (int k = 0; k <= 2; ++k) {
    EXPECT_EQ(hann.re[k], x[k]) << k;
    EXPECT_EQ(rect.re[k], x[k]) << k;
  }
  for (int k = 3; k <= 5; ++k) {
    EXPECT_EQ(hann.re[k], (x[k] + 0.5 * x[k - 1] + 0.5 * x[k + 1]) * 0.5) << k;
    EXPECT_EQ(rect.re[k], (x[k] + x[k - 1] + x[k + 1]) * (1.0 / 3)) << k;
  }
  // n = 2: one rotation by pi/3 gives weight 1, two give weight 2.
  const double c = std::cos((1.0 / 3) * kPi), s = std::sin((1.0 / 3) * kPi);
  const double w1 = (c + 1) * 0.5;
  const double w2 = ((c * c - s * s) + 1) * 0.5;
  for (int k = 6; k <= 7; ++k) {
    const double up2 = x[std::min(k + 2, 8)];
    EXPECT_EQ(hann.re[k], (x[k] + w1 * x[k - 1] + w1 * x[k + 1] + w2 * x[k - 2] + w2 * up2) * (1.0 / 3)) << k;
    EXPECT_EQ(rect.re[k], (x[k] + x[k - 1] + x[k + 1] + x[k - 2] + up2) * (1.0 / 5)) << k;
  }
  // Centre bin half: bin half stands in for both upper neighbours.
  EXPECT_EQ(hann.re[8], (x[8] + w1 * x[7] + w1 * x[8] + w2 * x[6] + w2 * x[8]) * (1.0 / 3));
  EXPECT_EQ(rect.re[8], (x[8] + x[7] + x[8] + x[6] + x[8]) * (1.0 / 5));
  EXPECT_EQ(countWritten(hann.re, 9, hann.re.size()), 0u);

  // Two octaves: bin 4 (n = 3) is the mean of bins 1..7; bin 0 never enters.
  const Spectrum wide = runWhole(kFamilies[1], in, Args{2, true, 0, 0, 48000, 16});
  EXPECT_EQ(wide.re[4], (x[4] + x[3] + x[5] + x[2] + x[6] + x[1] + x[7]) * (1.0 / 7));
  EXPECT_EQ(wide.re[0], x[0]);
}

// Argument sets over which every family is compared with the reference, bit for bit.
const Args kCases[] = {
    {2, true, 0, 0, 48000, 16},           // widest window in the smallest spectrum
    {1.0 / 3, true, 0, 0, 48000, 1024},
    {1.0 / 24, true, 0, 0, 48000, 4096},
    {1.0 / 6, false, 20, 20000, 48000, 8192},
    {1, false, 33.9, 140.1, 300, 1000},   // band edges that need the product first
    {0.5, false, 1000, 24000, 48000, 512},  // band up to half
    {2, false, 3000, 3000, 48000, 64},    // a one-bin band
    {1.0 / 3, true, 0, 0, 44100, 7},      // odd nfft
    {1, true, 0, 0, 48000, 1},            // one bin
    {0, true, 0, 0, 48000, 256},          // zero width: a copy
    {5, true, 0, 0, 48000, 256},          // acts as 2
};

TEST(SmoothingResult, MatchesTheReferenceBitForBit) {
  uint32_t seed = 1;
  for (const Family& f : kFamilies) {
    for (const Args& a : kCases) {
      const Spectrum in = randomSpectrum(a.nfft, ++seed);
      const Spectrum out = runWhole(f, in, a);
      EXPECT_TRUE(bitEqual(out.re, reference(in.re, f.hann, a))) << f.name << " nfft " << a.nfft << " oct " << a.octaves;
      if (f.complex) {
        EXPECT_TRUE(bitEqual(out.im, reference(in.im, f.hann, a))) << f.name << " nfft " << a.nfft;
      }
    }
  }
}

TEST(SmoothingResult, ComplexEqualsTheRealTwinsBitForBit) {
  const Args a{1.0 / 6, false, 30, 20000, 48000, 4096};
  for (bool hann : {true, false}) {
    const Family& real = kFamilies[hann ? 0 : 1];
    const Family& cpx = kFamilies[hann ? 2 : 3];
    const Spectrum in = randomSpectrum(a.nfft, 11);
    const Spectrum out = runWhole(cpx, in, a);
    EXPECT_TRUE(bitEqual(out.re, runWhole(real, Spectrum{in.re, {}}, a).re)) << real.name;
    EXPECT_TRUE(bitEqual(out.im, runWhole(real, Spectrum{in.im, {}}, a).re)) << real.name;
    // A real spectrum stays real.
    Spectrum realOnly{in.re, std::vector<double>(in.re.size(), 0.0)};
    const Spectrum zeroIm = runWhole(cpx, realOnly, a);
    EXPECT_TRUE(bitEqual(zeroIm.re, out.re));
    const std::size_t bins = static_cast<std::size_t>(a.nfft / 2) + 1;
    EXPECT_TRUE(std::all_of(zeroIm.im.begin(), zeroIm.im.begin() + bins, [](double v) { return v == 0; }));
    EXPECT_EQ(countWritten(zeroIm.im, bins, zeroIm.im.size()), 0u);
  }
  // Vector averaging: 1, -1, 1 around a centre with n = 1 gives 1/3, not the mean magnitude 1.
  Spectrum alternating{std::vector<double>(9, 0.0), std::vector<double>(9, 0.0)};
  alternating.re[2] = 1;
  alternating.re[3] = -1;
  alternating.re[4] = 1;
  const Spectrum vec = runWhole(kFamilies[3], alternating, Args{1, true, 0, 0, 48000, 16});
  EXPECT_EQ(vec.re[3], 1.0 / 3);
  EXPECT_EQ(vec.im[3], 0.0);
}

TEST(SmoothingResult, ConstantSpectrumUnchangedToRounding) {
  for (const Family& f : kFamilies) {
    for (double octaves : {1.0 / 24, 1.0 / 3, 1.0, 2.0}) {
      const int32_t nfft = 4096;
      Spectrum in{std::vector<double>(2049, 0.8125), std::vector<double>(2049, -3.5)};
      const Spectrum out = runWhole(f, in, Args{octaves, true, 0, 0, 48000, nfft});
      for (std::size_t k = 0; k < in.re.size(); ++k) {
        ASSERT_NEAR(out.re[k], 0.8125, 0.8125 * 1e-13) << f.name << " " << octaves << " bin " << k;
        if (f.complex) { ASSERT_NEAR(out.im[k], -3.5, 3.5 * 1e-13) << f.name << " bin " << k; }
      }
    }
  }
}

TEST(SmoothingResult, WidthCappedAtTwoOctavesAndZeroWidthCopies) {
  for (const Family& f : kFamilies) {
    const Spectrum in = randomSpectrum(2048, 5);
    const Spectrum two = runWhole(f, in, Args{2, true, 0, 0, 48000, 2048});
    EXPECT_TRUE(sameOutput(f, runWhole(f, in, Args{5, true, 0, 0, 48000, 2048}), two)) << f.name;
    EXPECT_TRUE(sameOutput(f, runWhole(f, in, Args{std::numeric_limits<double>::infinity(), true, 0, 0, 48000, 2048}), two))
        << f.name;
    const Spectrum zero = runWhole(f, in, Args{0, true, 0, 0, 48000, 2048});
    EXPECT_TRUE(bitEqual(zero.re.data(), in.re.data(), 1025)) << f.name;
    if (f.complex) { EXPECT_TRUE(bitEqual(zero.im.data(), in.im.data(), 1025)) << f.name; }
  }
}

TEST(SmoothingResult, BinsOutsideTheBandPassThrough) {
  for (const Family& f : kFamilies) {
    const Spectrum in = randomSpectrum(1024, 9);
    // Band 2..21 ends below half: bins 0, 1 and 22..512 are copied, half included.
    const Spectrum out = runWhole(f, in, Args{1, false, 100, 1000, 48000, 1024});
    EXPECT_TRUE(bitEqual(out.re.data(), in.re.data(), 2)) << f.name;
    EXPECT_TRUE(bitEqual(out.re.data() + 22, in.re.data() + 22, 491)) << f.name;
    if (f.complex) { EXPECT_TRUE(bitEqual(out.im.data() + 22, in.im.data() + 22, 491)) << f.name; }
    EXPECT_FALSE(bitEqual(out.re.data() + 2, in.re.data() + 2, 20)) << f.name;
    // fHigh below fLow: every bin is copied, nothing smoothed.
    const Spectrum none = runWhole(f, in, Args{1, false, 1000, 100, 48000, 1024});
    EXPECT_TRUE(bitEqual(none.re.data(), in.re.data(), 513)) << f.name;
    if (f.complex) { EXPECT_TRUE(bitEqual(none.im.data(), in.im.data(), 513)) << f.name; }
    EXPECT_EQ(countWritten(none.re, 513, none.re.size()), 0u) << f.name;
  }
}

// ---- the nine pieces ----------------------------------------------------------------------------------

const Args kPieceCases[] = {
    {1.0 / 3, true, 0, 0, 48000, 1024},        // full band, 513 bins
    {1, false, 100 * 48000.0 / 1024, 119.5 * 48000.0 / 1024, 48000, 1024},  // 20 bins from 100
    {2, false, 200, 300, 48000, 256},           // bins 1..1: fewer than 8 bins
    {0.5, false, 500, 24000, 48000, 256},       // 8 .. half
    {1.0 / 6, false, 1000, 200, 48000, 512},    // fHigh below fLow
    {1, true, 0, 0, 48000, 2},                  // two bins
};

TEST(SmoothingPieces, NinePiecesInAnyOrderEqualTheWholeBand) {
  const int32_t orders[][9] = {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {3, 8, 0, 6, 1, 7, 2, 5, 4}};
  uint32_t seed = 100;
  for (const Family& f : kFamilies) {
    for (const Args& a : kPieceCases) {
      const Spectrum in = randomSpectrum(a.nfft, ++seed);
      const Spectrum whole = runWhole(f, in, a);
      for (const auto& order : orders) {
        Spectrum out = sentinelSpectrum(in.re.size());
        for (int32_t p : order) f.piece(in, out, a, p);
        EXPECT_TRUE(sameOutput(f, out, whole)) << f.name << " nfft " << a.nfft << " fLow " << a.fLow << " first " << order[0];
      }
    }
  }
}

TEST(SmoothingPieces, EachPieceWritesOnlyItsBins) {
  const Args a = kPieceCases[1];  // bins 100..119 of 0..512
  const std::size_t size = 513;
  for (const Family& f : kFamilies) {
    const Spectrum in = randomSpectrum(a.nfft, 3, 0);
    for (int32_t p = 0; p <= 8; ++p) {
      Spectrum out = sentinelSpectrum(size);
      f.piece(in, out, a, p);
      const std::size_t first = p < 8 ? 100 + 2 * p : 100;
      const std::size_t last = p < 7 ? first + 1 : 119;
      const std::size_t inside = countWritten(out.re, first, last + 1);
      const std::size_t outside = countWritten(out.re, 0, first) + countWritten(out.re, last + 1, size);
      if (p < 8) {
        EXPECT_EQ(inside, last - first + 1) << f.name << " part " << p;
        EXPECT_EQ(outside, 0u) << f.name << " part " << p;
      } else {
        EXPECT_EQ(inside, 0u) << f.name;
        EXPECT_EQ(outside, size - 20) << f.name;
      }
      if (f.complex) { EXPECT_EQ(countWritten(out.im, 0, size), countWritten(out.re, 0, size)) << f.name; }
    }
  }
}

TEST(SmoothingPieces, FHighBelowFLowLeavesEverythingToPartEight) {
  const Args a = kPieceCases[4];
  for (const Family& f : kFamilies) {
    const Spectrum in = randomSpectrum(a.nfft, 4);
    for (int32_t p = 0; p < 8; ++p) {
      Spectrum out = sentinelSpectrum(in.re.size());
      f.piece(in, out, a, p);
      EXPECT_TRUE(untouched(f, out)) << f.name << " part " << p;
    }
    Spectrum out = sentinelSpectrum(in.re.size());
    f.piece(in, out, a, 8);
    EXPECT_TRUE(bitEqual(out.re.data(), in.re.data(), 257)) << f.name;
    EXPECT_EQ(countWritten(out.re, 257, out.re.size()), 0u) << f.name;
  }
}

TEST(SmoothingPieces, NineThreadsEqualTheWholeBand) {
  // a table of half-widths on the vector paths, and each lane rotating its own weights
  for (const Args& a : {Args{1.0 / 3, true, 0, 0, 48000, 8192}, Args{2, true, 0, 0, 48000, 4096}}) {
    for (const Family& f : kFamilies) {
      const Spectrum in = randomSpectrum(a.nfft, 21);
      Spectrum out = sentinelSpectrum(in.re.size());
      std::vector<std::thread> threads;
      for (int32_t p = 0; p <= 8; ++p) threads.emplace_back([&, p] { f.piece(in, out, a, p); });
      for (std::thread& t : threads) t.join();
      EXPECT_TRUE(sameOutput(f, out, runWhole(f, in, a))) << f.name << " octaves " << a.octaves;
    }
  }
}

// ---- the paths: several centre bins at once, the scalar bits --------------------------------------

// Every row of the table this processor runs: its smoothing loops beside the one-bin order.
std::vector<const ameq::LoopSet*> runnableSets() {
  std::vector<const ameq::LoopSet*> sets;
  for (const ameq::LoopSet& set : ameq::builtLoopSets())
    if (set.runs()) sets.push_back(&set);
  return sets;
}

// Random values with a few infinities, NaNs of both signs and several payloads, and signed zeros,
// in an array of exactly half + 1 bins (so that the sanitizers see any read past bin half).
Spectrum hostileSpectrum(int32_t nfft, uint32_t seed) {
  const std::size_t n = static_cast<std::size_t>(nfft >> 1) + 1;
  Spectrum s{randomArray(n, seed, -2, 2), randomArray(n, seed + 77, -2, 2)};
  const double inf = std::numeric_limits<double>::infinity();
  const auto nan = [](uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  };
  const double special[] = {nan(0x7ff8000000000000), nan(0xfff8000000000000), nan(0x7ff80000000abcde),
                            inf, -inf, -0.0, 0.0, 1e308, 5e-324};
  std::mt19937 rng(seed);
  for (std::vector<double>* v : {&s.re, &s.im})
    for (int i = 0; i < 4; ++i) (*v)[rng() % n] = special[rng() % 9];
  return s;
}

// The promise between sets of loops (ameq.h): the same bits for every value that is not a NaN, a
// NaN exactly where the one-bin order gives one.
bool sameResult(const Family& f, const Spectrum& a, const Spectrum& b) {
  return ameq::test::sameValues(a.re, b.re) && (!f.complex || ameq::test::sameValues(a.im, b.im));
}

// The sanitizer builds run fewer of the large comparisons below (they slow the sums tenfold).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The widths and bands every path is run on.
const double kWidths[] = {1.0 / 24, 1.0 / 12, 1.0 / 6, 1.0 / 3, 0.5, 1, 2};

std::vector<Args> pathCases(int32_t nfft, int index) {
  const double w1 = kWidths[index % 7], w2 = kWidths[(index + 3) % 7];
  return {{w1, true, 0, 0, 48000, nfft},
          {w2, false, 300, 24000, 48000, nfft},   // up to half: the top edge inside a partial band
          {w1, false, 40, 17000, 48000, nfft}};   // ends below half
}

// Every set of loops this processor runs gives the one-bin order's result, whole band and nine
// pieces, for every family on each case; returns the number of comparisons made.
int comparePaths(const Spectrum& in, const std::vector<Args>& cases, bool realOnly = false) {
  int compared = 0;
  for (const Family& f : kFamilies) {
    if (realOnly && f.complex) continue;
    for (const Args& a : cases) {
      Spectrum plain = sentinelSpectrum(in.re.size());
      f.wholeOn(ameq::smoothing::referenceLoops, in, plain, a);
      for (const ameq::LoopSet* set : runnableSets()) {
        Spectrum whole = sentinelSpectrum(in.re.size());
        f.wholeOn(*set->smoothing, in, whole, a);
        EXPECT_TRUE(sameResult(f, whole, plain))
            << f.name << " " << set->name << " nfft " << a.nfft << " octaves " << a.octaves << " fLow " << a.fLow;
        Spectrum pieces = sentinelSpectrum(in.re.size());
        for (int32_t part = 8; part >= 0; --part) f.pieceOn(*set->smoothing, in, pieces, a, part);
        EXPECT_TRUE(sameResult(f, pieces, plain))
            << f.name << " " << set->name << " pieces, nfft " << a.nfft << " octaves " << a.octaves << " fLow " << a.fLow;
        ++compared;
      }
    }
  }
  return compared;
}

// The exports take the smoothing loops of the chosen row.
TEST(SmoothingPaths, ExportsUseTheChosenSet) {
  EXPECT_EQ(&ameq::smoothing::kernels(), ameq::chosenLoopSet().smoothing);
  const Args a{1.0 / 3, true, 0, 0, 48000, 4096};
  const Spectrum in = randomSpectrum(a.nfft, 5);
  for (const Family& f : kFamilies) {
    Spectrum viaExport = sentinelSpectrum(in.re.size()), viaChosen = sentinelSpectrum(in.re.size());
    f.whole(in, viaExport, a);
    f.wholeOn(*ameq::chosenLoopSet().smoothing, in, viaChosen, a);
    EXPECT_TRUE(sameOutput(f, viaExport, viaChosen)) << f.name;
  }
}

TEST(SmoothingPaths, EveryPowerOfTwoUpTo16384) {
  int index = 0;
  for (int32_t nfft = 16; nfft <= 16384; nfft *= 2, ++index) {
    const Spectrum in = hostileSpectrum(nfft, static_cast<uint32_t>(nfft));
    std::vector<Args> cases = pathCases(nfft, index);
    if (kSanitized && nfft >= 4096) cases.resize(1);
    EXPECT_GT(comparePaths(in, cases), 0);
  }
}

// Every size up to 600 bins, odd ones included: every length of run, block and remainder, and every
// position of the top edge within a block (the sanitizer builds take every fifth size above 400).
TEST(SmoothingPaths, EverySizeFrom16To1200) {
  for (int32_t nfft = 16; nfft <= 1200; nfft += kSanitized && nfft >= 400 ? 5 : 1) {
    const Spectrum in = hostileSpectrum(nfft, static_cast<uint32_t>(nfft) * 3);
    EXPECT_GT(comparePaths(in, {pathCases(nfft, nfft)[nfft % 3]}), 0);
  }
}

// A lane whose window has ended while others in its register go on keeps its sum by a blend: an
// added zero would turn -0 into +0, and a zero weight times an infinity beyond its window would
// give NaN. Spectra of -0 with infinities a few bins apart, so that most windows end just short
// of one; every faster path must give the scalar bits.
TEST(SmoothingPaths, EndedWindowsKeepNegativeZeroAndIgnoreInfinitiesBeyond) {
  const double inf = std::numeric_limits<double>::infinity();
  for (int32_t nfft : {64, 200, 1024, 4096}) {
    if (kSanitized && nfft > 1024) continue;
    const std::size_t n = static_cast<std::size_t>(nfft >> 1) + 1;
    for (std::size_t gap : {5, 13, 40}) {
      Spectrum in{std::vector<double>(n, -0.0), std::vector<double>(n, -0.0)};
      for (std::size_t k = gap; k < n; k += gap) {
        in.re[k] = k % 2 ? inf : -inf;
        in.im[n - 1 - k] = inf;
      }
      std::vector<Args> cases;
      for (double w : kWidths) cases.push_back({w, true, 0, 0, 48000, nfft});
      EXPECT_GT(comparePaths(in, cases), 0);
    }
  }
}

// Large spectra, real families only (the complex ones run the same kernels on each array).
TEST(SmoothingPaths, SpotSizesUpTo262144) {
  const Spectrum in16 = hostileSpectrum(1 << 16, 65536);
  EXPECT_GT(comparePaths(in16, {{1.0 / 3, false, 30, 24000, 48000, 1 << 16}}, true), 0);
  if (kSanitized) GTEST_SKIP() << "2^15 at two octaves and 2^18 left to the plain build";
  const Spectrum in15 = hostileSpectrum(1 << 15, 32768);
  EXPECT_GT(comparePaths(in15, {{2, true, 0, 0, 48000, 1 << 15}}, true), 0);
  const Spectrum in18 = hostileSpectrum(1 << 18, 262144);
  EXPECT_GT(comparePaths(in18, {{1.0 / 24, true, 0, 0, 48000, 1 << 18}}, true), 0);
}

// ---- failure and out-of-contract input ----------------------------------------------------------------

TEST(SmoothingFailure, FailedWeightAllocationWritesNothing) {
  const Args a{1.0 / 3, true, 0, 0, 48000, 512};
  // Every set of loops: the rectangular functions allocate nothing with any of them.
  std::vector<const Kernels*> sets{&ameq::smoothing::referenceLoops};
  for (const ameq::LoopSet* set : runnableSets()) sets.push_back(set->smoothing);
  for (std::size_t path = 0; path < sets.size(); ++path) {
    const Kernels& k = *sets[path];
    for (const Family& f : kFamilies) {
      const Spectrum in = randomSpectrum(a.nfft, 8);
      Spectrum out = sentinelSpectrum(in.re.size());
      const auto check = [&](long) { EXPECT_TRUE(untouched(f, out)) << f.name; };
      const auto whole = [&] {
        out = sentinelSpectrum(in.re.size());
        f.wholeOn(k, in, out, a);
      };
      const long wholeAllocations = ameq::test::forEachAllocationFailing(whole, check);
      EXPECT_EQ(wholeAllocations, f.hann ? 1 : 0) << f.name << " set " << path;
      for (int32_t p = 0; p <= 8; ++p) {
        const auto piece = [&] {
          out = sentinelSpectrum(in.re.size());
          f.pieceOn(k, in, out, a, p);
        };
        const long pieceAllocations = ameq::test::forEachAllocationFailing(piece, check);
        EXPECT_EQ(pieceAllocations, f.hann && p < 8 ? 1 : 0)
            << f.name << " part " << p << " set " << path;
      }
      // Part 8 runs while every allocation fails.
      ameq::test::FailAllocations failAll;
      out = sentinelSpectrum(in.re.size());
      f.pieceOn(k, in, out, Args{1, false, 1000, 2000, 48000, 512}, 8);
      EXPECT_TRUE(bitEqual(out.re.data(), in.re.data(), 10)) << f.name;
    }
  }
}

TEST(SmoothingFailure, OutOfContractArgumentsWriteNothing) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    Args args;
    int32_t part;
  } cases[] = {
      {"negative octaves", {-0.5, true, 0, 0, 48000, 256}, 3},
      {"NaN octaves", {nan, true, 0, 0, 48000, 256}, 0},
      {"fs 0", {1, true, 0, 0, 0, 256}, 2},
      {"negative fs", {1, false, 100, 200, -48000, 256}, 8},
      {"nfft 0", {1, true, 0, 0, 48000, 0}, 1},
      {"negative nfft", {1, true, 0, 0, 48000, -256}, 8},
      {"fHigh above fs/2", {1, false, 100, 30000, 48000, 256}, 8},
      {"negative fLow", {1, false, -200, 1000, 48000, 256}, 7},
      {"fLow above fs/2", {1, false, 25000, 26000, 48000, 256}, 5},
      {"infinite fHigh", {1, false, 0, std::numeric_limits<double>::infinity(), 48000, 256}, 0},
      {"part -1", {1, true, 0, 0, 48000, 256}, -1},
      {"part 9", {1, true, 0, 0, 48000, 256}, 9},
  };
  for (const Family& f : kFamilies) {
    const Spectrum in = randomSpectrum(256, 2, 200);  // room beyond bin half for a bad nfft
    for (const Case& c : cases) {
      const bool pieceOnly = c.part < 0 || c.part > 8;
      if (!pieceOnly) {
        Spectrum out = sentinelSpectrum(in.re.size());
        f.whole(in, out, c.args);
        EXPECT_TRUE(untouched(f, out)) << f.name << ": " << c.what;
      }
      Spectrum out = sentinelSpectrum(in.re.size());
      f.piece(in, out, c.args, c.part);
      EXPECT_TRUE(untouched(f, out)) << f.name << " piece: " << c.what;
    }
    // Every piece, part 8 included, refuses a bad width as the whole-band call does, so the nine
    // calls still equal it: nothing written.
    for (double octaves : {-1.0, nan}) {
      Spectrum out = sentinelSpectrum(in.re.size());
      for (int32_t p = 0; p <= 8; ++p) f.piece(in, out, Args{octaves, false, 1000, 2000, 48000, 256}, p);
      EXPECT_TRUE(untouched(f, out)) << f.name << " octaves " << octaves;
    }
  }
}

}  // namespace
