/* log and log10 for the WebAssembly build, with the native x86-64 C library's rounding on
 * processors with fused multiply-add, so that the module computes what the native tool computes.
 * log is the table-driven algorithm of Arm's optimized-routines (MIT licence; its tables in
 * log_data.c) with its products fused where the native build fuses them; log10 is k*log10(2) + log(m)/ln(10) in two parts, the classic reduction (Sun
 * Microsystems, freely redistributable with this notice) over that log. Copyright (c) 2018 Arm
 * Limited; (c) 1993 Sun Microsystems.
 *
 * WebAssembly has no fused multiply-add, and an emulated one costs tens of operations, so each path
 * first runs with plain products, whose result differs from the fused one's by less than a bound
 * derived from the terms' sizes; where the sum lies farther than that bound from a rounding
 * boundary both round alike, and elsewhere (a few per cent of arguments) the path runs again with
 * every product fused exactly. */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "fused.h"

#include "log_data.h"

/* The C library's names in the module; the native test that compares them with the native
   library builds them under names of their own. */
#ifdef ROUNDED_LIBM_TEST
#define ROUNDED_NAME(f) rounded_##f
#else
#define ROUNDED_NAME(f) f
#endif

/* Near 1: log(1 + r) with r = x - 1 exact, the r^2/2 term split for extra precision. */
static double log_near_one(double x) {
  const double *B = rounded_log_data.poly1;
  const double r = x - 1.0, r2 = r * r, r3 = r * r2;
  const double w = r * 0x1p27; /* exact */
  const double rhi = (r + w) - w, rlo = r - rhi;
  const double h = rhi * rhi * B[0]; /* B[0] = -0.5: exact */
  const double hi = r + h, lo0 = (r - hi) + h;
  /* Plain products: the polynomial's value p and the low part differ from the fused ones by far
     less than 2^-48 |r|^3. */
  {
    const double p0 = B[1] + B[2] * r + B[3] * r2, p1 = B[4] + B[5] * r + B[6] * r2;
    const double p2 = B[7] + B[8] * r + B[9] * r2 + B[10] * r3;
    const double p = p0 + (p1 + p2 * r3) * r3;
    const double lo = lo0 + B[0] * rlo * (r + rhi);
    const double t = lo + p * r3;
    double err;
    const double y = sum_and_error(hi, t, &err);
    if (rounds_alike(y, err, 0x1p-48 * fabs(r3))) return y;
  }
  const double p0 = fused(B[3], r2, fused(B[2], r, B[1]));
  const double p1 = fused(B[6], r2, fused(B[5], r, B[4]));
  const double p2 = fused(B[10], r3, fused(B[9], r2, fused(B[8], r, B[7])));
  const double p = fused(fused(p2, r3, p1), r3, p0);
  const double lo = fused(B[0] * rlo, r + rhi, lo0);
  return hi + fused(p, r3, lo);
}

double ROUNDED_NAME(log)(double x) {
  uint64_t ix = bits_of(x);
  const uint32_t top = (uint32_t)(ix >> 48);
  if (ix - bits_of(1.0 - 0x1p-4) < bits_of(1.0 + 0x1.09p-4) - bits_of(1.0 - 0x1p-4)) {
    if (ix == bits_of(1.0)) return 0;
    return log_near_one(x);
  }
  if (top - 0x0010 >= 0x7ff0 - 0x0010) {
    if (ix * 2 == 0) return -1.0 / 0.0;
    if (ix == bits_of(INFINITY)) return x;
    if ((top & 0x8000) || (top & 0x7ff0) == 0x7ff0) return (x - x) / (x - x);
    ix = bits_of(x * 0x1p52) - (52ULL << 52); /* subnormal: normalised */
  }
  /* x = 2^k z, z in [0x1.6p-1, 0x1.6p0) near the table's c_i; log(x) = log1p(z/c - 1) + log(c) + k ln 2 */
  const uint64_t tmp = ix - 0x3fe6000000000000ULL;
  const int i = (int)((tmp >> (52 - LOG_TABLE_BITS)) % (1 << LOG_TABLE_BITS));
  const int k = (int)((int64_t)tmp >> 52);
  const double z = double_of(ix - (tmp & 0xfffULL << 52));
  const double invc = rounded_log_data.tab[i].invc, logc = rounded_log_data.tab[i].logc;
  const double *A = rounded_log_data.poly;
  const double r = fused_minus_one(z, invc), kd = (double)k;
  const double w = kd * rounded_log_data.ln2hi + logc; /* the product is exact */
  const double hi = w + r, lo0 = (w - hi) + r;
  const double r2 = r * r;
  /* Plain products: the sum before the last addition differs from the fused one by less than
     2^-62, and |log x| > 1/16 here. */
  {
    const double q = A[1] + A[2] * r + r2 * (A[3] + A[4] * r);
    const double t = (lo0 + kd * rounded_log_data.ln2lo + A[0] * r2) + r * r2 * q;
    double err;
    const double y = sum_and_error(hi, t, &err);
    if (rounds_alike(y, err, 0x1p-62)) return y;
  }
  const double lo = fused(kd, rounded_log_data.ln2lo, lo0);
  const double q = fused(fused(A[4], r, A[3]), r2, fused(A[2], r, A[1]));
  return fused(r * r2, q, fused(A[0], r2, lo)) + hi;
}

double ROUNDED_NAME(log10)(double x) {
  static const double ivln10 = 4.34294481903251816668e-01, log10_2hi = 3.01029995663611771306e-01,
                      log10_2lo = 3.69423907715893078616e-13;
  uint64_t u = bits_of(x);
  int32_t hx = (int32_t)(u >> 32), k = 0;
  const uint32_t lx = (uint32_t)u;
  if (hx < 0x00100000) {
    if (((hx & 0x7fffffff) | lx) == 0) return -1.0 / 0.0;
    if (hx < 0) return (x - x) / 0.0;
    k -= 54;
    x *= 0x1p54;
    u = bits_of(x);
    hx = (int32_t)(u >> 32);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  const int32_t i = (int32_t)(((uint32_t)k & 0x80000000u) >> 31);
  hx = (hx & 0x000fffff) | ((0x3ff - i) << 20);
  const double y = (double)(k + i);
  x = double_of(((uint64_t)(uint32_t)hx << 32) | (u & 0xffffffffu));
  const double z = y * log10_2lo + ivln10 * ROUNDED_NAME(log)(x);
  return z + y * log10_2hi;
}
