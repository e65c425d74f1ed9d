// The transform loops for NEON on 64-bit ARM: one complex value per 128-bit register.
#include "core/registers_neon.h"
#include "fft/kernels.h"
#include "fft/loops.h"

namespace ameq::fft::passes {

extern const Kernels neonLoops = loopSetOf<ComplexLanes<registers::NeonRegisters>>();

}  // namespace ameq::fft::passes
