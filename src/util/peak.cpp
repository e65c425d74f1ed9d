#include <cmath>

#include "core/export.h"
#include "util/util.h"

namespace ameq {

int32_t findPeakIdx(const double* in, int32_t n) noexcept {
  double hi = 0, lo = 0;
  int32_t iHi = 0, iLo = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (in[i] > hi) {
      hi = in[i];
      iHi = i;
    } else if (in[i] < lo) {
      lo = in[i];
      iLo = i;
    }
  }
  if (-lo > hi) return iHi < iLo ? iHi : iLo;
  return iHi;
}

}  // namespace ameq

AMEQ_EXPORT int32_t FindPeakIdx(const double* in, int32_t n) noexcept { return ameq::findPeakIdx(in, n); }

AMEQ_EXPORT int32_t cMaxAbsIdx(const double* in, int32_t n) noexcept {
  // Strict tests on both signs: the first value of the largest magnitude wins and NaN is passed over.
  double bound = 0;
  int32_t index = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (in[i] > bound || in[i] < -bound) {
      bound = std::fabs(in[i]);
      index = i;
    }
  }
  return index;
}
