// The transform loops for processors with AVX-512 (F and DQ): four complex values per 512-bit
// register. Compiled with -mavx512f -mavx512dq and without FMA (a multiply and an add stay two
// roundings); chosen at run time (core/vector_paths.cpp), and everything it compiles is internal
// to it.
// GCC 12 warns, wrongly, that the deliberately undefined pass-through operand of its own 512-bit
// shuffle builtins is (or may be) used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "core/registers_avx512.h"
#include "fft/kernels.h"
#include "fft/loops.h"

namespace ameq::fft::passes {

extern const Kernels avx512Loops =
    loopSetOf<ComplexLanes<registers::Avx512Registers>>();

}  // namespace ameq::fft::passes
