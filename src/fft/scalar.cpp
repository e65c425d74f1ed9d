// The plain loops in portable C++: the reference every other set of loops must equal bit for bit.
#include "fft/kernels.h"

#include "core/vector_paths.h"
#include "fft/loops.h"

namespace ameq::fft::passes {

// Copies values into table order, optionally scaled, runs the first add/subtract pass over
// neighbouring pairs, and builds the plain loop set beside the accessor for the chosen one. Ranges
// count outputs, so separate ranges write separate parts of dst; reordering reads src through rev,
// so dst must not overlap it.
void reorder(const double* src, double* dst, const int32_t* rev, std::size_t begin,
             std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; ++i)
    PlainLanes::store(dst, i, PlainLanes::load(src, static_cast<std::size_t>(rev[i])));
}

void reorderScaled(const double* src, double* dst, const int32_t* rev, double scale,
                   std::size_t begin, std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; ++i) {
    const PlainLanes::V v = PlainLanes::load(src, static_cast<std::size_t>(rev[i]));
    PlainLanes::store(dst, i, PlainLanes::mul(v, PlainLanes::set1(scale)));
  }
}

// Both inputs are loaded before either store, so src may equal dst. end - begin must be even: 0 to
// 3 would also touch index 3.
void firstPass(const double* src, double* dst, std::size_t begin, std::size_t end) noexcept {
  for (std::size_t i = begin; i < end; i += 2) {
    const PlainLanes::V x = PlainLanes::load(src, i), y = PlainLanes::load(src, i + 1);
    PlainLanes::store(dst, i, PlainLanes::add(x, y));
    PlainLanes::store(dst, i + 1, PlainLanes::sub(x, y));
  }
}

extern const Kernels plainLoops = loopSetOf<PlainLanes>();

const Kernels& kernels() noexcept { return *chosenLoopSet().fft; }

}  // namespace ameq::fft::passes
