// The half swap that moves time or frequency zero to the middle of an array.
#include <cstdint>
#include <cstring>

#include "core/export.h"

AMEQ_EXPORT void FFTShift(const double* in, double* out, int32_t n) noexcept {
  if (n <= 0) return;
  const int32_t h = n >> 1;
  const int32_t r = n - h;  // the first r elements go to the back
  std::memcpy(out, in + r, static_cast<std::size_t>(h) * sizeof(double));
  std::memcpy(out + h, in, static_cast<std::size_t>(r) * sizeof(double));
}
