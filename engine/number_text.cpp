/*
 * Turns doubles into decimal text, through printf or, below 1e9, by integer arithmetic alone. The
 * integer path splits the value into a 53-bit integer and a power of two, scales it by the power
 * of ten, rounds once and writes the digits from the last to the first.
 */
#include "number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace autoeq {

std::string formatNumber(double v, const char* format) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

namespace {

__extension__ typedef unsigned __int128 Wide;

}  // namespace

void appendFixed(std::string& out, double v, int decimals) {
  if (!(std::fabs(v) < 1e9) || decimals < 0 || decimals > 9) {
    char b[400];  // the largest double with 9 decimals takes 320
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    out += b;
    return;
  }
  // |v| = m 2^-s exactly, m < 2^53; |v| 10^d = m 10^d 2^-s, rounded to an integer q.
  int e = 0;
  const double mant = std::frexp(std::fabs(v), &e);
  const auto m = static_cast<std::uint64_t>(std::ldexp(mant, 53));
  const int s = 53 - e;  // >= 23, as |v| < 2^30
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const Wide n = static_cast<Wide>(m) * scale;
  std::uint64_t q = 0;
  // n is below 2^83, so from s = 127 on the value rounds to 0, and a shift by 128 or more would be
  // undefined.
  if (s < 127) {
    const Wide whole = n >> s, rest = n - (whole << s), half = static_cast<Wide>(1) << (s - 1);
    q = static_cast<std::uint64_t>(whole);
    if (rest > half || (rest == half && (q & 1))) ++q;
  }
  char b[40];
  char* p = b + sizeof b;
  for (int i = 0; i < decimals; ++i, q /= 10) *--p = static_cast<char>('0' + q % 10);
  if (decimals > 0) *--p = '.';
  // Runs at least once, so 0.05 with two decimals (q = 5) still gets its 0 before the point.
  do {
    *--p = static_cast<char>('0' + q % 10);
    q /= 10;
  } while (q > 0);
  if (std::signbit(v)) *--p = '-';
  out.append(p, static_cast<std::size_t>(b + sizeof b - p));
}

}  // namespace autoeq
