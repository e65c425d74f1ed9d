/* atan2 for the WebAssembly build, correctly rounded like trig.c's functions. With t the smaller of
 * |y|, |x| over the larger, atan t is the arctangent of a point of a table plus the series of the
 * rest: first quickly (64ths, the series' tail in double), then in double-double (eighths);
 * roundings neither decides run again in fixed point. */
#include <math.h>
#include <stdint.h>

#include "trig_constants.h"
#include "trig_dd.h"
#include "trig_fixed.h"

#ifdef ROUNDED_LIBM_TEST
#define ROUNDED_NAME(f) rounded_##f
#else
#define ROUNDED_NAME(f) f
#endif

/* The quick evaluation errs by less than 2^-66 relative, the double-double one by less than 2^-99;
   the bounds keep a wide margin. */
#define QUICK_BOUND 0x1p-63
#define DD_BOUND 0x1p-92

/* The quadrant's combination: atan t, pi/2 - atan t (|y| > |x|), then pi - that (x < 0). */
static dd place_dd(dd a, int swapped, int x_negative) {
  if (swapped) a = dd_add(dd_of(trig_half_pi_dd), dd_neg(a));
  if (x_negative) a = dd_add(dd_of(trig_pi_dd), dd_neg(a));
  return a;
}

static int decided(dd y, double bound, double *out) {
  if (!rounds_alike(y.hi, y.lo, fabs(y.hi) * bound)) return 0;
  *out = y.hi + y.lo;
  return 1;
}

/* The error of the product c b, for c of at most 26 significant bits and b split as bh + bl. */
static inline double short_product_error(double c, double bh, double bl, double p) { return (c * bh - p) + c * bl; }

/* atan t = atan(j/64) + atan u with u = (t - j/64)/(1 + t j/64) = (a - c b)/(b + c a), c = j/64,
   within 1/128: numerator and denominator exact in two parts, the quotient from a reciprocal and
   its rest from the exact remainder, the series' terms after u (below 2^-14 of it, the first left
   out below 2^-73) in double. */
static int atan_quick(double a, double b, int swapped, int x_negative, double *out) {
  static const double series[4] = {-0x1.5555555555555p-2, 0x1.999999999999ap-3, -0x1.2492492492492p-3,
                                   0x1.c71c71c71c71cp-4};
  const int j = (int)nearbyint(a / b * 64);
  const double c = j * 0x1p-6;
  const double sa = 134217729.0 * a, ah = sa - (sa - a), al = a - ah;
  const double sb = 134217729.0 * b, bh = sb - (sb - b), bl = b - bh;
  const double cb = c * b, ca = c * a;
  double nl, dl;
  /* a - c b exact: within a factor two */
  const double nh = sum_and_error(a - cb, -short_product_error(c, bh, bl, cb), &nl);
  const double dh = sum_and_error(b, ca, &dl), inv_d = 1.0 / dh;
  dl += short_product_error(c, ah, al, ca);
  const double uh = nh * inv_d, pu = uh * dh;
  const double ul = (((nh - pu) - product_error(uh, dh, pu)) + nl - uh * dl) * inv_d;
  const double z = uh * uh;
  const double poly = series[0] + z * (series[1] + z * (series[2] + z * series[3]));
  double e;
  const double s = sum_and_error(trig_atan_64ths_dd[j][0], uh, &e);
  const dd v = dd_normal(s, e + (trig_atan_64ths_dd[j][1] + (ul + uh * z * poly)));
  return decided(place_dd(v, swapped, x_negative), QUICK_BOUND, out);
}

/* The same in double-double from eighths: u within 1/16. */
static int atan_fast(double a, double b, int swapped, int x_negative, double *out) {
  const double th = a / b, p = th * b;
  const dd t = dd_normal(th, ((a - p) - product_error(th, b, p)) / b);
  const int j = (int)nearbyint(t.hi * 8);
  const dd c = {j * 0.125, 0};
  const dd u = dd_div(dd_add(t, dd_neg(c)), dd_add(dd_mul(t, c), (dd){1.0, 0}));
  const dd z = dd_mul(u, u);
  const dd v = dd_add(dd_of(trig_atan_eighths_dd[j]), dd_mul(u, dd_series(trig_atan_series, 14, 6, z)));
  return decided(place_dd(v, swapped, x_negative), DD_BOUND, out);
}

static void scale_pair(double *a, double *b);

static double atan_precise(double a, double b, int swapped, int x_negative) {
  scale_pair(&a, &b);
  const fixed t = fixed_mul(fixed_of_double(a), fixed_reciprocal(fixed_of_double(b)));
  const uint32_t j = (t.w[0] * 8 + (t.w[1] >> 29) + ((t.w[1] >> 28) & 1)) & 15; /* round(8 t) */
  const fixed c = fixed_div_small(fixed_of_int((int32_t)j), 8);
  const fixed u = fixed_mul(fixed_sub(t, c), fixed_reciprocal(fixed_add(fixed_of_int(1), fixed_mul(t, c))));
  const fixed z = fixed_mul(u, u);
  fixed power = u, v = u;
  for (uint32_t n = 3; !fixed_is_zero(power); n += 2) {
    power = fixed_neg(fixed_mul(power, z));
    v = fixed_add(v, fixed_div_small(power, n));
  }
  v = fixed_add(v, fixed_of_limbs(trig_atan_eighths_fixed[j]));
  if (swapped) v = fixed_sub(fixed_of_limbs(trig_half_pi_fixed), v);
  if (x_negative) v = fixed_sub(fixed_of_limbs(trig_pi_fixed), v);
  return fixed_to_double(v);
}

/* The C library's answers for zeros, infinities and NaN. */
static double atan2_special(double y, double x) {
  const double pi = trig_pi_dd[0], half_pi = trig_half_pi_dd[0];
  if (isnan(x) || isnan(y)) return x + y;
  if (y == 0) return signbit(x) ? copysign(pi, y) : y;
  if (isinf(y)) return copysign(isinf(x) ? (x > 0 ? pi / 4 : 3 * pi / 4) : half_pi, y);
  if (x == 0) return copysign(half_pi, y);
  return x > 0 ? copysign(0.0, y) : copysign(pi, y); /* x infinite */
}

/* a and b times the power of two that takes b into [1, 2), exactly (a >= 2^-62 b). */
static void scale_pair(double *a, double *b) {
  int e;
  frexp(*b, &e);
  *a = ldexp(*a, 1 - e);
  *b = ldexp(*b, 1 - e);
}

double ROUNDED_NAME(atan2)(double y, double x) {
  if (!(isfinite(x) && isfinite(y) && x != 0 && y != 0)) return atan2_special(y, x);
  double a = fabs(y), b = fabs(x);
  const int swapped = a > b, x_negative = x < 0;
  if (swapped) {
    const double s = a;
    a = b;
    b = s;
  }
  double v;
  if (a < b * 0x1p-62) {
    /* atan t rounds as t for t < 2^-62 (t = a/b is never a midpoint), pi - t and pi/2 +- t as pi
       and pi/2, whose low parts are a quarter ulp */
    v = swapped ? trig_half_pi_dd[0] : x_negative ? trig_pi_dd[0] : a / b;
  } else {
    /* Dekker's products need moderate magnitudes: b scaled into [1, 2) where they are not */
    if (!(b < 0x1p500 && a > 0x1p-500)) scale_pair(&a, &b);
    if (!atan_quick(a, b, swapped, x_negative, &v) && !atan_fast(a, b, swapped, x_negative, &v))
      v = atan_precise(a, b, swapped, x_negative);
  }
  return copysign(v, y);
}

/* The precise path alone, for the native test of both paths. */
double ROUNDED_NAME(atan2_precise)(double y, double x) {
  double a = fabs(y), b = fabs(x);
  const int swapped = a > b;
  if (swapped) {
    const double s = a;
    a = b;
    b = s;
  }
  return copysign(atan_precise(a, b, swapped, x < 0), y);
}
