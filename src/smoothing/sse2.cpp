// Two centre bins per 128-bit register (SSE2, baseline x86-64), a few registers at once; a lone bin
// takes scalar lanes.
#include "smoothing/loops.h"

namespace ameq::smoothing {

extern const Kernels sse2Loops = loopSetOf<Sse2Lanes>();

}  // namespace ameq::smoothing
