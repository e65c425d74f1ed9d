// Two centre bins of one half-width per 128-bit register (SSE2, baseline x86-64), a few registers
// at once; a lone bin takes scalar lanes.
#include <emmintrin.h>

#include "smoothing/blocks.h"

namespace ameq::smoothing {
namespace {

struct Sse2Lanes {
  using V = __m128d;
  using Narrower = ScalarLanes;
  static constexpr int32_t W = 2;
  static constexpr int kMaxVectors = 6;
  static V load(const double* p) { return _mm_loadu_pd(p); }
  static V set1(double x) { return _mm_set1_pd(x); }
  static V add(V a, V b) { return _mm_add_pd(a, b); }
  static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  static void store(double* p, V x) { _mm_storeu_pd(p, x); }
  // Bins pos and pos + 1, each read as bin half at or beyond it: with two lanes either both are
  // below half or both read it.
  static V clampedLoad(const double* in, int32_t pos, int32_t half) {
    return pos < half ? _mm_loadu_pd(in + pos) : _mm_set1_pd(in[half]);
  }
  static V atLeast(V a, V b) { return _mm_cmpge_pd(a, b); }  // all ones where a >= b
  static V select(V mask, V yes, V no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
};

}  // namespace

void sumRunSse2(const RunArgs& run, const FusedRebuild* next) noexcept {
  sumRunLanes<Sse2Lanes>(run, next);
}

void sumRectSse2(const SpanArgs& span) noexcept { sumSpan<Sse2Lanes>(span, span.first, span.last); }

}  // namespace ameq::smoothing
