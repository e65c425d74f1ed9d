// The transforms beside FFTW (double precision, FFTW_MEASURE, out of place) at the same sizes, with
// each set of loops this processor runs (scalar, sse2, avx2; the exports use the last one there).
// Names are <transform>_<loops or fftw>/<size>; bench/fft_ratios.sh prints the ratios to FFTW.
// The ameq runs report their memory traffic as bytes per second (the buffers their sweeps read and
// write, see complexTransformSweeps), beside copy/<n>, a plain copy of one buffer of n complex
// values (read plus written), for the machine's copy bandwidth, and addRate, the core's rate of
// independent 256-bit double adds: every butterfly after the first pass is 6 adds (4 multiplies),
// so the adds of a transform at that rate are the floor fft_ratios.sh sets each time beside.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "add_chains.h"

#include "ameq.h"
#include "fft/engine.h"
#include "core/vector_paths.h"
#include "fft/kernels.h"

namespace {

std::vector<double> randomSignal(std::size_t n) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> dist(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

// FFTW's arrays, aligned as its planner prefers.
struct FftwBuffer {
  explicit FftwBuffer(std::size_t doubles) : p(static_cast<double*>(fftw_malloc(doubles * sizeof(double)))) {}
  ~FftwBuffer() { fftw_free(p); }
  FftwBuffer(const FftwBuffer&) = delete;
  FftwBuffer& operator=(const FftwBuffer&) = delete;
  double* p;
};

int32_t sizeOf(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }

using ameq::fft::passes::Kernels;

// Bytes moved per transform: `transfers` whole buffers of `values` complex values, read or written.
void setTraffic(benchmark::State& state, int transfers, int32_t values) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * transfers * 16 * values);
}

// A copy of one buffer of n complex values into another: 32*n bytes read plus written.
void copyBuffer(benchmark::State& state) {
  const std::size_t doubles = 2 * static_cast<std::size_t>(state.range(0));
  const auto in = randomSignal(doubles);
  std::vector<double> out(doubles);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), doubles * sizeof(double));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * 8 * static_cast<int64_t>(doubles));
}

void cFFT_ameq(benchmark::State& state, const Kernels* k) {
  const int32_t n = sizeOf(state);
  const std::size_t doubles = 2 * static_cast<std::size_t>(n);
  const auto in = randomSignal(doubles);
  std::vector<double> work(doubles), out(doubles);
  cFFT(in.data(), n, work.data(), out.data(), n, 0);  // builds the tables
  for (auto _ : state) {
    ameq::fft::complexTransformWith(*k, in.data(), doubles, work.data(), out.data(), n, false, true);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setTraffic(state, ameq::fft::complexTransformSweeps(n, true), n);
}

void cFFT_fftw(benchmark::State& state) {
  const int32_t n = sizeOf(state);
  FftwBuffer in(2 * static_cast<std::size_t>(n)), out(2 * static_cast<std::size_t>(n));
  fftw_plan plan = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(in.p),
                                    reinterpret_cast<fftw_complex*>(out.p), FFTW_FORWARD, FFTW_MEASURE);
  const auto signal = randomSignal(2 * static_cast<std::size_t>(n));
  std::memcpy(in.p, signal.data(), signal.size() * sizeof(double));
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out.p);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}

void rFFT_ameq(benchmark::State& state, const Kernels* k) {
  const int32_t n = sizeOf(state);
  const auto in = randomSignal(static_cast<std::size_t>(n));
  std::vector<double> out(2 * static_cast<std::size_t>(n));
  rFFT(in.data(), n, out.data(), n, 1);
  for (auto _ : state) {
    ameq::fft::realForwardWith(*k, in.data(), n, out.data(), n, true);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // The half-size transform, then the split reads Z and writes the lower half.
  setTraffic(state, ameq::fft::complexTransformSweeps(n / 2, false) + 2, n / 2);
}

void rFFT_fftw(benchmark::State& state) {
  const int32_t n = sizeOf(state);
  FftwBuffer in(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n) + 2);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.p, reinterpret_cast<fftw_complex*>(out.p), FFTW_MEASURE);
  const auto signal = randomSignal(static_cast<std::size_t>(n));
  std::memcpy(in.p, signal.data(), signal.size() * sizeof(double));
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out.p);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}

// A half spectrum of a real signal as the inverse transforms' input.
std::vector<double> halfSpectrum(int32_t n) {
  const auto signal = randomSignal(static_cast<std::size_t>(n));
  std::vector<double> spectrum(2 * static_cast<std::size_t>(n));
  rFFT(signal.data(), n, spectrum.data(), n, 1);
  spectrum.resize(static_cast<std::size_t>(n) + 2);
  return spectrum;
}

void rIFFT_ameq(benchmark::State& state, const Kernels* k) {
  const int32_t n = sizeOf(state);
  const auto in = halfSpectrum(n);
  std::vector<double> work(2 * static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
  rIFFT(in.data(), work.data(), out.data(), n);
  for (auto _ : state) {
    ameq::fft::realInverseWith(*k, in.data(), work.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // The merge reads the half spectrum and writes the lower half of work, then the transform.
  setTraffic(state, 2 + ameq::fft::complexTransformSweeps(n / 2, true), n / 2);
}

void rIFFT_fftw(benchmark::State& state) {
  const int32_t n = sizeOf(state);
  FftwBuffer in(static_cast<std::size_t>(n) + 2), out(static_cast<std::size_t>(n));
  // Out of place FFTW may overwrite the input of this transform (its default); the values it
  // leaves there do not change the cost of the next run.
  fftw_plan plan = fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(in.p), out.p, FFTW_MEASURE);
  const auto spectrum = halfSpectrum(n);
  std::memcpy(in.p, spectrum.data(), spectrum.size() * sizeof(double));
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out.p);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}

#if defined(__x86_64__)
void addRate(benchmark::State& state) {
  if (ameq::loopSetFor(ameq::Path::Avx2) == nullptr) {
    state.SkipWithError("no AVX2 on this CPU");
    return;
  }
  constexpr int64_t kRounds = 1 << 16;
  for (auto _ : state) {
    int64_t rounds = kRounds;
    benchmark::DoNotOptimize(rounds);
    benchmark::DoNotOptimize(addChains(rounds));
  }
  // Items are double adds (a user counter would have to be in every run of the CSV report).
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRounds * 12 * 4);
}
#endif

// Each size runs every set of loops and FFTW one after the other, so that all see the same load.
const bool registered = [] {
  std::vector<const ameq::LoopSet*> sets;
  for (const ameq::LoopSet& set : ameq::builtLoopSets())
    if (set.runs()) sets.push_back(&set);
  for (int l = 8; l <= 20; ++l) {
    const int64_t n = int64_t{1} << l;
    for (const ameq::LoopSet* set : sets)
      benchmark::RegisterBenchmark((std::string("cFFT_") + set->name).c_str(), cFFT_ameq, set->fft)->Arg(n);
    benchmark::RegisterBenchmark("cFFT_fftw", cFFT_fftw)->Arg(n);
    for (const ameq::LoopSet* set : sets)
      benchmark::RegisterBenchmark((std::string("rFFT_") + set->name).c_str(), rFFT_ameq, set->fft)->Arg(n);
    benchmark::RegisterBenchmark("rFFT_fftw", rFFT_fftw)->Arg(n);
    for (const ameq::LoopSet* set : sets)
      benchmark::RegisterBenchmark((std::string("rIFFT_") + set->name).c_str(), rIFFT_ameq, set->fft)->Arg(n);
    benchmark::RegisterBenchmark("rIFFT_fftw", rIFFT_fftw)->Arg(n);
    if (l >= 17) benchmark::RegisterBenchmark("copy", copyBuffer)->Arg(n);
#if defined(__x86_64__)
    benchmark::RegisterBenchmark("addRate", addRate)->Arg(n);  // among the sizes: the same load
#endif
  }
  return true;
}();

}  // namespace
