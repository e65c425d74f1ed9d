// Several centre bins of one half-width in separate scalar accumulators: their chains of dependent
// additions overlap in the pipeline. Portable; the fallback where no vector path is built.
#include "smoothing/blocks.h"

namespace ameq::smoothing {

void sumRunInterleaved(const RunArgs& run, const FusedRebuild* next) noexcept {
  sumRunLanes<ScalarLanes>(run, next);
}

void sumRectInterleaved(const SpanArgs& span) noexcept { sumSpan<ScalarLanes>(span, span.first, span.last); }

}  // namespace ameq::smoothing
