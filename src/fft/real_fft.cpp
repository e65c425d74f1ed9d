// Real transforms through the complex transform of half the size: the even samples as real parts,
// the odd samples as imaginary parts, with a split step after the forward transform and a merge
// step before the inverse one, both using the forward twiddles W[k] = e^(-2*pi*i*k/nfft).
#include <cstddef>

#include "core/export.h"
#include "core/flag.h"
#include "fft/engine.h"
#include "fft/fft.h"
#include "fft/kernels.h"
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

bool realForwardWith(const passes::Kernels& kernels, const double* in, int32_t n, double* out,
                     int32_t nfft, bool halfOnly) noexcept {
  if (!isTransformSize(nfft, 1)) return false;
  const double* w = splitTwiddles(nfft);
  if (w == nullptr || !prepareComplex(nfft / 2, false)) return false;

  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t m = size / 2;
  // Z, the half-size spectrum of the packed samples, goes to the upper half of out (bins m ..
  // size-1); the lower half is the complex transform's scratch, every value of which the split
  // overwrites (so the transform need not keep its stage before the last there). An odd n ends on
  // a lone even sample whose odd partner is 0.
  const std::size_t samples = n > 0 ? static_cast<std::size_t>(n) : 0;
  double* z = out + size;
  if (!complexTransformWith(kernels, in, samples, out, z, static_cast<int32_t>(m), false, false))
    return false;

  const double z0r = z[0], z0i = z[1];
  out[0] = z0r + z0i;
  out[1] = 0.0;
  z[0] = z0r - z0i;  // bin m, over Z[0]
  z[1] = 0.0;
  // Bins 1 .. m-1 go to the lower half; the Z they are made of stay in the upper half until both
  // bins that use them (k and m-k, taken together) are made, and only then does the mirror image
  // of the full spectrum (bins size-k and size-(m-k)) overwrite them.
  kernels.realSplit(z, out, w, m, halfOnly);
  return true;
}

bool realForward(const double* in, int32_t n, double* out, int32_t nfft, bool halfOnly) noexcept {
  return realForwardWith(passes::kernels(), in, n, out, nfft, halfOnly);
}

bool realInverseWith(const passes::Kernels& kernels, const double* in, double* work, double* out,
                     int32_t nfft) noexcept {
  if (!isTransformSize(nfft, 1)) return false;
  const double* w = splitTwiddles(nfft);
  if (w == nullptr || !prepareComplex(nfft / 2, true)) return false;

  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t m = size / 2;
  // The merged half-size spectrum in the lower half of work; the whole of in is read here, before
  // out (which may be in) is written. The upper half is the transform's scratch and ends holding
  // its stage before the last.
  work[0] = 0.5 * (in[0] + in[2 * m]);
  work[1] = 0.5 * (in[0] - in[2 * m]);
  kernels.realMerge(in, work, w, m);
  return complexTransformWith(kernels, work, size, work + size, out, static_cast<int32_t>(m), true,
                              true);
}

bool realInverse(const double* in, double* work, double* out, int32_t nfft) noexcept {
  return realInverseWith(passes::kernels(), in, work, out, nfft);
}

}  // namespace ameq::fft

AMEQ_EXPORT void rFFT(const double* in, int32_t n, double* out, int32_t nfft,
                      ameq_flag halfOnly) noexcept {
  ameq::fft::realForward(in, n, out, nfft, ameq::isSet(halfOnly));
}

AMEQ_EXPORT void rIFFT(const double* in, double* work, double* out, int32_t nfft) noexcept {
  ameq::fft::realInverse(in, work, out, nfft);
}
