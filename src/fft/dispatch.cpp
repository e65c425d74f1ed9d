// Dispatch of the transform loops by instruction set, chosen once on first use. SSE2 is part of
// every x86-64 processor; AVX2 is used where the processor and the operating system support it. A
// build with AMEQ_FFT_SCALAR (or for another architecture) has the plain loops only.
#include "core/cpu.h"
#include "fft/passes.h"

namespace ameq::fft::passes {
namespace {

bool always() noexcept { return true; }

// The sets of loops, slowest first; the exports take the last one this processor runs.
struct LoopSet {
  Path path;
  const char* name;
  const Kernels* loops;
  bool (*runs)() noexcept;
};
constexpr LoopSet kLoopSets[] = {
    {Path::Scalar, "scalar", &plainLoops, &always},
#if !defined(AMEQ_FFT_SCALAR)
    {Path::Sse2, "sse2", &sse2Loops, &always},
    {Path::Avx2, "avx2", &avx2Loops, &cpuHasAvx2},
#endif
};

}  // namespace

const char* pathName(Path path) noexcept {
  for (const LoopSet& set : kLoopSets)
    if (set.path == path) return set.name;
  return path == Path::Sse2 ? "sse2" : path == Path::Avx2 ? "avx2" : "?";
}

const Kernels* kernelsFor(Path path) noexcept {
  for (const LoopSet& set : kLoopSets)
    if (set.path == path) return set.runs() ? set.loops : nullptr;
  return nullptr;
}

const Kernels& scalarKernels() noexcept { return plainLoops; }

const Kernels& kernels() noexcept {
  static const Kernels& chosen = [] () -> const Kernels& {
    const Kernels* best = &plainLoops;
    for (const LoopSet& set : kLoopSets)
      if (set.runs()) best = set.loops;
    return *best;
  }();
  return chosen;
}

}  // namespace ameq::fft::passes
