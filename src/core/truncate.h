// The one conversion from double to int32 used by the library: truncation toward zero, defined for
// every input. Values beyond the int32 range saturate at INT32_MIN or INT32_MAX (infinities too) and
// NaN gives 0, so no conversion is ever undefined behaviour.
#pragma once

#include <cstdint>

namespace ameq {

int32_t truncToInt(double x) noexcept;

}  // namespace ameq
