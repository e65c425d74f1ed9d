// Choice of the transform loops by instruction set, made once on first use. SSE2 is part of every
// x86-64 processor; AVX2 is used where the processor reports it. A build with AMEQ_FFT_SCALAR (or
// for another architecture) has the plain loops only.
#include "fft/passes.h"

#include <initializer_list>

namespace ameq::fft::passes {
namespace {

constexpr Kernels kScalar = {&passes::reorderFirstTwoPasses, &passes::butterflies,
                             &passes::twoPassesInPlace,      &passes::realSplit,
                             &passes::realMerge,             &passes::pairSeparate};

#if !defined(AMEQ_FFT_SCALAR)
constexpr Kernels kSse2 = {&sse2::reorderFirstTwoPasses, &sse2::butterflies,
                           &sse2::twoPassesInPlace,      &sse2::realSplit,
                           &sse2::realMerge,             &sse2::pairSeparate};
constexpr Kernels kAvx2 = {&avx2::reorderFirstTwoPasses, &avx2::butterflies,
                           &avx2::twoPassesInPlace,      &avx2::realSplit,
                           &avx2::realMerge,             &avx2::pairSeparate};

bool hasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

const char* pathName(Path path) noexcept {
  switch (path) {
    case Path::Scalar: return "scalar";
    case Path::Sse2: return "sse2";
    case Path::Avx2: return "avx2";
  }
  return "?";
}

const Kernels* kernelsFor(Path path) noexcept {
  switch (path) {
    case Path::Scalar: return &kScalar;
#if !defined(AMEQ_FFT_SCALAR)
    case Path::Sse2: return &kSse2;
    case Path::Avx2: {
      static const bool avx2 = hasAvx2();
      return avx2 ? &kAvx2 : nullptr;
    }
#else
    default: break;
#endif
  }
  return nullptr;
}

const Kernels& scalarKernels() noexcept { return kScalar; }

const Kernels& kernels() noexcept {
  static const Kernels& chosen = [] () -> const Kernels& {
    for (Path p : {Path::Avx2, Path::Sse2})
      if (const Kernels* k = kernelsFor(p)) return *k;
    return kScalar;
  }();
  return chosen;
}

}  // namespace ameq::fft::passes
