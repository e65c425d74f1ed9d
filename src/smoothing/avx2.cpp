// Four centre bins per 256-bit register, a few registers at once; two or three bins take 128-bit
// lanes and a lone bin scalar lanes. This file alone is compiled for AVX2 (and without FMA: a
// multiply and an add stay two roundings); it runs only after the processor check of
// core/vector_paths.cpp, and everything it compiles is internal to it.
#include "smoothing/loops.h"

namespace ameq::smoothing {

extern const Kernels avx2Loops = loopSetOf<Avx2Lanes>();

}  // namespace ameq::smoothing
