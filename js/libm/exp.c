/* exp for the WebAssembly build, with the native x86-64 C library's rounding on processors with
 * fused multiply-add: Arm's optimized-routines algorithm (MIT licence; its tables in exp_data.c)
 * with its products fused where the native build fuses them, emulated exactly (fused.h). A fit
 * calls exp seldom enough for the emulation's cost not to matter. Copyright (c) 2018 Arm Limited. */
#include <math.h>
#include <stdint.h>

#include "exp_data.h"
#include "fused.h"

#ifdef ROUNDED_LIBM_TEST
#define ROUNDED_NAME(f) rounded_##f
#else
#define ROUNDED_NAME(f) f
#endif

#define N (1 << EXP_TABLE_BITS)

static inline uint32_t top12(double x) { return (uint32_t)(bits_of(x) >> 52); }

/* exp beyond the range where scale's exponent holds: k > 0 scaled down first, k < 0 into the
 * subnormals with one rounding. */
static double exp_special(double tmp, uint64_t sbits, uint64_t ki) {
  if ((ki & 0x80000000) == 0) {
    const double scale = double_of(sbits - (1009ULL << 52));
    return 0x1p1009 * fused(tmp, scale, scale);
  }
  const double scale = double_of(sbits + (1022ULL << 52));
  const double st = tmp * scale;
  double y = scale + st;
  if (y < 1.0) {
    double lo = (scale - y) + st;
    const double hi = 1.0 + y;
    lo = ((1.0 - hi) + y) + lo;
    y = (hi + lo) - 1.0;
    if (y == 0.0) y = 0.0;
  }
  return 0x1p-1022 * y;
}

double ROUNDED_NAME(exp)(double x) {
  const struct exp_data *d = &rounded_exp_data;
  uint32_t abstop = top12(x) & 0x7ff;
  if (abstop - top12(0x1p-54) >= top12(512.0) - top12(0x1p-54)) {
    if (abstop - top12(0x1p-54) >= 0x80000000) return 1.0 + x; /* tiny */
    if (abstop >= top12(1024.0)) {
      if (bits_of(x) == bits_of(-INFINITY)) return 0.0;
      if (abstop >= top12(INFINITY)) return 1.0 + x;
      return bits_of(x) >> 63 ? 0x1p-767 * 0x1p-767 : 0x1p769 * 0x1p769;
    }
    abstop = 0; /* large |x|: exp_special */
  }
  /* x = k ln2/N + r, exp(x) = 2^(k/N) exp(r) */
  double kd = fused(d->invln2N, x, d->shift);
  const uint64_t ki = bits_of(kd);
  kd -= d->shift;
  const double r = fused(d->negln2loN, kd, kd * d->negln2hiN + x); /* the first product is exact */
  const uint64_t idx = 2 * (ki % N), top = ki << (52 - EXP_TABLE_BITS);
  const double tail = double_of(d->tab[idx]);
  const uint64_t sbits = d->tab[idx + 1] + top;
  const double r2 = r * r;
  const double *C = d->poly;
  const double tmp = fused(r2 * r2, fused(C[3], r, C[2]), fused(fused(C[1], r, C[0]), r2, r + tail));
  if (abstop == 0) return exp_special(tmp, sbits, ki);
  const double scale = double_of(sbits);
  return fused(tmp, scale, scale);
}
