// Minimum-phase impulse response of a magnitude by the real cepstrum.
#include <cmath>
#include <cstddef>

#include "core/export.h"
#include "core/scratch.h"
#include "fft/fft.h"
#include "spectrum/spectrum.h"

namespace ameq {

bool minimumPhase(const double* mag, double* out, int32_t nfft) noexcept {
  if (!spectrum::isTransformSize(nfft)) return false;
  const std::size_t n = static_cast<std::size_t>(nfft);

  // One block: a half spectrum and the inverse transform's work area. out holds the cepstrum in
  // between, so the block and every table come first: after this nothing can fail.
  Scratch<double> block(4 * n);
  if (!block.ok() || !fft::prepareRealInverse(nfft) || !fft::prepareRealForward(nfft)) return false;
  double* spectrum = block.get();
  double* work = spectrum + 2 * n;
  const int32_t half = nfft / 2;

  // Log spectrum; adding 1e-5 to the magnitude floors the level at about -100 dB.
  for (int32_t k = 0; k <= half; ++k) {
    spectrum[2 * k] = std::log(mag[k] + 1e-5);
    spectrum[2 * k + 1] = 0;
  }
  if (!fft::realInverse(spectrum, work, out, nfft)) return false;

  // Fold the (even) real cepstrum onto positive quefrencies: the causal cepstrum.
  if (half > 1) {
    for (int32_t k = 1; k < half; ++k) out[k] = 2 * out[k];
    for (int32_t k = half + 1; k < nfft; ++k) out[k] = 0;
  }
  if (!fft::realForward(out, nfft, spectrum, nfft, true)) return false;

  for (int32_t k = 0; k <= half; ++k) {
    const double e = std::exp(spectrum[2 * k]);
    const double im = spectrum[2 * k + 1];
    spectrum[2 * k] = e * std::cos(im);
    spectrum[2 * k + 1] = e * std::sin(im);
  }
  return fft::realInverse(spectrum, work, out, nfft);
}

}  // namespace ameq

AMEQ_EXPORT void fdMinimumPhase(const double* mag, double* out, int32_t nfft) noexcept {
  ameq::minimumPhase(mag, out, nfft);
}
