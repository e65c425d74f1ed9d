// The one-bin-at-a-time order of the definition as a set of loops: each run of centre bins that
// share a half-width summed bin by bin (sumRun), the Hann weights rebuilt exactly where the
// half-width changes. No export takes it; the tests compare every other set with it.
#include "smoothing/sums.h"

namespace ameq::smoothing {
namespace {

template <int N, class Weights>
void sumRuns(Weights& weights, const SpanArgs& span) noexcept {
  Spectra<N> s{};
  for (int c = 0; c < N; ++c) {
    s.in[c] = span.in[c];
    s.out[c] = span.out[c];
  }
  forEachHalfWidthRun(BinRange{span.first, span.last}, span.spread, [&](int32_t n, BinRange run) {
    weights.setHalfWidth(n);
    sumRun(weights, s, span.half, run);
  });
}

template <class Weights>
void sumSpan(Weights& weights, const SpanArgs& span) noexcept {
  if (span.arrays == 2)
    sumRuns<2>(weights, span);
  else
    sumRuns<1>(weights, span);
}

void referenceHann(const SpanArgs& span) noexcept {
  HannWeights weights(span.table);
  sumSpan(weights, span);
}

void referenceRect(const SpanArgs& span) noexcept {
  RectWindow window(span.spread, span.half);
  sumSpan(window, span);
}

int32_t plainWeightArray(double) noexcept { return 1; }

}  // namespace

extern const Kernels referenceLoops = {&referenceHann, &referenceRect, &plainWeightArray};

}  // namespace ameq::smoothing
