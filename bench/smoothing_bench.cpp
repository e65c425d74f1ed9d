// Fractional-octave smoothing over the full band of 2^14, 2^16 and 2^18-point spectra at 1/24, 1/3
// and 2 octaves (fs 48000): each whole-band sum beside the plain scalar baseline of the same sums,
// with the one-bin order, with each set of loops the processor runs and through the export, and
// the nine piecewise calls on nine threads beside one whole-band call. Every run reports the terms
// summed per second (2n + 1 per centre bin and array); AddRate, MulAddRate, MulRate and LoadRate
// measure what this core does with independent 256-bit adds, with a multiply feeding each add, with
// independent multiplies and with unaligned loads (each counted in doubles), Mul512Rate and
// Load512Rate the last two with 512-bit registers, and RowLoad512Rate aligned 512-bit loads of
// whole cache lines, for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "add_chains.h"

#include "ameq.h"
#include "core/vector_paths.h"
#include "smoothing/kernels.h"
#include "smoothing/sums.h"
#include "smoothing/window.h"
#include "smoothing_baseline.h"

namespace {

using ameq::smoothing::Kernels;

// Three switch functions turn a Kind into a whole-band, piecewise or baseline call on one Data
// set, and the benchmark templates wrap those calls in timed loops. sizes() gives each run two
// integers, the exponent of the transform size and an index into the width tables, and label()
// turns the same pair into a rate and a name. The forced path is state that outlasts the call that
// sets it, so BM_Library puts Automatic back and BM_NineThreads sets it before its first library
// call. Comparisons of results stay outside the timed loops.
constexpr int32_t kFs = 48000;
// Indexed together with kWidthNames by the second benchmark argument, so the two arrays must keep
// the same order and length.
const double kOctaves[] = {1.0 / 24, 1.0 / 3, 2};
const char* const kWidthNames[] = {"1/24 oct", "1/3 oct", "2 oct"};

enum class Kind { Hann, Rect, CpxHann, CpxRect };

struct Data {
  std::vector<double> inRe, inIm, outRe, outIm;
  // The generator is seeded with nfft, so two Data of the same size hold identical inputs.
  // agrees() and BM_NineThreads depend on this when they compare outputs computed from separate
  // objects.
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
    // Zeroed because the real kinds never pass outIm on: both sides of a comparison then hold
    // equal zeros there, and one memcmp pair serves all four kinds.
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

// The whole-band sums with a given set of loops.
void libraryOn(const Kernels& k, Kind kind, Data& d, double oct, int32_t nfft) {
  using ameq::smoothing::HannWindow;
  using ameq::smoothing::RectWindow;
  using ameq::smoothing::smoothWholeBand;
  const ameq::smoothing::SmoothingArgs a{oct, true, 0, 0, kFs, nfft};
  const ameq::smoothing::Spectra<1> one{{d.inRe.data()}, {d.outRe.data()}};
  const ameq::smoothing::Spectra<2> two{{d.inRe.data(), d.inIm.data()}, {d.outRe.data(), d.outIm.data()}};
  switch (kind) {
    case Kind::Hann: smoothWholeBand<HannWindow, 1>(one, a, k); break;
    case Kind::Rect: smoothWholeBand<RectWindow, 1>(one, a, k); break;
    case Kind::CpxHann: smoothWholeBand<HannWindow, 2>(two, a, k); break;
    case Kind::CpxRect: smoothWholeBand<RectWindow, 2>(two, a, k); break;
  }
}

// Here part comes before nfft in the exports' argument lists. Both are int32_t, so swapping them
// would still compile.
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
bool agrees(const Kernels& k, Kind kind, int32_t nfft, double oct) {
  Data a(nfft), b(nfft);
  libraryOn(k, kind, a, oct, nfft);
  reference(kind, b, oct, nfft);
  const std::size_t bytes = a.outRe.size() * sizeof(double);
  return std::memcmp(a.outRe.data(), b.outRe.data(), bytes) == 0 &&
         std::memcmp(a.outIm.data(), b.outIm.data(), bytes) == 0;
}

bool isComplex(Kind kind) { return kind == Kind::CpxHann || kind == Kind::CpxRect; }

// Terms summed by one whole-band call: 2n(k) + 1 for every centre bin k, per array.
double termsPerCall(Kind kind, int32_t nfft, double oct) {
  const int32_t half = nfft >> 1;
  const double w = oct > 2 ? 2 : oct;
  // Half the distance between the window's edges, as a fraction of the centre bin. At 2 octaves it
  // is (2 - 0.5) / 2 = 0.75, so bin 100 has n = 75 and counts 151 terms; at 1/3 octave it is about
  // 0.1158, giving n = 11 and 23 terms.
  const double spread = (std::pow(2.0, w / 2) - std::pow(0.5, w / 2)) * 0.5;
  double terms = 0;
  // The cast truncates, so the lowest bins have n = 0 and count one term each. Windows reaching
  // beyond the last bin are counted in full: at 2 octaves bin 8192 of a 2^14-point transform
  // counts 2 * 6144 + 1 = 12289.
  for (int32_t k = 0; k <= half; ++k) terms += 2.0 * static_cast<int32_t>(k * spread) + 1;
  return isComplex(kind) ? 2 * terms : terms;
}

void label(benchmark::State& state, Kind kind, int32_t nfft, int64_t width) {
  // The value is for one iteration; kIsIterationInvariantRate multiplies it by the iteration count
  // and divides by the measured time.
  state.counters["terms/s"] = benchmark::Counter(termsPerCall(kind, nfft, kOctaves[width]),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(kWidthNames[width]);
}

// The whole-band sums with one set of loops (null: the library's own choice, through the export).
void BM_Library(benchmark::State& state, Kind kind, const Kernels* k) {
  const int32_t nfft = 1 << state.range(0);
  const double oct = kOctaves[state.range(1)];
  if (!agrees(k != nullptr ? *k : ameq::smoothing::kernels(), kind, nfft, oct))
    state.SkipWithError("library and baseline differ");
  Data d(nfft);
  for (auto _ : state) {
    if (k != nullptr)
      libraryOn(*k, kind, d, oct, nfft);
    else
      library(kind, d, oct, nfft);
    benchmark::DoNotOptimize(d.outRe.data());
  }
  label(state, kind, nfft, state.range(1));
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
  label(state, kind, nfft, state.range(1));
}

// The nine pieces on nine threads, thread start and join included.
template <Kind kind>
void BM_NineThreads(benchmark::State& state) {
  const int32_t nfft = 1 << state.range(0);
  const double oct = kOctaves[state.range(1)];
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
  label(state, kind, nfft, state.range(1));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t e : {14, 16, 18})
    for (int64_t o : {0, 1, 2}) b->Args({e, o});
  b->Unit(benchmark::kMillisecond)->MinTime(0.2)->UseRealTime();
}

// The core's rate of 256-bit double adds in independent chains (addChains), and of load-multiply-add
// terms as the Hann sums have them. Counted in doubles.
#if defined(__x86_64__)
__attribute__((target("avx2"))) double mulAddChains(int64_t rounds) {
  alignas(32) double x[36 * 4];
  for (int i = 0; i < 36 * 4; ++i) x[i] = 1e-9 * i;
  __m256d acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = _mm256_set1_pd(i);
  const __m256d w = _mm256_set1_pd(0.5);
  for (int64_t r = 0; r < rounds; ++r) {
    const double* at = x + (r & 15) * 4;  // loads that move, as a sum's neighbours do
    for (int i = 0; i < 12; ++i) acc[i] = _mm256_add_pd(acc[i], _mm256_mul_pd(w, _mm256_loadu_pd(at + i * 4)));
  }
  __m256d sum = acc[0];
  for (int i = 1; i < 12; ++i) sum = _mm256_add_pd(sum, acc[i]);
  return _mm256_cvtsd_f64(sum);
}

// Independent 256-bit multiplies (doubles per second), the binding operation where each lane
// rotates its own Hann weights.
__attribute__((target("avx2"))) double mulChains(int64_t rounds) {
  __m256d acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = _mm256_set1_pd(1 + i * 1e-3);
  const __m256d d = _mm256_set1_pd(1.0000001);
  for (int64_t r = 0; r < rounds; ++r)
    for (int i = 0; i < 12; ++i) acc[i] = _mm256_mul_pd(acc[i], d);
  __m256d sum = acc[0];
  for (int i = 1; i < 12; ++i) sum = _mm256_add_pd(sum, acc[i]);
  return _mm256_cvtsd_f64(sum);
}

// Unaligned 256-bit loads whose offsets move by one double per round, as a sum's neighbours do,
// taken by a bitwise operation (counted as 4 doubles each, so that the rates compare): the binding
// operation where the weights come from a table.
__attribute__((target("avx2"))) double loadChains(int64_t rounds) {
  alignas(32) double x[64 + 12 * 4];
  for (int i = 0; i < 64 + 12 * 4; ++i) x[i] = 1e-9 * i;
  __m256d acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = _mm256_setzero_pd();
  for (int64_t r = 0; r < rounds; ++r) {
    const double* at = x + (r & 63);
    for (int i = 0; i < 12; ++i) acc[i] = _mm256_xor_pd(acc[i], _mm256_loadu_pd(at + i * 4));
  }
  __m256d sum = acc[0];
  for (int i = 1; i < 12; ++i) sum = _mm256_xor_pd(sum, acc[i]);
  return _mm256_cvtsd_f64(sum);
}

// The same two rates for 512-bit registers, as the AVX-512 loops use them: unaligned loads whose
// offsets move by one double per round (most of them split across two cache lines) and
// independent multiplies, each counted in doubles.
__attribute__((target("avx512f"))) double firstOf(__m512d v) {
  double lanes[8];
  _mm512_storeu_pd(lanes, v);
  return lanes[0];
}

__attribute__((target("avx512f"))) double load512Chains(int64_t rounds) {
  alignas(64) double x[64 + 12 * 8];
  for (int i = 0; i < 64 + 12 * 8; ++i) x[i] = 1e-9 * i;
  __m512i acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = _mm512_setzero_si512();
  for (int64_t r = 0; r < rounds; ++r) {
    const double* at = x + (r & 63);
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) acc[i] = _mm512_xor_si512(acc[i], _mm512_castpd_si512(_mm512_loadu_pd(at + i * 8)));
  }
  __m512i sum = acc[0];
  for (int i = 1; i < 12; ++i) sum = _mm512_xor_si512(sum, acc[i]);
  return firstOf(_mm512_castsi512_pd(sum));
}

// Aligned 512-bit loads, one cache line each, as the AVX-512 loops read the rows of their weight
// table.
__attribute__((target("avx512f"))) double rowLoad512Chains(int64_t rounds) {
  alignas(64) double x[(8 + 12) * 8];
  for (int i = 0; i < (8 + 12) * 8; ++i) x[i] = 1e-9 * i;
  __m512i acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = _mm512_setzero_si512();
  for (int64_t r = 0; r < rounds; ++r) {
    const double* at = x + (r & 7) * 8;
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) acc[i] = _mm512_xor_si512(acc[i], _mm512_castpd_si512(_mm512_load_pd(at + i * 8)));
  }
  __m512i sum = acc[0];
  for (int i = 1; i < 12; ++i) sum = _mm512_xor_si512(sum, acc[i]);
  return firstOf(_mm512_castsi512_pd(sum));
}

__attribute__((target("avx512f"))) double mul512Chains(int64_t rounds) {
  __m512d acc[12];
  for (int i = 0; i < 12; ++i) acc[i] = _mm512_set1_pd(1 + i * 1e-3);
  const __m512d d = _mm512_set1_pd(1.0000001);
  for (int64_t r = 0; r < rounds; ++r)
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) acc[i] = _mm512_mul_pd(acc[i], d);
  __m512d sum = acc[0];
  for (int i = 1; i < 12; ++i) sum = _mm512_add_pd(sum, acc[i]);
  return firstOf(sum);
}

template <double (*kernel)(int64_t), ameq::Path path = ameq::Path::Avx2, int doubles = 4>
void BM_Rate(benchmark::State& state) {
  if (ameq::loopSetFor(path) == nullptr) {
    state.SkipWithError("this CPU lacks the instruction set");
    return;
  }
  constexpr int64_t kRounds = 1 << 20;
  for (auto _ : state) {
    int64_t rounds = kRounds;
    benchmark::DoNotOptimize(rounds);
    benchmark::DoNotOptimize(kernel(rounds));
  }
  state.counters["doubles/s"] = benchmark::Counter(static_cast<double>(kRounds) * 12 * doubles,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
#endif


// Each family: the baseline, the one-bin order, every set of loops this processor runs, the
// library's choice, and the nine pieces.
const bool registered = [] {
  struct Named {
    Kind kind;
    const char* name;
    void (*baseline)(benchmark::State&);
    void (*nine)(benchmark::State&);
  };
  const Named kinds[] = {{Kind::Hann, "Hann", BM_Baseline<Kind::Hann>, BM_NineThreads<Kind::Hann>},
                         {Kind::Rect, "Rect", BM_Baseline<Kind::Rect>, BM_NineThreads<Kind::Rect>},
                         {Kind::CpxHann, "CpxHann", BM_Baseline<Kind::CpxHann>, BM_NineThreads<Kind::CpxHann>},
                         {Kind::CpxRect, "CpxRect", BM_Baseline<Kind::CpxRect>, BM_NineThreads<Kind::CpxRect>}};
  for (const Named& k : kinds) {
    const std::string family = k.name;
    benchmark::RegisterBenchmark((family + "/baseline").c_str(), k.baseline)->Apply(sizes);
    benchmark::RegisterBenchmark((family + "/reference").c_str(), BM_Library, k.kind,
                                 &ameq::smoothing::referenceLoops)->Apply(sizes);
    for (const ameq::LoopSet& set : ameq::builtLoopSets())
      if (set.runs())
        benchmark::RegisterBenchmark((family + "/" + set.name).c_str(), BM_Library, k.kind,
                                     set.smoothing)->Apply(sizes);
    benchmark::RegisterBenchmark((family + "/library").c_str(), BM_Library, k.kind, nullptr)->Apply(sizes);
    benchmark::RegisterBenchmark((family + "/nine_threads").c_str(), k.nine)->Apply(sizes);
  }
  return true;
}();

}  // namespace

#if defined(__x86_64__)
BENCHMARK_TEMPLATE(BM_Rate, addChains)->Name("AddRate")->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, mulAddChains)->Name("MulAddRate")->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, mulChains)->Name("MulRate")->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, loadChains)->Name("LoadRate")->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, mul512Chains, ameq::Path::Avx512, 8)->Name("Mul512Rate")->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, load512Chains, ameq::Path::Avx512, 8)->Name("Load512Rate")->UseRealTime();
BENCHMARK_TEMPLATE(BM_Rate, rowLoad512Chains, ameq::Path::Avx512, 8)->Name("RowLoad512Rate")->UseRealTime();
#endif
