// The ways the smoothing sums can be run. Every path gives the bits of the plain scalar sum
// (sumRun in kernel.h): a faster path works on several centre bins of one half-width at once, each
// bin keeping its own additions in its own order, with separate multiplies and adds.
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

// One run of centre bins first..last that share the half-width n, of one array. weight[1..n] are
// the Hann weights, or null for the rectangular window (every weight 1); scale is the window's.
struct RunArgs {
  const double* in;
  double* out;
  const double* weight;
  int32_t n;
  double scale;
  int32_t half;
  int32_t first;
  int32_t last;
};

// The Hann weights of the next run's half-width n, to be built in the same array while the last
// pass over a run's weights reads them: the rotation by theta (c = cos theta, s = sin theta) of a
// unit phasor v = 1, u = 0, for j = 1..n: (v, u) = (c*v - s*u, c*u + s*v), weight[j] = (v + 1)*0.5.
// weight[j] is read for the run before it is overwritten; the bits are those of a separate rebuild.
struct FusedRebuild {
  double* weight;
  int32_t n;
  double c;
  double s;
};

// Runs `run` on one of the faster paths (Interleaved, Sse2 or Avx2, which must be available), and
// builds the next weights along if `next` is not null.
void sumRunOn(Path path, const RunArgs& run, const FusedRebuild* next) noexcept;

// Centre bins first..last of the rectangular window, of any half-widths n(k) = trunc(k*spread),
// each with the scale 1/(2n + 1): as every weight is 1, bins of different half-widths share one
// pass, each lane stopping at its own n.
struct SpanArgs {
  const double* in;
  double* out;
  double spread;
  int32_t half;
  int32_t first;
  int32_t last;
};

// Runs `span` on one of the faster paths (which must be available).
void sumRectOn(Path path, const SpanArgs& span) noexcept;

// The faster paths, one per file. Each takes any run, its bins near the top whose windows reach
// past bin half included.
void sumRunInterleaved(const RunArgs& run, const FusedRebuild* next) noexcept;
void sumRunSse2(const RunArgs& run, const FusedRebuild* next) noexcept;
void sumRunAvx2(const RunArgs& run, const FusedRebuild* next) noexcept;
void sumRectInterleaved(const SpanArgs& span) noexcept;
void sumRectSse2(const SpanArgs& span) noexcept;
void sumRectAvx2(const SpanArgs& span) noexcept;

}  // namespace ameq::smoothing
