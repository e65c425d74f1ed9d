// The vector paths: one set of loops per instruction set, for the FFT and the smoothing alike, and
// the one table that says which sets this build holds and which this processor runs.
//
// How an instruction set plugs in (as NEON did):
//  1. core/registers_neon.h: the plain register primitives of core/registers_scalar.h (load, store,
//     set1, add, sub, mul, the pair shuffles, compare and select) for its registers of doubles.
//  2. fft/neon.cpp and smoothing/neon.cpp: the complex lanes (fft/lanes.h) and the smoothing lanes
//     (smoothing/lanes.h) over those registers, each instantiating its folder's loops.h into a
//     loop set (fft::passes::Kernels, smoothing::Kernels); an operation the generic lanes do badly
//     on it may be given its own body there.
//  3. Path::Neon in the enum below, and one row of kLoopSets in core/vector_paths.cpp with its
//     processor check (core/cpu.h).
//  4. Its sources in CMakeLists.txt under the one option AMEQ_VECTOR_PATHS, for its architecture.
// Every loop set gives the plain loops' bits for every value (see ameq.h for NaN), so the choice
// is speed alone: the exports take the last row this processor runs.
#pragma once

namespace ameq {

namespace fft::passes {
struct Kernels;
}
namespace smoothing {
struct Kernels;
}

// Slowest first. Scalar is portable C++ and always built.
enum class Path { Scalar, Sse2, Avx2, Avx512, Neon };

struct LoopSet {
  Path path;
  const char* name;
  const fft::passes::Kernels* fft;
  const smoothing::Kernels* smoothing;
  bool (*runs)() noexcept;  // this processor and operating system run it
};

// The rows this build holds, slowest first (Scalar always; the vector rows unless the build leaves
// them out with AMEQ_VECTOR_PATHS=OFF or is for another architecture).
struct LoopSets {
  const LoopSet* first;
  const LoopSet* stop;
  const LoopSet* begin() const noexcept { return first; }
  const LoopSet* end() const noexcept { return stop; }
};
LoopSets builtLoopSets() noexcept;

// The row of a path, or null when this build leaves it out or this processor cannot run it.
const LoopSet* loopSetFor(Path path) noexcept;

// The fastest row this processor runs, chosen on first use and never changed.
const LoopSet& chosenLoopSet() noexcept;

}  // namespace ameq
