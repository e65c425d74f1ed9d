/* Exact arithmetic for the WebAssembly build's C library functions: the fused multiply-add with a
 * single rounding from plain operations (Dekker's product, then the sum rounded to odd, after
 * Boldo and Melquiond), and the test whether a sum known to within a bound rounds alike. */
#ifndef AMEQ_JS_LIBM_FUSED_H
#define AMEQ_JS_LIBM_FUSED_H

#include <math.h>
#include <stdint.h>
#include <string.h>

static inline uint64_t bits_of(double x) {
  uint64_t u;
  memcpy(&u, &x, 8);
  return u;
}
static inline double double_of(uint64_t u) {
  double x;
  memcpy(&x, &u, 8);
  return x;
}

/* hi + lo == a * b exactly (no overflow or underflow: the arguments here are moderate). */
static inline double product_error(double a, double b, double p) {
  const double ca = 134217729.0 * a, ah = ca - (ca - a), al = a - ah;
  const double cb = 134217729.0 * b, bh = cb - (cb - b), bl = b - bh;
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

/* s + *err == a + b exactly. */
static inline double sum_and_error(double a, double b, double *err) {
  const double s = a + b, bb = s - a;
  *err = (a - (s - bb)) + (b - bb);
  return s;
}

/* a * b + c with one rounding. Off the moderate range it leaves the work to the C library's fma. */
static inline double fused(double a, double b, double c) {
  const double p = a * b;
  const double m = fabs(p);
  if (!(m < 0x1p900 && (m > 0x1p-900 || p == 0)) || !(fabs(c) < 0x1p900)) return fma(a, b, c);
  const double e = product_error(a, b, p);
  double t;
  const double s = sum_and_error(p, c, &t);
  double v;
  double u = sum_and_error(t, e, &v);
  if (v != 0) { /* round t + e to odd */
    uint64_t ub = bits_of(u);
    if (!(ub & 1)) u = double_of(ub + (((v > 0) == (u > 0)) ? 1 : (uint64_t)-1));
  }
  return s + u;
}

/* z * c - 1 with one rounding, for z * c within a factor two of 1 (then p - 1 is exact). */
static inline double fused_minus_one(double z, double c) {
  const double p = z * c;
  return (p - 1.0) + product_error(z, c, p);
}

/* Whether y + err, the sum of a computation within `bound` of the fused one, rounds to y whatever
 * the exact value in that range: farther than `bound` from half an ulp of y, and y no power of two
 * (where the ulp below is half as wide). */
static inline int rounds_alike(double y, double err, double bound) {
  const uint64_t b = bits_of(y) & 0x7fffffffffffffffULL;
  if ((b & 0x000fffffffffffffULL) == 0 || b >= 0x7fe0000000000000ULL || b < (60ULL << 52)) return 0;
  const double half_ulp = double_of((b & 0x7ff0000000000000ULL) - (53ULL << 52));
  return fabs(err) + bound < half_ulp;
}

#endif
