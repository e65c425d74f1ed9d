// The ways the smoothing sums can be run. Every path gives the bits of the plain scalar sum
// (sumRun in kernel.h): a faster path works on several centre bins at once, each bin keeping its
// own additions in its own order, with separate multiplies and adds, and its Hann weights built by
// the same rotation recurrence, step for step.
//
// This header is also included by the instruction-set files, which are compiled for wider vector
// units than the baseline: it therefore holds only declarations and plain types, nothing that
// would be compiled into them and shared with baseline code.
#pragma once

#include <cstdint>

namespace ameq::smoothing {

enum class Path : int {
  Automatic,    // the fastest path this CPU runs (chosen on first use)
  Scalar,       // one centre bin at a time: the reference
  Interleaved,  // several centre bins in separate scalar accumulators
  Sse2,         // two centre bins per 128-bit register (baseline x86-64)
  Avx2,         // four centre bins per 256-bit register (only where the CPU and OS support it)
};

// True when the path is built into the library and this CPU can run it (Automatic: always).
bool pathAvailable(Path path) noexcept;

// Makes every later smoothing call take `path` (Automatic: back to the automatic choice). For
// tests and benchmarks; the library never calls it. Returns false, changing nothing, when the path
// is not available.
bool forcePath(Path path) noexcept;

// The path the next smoothing call takes: the forced one, or the automatic choice.
Path activePath() noexcept;

// The step of the Hann rotation of half-width n: theta = (1/(n + 1))*pi, c = cos theta,
// s = sin theta. Compiled once, for the baseline, so that every path starts from the same pair.
void rotationStep(int32_t n, double* c, double* s) noexcept;

// How many weights the Hann weight table of `path` holds per distance at this spread (several
// consecutive half-widths side by side, each once per vector lane): the table has that many times
// trunc(spread*half) + 1 doubles. 1 where the path builds each centre bin's weights in its own
// vector lane and needs no table (and on the scalar path, whose table is the plain weight array).
int32_t hannTableRuns(Path path, double spread) noexcept;

// Centre bins first..last of one or two arrays (a real spectrum, or real and imaginary parts),
// with the half-widths n(k) = trunc(k*spread), clamped at bin half above.
struct SpanArgs {
  const double* in[2];
  double* out[2];
  int arrays;
  double* table;      // Hann: room for tableRuns*(trunc(spread*half) + 1) doubles; rectangular: null
  int32_t tableRuns;  // hannTableRuns of the path
  double spread;
  int32_t half;
  int32_t first;
  int32_t last;
};

// Runs `span` on one of the faster paths (Interleaved, Sse2 or Avx2, which must be available).
void smoothHannOn(Path path, const SpanArgs& span) noexcept;
void smoothRectOn(Path path, const SpanArgs& span) noexcept;

// The faster paths, one per file. Each takes any span, its bins near the top whose windows reach
// past bin half included.
void smoothHannInterleaved(const SpanArgs& span) noexcept;
void smoothHannSse2(const SpanArgs& span) noexcept;
void smoothHannAvx2(const SpanArgs& span) noexcept;
void smoothRectInterleaved(const SpanArgs& span) noexcept;
void smoothRectSse2(const SpanArgs& span) noexcept;
void smoothRectAvx2(const SpanArgs& span) noexcept;

}  // namespace ameq::smoothing
