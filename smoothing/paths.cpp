// The choice of smoothing path: the fastest one this CPU runs, worked out on first use, unless a
// test or benchmark has forced one.
#include "smoothing/paths.h"

#include <atomic>

#if AMEQ_SMOOTHING_X86
#include <cpuid.h>
#endif

namespace ameq::smoothing {
namespace {

#if AMEQ_SMOOTHING_X86
// AVX2 instructions, and an operating system that saves the 256-bit registers (XCR0 bits 1, 2).
bool cpuRunsAvx2() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  const bool osSaves = (c & bit_OSXSAVE) != 0;
  const bool avx = (c & bit_AVX) != 0;
  if (!osSaves || !avx) return false;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  if ((xcrLow & 0x6) != 0x6) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}
#endif

Path bestPath() noexcept {
  static const Path best = [] {
#if AMEQ_SMOOTHING_X86
    return cpuRunsAvx2() ? Path::Avx2 : Path::Sse2;
#else
    return Path::Interleaved;
#endif
  }();
  return best;
}

// Automatic until a test or benchmark says otherwise; constant-initialised.
std::atomic<int> forced{static_cast<int>(Path::Automatic)};

}  // namespace

bool pathAvailable(Path path) noexcept {
  switch (path) {
    case Path::Automatic:
    case Path::Scalar:
    case Path::Interleaved:
      return true;
    case Path::Sse2:
      return AMEQ_SMOOTHING_X86 != 0;
    case Path::Avx2:
      return bestPath() == Path::Avx2;
  }
  return false;
}

bool forcePath(Path path) noexcept {
  if (!pathAvailable(path)) return false;
  forced.store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

void sumRunOn(Path path, const RunArgs& run, const FusedRebuild* next) noexcept {
  switch (path) {
#if AMEQ_SMOOTHING_X86
    case Path::Avx2:
      sumRunAvx2(run, next);
      return;
    case Path::Sse2:
      sumRunSse2(run, next);
      return;
#endif
    default:
      sumRunInterleaved(run, next);
      return;
  }
}

void sumRectOn(Path path, const SpanArgs& span) noexcept {
  switch (path) {
#if AMEQ_SMOOTHING_X86
    case Path::Avx2:
      sumRectAvx2(span);
      return;
    case Path::Sse2:
      sumRectSse2(span);
      return;
#endif
    default:
      sumRectInterleaved(span);
      return;
  }
}

Path activePath() noexcept {
  const Path path = static_cast<Path>(forced.load(std::memory_order_relaxed));
  return path == Path::Automatic ? bestPath() : path;
}

}  // namespace ameq::smoothing
