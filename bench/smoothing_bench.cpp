// Fractional-octave smoothing over the full band of 2^14, 2^16 and 2^18-point spectra at 1/3 and
// 1/24 octave (fs 48000): each whole-band export beside the plain scalar baseline of the same sums,
// on each of the library's paths (forced) and on the one it chooses, and the nine piecewise calls on
// nine threads beside one whole-band call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ameq.h"
#include "smoothing/paths.h"
#include "smoothing_baseline.h"

namespace {

using ameq::smoothing::Path;

constexpr int32_t kFs = 48000;
const double kOctaves[] = {1.0 / 3, 1.0 / 24};

enum class Kind { Hann, Rect, CpxHann, CpxRect };

struct Data {
  std::vector<double> inRe, inIm, outRe, outIm;
  explicit Data(int32_t nfft) {
    const std::size_t n = static_cast<std::size_t>(nfft >> 1) + 1;
    std::mt19937_64 rng(nfft);
    std::uniform_real_distribution<double> dist(0.1, 2);
    inRe.resize(n);
    inIm.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      inRe[i] = dist(rng);
      inIm[i] = dist(rng) - 1;
    }
    outRe.assign(n, 0);
    outIm.assign(n, 0);
  }
};

void library(Kind kind, Data& d, double oct, int32_t nfft) {
  switch (kind) {
    case Kind::Hann: fdHannSmoothing(d.inRe.data(), d.outRe.data(), oct, 1, 0, 0, kFs, nfft); break;
    case Kind::Rect: fdRectSmoothing(d.inRe.data(), d.outRe.data(), oct, 1, 0, 0, kFs, nfft); break;
    case Kind::CpxHann:
      fdCpxHannSmoothing(d.inRe.data(), d.inIm.data(), d.outRe.data(), d.outIm.data(), oct, 1, 0, 0, kFs, nfft);
      break;
    case Kind::CpxRect:
      fdCpxRectSmoothing(d.inRe.data(), d.inIm.data(), d.outRe.data(), d.outIm.data(), oct, 1, 0, 0, kFs, nfft);
      break;
  }
}

void piece(Kind kind, Data& d, double oct, int32_t nfft, int32_t part) {
  switch (kind) {
    case Kind::Hann: fdpHannSmoothing(d.inRe.data(), d.outRe.data(), oct, 1, 0, 0, kFs, part, nfft); break;
    case Kind::Rect: fdpRectSmoothing(d.inRe.data(), d.outRe.data(), oct, 1, 0, 0, kFs, part, nfft); break;
    case Kind::CpxHann:
      fdpCpxHannSmoothing(d.inRe.data(), d.inIm.data(), d.outRe.data(), d.outIm.data(), oct, 1, 0, 0, kFs, part, nfft);
      break;
    case Kind::CpxRect:
      fdpCpxRectSmoothing(d.inRe.data(), d.inIm.data(), d.outRe.data(), d.outIm.data(), oct, 1, 0, 0, kFs, part, nfft);
      break;
  }
}

void reference(Kind kind, Data& d, double oct, int32_t nfft) {
  switch (kind) {
    case Kind::Hann: baseline::hannSmoothing(d.inRe.data(), d.outRe.data(), oct, nfft); break;
    case Kind::Rect: baseline::rectSmoothing(d.inRe.data(), d.outRe.data(), oct, nfft); break;
    case Kind::CpxHann:
      baseline::cpxHannSmoothing(d.inRe.data(), d.inIm.data(), d.outRe.data(), d.outIm.data(), oct, nfft);
      break;
    case Kind::CpxRect:
      baseline::cpxRectSmoothing(d.inRe.data(), d.inIm.data(), d.outRe.data(), d.outIm.data(), oct, nfft);
      break;
  }
}

// The library and the baseline must agree bit for bit, or the comparison means nothing.
bool agrees(Kind kind, int32_t nfft, double oct) {
  Data a(nfft), b(nfft);
  library(kind, a, oct, nfft);
  reference(kind, b, oct, nfft);
  const std::size_t bytes = a.outRe.size() * sizeof(double);
  return std::memcmp(a.outRe.data(), b.outRe.data(), bytes) == 0 &&
         std::memcmp(a.outIm.data(), b.outIm.data(), bytes) == 0;
}

void label(benchmark::State& state, int32_t nfft, double oct) {
  state.counters["bins"] = static_cast<double>((nfft >> 1) + 1);
  state.SetLabel(oct > 0.1 ? "1/3 oct" : "1/24 oct");
}

// The whole-band export on one path (Automatic: the library's own choice).
template <Kind kind, Path path>
void BM_Library(benchmark::State& state) {
  const int32_t nfft = 1 << state.range(0);
  const double oct = kOctaves[state.range(1)];
  if (!ameq::smoothing::forcePath(path)) {
    state.SkipWithError("path not available on this CPU");
    return;
  }
  if (!agrees(kind, nfft, oct)) state.SkipWithError("library and baseline differ");
  Data d(nfft);
  for (auto _ : state) {
    library(kind, d, oct, nfft);
    benchmark::DoNotOptimize(d.outRe.data());
  }
  ameq::smoothing::forcePath(Path::Automatic);
  label(state, nfft, oct);
}

template <Kind kind>
void BM_Baseline(benchmark::State& state) {
  const int32_t nfft = 1 << state.range(0);
  const double oct = kOctaves[state.range(1)];
  Data d(nfft);
  for (auto _ : state) {
    reference(kind, d, oct, nfft);
    benchmark::DoNotOptimize(d.outRe.data());
  }
  label(state, nfft, oct);
}

// The nine pieces on nine threads, thread start and join included.
template <Kind kind>
void BM_NineThreads(benchmark::State& state) {
  const int32_t nfft = 1 << state.range(0);
  const double oct = kOctaves[state.range(1)];
  ameq::smoothing::forcePath(Path::Automatic);
  Data d(nfft), whole(nfft);
  library(kind, whole, oct, nfft);
  for (auto _ : state) {
    std::thread threads[9];
    for (int32_t p = 0; p < 9; ++p) threads[p] = std::thread([&, p] { piece(kind, d, oct, nfft, p); });
    for (std::thread& t : threads) t.join();
    benchmark::DoNotOptimize(d.outRe.data());
  }
  if (std::memcmp(d.outRe.data(), whole.outRe.data(), d.outRe.size() * sizeof(double)) != 0 ||
      std::memcmp(d.outIm.data(), whole.outIm.data(), d.outIm.size() * sizeof(double)) != 0)
    state.SkipWithError("nine pieces differ from the whole band");
  label(state, nfft, oct);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t e : {14, 16, 18})
    for (int64_t o : {0, 1}) b->Args({e, o});
  b->Unit(benchmark::kMillisecond)->MinTime(0.2)->UseRealTime();
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Baseline, Kind::Hann)->Name("Hann/baseline")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Hann, Path::Scalar)->Name("Hann/scalar")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Hann, Path::Interleaved)->Name("Hann/interleaved")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Hann, Path::Sse2)->Name("Hann/sse2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Hann, Path::Avx2)->Name("Hann/avx2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Hann, Path::Automatic)->Name("Hann/library")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_NineThreads, Kind::Hann)->Name("Hann/nine_threads")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Baseline, Kind::Rect)->Name("Rect/baseline")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Rect, Path::Scalar)->Name("Rect/scalar")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Rect, Path::Interleaved)->Name("Rect/interleaved")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Rect, Path::Sse2)->Name("Rect/sse2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Rect, Path::Avx2)->Name("Rect/avx2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::Rect, Path::Automatic)->Name("Rect/library")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_NineThreads, Kind::Rect)->Name("Rect/nine_threads")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Baseline, Kind::CpxHann)->Name("CpxHann/baseline")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxHann, Path::Scalar)->Name("CpxHann/scalar")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxHann, Path::Interleaved)->Name("CpxHann/interleaved")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxHann, Path::Sse2)->Name("CpxHann/sse2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxHann, Path::Avx2)->Name("CpxHann/avx2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxHann, Path::Automatic)->Name("CpxHann/library")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_NineThreads, Kind::CpxHann)->Name("CpxHann/nine_threads")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Baseline, Kind::CpxRect)->Name("CpxRect/baseline")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxRect, Path::Scalar)->Name("CpxRect/scalar")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxRect, Path::Interleaved)->Name("CpxRect/interleaved")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxRect, Path::Sse2)->Name("CpxRect/sse2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxRect, Path::Avx2)->Name("CpxRect/avx2")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Library, Kind::CpxRect, Path::Automatic)->Name("CpxRect/library")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_NineThreads, Kind::CpxRect)->Name("CpxRect/nine_threads")->Apply(sizes);
