// The transform loops for SSE2, the x86-64 baseline: one complex value per 128-bit register.
#include "core/registers_sse2.h"
#include "fft/loops.h"
#include "fft/kernels.h"

namespace ameq::fft::passes {

extern const Kernels sse2Loops = loopSetOf<ComplexLanes<registers::Sse2Registers>>();

}  // namespace ameq::fft::passes
