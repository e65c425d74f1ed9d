// The flags of the C interface are one byte wide; any non-zero value is true.
#pragma once

#include "ameq.h"

namespace ameq {

constexpr bool isSet(ameq_flag flag) noexcept { return flag != 0; }

}  // namespace ameq
