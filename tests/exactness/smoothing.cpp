// The smoothing with one set of loops: the real and the complex Hann and rectangular sums, whole
// band and in nine pieces, over a table of widths, bands, rates and sizes, on positive magnitudes
// and on hostile values (NaN, infinities, overflowing sums, signed zeros).
#include <string>

#include "record.h"
#include "smoothing/kernels.h"
#include "smoothing/sums.h"
#include "smoothing/window.h"

namespace exactness {
namespace {

using ameq::smoothing::Kernels;
using ameq::smoothing::SmoothingArgs;
using Values = std::vector<double>;

template <class Window, int N>
Values smoothed(const Kernels& k, const Values* in, const SmoothingArgs& a, bool pieces) {
  const std::size_t bins = in[0].size();
  Values out[2] = {sentinels(bins), sentinels(bins)};
  ameq::smoothing::Spectra<N> s{};
  for (int c = 0; c < N; ++c) {
    s.in[c] = in[c].data();
    s.out[c] = out[c].data();
  }
  if (pieces) {
    for (int32_t part = 0; part <= 8; ++part) ameq::smoothing::smoothPart<Window, N>(s, a, part, k);
  } else {
    ameq::smoothing::smoothWholeBand<Window, N>(s, a, k);
  }
  if (N == 1) return out[0];
  out[0].insert(out[0].end(), out[1].begin(), out[1].end());
  return out[0];
}

const struct {
  const char* name;
  Values (*run)(const Kernels&, const Values*, const SmoothingArgs&, bool);
} kFamilies[] = {
    {"Hann", smoothed<ameq::smoothing::HannWindow, 1>},
    {"Rect", smoothed<ameq::smoothing::RectWindow, 1>},
    {"CpxHann", smoothed<ameq::smoothing::HannWindow, 2>},
    {"CpxRect", smoothed<ameq::smoothing::RectWindow, 2>},
};

// Widths from none to two octaves, the whole band and bands, three rates; sizes up to 2^17, whose
// band ends at 2 kHz so that the emulated run stays short.
const SmoothingArgs kCases[] = {
    {0, true, 0, 0, 48000, 1024},
    {1.0 / 48, true, 0, 0, 48000, 4096},
    {1.0 / 24, false, 20, 20000, 48000, 65536},
    {1.0 / 6, true, 0, 0, 44100, 8192},
    {1.0 / 3, false, 20, 20000, 44100, 16384},
    {1.0 / 3, false, 20, 2000, 48000, 1 << 17},
    {1, true, 0, 0, 48000, 2048},
    {1, false, 20, 20000, 96000, 32768},
    {2, true, 0, 0, 48000, 4096},
    {2, true, 0, 0, 48000, 20},
};

std::string caseName(const char* family, const SmoothingArgs& a, bool hostile, bool pieces) {
  return std::string(family) + (pieces ? "-pieces" : "-whole") + (hostile ? "-hostile" : "") +
         "-oct" + std::to_string(a.octaves) + (a.fullBand ? "-full" : "-band") + "-fs" +
         std::to_string(a.fs) + "-" + std::to_string(a.nfft);
}

}  // namespace

void dumpSmoothing(Record& record, const Kernels& loops) {
  for (const SmoothingArgs& a : kCases) {
    const std::size_t bins = static_cast<std::size_t>(a.nfft / 2) + 1;
    for (bool hostile : {false, true}) {
      const uint64_t seed = static_cast<uint64_t>(a.nfft) * 31 + (hostile ? 1 : 0);
      Values in[2] = {hostile ? hostileInputs(bins, seed) : inputs(bins, seed, 0.1, 2),
                      hostile ? hostileInputs(bins, seed + 5) : inputs(bins, seed + 5)};
      if (hostile) in[0][bins / 3] = -0.0, in[1][bins / 2] = -0.0;
      for (const auto& f : kFamilies)
        for (bool pieces : {false, true})
          record.add(caseName(f.name, a, hostile, pieces), f.run(loops, in, a, pieces));
    }
  }
}

}  // namespace exactness
