// The level in dB of a point of a frequency response, from squared magnitudes re*re + im*im alone:
// no complex division (the compiler runtime's __divdc3) and no hypot (std::abs), both of which
// round differently on x86-64 and on aarch64, so that every figure drawn from a response is the
// same on both.
#pragma once

#include <cmath>
#include <complex>

namespace autoeq {

inline double squaredMagnitude(std::complex<double> z) {
  return z.real() * z.real() + z.imag() * z.imag();
}

// 20*log10(|num/den|), as 10*log10(|num|^2/|den|^2).
inline double levelDbOf(std::complex<double> num, std::complex<double> den) {
  return 10 * std::log10(squaredMagnitude(num) / squaredMagnitude(den));
}

}  // namespace autoeq
