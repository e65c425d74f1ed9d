// Fuzzes the FFT engine: cFFT, cdFFT, rFFT, rIFFT, rPSD. Sizes up to 2^12 within the contract and,
// one input in sixteen, just outside it (which must write nothing). Checks: inputs never written,
// the exact symmetries of the spectra, round trips through the inverse within 1e-9 of the largest
// magnitude, and rPSD's spectrum equal to rFFT's.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ameq.h"
#include "fuzz/fuzz_input.h"

namespace {

using ameq::fuzz::Array;
using ameq::fuzz::bitsEqual;
using ameq::fuzz::fftSize;
using ameq::fuzz::Input;
using ameq::fuzz::roundTripRange;

// An input count around a transform of nfft values: often exactly nfft, else fewer or more.
int32_t drawCount(Input& in, int32_t nfft) {
  switch (in.byte() % 4) {
    case 0: return in.range(-2, nfft);
    case 1: return in.range(nfft, 2 * nfft + 1);
    default: return nfft;
  }
}

std::size_t count(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// |got[i] - want[i]| <= 1e-9*scale for every i.
bool closeTo(const double* got, const double* want, std::size_t n, double scale) {
  for (std::size_t i = 0; i < n; ++i)
    if (!(std::fabs(got[i] - want[i]) <= 1e-9 * scale)) return false;
  return true;
}

// Bins nfft-k of a full spectrum are the conjugates of bins k, bit for bit.
bool conjugateSymmetric(const double* s, std::size_t nfft) {
  for (std::size_t k = 1; k < nfft / 2; ++k) {
    if (!bitsEqual(&s[2 * (nfft - k)], &s[2 * k], sizeof(double))) return false;
    const double negIm = -s[2 * k + 1];
    if (!bitsEqual(&s[2 * (nfft - k) + 1], &negIm, sizeof(double))) return false;
  }
  return true;
}

void fuzzCFFT(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 0, 12, guarded);
  const ameq_flag inverse = in.byte();
  if (guarded) {
    const int32_t n = in.range(-2, 4);
    Array<double> x(2 * count(n)), work(8), out(8);
    ameq::fuzz::fill(x, in, bounded);
    cFFT(x.data(), n, work.data(), out.data(), nfft, inverse);
    FUZZ_CHECK(work.untouched() && out.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  const int32_t n = drawCount(in, nfft);
  Array<double> x(2 * count(n)), xCopy(2 * count(n)), work(2 * size), out(2 * size);
  ameq::fuzz::fill(x, in, bounded);
  xCopy.copyFrom(x.data(), x.size());
  cFFT(x.data(), n, work.data(), out.data(), nfft, inverse);
  FUZZ_CHECK(bitsEqual(x, xCopy));

  // The input as the transform sees it: cut or padded to nfft values.
  Array<double> padded(2 * size);
  const std::size_t used = std::min(x.size(), 2 * size);
  for (std::size_t i = 0; i < 2 * size; ++i) padded[i] = i < used ? x[i] : 0.0;
  if (nfft == 1) {
    FUZZ_CHECK(work.untouched());
    FUZZ_CHECK(bitsEqual(out.data(), padded.data(), 2 * sizeof(double)));
    return;
  }
  if (roundTripRange(padded.data(), padded.size())) {
    Array<double> work2(2 * size), back(2 * size);
    cFFT(out.data(), nfft, work2.data(), back.data(), nfft, inverse ? 0 : 1);
    FUZZ_CHECK(closeTo(back.data(), padded.data(), 2 * size, ameq::fuzz::maxAbs(padded.data(), 2 * size)));
  }
}

void fuzzCdFFT(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 12, guarded);
  const ameq_flag halfOnly = in.byte() & 3;
  if (guarded) {
    const int32_t n = in.range(-2, 4);
    Array<double> x(2 * count(n)), outA(8), outB(8);
    ameq::fuzz::fill(x, in, bounded);
    cdFFT(x.data(), n, outA.data(), outB.data(), nfft, halfOnly);
    FUZZ_CHECK(outA.untouched() && outB.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  const int32_t n = drawCount(in, nfft);
  Array<double> x(2 * count(n)), xCopy(2 * count(n)), outA(2 * size), outB(2 * size);
  ameq::fuzz::fill(x, in, bounded);
  xCopy.copyFrom(x.data(), x.size());
  cdFFT(x.data(), n, outA.data(), outB.data(), nfft, halfOnly);
  FUZZ_CHECK(bitsEqual(x, xCopy));
  // Bins 0 and nfft/2 are real.
  FUZZ_CHECK(outA[1] == 0.0 && outB[1] == 0.0 && outA[size + 1] == 0.0 && outB[size + 1] == 0.0);
  if (!halfOnly) FUZZ_CHECK(conjugateSymmetric(outA.data(), size) && conjugateSymmetric(outB.data(), size));

  // The half spectra of A and B give back the real and the imaginary parts of the input.
  Array<double> a(size), b(size);
  const std::size_t used = std::min(x.size(), 2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    a[i] = 2 * i < used ? x[2 * i] : 0.0;
    b[i] = 2 * i + 1 < used ? x[2 * i + 1] : 0.0;
  }
  Array<double> all(2 * size);
  for (std::size_t i = 0; i < size; ++i) all[2 * i] = a[i], all[2 * i + 1] = b[i];
  if (roundTripRange(all.data(), all.size())) {
    const double scale = ameq::fuzz::maxAbs(all.data(), all.size());
    Array<double> work(2 * size), backA(size), backB(size);
    rIFFT(outA.data(), work.data(), backA.data(), nfft);
    rIFFT(outB.data(), work.data(), backB.data(), nfft);
    FUZZ_CHECK(closeTo(backA.data(), a.data(), size, scale));
    FUZZ_CHECK(closeTo(backB.data(), b.data(), size, scale));
  }
}

void fuzzRFFT(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 12, guarded);
  const ameq_flag halfOnly = in.byte() & 3;
  if (guarded) {
    const int32_t n = in.range(-2, 4);
    Array<double> x(count(n)), out(8);
    ameq::fuzz::fill(x, in, bounded);
    rFFT(x.data(), n, out.data(), nfft, halfOnly);
    FUZZ_CHECK(out.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  const int32_t n = drawCount(in, nfft);
  Array<double> x(count(n)), xCopy(count(n)), out(2 * size);
  ameq::fuzz::fill(x, in, bounded);
  xCopy.copyFrom(x.data(), x.size());
  rFFT(x.data(), n, out.data(), nfft, halfOnly);
  FUZZ_CHECK(bitsEqual(x, xCopy));
  FUZZ_CHECK(out[1] == 0.0 && out[size + 1] == 0.0);  // DC and Nyquist are real
  if (!halfOnly) FUZZ_CHECK(conjugateSymmetric(out.data(), size));

  Array<double> padded(size);
  for (std::size_t i = 0; i < size; ++i) padded[i] = i < x.size() ? x[i] : 0.0;
  if (roundTripRange(padded.data(), size)) {
    Array<double> work(2 * size), back(size);
    rIFFT(out.data(), work.data(), back.data(), nfft);
    FUZZ_CHECK(closeTo(back.data(), padded.data(), size, ameq::fuzz::maxAbs(padded.data(), size)));
  }
}

void fuzzRIFFT(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 12, guarded);
  if (guarded) {
    Array<double> spectrum(8), work(8), out(8);
    ameq::fuzz::fill(spectrum, in, bounded);
    rIFFT(spectrum.data(), work.data(), out.data(), nfft);
    FUZZ_CHECK(work.untouched() && out.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  Array<double> spectrum(size + 2), spectrumCopy(size + 2), work(2 * size), out(size);
  ameq::fuzz::fill(spectrum, in, bounded);
  spectrumCopy.copyFrom(spectrum.data(), spectrum.size());
  rIFFT(spectrum.data(), work.data(), out.data(), nfft);
  FUZZ_CHECK(bitsEqual(spectrum, spectrumCopy));

  // out may be the same array as in: the same bits.
  Array<double> alias(size + 2), aliasWork(2 * size);
  alias.copyFrom(spectrum.data(), spectrum.size());
  rIFFT(alias.data(), aliasWork.data(), alias.data(), nfft);
  FUZZ_CHECK(bitsEqual(alias.data(), out.data(), size * sizeof(double)));
  FUZZ_CHECK(bitsEqual(&alias[size], &spectrum[size], 2 * sizeof(double)));  // beyond out: kept

  // The forward transform gives the half spectrum back (the unread imaginary parts of DC and
  // Nyquist as 0).
  Array<double> want(size + 2);
  want.copyFrom(spectrum.data(), size + 2);
  want[1] = 0.0;
  want[size + 1] = 0.0;
  if (roundTripRange(want.data(), want.size())) {
    Array<double> back(2 * size);
    rFFT(out.data(), nfft, back.data(), nfft, 1);
    FUZZ_CHECK(closeTo(back.data(), want.data(), size + 2, ameq::fuzz::maxAbs(want.data(), size + 2)));
  }
}

void fuzzRPSD(Input& in, bool guarded, bool bounded) {
  const int32_t nfft = fftSize(in, 1, 12, guarded);
  if (guarded) {
    Array<double> x(8), spectrum(8), psd(8), psdDb(8);
    ameq::fuzz::fill(x, in, bounded);
    rPSD(x.data(), spectrum.data(), psd.data(), psdDb.data(), nfft);
    FUZZ_CHECK(spectrum.untouched() && psd.untouched() && psdDb.untouched());
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nfft);
  const std::size_t bins = size / 2 + 1;
  Array<double> x(size), spectrum(2 * size), psd(bins), psdDb(bins);
  ameq::fuzz::fill(x, in, bounded);
  rPSD(x.data(), spectrum.data(), psd.data(), psdDb.data(), nfft);
  Array<double> ref(2 * size);
  rFFT(x.data(), nfft, ref.data(), nfft, 1);
  FUZZ_CHECK(ameq::fuzz::sameValues(spectrum.data(), ref.data(), size + 2));
  for (std::size_t k = 0; k < bins; ++k) {
    FUZZ_CHECK(!(psd[k] < 1e-20));     // a power plus 1e-20 (or NaN)
    FUZZ_CHECK(!(psdDb[k] < -200.0));  // so never below -200 dB
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const uint8_t op = in.byte();
  const bool guarded = (in.byte() & 15) == 0;
  const bool bounded = in.flag();
  switch (op % 5) {
    case 0: fuzzCFFT(in, guarded, bounded); break;
    case 1: fuzzCdFFT(in, guarded, bounded); break;
    case 2: fuzzRFFT(in, guarded, bounded); break;
    case 3: fuzzRIFFT(in, guarded, bounded); break;
    default: fuzzRPSD(in, guarded, bounded); break;
  }
  return 0;
}
