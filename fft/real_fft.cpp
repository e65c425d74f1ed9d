// Real transforms through the complex transform of half the size: the even samples as real parts,
// the odd samples as imaginary parts, with a split step after the forward transform and a merge
// step before the inverse one, both using the forward twiddles W[k] = e^(-2*pi*i*k/nfft).
#include <cstddef>

#include "core/export.h"
#include "core/flag.h"
#include "fft/engine.h"
#include "fft/fft.h"
#include "fft/tables.h"

namespace ameq::fft {
namespace {

// The forward twiddle table of size nfft, used by the split and merge steps.
const double* splitTwiddles(int32_t nfft) noexcept {
  return FFTTwiddleTable(nfft, slotOf(nfft), false);
}

}  // namespace

bool prepareRealForward(int32_t nfft) noexcept {
  if (!isTransformSize(nfft, 1)) return false;
  return splitTwiddles(nfft) != nullptr && prepareComplex(nfft / 2, false);
}

bool prepareRealInverse(int32_t nfft) noexcept {
  if (!isTransformSize(nfft, 1)) return false;
  return splitTwiddles(nfft) != nullptr && prepareComplex(nfft / 2, true);
}

bool realForward(const double* in, int32_t n, double* out, int32_t nfft, bool halfOnly) noexcept {
  if (!isTransformSize(nfft, 1)) return false;
  const double* w = splitTwiddles(nfft);
  if (w == nullptr || !prepareComplex(nfft / 2, false)) return false;

  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t m = size / 2;
  // Z, the half-size spectrum of the packed samples, goes to the upper half of out (bins m ..
  // size-1); the lower half is the complex transform's scratch. An odd n ends on a lone even
  // sample whose odd partner is 0.
  const std::size_t samples = n > 0 ? static_cast<std::size_t>(n) : 0;
  double* z = out + size;
  if (!complexTransformDoubles(in, samples, out, z, static_cast<int32_t>(m), false)) return false;

  const double z0r = z[0], z0i = z[1];
  out[0] = z0r + z0i;
  out[1] = 0.0;
  z[0] = z0r - z0i;  // bin m, over Z[0]
  z[1] = 0.0;
  // Bins 1 .. m-1 go to the lower half; the Z they are made of stay in the upper half until both
  // bins that use them (k and m-k, taken together) are made, and only then does the mirror image
  // of the full spectrum (bins size-k and size-(m-k)) overwrite them.
  for (std::size_t k = 1, kk = m - 1; k <= kk; ++k, --kk) {
    const double a = z[2 * k], b = z[2 * k + 1];
    const double c = z[2 * kk], d = z[2 * kk + 1];
    const double wr = w[2 * k], wi = w[2 * k + 1];
    const double re = 0.5 * ((a + c) + wr * (b + d) + wi * (a - c));
    const double im = 0.5 * ((b - d) - wr * (a - c) + wi * (b + d));
    // Bin m-k: the same with the roles of Z[k] and Z[m-k] exchanged.
    const double wr2 = w[2 * kk], wi2 = w[2 * kk + 1];
    const double re2 = 0.5 * ((c + a) + wr2 * (d + b) + wi2 * (c - a));
    const double im2 = 0.5 * ((d - b) - wr2 * (c - a) + wi2 * (d + b));
    out[2 * k] = re;
    out[2 * k + 1] = im;
    out[2 * kk] = re2;
    out[2 * kk + 1] = im2;
    if (!halfOnly) {
      out[2 * (size - k)] = re;
      out[2 * (size - k) + 1] = -im;
      out[2 * (size - kk)] = re2;
      out[2 * (size - kk) + 1] = -im2;
    }
  }
  return true;
}

bool realInverse(const double* in, double* work, double* out, int32_t nfft) noexcept {
  if (!isTransformSize(nfft, 1)) return false;
  const double* w = splitTwiddles(nfft);
  if (w == nullptr || !prepareComplex(nfft / 2, true)) return false;

  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t m = size / 2;
  // The merged half-size spectrum in the lower half of work; the whole of in is read here, before
  // out (which may be in) is written.
  work[0] = 0.5 * (in[0] + in[2 * m]);
  work[1] = 0.5 * (in[0] - in[2 * m]);
  for (std::size_t k = 1, kk = m - 1; k <= kk; ++k, --kk) {  // bins k and m-k together
    const double a = in[2 * k], b = in[2 * k + 1];
    const double c = in[2 * kk], d = in[2 * kk + 1];
    const double wr = w[2 * k], wi = w[2 * k + 1];
    const double wr2 = w[2 * kk], wi2 = w[2 * kk + 1];
    work[2 * k] = 0.5 * ((a + c) - wr * (b + d) + wi * (a - c));
    work[2 * k + 1] = 0.5 * ((b - d) + wr * (a - c) + wi * (b + d));
    work[2 * kk] = 0.5 * ((c + a) - wr2 * (d + b) + wi2 * (c - a));
    work[2 * kk + 1] = 0.5 * ((d - b) + wr2 * (c - a) + wi2 * (d + b));
  }
  return complexTransformDoubles(work, size, work + size, out, static_cast<int32_t>(m), true);
}

}  // namespace ameq::fft

AMEQ_EXPORT void rFFT(const double* in, int32_t n, double* out, int32_t nfft,
                      ameq_flag halfOnly) noexcept {
  ameq::fft::realForward(in, n, out, nfft, ameq::isSet(halfOnly));
}

AMEQ_EXPORT void rIFFT(const double* in, double* work, double* out, int32_t nfft) noexcept {
  ameq::fft::realInverse(in, work, out, nfft);
}
