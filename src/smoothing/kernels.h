// The loops of the smoothing sums, as one set per instruction set. Every set gives the bits of the
// plain one-bin-at-a-time sum (sumRun in smoothing/sums.h): a faster set works on several centre
// bins at once, each bin keeping its own additions in its own order, with separate multiplies and
// adds, and its Hann weights built by the same rotation recurrence, step for step.
//
// This header is also included by the instruction-set files, which are compiled for wider vector
// units than the baseline: it therefore holds only declarations and plain types, nothing that
// would be compiled into them and shared with baseline code.
#pragma once

#include <cstdint>

namespace ameq::smoothing {

// The step of the Hann rotation of half-width n: theta = (1/(n + 1))*pi, c = cos theta,
// s = sin theta. Compiled once, for the baseline, so that every set starts from the same pair.
void rotationStep(int32_t n, double* c, double* s) noexcept;

// Centre bins first..last of one or two arrays (a real spectrum, or real and imaginary parts),
// with the half-widths n(k) = trunc(k*spread), clamped at bin half above.
struct SpanArgs {
  const double* in[2];
  double* out[2];
  int arrays;
  double* table;      // Hann: room for tableRuns*(trunc(spread*half) + 1) doubles; rectangular: null
  int32_t tableRuns;  // hannTableRuns of the set
  double spread;
  int32_t half;
  int32_t first;
  int32_t last;
};

// One set: the Hann and rectangular sums over a span (its bins near the top whose windows reach
// past bin half included), and how many weights the Hann weight table holds per distance at this
// spread (several consecutive half-widths side by side, each once per vector lane or just once; 1
// where each centre bin's lane builds its own weights, or for the plain weight array of the one-bin
// order).
struct Kernels {
  void (*hann)(const SpanArgs& span) noexcept;
  void (*rect)(const SpanArgs& span) noexcept;
  int32_t (*hannTableRuns)(double spread) noexcept;
};

// The sets of this folder: portable several bins at once in scalar accumulators (smoothing/scalar.cpp),
// SSE2 (smoothing/sse2.cpp), AVX2 (smoothing/avx2.cpp), AVX-512 (smoothing/avx512.cpp) and NEON
// (smoothing/neon.cpp); the one table of them is core/vector_paths.cpp. The one-bin-at-a-time order
// of the definition (smoothing/reference.cpp), which no export takes, is the reference the tests
// compare every set with.
extern const Kernels referenceLoops;

// The fastest set this processor runs (chosen on first use, never changed).
const Kernels& kernels() noexcept;

}  // namespace ameq::smoothing
