// Two centre bins per 128-bit register (NEON, 64-bit ARM), a few registers at once; a lone bin
// takes scalar lanes. With 32 vector registers, a block keeps as many bins in flight as the scalar
// lanes do.
#include "core/registers_neon.h"
#include "smoothing/loops.h"

namespace ameq::smoothing {
namespace {

struct NeonLanes : SmoothingLanes<registers::NeonRegisters> {
  using Narrower = ScalarLanes;
  static constexpr int kMaxVectors = 12;
  static constexpr int kMaxRotated = 4;
  static constexpr int32_t kGroupRuns = 4;
};

}  // namespace

extern const Kernels neonLoops = loopSetOf<NeonLanes>();

}  // namespace ameq::smoothing
