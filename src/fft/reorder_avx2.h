// The reordering copy with the first two passes in 256-bit registers, for the AVX2 file and the
// files of wider instruction sets that include AVX2. Internal to each file that includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/registers_avx2.h"
#include "fft/loops.h"

namespace ameq::fft::passes {
namespace {

// Two outputs per register: (v0, v2) and (v1, v3) give (a0, a2) and (a1, a3) in one addition and
// one subtraction each, and the pass of half-length 2 takes (a0, a1) and (a2, a3) with the
// twiddles (wA, wB) side by side.
inline void reorderFirstTwoPassesAvx2(const double* src, double* dst, const int32_t* rev,
                                      bool scaled, double scale, const double* wA,
                                      const double* wB, std::size_t begin, std::size_t end,
                                      std::size_t regions, std::size_t regionStride) noexcept {
  using R = registers::Avx2Registers;
  using Lanes = ComplexLanes<R>;
  const Lanes::Tw w = Lanes::split(R::loadPairs(wA, wB - wA));
  const R::V s = R::set1(scale);
  const auto at = [src, rev](std::size_t i) { return src + 2 * static_cast<std::size_t>(rev[i]); };
  const auto gather2 = [](const double* a, const double* b) { return R::loadPairs(a, b - a); };
  for (std::size_t g = begin; g < end; g += 4) {
    for (std::size_t q = 0; q < regions; ++q) {
      const std::size_t i = g + q * regionStride;
      R::V v02 = gather2(at(i), at(i + 2));
      R::V v13 = gather2(at(i + 1), at(i + 3));
      if (scaled) {
        v02 = R::mul(v02, s);
        v13 = R::mul(v13, s);
      }
      const R::V a02 = R::add(v02, v13), a13 = R::sub(v02, v13);
      R::V a01 = R::lowPairs(a02, a13);   // (a0, a1)
      R::V a23 = R::highPairs(a02, a13);  // (a2, a3)
      butterfly<Lanes>(a01, a23, w);
      Lanes::store(dst, i, a01);      // outputs i, i+1
      Lanes::store(dst, i + 2, a23);  // outputs i+2, i+3
    }
  }
}

}  // namespace
}  // namespace ameq::fft::passes
