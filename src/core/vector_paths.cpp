// The one table of loop sets. SSE2 is part of every x86-64 processor; AVX2 and AVX-512 are used
// where the processor and the operating system support them. NEON (Advanced SIMD) is part of
// every 64-bit ARM processor the Linux ABI runs on.
#include "core/vector_paths.h"

#include <iterator>

#include "core/cpu.h"

namespace ameq {

namespace fft::passes {
extern const Kernels plainLoops;
extern const Kernels sse2Loops;
extern const Kernels avx2Loops;
extern const Kernels neonLoops;
extern const Kernels avx512Loops;
}  // namespace fft::passes
namespace smoothing {
extern const Kernels scalarLoops;
extern const Kernels sse2Loops;
extern const Kernels avx2Loops;
extern const Kernels avx512Loops;
extern const Kernels neonLoops;
}  // namespace smoothing

namespace {

bool always() noexcept { return true; }

#if defined(AMEQ_VECTOR_PATHS) && defined(__x86_64__)
#define AMEQ_X86_ROWS 1
#endif
#if defined(AMEQ_VECTOR_PATHS) && defined(__aarch64__)
#define AMEQ_ARM_ROWS 1
#endif

constexpr LoopSet kLoopSets[] = {
    {Path::Scalar, "scalar", &fft::passes::plainLoops, &smoothing::scalarLoops, &always},
#if defined(AMEQ_X86_ROWS)
    {Path::Sse2, "sse2", &fft::passes::sse2Loops, &smoothing::sse2Loops, &always},
    {Path::Avx2, "avx2", &fft::passes::avx2Loops, &smoothing::avx2Loops, &cpuHasAvx2},
    {Path::Avx512, "avx512", &fft::passes::avx512Loops, &smoothing::avx512Loops, &cpuHasAvx512},
#endif
#if defined(AMEQ_ARM_ROWS)
    {Path::Neon, "neon", &fft::passes::neonLoops, &smoothing::neonLoops, &always},
#endif
};

}  // namespace

LoopSets builtLoopSets() noexcept { return {std::begin(kLoopSets), std::end(kLoopSets)}; }

const LoopSet* loopSetFor(Path path) noexcept {
  for (const LoopSet& set : kLoopSets)
    if (set.path == path) return set.runs() ? &set : nullptr;
  return nullptr;
}

const LoopSet& chosenLoopSet() noexcept {
  static const LoopSet& chosen = []() -> const LoopSet& {
    const LoopSet* best = &kLoopSets[0];
    for (const LoopSet& set : kLoopSets)
      if (set.runs()) best = &set;
    return *best;
  }();
  return chosen;
}

}  // namespace ameq
