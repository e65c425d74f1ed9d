// Spectral products: element-wise complex multiplication, linear convolution and regularised
// deconvolution through the real FFT.
#include <cstddef>
#include <cstdint>

#include "core/export.h"
#include "core/scratch.h"
#include "fft/fft.h"
#include "spectrum/spectrum.h"
#include "util/util.h"

namespace ameq {

void cpxMul(const double* a, const double* b, double* out, int32_t n) noexcept {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    // All four inputs of a value are read before its two outputs are written: out may be a or b.
    const double ar = a[2 * i], ai = a[2 * i + 1];
    const double br = b[2 * i], bi = b[2 * i + 1];
    out[2 * i] = ar * br - ai * bi;
    out[2 * i + 1] = ar * bi + ai * br;
  }
}

bool convolve(const double* x, int32_t nx, const double* h, int32_t nh, double* out) noexcept {
  if (nx < 1 || nh < 1) return false;
  const int64_t length = int64_t{nx} + nh - 1;
  if (length > spectrum::kMaxTransformSize) return false;
  const int32_t size = nextPowerOfTwo(static_cast<int32_t>(length)).size;
  const std::size_t n = static_cast<std::size_t>(size);

  // One block: the time area (later the product), the spectrum of x (later the inverse transform's
  // work area) and the spectrum of h, 2*size doubles each.
  Scratch<double> block(6 * n);
  if (!block.ok() || !fft::prepareRealForward(size) || !fft::prepareRealInverse(size)) return false;
  double* time = block.get();
  double* xs = time + 2 * n;
  double* hs = xs + 2 * n;

  for (std::size_t i = 0; i < n; ++i) time[i] = i < static_cast<std::size_t>(nx) ? x[i] : 0.0;
  if (!fft::realForward(time, size, xs, size, true)) return false;
  for (std::size_t i = 0; i < n; ++i) time[i] = i < static_cast<std::size_t>(nh) ? h[i] : 0.0;
  if (!fft::realForward(time, size, hs, size, true)) return false;

  // DC and Nyquist are real: their product is taken from the real parts alone.
  const int32_t half = size / 2;
  time[0] = xs[0] * hs[0];
  time[1] = 0;
  cpxMul(xs + 2, hs + 2, time + 2, half - 1);
  time[2 * half] = xs[2 * half] * hs[2 * half];
  time[2 * half + 1] = 0;
  return fft::realInverse(time, xs, out, size);
}

bool deconvolve(const double* rec, const double* ref, double* out, double eps, int32_t nfft) noexcept {
  if (!spectrum::isTransformSize(nfft)) return false;
  const std::size_t n = static_cast<std::size_t>(nfft);

  // One block: the recording's spectrum, which becomes the quotient, and the reference's spectrum,
  // later the inverse transform's work area.
  Scratch<double> block(4 * n);
  if (!block.ok() || !fft::prepareRealForward(nfft) || !fft::prepareRealInverse(nfft)) return false;
  double* y = block.get();
  double* x = y + 2 * n;
  if (!fft::realForward(rec, nfft, y, nfft, true) || !fft::realForward(ref, nfft, x, nfft, true))
    return false;

  const int32_t half = nfft / 2;
  y[0] = x[0] * y[0] / (x[0] * x[0] + eps);
  y[1] = 0;
  for (int32_t k = 1; k < half; ++k) {
    const double xr = x[2 * k], xi = x[2 * k + 1];
    const double yr = y[2 * k], yi = y[2 * k + 1];
    const double m = 1 / (xr * xr + xi * xi + eps);
    y[2 * k] = (yr * xr + yi * xi) * m;
    y[2 * k + 1] = (yi * xr - yr * xi) * m;
  }
  y[2 * half] = x[2 * half] * y[2 * half] / (x[2 * half] * x[2 * half] + eps);
  y[2 * half + 1] = 0;
  return fft::realInverse(y, x, out, nfft);
}

}  // namespace ameq

AMEQ_EXPORT void fdCpxMul(const double* a, const double* b, double* out, int32_t n) noexcept {
  ameq::cpxMul(a, b, out, n);
}

AMEQ_EXPORT void fdConv(const double* x, int32_t nx, const double* h, int32_t nh, double* out) noexcept {
  ameq::convolve(x, nx, h, nh, out);
}

AMEQ_EXPORT void fdDeconv(const double* rec, const double* ref, double* out, double eps,
                          int32_t nfft) noexcept {
  ameq::deconvolve(rec, ref, out, eps, nfft);
}
