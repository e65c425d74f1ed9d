// One-sided power spectrum of a real signal, linear and in dB.
#include <cmath>
#include <cstddef>

#include "core/export.h"
#include "fft/engine.h"
#include "fft/fft.h"
#include "fft/kernels.h"

namespace ameq::fft {

bool powerSpectrumWith(const passes::Kernels& kernels, const double* in, double* spec, double* psd,
                       double* psdDb, int32_t nfft) noexcept {
  if (!realForwardWith(kernels, in, nfft, spec, nfft, true)) return false;
  const std::size_t m = static_cast<std::size_t>(nfft) / 2;
  for (std::size_t k = 0; k <= m; ++k) {
    const double re = spec[2 * k], im = spec[2 * k + 1];
    const double p = re * re + im * im;
    // Every bin but DC and Nyquist stands for its mirror bin too. 1e-20 keeps the level finite.
    const double v = (k == 0 || k == m) ? p + 1e-20 : 2 * p + 1e-20;
    psd[k] = v;
    psdDb[k] = 10 * std::log10(v);
  }
  return true;
}

}  // namespace ameq::fft

AMEQ_EXPORT void rPSD(const double* in, double* spec, double* psd, double* psdDb,
                      int32_t nfft) noexcept {
  ameq::fft::powerSpectrumWith(ameq::fft::passes::kernels(), in, spec, psd, psdDb, nfft);
}
