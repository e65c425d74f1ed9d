// Oracles for the FFT tests: the direct DFT in long double and error measures against it.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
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
