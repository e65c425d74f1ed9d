// Oracles for transform tests: the direct DFT in long double, error measures against it, and the
// complex transform in its plain pass-by-pass form.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ameq::test {

using LComplex = std::complex<long double>;

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// Direct DFT of x (n complex values; the rest of the n-point input is zero), forward
// (e^-, unscaled) or inverse (e^+, scaled by 1/n).
inline std::vector<LComplex> directDft(const std::vector<LComplex>& x, std::size_t n, bool inverse) {
  std::vector<LComplex> w(n);
  for (std::size_t k = 0; k < n; ++k) {
    const long double a = 2 * kPiL * static_cast<long double>(k) / static_cast<long double>(n);
    w[k] = LComplex(std::cos(a), inverse ? std::sin(a) : -std::sin(a));
  }
  std::vector<LComplex> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    LComplex sum = 0;
    for (std::size_t m = 0; m < x.size() && m < n; ++m) sum += x[m] * w[(k * m) % n];
    out[k] = inverse ? sum / static_cast<long double>(n) : sum;
  }
  return out;
}

inline std::vector<LComplex> fromInterleaved(const double* v, std::size_t count) {
  std::vector<LComplex> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = LComplex(v[2 * i], v[2 * i + 1]);
  return out;
}

inline std::vector<LComplex> fromReal(const double* v, std::size_t count) {
  std::vector<LComplex> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = LComplex(v[i], 0);
  return out;
}

// Largest deviation of the interleaved values got[0 .. count) from want, relative to the rms of want.
inline double relativeError(const double* got, const std::vector<LComplex>& want, std::size_t count) {
  long double power = 0, worst = 0;
  for (std::size_t k = 0; k < count; ++k) {
    power += std::norm(want[k]);
    worst = std::max(worst, std::abs(LComplex(got[2 * k], got[2 * k + 1]) - want[k]));
  }
  const long double rms = std::sqrt(power / static_cast<long double>(count));
  return static_cast<double>(rms > 0 ? worst / rms : worst);
}

}  // namespace ameq::test

namespace ameq::test {

// The complex transform in its plainest form, pass after pass between the two buffers, with the
// given tables: the bit-for-bit reference for the transform's faster loop structure. Writes both
// buffers as the transform does (work ends up holding the stage before the last).
inline void plainComplexTransform(const double* in, std::size_t n, double* work, double* out,
                                  std::size_t nfft, bool inverse, const double* tw,
                                  const int32_t* rev) {
  int log2n = 0;
  while ((std::size_t{1} << log2n) < nfft) ++log2n;
  double* r = log2n % 2 == 1 ? work : out;
  double* s = log2n % 2 == 1 ? out : work;
  const double* source = in;
  if (n < nfft) {
    for (std::size_t i = 0; i < 2 * n; ++i) s[i] = in[i];
    for (std::size_t i = 2 * n; i < 2 * nfft; ++i) s[i] = 0.0;
    source = s;
  }
  const double scale = 1.0 / static_cast<double>(nfft);
  for (std::size_t i = 0; i < nfft; ++i) {
    const std::size_t k = static_cast<std::size_t>(rev[i]);
    r[2 * i] = inverse ? source[2 * k] * scale : source[2 * k];
    r[2 * i + 1] = inverse ? source[2 * k + 1] * scale : source[2 * k + 1];
  }
  for (std::size_t j = 0; j < nfft / 2; ++j) {
    s[4 * j] = r[4 * j] + r[4 * j + 2];
    s[4 * j + 1] = r[4 * j + 1] + r[4 * j + 3];
    s[4 * j + 2] = r[4 * j] - r[4 * j + 2];
    s[4 * j + 3] = r[4 * j + 1] - r[4 * j + 3];
  }
  double* src = s;
  double* dst = r;
  for (std::size_t h = 2; h <= nfft / 2; h *= 2) {
    for (std::size_t b = 0; b < nfft / (2 * h); ++b) {
      for (std::size_t j = 0; j < h; ++j) {
        const double* w = tw + 2 * (j * (nfft / (2 * h)));
        const std::size_t xi = 2 * h * b + j, yi = xi + h;
        const double tr = w[0] * src[2 * yi] - w[1] * src[2 * yi + 1];
        const double ti = w[0] * src[2 * yi + 1] + w[1] * src[2 * yi];
        dst[2 * xi] = src[2 * xi] + tr;
        dst[2 * xi + 1] = src[2 * xi + 1] + ti;
        dst[2 * yi] = src[2 * xi] - tr;
        dst[2 * yi + 1] = src[2 * xi + 1] - ti;
      }
    }
    std::swap(src, dst);
  }
}

}  // namespace ameq::test
