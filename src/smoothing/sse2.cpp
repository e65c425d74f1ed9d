// Two centre bins per 128-bit register (SSE2, baseline x86-64), a few registers at once; a lone bin
// takes scalar lanes.
#include "smoothing/blocks.h"

namespace ameq::smoothing {

void smoothHannSse2(const SpanArgs& span) noexcept { smoothHannLanes<Sse2Lanes>(span); }
void smoothRectSse2(const SpanArgs& span) noexcept { smoothRectLanes<Sse2Lanes>(span); }

}  // namespace ameq::smoothing
