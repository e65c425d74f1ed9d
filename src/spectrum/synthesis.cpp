// Time-domain synthesis: level and phase to a window of the circular impulse response.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/export.h"
#include "core/scratch.h"
#include "fft/fft.h"
#include "spectrum/spectrum.h"

namespace ameq {

bool magnPhaseToTd(const double* magDb, const double* phase, double* out, int32_t outLen,
                   int32_t preSamples, int32_t nfft) noexcept {
  if (!spectrum::isTransformSize(nfft)) return false;
  const std::size_t n = static_cast<std::size_t>(nfft);

  // One block: the half spectrum, the inverse transform's work area and the time response.
  Scratch<double> block(6 * n);
  if (!block.ok() || !fft::prepareRealInverse(nfft)) return false;
  double* spectrum = block.get();
  double* work = spectrum + 2 * n;
  double* response = work + 2 * n;

  magnPhaseToCpx(magDb, phase, spectrum, nfft / 2 + 1);
  if (!fft::realInverse(spectrum, work, response, nfft)) return false;

  // out[i] is the response at time i - preSamples; time -m lies at response[nfft - m]. Only the
  // window's positions whose time lies in -nfft .. nfft-1 are written.
  const int64_t len = outLen, pre = preSamples, size = nfft;
  for (int64_t i = std::max<int64_t>(0, pre - size); i < std::min(pre, len); ++i) out[i] = response[size - pre + i];
  for (int64_t j = std::max<int64_t>(0, pre); j < std::min(len, pre + size); ++j) out[j] = response[j - pre];
  return true;
}

}  // namespace ameq

AMEQ_EXPORT void fdMagnPhaseToTd(const double* magDb, const double* phase, double* out, int32_t outLen,
                                 int32_t preSamples, int32_t nfft) noexcept {
  ameq::magnPhaseToTd(magDb, phase, out, outLen, preSamples, nfft);
}
