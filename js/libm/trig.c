/* sin, cos, tan (and sincos) for the WebAssembly build, correctly rounded, so that the module
 * computes what the native tool computes wherever the native C library rounds correctly (nearly
 * everywhere). The argument is reduced by pi/2 in four parts (Cody and Waite) up to 2^20 pi/2 and
 * through a fixed-point product with 2/pi beyond; sin and cos of the remainder are their Taylor
 * series, first with a short double-double head, then with a long one. Where neither result lies
 * far enough from a rounding boundary to decide, or the remainder is tiny, the whole computation
 * runs again in 352-bit fixed point. */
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

/* The reduction's remainder is good to 2^-100 relative. Each evaluation of the series sums its
   leading terms in double-double and the rest in double: the quick one ten terms, the first three
   (four for cos) in double-double, whose double tail is below 2^-14 of the sum, so that the result
   errs by less than 2^-66 (the first term left out is below 2^-68); the accurate one sixteen terms,
   the first eight (nine) in double-double, erring by less than 2^-99. The bounds keep a wide
   margin. */
struct tier {
  int terms, sin_dd_terms, cos_dd_terms;
  double bound;
};
static const struct tier quick = {10, 3, 4, 0x1p-63}, accurate = {16, 8, 9, 0x1p-92};

enum trig_kind { TRIG_SIN, TRIG_COS, TRIG_TAN };

/* x = k pi/2 + r for 0 <= x < 2^20 pi/2, r to 2^-100 relative; 0 when |r| < 2^-30, where the
   parts of pi/2 fall short. */
static int reduce_fast(double x, dd *r, int *quadrant) {
  const double *p = trig_half_pi_parts;
  const double k = nearbyint(x * trig_two_over_pi);
  /* k p[0], k p[1], k p[2] exact; x - k p[0] exact (within a factor two) */
  double hi = x - k * p[0], e, lo;
  hi = sum_and_error(hi, -k * p[1], &e);
  lo = e;
  hi = sum_and_error(hi, -k * p[2], &e);
  lo += e - k * p[3];
  *r = dd_normal(hi, lo);
  *quadrant = (int)((int64_t)k & 3);
  return fabs(r->hi) >= 0x1p-30;
}

static dd sin_of_remainder(dd r, dd z, const struct tier *t) {
  return dd_mul(r, dd_series(trig_sin_series, t->terms, t->sin_dd_terms, z));
}
static dd cos_of_remainder(dd z, const struct tier *t) { return dd_series(trig_cos_series, t->terms, t->cos_dd_terms, z); }

/* f(k pi/2 + r) in double-double at the tier's precision; 0 where the rounding is not decided. */
static int evaluate_tier(enum trig_kind kind, dd r, int q, const struct tier *t, double *y) {
  const dd z = dd_mul(r, r);
  dd v;
  if (kind == TRIG_TAN) {
    const dd s = sin_of_remainder(r, z, t), c = cos_of_remainder(z, t);
    v = (q & 1) ? dd_neg(dd_div(c, s)) : dd_div(s, c);
  } else {
    const int use_sin = (kind == TRIG_SIN) == !(q & 1);
    v = use_sin ? sin_of_remainder(r, z, t) : cos_of_remainder(z, t);
    const int negate = kind == TRIG_SIN ? (q & 2) : ((q + 1) & 2);
    if (negate) v = dd_neg(v);
  }
  if (!rounds_alike(v.hi, v.lo, fabs(v.hi) * t->bound)) return 0;
  *y = v.hi + v.lo;
  return 1;
}

/* f(x) for 0 <= x < 2^20 pi/2; 0 where neither tier decides the rounding. */
static int evaluate_fast(enum trig_kind kind, double x, double *y) {
  dd r;
  int q;
  if (!reduce_fast(x, &r, &q)) return 0;
  return evaluate_tier(kind, r, q, &quick, y) || evaluate_tier(kind, r, q, &accurate, y);
}

/* Taylor series in fixed point: sin(r) for odd = 1, cos(r) for odd = 0. */
static fixed fixed_series(fixed r, int odd) {
  const fixed z = fixed_mul(r, r);
  fixed term = odd ? r : fixed_of_int(1), sum = term;
  for (uint32_t n = (uint32_t)odd + 1; !fixed_is_zero(term); n += 2) {
    term = fixed_neg(fixed_div_small(fixed_mul(term, z), n * (n + 1)));
    sum = fixed_add(sum, term);
  }
  return sum;
}

/* a/b rounded, for |a|, |b| <= 1 and b != 0: b scaled into [1/2, 1) first, the quotient after. */
static double fixed_quotient(fixed a, fixed b) {
  int shift = 0;
  const int negative = fixed_is_negative(b);
  if (negative) b = fixed_neg(b);
  while (b.w[0] == 0 && !(b.w[1] >> 31) && shift < 320) {
    const int step = b.w[1] ? 1 : 32;
    b = fixed_shift_left(b, step);
    shift += step;
  }
  const double q = fixed_to_double(fixed_mul(a, fixed_reciprocal(b)));
  return ldexp(negative ? -q : q, shift);
}

static double evaluate_precise(enum trig_kind kind, double x) {
  int q;
  const fixed r = fixed_reduce_half_pi(x, &q);
  if (kind == TRIG_TAN) {
    const fixed s = fixed_series(r, 1), c = fixed_series(r, 0);
    return (q & 1) ? -fixed_quotient(c, s) : fixed_quotient(s, c);
  }
  const int use_sin = (kind == TRIG_SIN) == !(q & 1);
  const double v = fixed_to_double(fixed_series(r, use_sin));
  const int negate = kind == TRIG_SIN ? (q & 2) : ((q + 1) & 2);
  return negate ? -v : v;
}

static double evaluate(enum trig_kind kind, double x) {
  const double a = fabs(x);
  if (!(a < INFINITY)) return x - x; /* NaN for infinities and NaN */
  /* below these sin x and tan x round to x, cos x to 1 */
  if (a < 0x1p-26 && kind == TRIG_SIN) return x;
  if (a < 0x1p-27) return kind == TRIG_COS ? 1.0 : x;
  double y;
  if (!(a < 0x1p20 * 1.5 && evaluate_fast(kind, a, &y))) y = evaluate_precise(kind, a);
  return (x < 0 && kind != TRIG_COS) ? -y : y;
}

double ROUNDED_NAME(sin)(double x) { return evaluate(TRIG_SIN, x); }
double ROUNDED_NAME(cos)(double x) { return evaluate(TRIG_COS, x); }
double ROUNDED_NAME(tan)(double x) { return evaluate(TRIG_TAN, x); }
void ROUNDED_NAME(sincos)(double x, double *s, double *c) {
  *s = evaluate(TRIG_SIN, x);
  *c = evaluate(TRIG_COS, x);
}

/* The precise path alone, for the native test of both paths. */
double ROUNDED_NAME(trig_precise)(int kind, double x) {
  return x < 0 && kind != TRIG_COS ? -evaluate_precise((enum trig_kind)kind, -x)
                                   : evaluate_precise((enum trig_kind)kind, fabs(x));
}
