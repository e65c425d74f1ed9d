// Choice of the pass loops by instruction set, made once on first use.
#include "fft/passes.h"

namespace ameq::fft::passes {
namespace {

constexpr Kernels kScalar = {&passes::reorderFirstTwoPasses, &passes::butterflies,
                             &passes::twoPassesInPlace};
constexpr Kernels kAvx2 = {&avx2::reorderFirstTwoPasses, &avx2::butterflies,
                           &avx2::twoPassesInPlace};

bool hasAvx2() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

const Kernels& scalarKernels() noexcept { return kScalar; }

const Kernels& kernels() noexcept {
  static const Kernels& chosen = hasAvx2() ? kAvx2 : kScalar;
  return chosen;
}

}  // namespace ameq::fft::passes
