/* log2 for the WebAssembly build, with the native x86-64 C library's rounding on processors with
 * fused multiply-add: Arm's optimized-routines algorithm (MIT licence; its tables in log2_data.c)
 * with its products fused where the native build fuses them, emulated exactly (fused.h). A fit
 * calls log2 seldom enough for the emulation's cost not to matter. Copyright (c) 2018 Arm Limited. */
#include <math.h>
#include <stdint.h>

#include "fused.h"
#include "log2_data.h"

#ifdef ROUNDED_LIBM_TEST
#define ROUNDED_NAME(f) rounded_##f
#else
#define ROUNDED_NAME(f) f
#endif

/* Near 1: log2(1 + r) = r/ln2 + r^2 poly(r), r/ln2 in two parts. */
static double log2_near_one(double x) {
  const struct log2_data *d = &rounded_log2_data;
  const double *B = d->poly1;
  const double r = x - 1.0;
  const double hi = d->invln2hi * r;
  double lo = fused(d->invln2lo, r, product_error(d->invln2hi, r, hi));
  const double r2 = r * r, r4 = r2 * r2;
  const double b01 = fused(B[1], r, B[0]);
  double y = fused(b01, r2, hi);
  lo = fused(b01, r2, hi - y) + lo;
  const double q0 = fused(fused(B[5], r, B[4]), r2, fused(B[3], r, B[2]));
  const double q1 = fused(fused(B[9], r, B[8]), r2, fused(B[7], r, B[6]));
  lo = fused(fused(q1, r4, q0), r4, lo);
  return y + lo;
}

double ROUNDED_NAME(log2)(double x) {
  const struct log2_data *d = &rounded_log2_data;
  uint64_t ix = bits_of(x);
  const uint32_t top = (uint32_t)(ix >> 48);
  if (ix - bits_of(1.0 - 0x1.5b51p-5) < bits_of(1.0 + 0x1.6ab2p-5) - bits_of(1.0 - 0x1.5b51p-5)) {
    if (ix == bits_of(1.0)) return 0;
    return log2_near_one(x);
  }
  if (top - 0x0010 >= 0x7ff0 - 0x0010) {
    if (ix * 2 == 0) return -1.0 / 0.0;
    if (ix == bits_of(INFINITY)) return x;
    if ((top & 0x8000) || (top & 0x7ff0) == 0x7ff0) return (x - x) / (x - x);
    ix = bits_of(x * 0x1p52) - (52ULL << 52); /* subnormal: normalised */
  }
  /* x = 2^k z; log2(x) = log2(z/c) + log2(c) + k */
  const uint64_t tmp = ix - 0x3fe6000000000000ULL;
  const int i = (int)((tmp >> (52 - LOG2_TABLE_BITS)) % (1 << LOG2_TABLE_BITS));
  const int k = (int)((int64_t)tmp >> 52);
  const double z = double_of(ix - (tmp & 0xfffULL << 52));
  const double invc = d->tab[i].invc, logc = d->tab[i].logc, kd = (double)k;
  const double r = fused_minus_one(z, invc);
  const double t1 = d->invln2hi * r;
  const double t2 = fused(d->invln2lo, r, product_error(d->invln2hi, r, t1));
  const double t3 = logc + kd;
  const double hi = t1 + t3;
  const double lo = ((t3 - hi) + t1) + t2;
  const double r2 = r * r, r4 = r2 * r2;
  const double *A = d->poly;
  const double p = fused(fused(A[5], r, A[4]), r4, fused(fused(A[3], r, A[2]), r2, fused(A[1], r, A[0])));
  return fused(r2, p, lo) + hi;
}
