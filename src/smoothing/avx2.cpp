// Four centre bins per 256-bit register, a few registers at once; two or three bins take 128-bit
// lanes and a lone bin scalar lanes. This file alone is compiled for AVX2 (and without FMA: a
// multiply and an add stay two roundings); it runs only after the CPU check of paths.cpp, and
// everything it compiles is internal to it.
#include <immintrin.h>

#include "smoothing/blocks.h"

namespace ameq::smoothing {
namespace {

struct Avx2Lanes {
  using V = __m256d;
  using Narrower = Sse2Lanes;
  static constexpr int32_t W = 4;
  static constexpr int kMaxVectors = 8;
  static constexpr int kMaxRotated = 3;
  static constexpr int32_t kGroupRuns = 4;
  static V load(const double* p) { return _mm256_loadu_pd(p); }
  static V set1(double x) { return _mm256_set1_pd(x); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static void store(double* p, V x) { _mm256_storeu_pd(p, x); }
  // Bins pos .. pos + 3, each read as bin half at or beyond it.
  static V clampedLoad(const double* in, int32_t pos, int32_t half) {
    if (pos + 3 <= half) return _mm256_loadu_pd(in + pos);
    if (pos >= half) return _mm256_set1_pd(in[half]);
    const auto at = [&](int32_t i) { return in[pos + i < half ? pos + i : half]; };
    return _mm256_setr_pd(at(0), at(1), at(2), at(3));
  }
  static V atLeast(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }  // all ones where a >= b
  static V select(V mask, V yes, V no) { return _mm256_blendv_pd(no, yes, mask); }
  template <int I>
  static V broadcastLane(V x) { return _mm256_permute4x64_pd(x, I * 0x55); }  // lane I in all four
  static V inRegister(V x) {
    __asm__("" : "+x"(x));
    return x;
  }
};

}  // namespace

void smoothHannAvx2(const SpanArgs& span) noexcept { smoothHannLanes<Avx2Lanes>(span); }
void smoothRectAvx2(const SpanArgs& span) noexcept { smoothRectLanes<Avx2Lanes>(span); }

}  // namespace ameq::smoothing
