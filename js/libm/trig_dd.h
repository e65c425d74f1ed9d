/* Double-double arithmetic for the WebAssembly build's trigonometric functions: a value hi + lo with
 * |lo| <= ulp(hi)/2, products by Dekker's splitting (no fused multiply-add in WebAssembly). Each
 * operation's relative error is below 2^-104 for moderate arguments. */
#ifndef AMEQ_JS_LIBM_TRIG_DD_H
#define AMEQ_JS_LIBM_TRIG_DD_H

#include "fused.h"

typedef struct {
  double hi, lo;
} dd;

static inline dd dd_normal(double hi, double lo) {
  const double s = hi + lo;
  const dd r = {s, lo - (s - hi)};
  return r;
}

static inline dd dd_add(dd a, dd b) {
  double e;
  const double s = sum_and_error(a.hi, b.hi, &e);
  return dd_normal(s, e + (a.lo + b.lo));
}

static inline dd dd_neg(dd a) {
  const dd r = {-a.hi, -a.lo};
  return r;
}

static inline dd dd_mul(dd a, dd b) {
  const double p = a.hi * b.hi;
  return dd_normal(p, product_error(a.hi, b.hi, p) + (a.hi * b.lo + a.lo * b.hi));
}

static inline dd dd_div(dd a, dd b) {
  const double q = a.hi / b.hi;
  const double p = q * b.hi;
  /* a - q b, its leading part exact */
  const double rem = ((a.hi - p) - product_error(q, b.hi, p)) + (a.lo - q * b.lo);
  return dd_normal(q, rem / b.hi);
}

static inline dd dd_of(const double c[2]) {
  const dd r = {c[0], c[1]};
  return r;
}

/* sum_m c[m] z^m, m < terms: those from first_plain on in plain double, the others in double-double. */
static inline dd dd_series(const double (*c)[2], int terms, int first_plain, dd z) {
  double tail = c[terms - 1][0];
  for (int m = terms - 2; m >= first_plain; --m) tail = tail * z.hi + c[m][0];
  dd acc = {tail, 0};
  for (int m = first_plain - 1; m >= 0; --m) acc = dd_add(dd_mul(acc, z), dd_of(c[m]));
  return acc;
}

#endif
