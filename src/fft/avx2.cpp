// The transform loops for processors with AVX2: two complex values per 256-bit register. Compiled
// with -mavx2 and without FMA (a multiply and an add stay two roundings); chosen at run time
// (core/vector_paths.cpp), and everything it compiles is internal to it.
#include "core/registers_avx2.h"
#include "fft/kernels.h"
#include "fft/loops.h"

namespace ameq::fft::passes {

extern const Kernels avx2Loops =
    loopSetOf<ComplexLanes<registers::Avx2Registers>>();

}  // namespace ameq::fft::passes
