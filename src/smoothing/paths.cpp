// The choice of smoothing path: the fastest one this CPU runs, worked out on first use, unless a
// test or benchmark has forced one.
#include "smoothing/paths.h"

#include <atomic>

#include "core/cpu.h"

namespace ameq::smoothing {
namespace {

Path bestPath() noexcept {
  static const Path best = [] {
#if AMEQ_SMOOTHING_X86
    return cpuHasAvx2() ? Path::Avx2 : Path::Sse2;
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

Path activePath() noexcept {
  const Path path = static_cast<Path>(forced.load(std::memory_order_relaxed));
  return path == Path::Automatic ? bestPath() : path;
}

// A vector path shares one half-width's weights between the centre bins of its run while a run
// fills at least one register (spread*lanes <= 1, so that a register's lanes hold at most two
// half-widths); it then builds the weights of four consecutive half-widths at once,
// each stored once per lane, side by side in a table. Wider windows change the half-width within a
// register more often, and each lane rotates its own weights, with no table.
int32_t hannTableRuns(Path path, double spread) noexcept {
  switch (path) {
    case Path::Interleaved:
      return 4;
    case Path::Sse2:
      return spread * 2 <= 1 ? 4 * 2 : 1;
    case Path::Avx2:
      return spread * 4 <= 1 ? 4 * 4 : 1;
    default:
      return 1;
  }
}

void smoothHannOn(Path path, const SpanArgs& span) noexcept {
  switch (path) {
#if AMEQ_SMOOTHING_X86
    case Path::Avx2:
      smoothHannAvx2(span);
      return;
    case Path::Sse2:
      smoothHannSse2(span);
      return;
#endif
    default:
      smoothHannInterleaved(span);
      return;
  }
}

void smoothRectOn(Path path, const SpanArgs& span) noexcept {
  switch (path) {
#if AMEQ_SMOOTHING_X86
    case Path::Avx2:
      smoothRectAvx2(span);
      return;
    case Path::Sse2:
      smoothRectSse2(span);
      return;
#endif
    default:
      smoothRectInterleaved(span);
      return;
  }
}

}  // namespace ameq::smoothing
