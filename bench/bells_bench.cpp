// Cost of filtering a signal through a cascade of grid bells, per sample and bell.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ameq.h"

static void BM_tdIirBellFiltering(benchmark::State& state) {
  const int32_t nBells = static_cast<int32_t>(state.range(0));
  const int32_t n = 1 << 16;
  std::vector<int32_t> f(nBells), g(nBells), q(nBells);
  for (int32_t i = 0; i < nBells; ++i) {
    f[i] = 40 + 300 * i;
    g[i] = 20 + i % 20;
    q[i] = 10 + 5 * i;
  }
  std::vector<double> x(n, 0.0);
  x[0] = 1;
  for (auto _ : state) {
    tdIirBellFiltering(f.data(), g.data(), q.data(), nBells, x.data(), n, 48000);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * n * nBells);
}
BENCHMARK(BM_tdIirBellFiltering)->Arg(1)->Arg(10);
