// Several centre bins in separate scalar accumulators: their chains of dependent additions overlap
// in the pipeline. Portable; the fallback where no vector path is built.
#include "smoothing/blocks.h"

namespace ameq::smoothing {

void smoothHannInterleaved(const SpanArgs& span) noexcept { smoothHannLanes<ScalarLanes>(span); }
void smoothRectInterleaved(const SpanArgs& span) noexcept { smoothRectLanes<ScalarLanes>(span); }

}  // namespace ameq::smoothing
