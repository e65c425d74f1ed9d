// Several centre bins in separate scalar accumulators: their chains of dependent additions overlap
// in the pipeline. Portable; the set where no vector set is built or runs.
#include "core/vector_paths.h"
#include "smoothing/loops.h"

namespace ameq::smoothing {

extern const Kernels scalarLoops = loopSetOf<ScalarLanes>();

const Kernels& kernels() noexcept { return *chosenLoopSet().smoothing; }

}  // namespace ameq::smoothing
