/* pow for the WebAssembly build, with the native x86-64 C library's rounding on processors with
 * fused multiply-add: Arm's optimized-routines algorithm (MIT licence; its log's tables in
 * pow_log_data.c, its exp's those of exp.c) with its products fused where the native build fuses
 * them. Copyright (c) 2018 Arm Limited.
 *
 * log(x) is computed to about 68 bits as y + tail, multiplied by y in two parts, and exp of that
 * sum taken as 2^(k/N) (1 + tmp). The fast path runs with plain products (the exact ones, the
 * products' rounding errors, from Dekker's product) and carries the last sums exactly, so that it
 * knows how far the fused computation's value can lie from its own: a few of its roundings at the
 * size of tmp (2^-8), and the log's differences scaled by y. Where its result lies farther than
 * that from a rounding boundary both round alike; elsewhere (a few per cent of arguments) the
 * computation runs again with every fused product emulated exactly. */
#include <math.h>
#include <stdint.h>

#include "exp_data.h"
#include "fused.h"
#include "pow_log_data.h"

#ifdef ROUNDED_LIBM_TEST
#define ROUNDED_NAME(f) rounded_##f
#else
#define ROUNDED_NAME(f) f
#endif

#define LOG_N (1 << POW_LOG_TABLE_BITS)
#define EXP_N (1 << EXP_TABLE_BITS)
#define SIGN_BIAS (0x800 << EXP_TABLE_BITS)

static inline uint32_t top12(double x) { return (uint32_t)(bits_of(x) >> 52); }

/* 0 if iy is no integer, 1 if odd, 2 if even (iy non-zero finite). */
static int integer_kind(uint64_t iy) {
  const int e = (int)(iy >> 52 & 0x7ff);
  if (e < 0x3ff) return 0;
  if (e > 0x3ff + 52) return 2;
  if (iy & ((1ULL << (0x3ff + 52 - e)) - 1)) return 0;
  if (iy & (1ULL << (0x3ff + 52 - e))) return 1;
  return 2;
}

static inline int zero_inf_nan(uint64_t i) { return 2 * i - 1 >= 2 * bits_of(INFINITY) - 1; }

static inline int is_signaling(double x) {
  return 2 * (bits_of(x) ^ 0x0008000000000000ULL) > 2 * 0x7ff8000000000000ULL;
}

static inline double overflow(uint32_t sign) { return (sign ? -0x1p769 : 0x1p769) * 0x1p769; }
static inline double underflow(uint32_t sign) { return (sign ? -0x1p-767 : 0x1p-767) * 0x1p-767; }

/* The log's reduction: x = 2^k z, z near the table's c, r = z/c - 1 exact. */
struct log_reduced {
  double r, kd, t1, logctail;
};

static struct log_reduced log_reduce(uint64_t ix) {
  const uint64_t tmp = ix - 0x3fe6955500000000ULL;
  const int i = (int)((tmp >> (52 - POW_LOG_TABLE_BITS)) % LOG_N);
  const int k = (int)((int64_t)tmp >> 52);
  const double z = double_of(ix - (tmp & 0xfffULL << 52));
  struct log_reduced l;
  l.kd = (double)k;
  l.r = fused_minus_one(z, rounded_pow_log_data.tab[i].invc);
  l.t1 = l.kd * rounded_pow_log_data.ln2hi + rounded_pow_log_data.tab[i].logc; /* exact */
  l.logctail = rounded_pow_log_data.tab[i].logctail;
  return l;
}

/* log(x) = y + *tail, the native library's fused evaluation. */
static double log_fused(uint64_t ix, double *tail) {
  const struct log_reduced l = log_reduce(ix);
  const double *A = rounded_pow_log_data.poly, r = l.r;
  const double t2 = l.t1 + r;
  const double lo1 = fused(l.kd, rounded_pow_log_data.ln2lo, l.logctail), lo2 = l.t1 - t2 + r;
  const double ar = A[0] * r, ar2 = r * ar, ar3 = r * ar2;
  const double hi = t2 + ar2, lo3 = product_error(ar, r, ar2), lo4 = t2 - hi + ar2;
  const double q = fused(fused(fused(r, A[6], A[5]), ar2, fused(r, A[4], A[3])), ar2, fused(r, A[2], A[1]));
  const double lo = fused(ar3, q, lo1 + lo2 + lo3 + lo4);
  const double y = hi + lo;
  *tail = hi - y + lo;
  return y;
}

/* The same with plain products; *diff bounds how far y + *tail lies from the fused pair's sum. */
static double log_plain(uint64_t ix, double *tail, double *diff) {
  const struct log_reduced l = log_reduce(ix);
  const double *A = rounded_pow_log_data.poly, r = l.r;
  const double t2 = l.t1 + r;
  const double lo1 = l.kd * rounded_pow_log_data.ln2lo + l.logctail, lo2 = l.t1 - t2 + r;
  const double ar = A[0] * r, ar2 = r * ar, ar3 = r * ar2;
  const double hi = t2 + ar2, lo3 = product_error(ar, r, ar2), lo4 = t2 - hi + ar2;
  const double q = (A[1] + r * A[2]) + ar2 * ((A[3] + r * A[4]) + ar2 * (A[5] + r * A[6]));
  const double p = ar3 * q;
  const double lo = (lo1 + lo2 + lo3 + lo4) + p;
  const double y = hi + lo;
  *tail = hi - y + lo;
  /* the fused and plain lo1, p and lo each within a few of their ulps, the tail's last rounding */
  *diff = 0x1p-49 * (fabs(lo1) + fabs(p) + fabs(lo)) + 0x1p-100 * fabs(y);
  return y;
}

/* sign * 2^(k/N) (1 + tmp) beyond the range where scale's exponent holds. */
static double exp_special(double tmp, uint64_t sbits, uint64_t ki) {
  if ((ki & 0x80000000) == 0) {
    const double scale = double_of(sbits - (1009ULL << 52));
    return 0x1p1009 * fused(scale, tmp, scale);
  }
  const double scale = double_of(sbits + (1022ULL << 52));
  const double st = scale * tmp;
  double y = scale + st;
  if (fabs(y) < 1.0) {
    const double one = y < 0.0 ? -1.0 : 1.0;
    double lo = scale - y + st;
    const double hi = one + y;
    lo = one - hi + y + lo;
    y = (hi + lo) - one;
    if (y == 0.0) y = double_of(bits_of(scale) & 0x8000000000000000ULL);
  }
  return 0x1p-1022 * y;
}

/* exp(x + xtail) with the sign of sign_bias, or a large value at which the caller must stop:
   the out-of-range and tiny cases set *done. */
static double exp_edges(double x, uint32_t sign_bias, uint32_t *abstop, int *done) {
  *abstop = top12(x) & 0x7ff;
  *done = 0;
  if (*abstop - top12(0x1p-54) >= top12(512.0) - top12(0x1p-54)) {
    if (*abstop - top12(0x1p-54) >= 0x80000000) {
      *done = 1;
      return sign_bias ? -(1.0 + x) : 1.0 + x;
    }
    if (*abstop >= top12(1024.0)) {
      *done = 1;
      return bits_of(x) >> 63 ? underflow(sign_bias) : overflow(sign_bias);
    }
    *abstop = 0;
  }
  return 0;
}

/* The native library's fused exp. */
static double exp_fused(double x, double xtail, uint32_t sign_bias) {
  const struct exp_data *d = &rounded_exp_data;
  uint32_t abstop;
  int done;
  const double edge = exp_edges(x, sign_bias, &abstop, &done);
  if (done) return edge;
  double kd = fused(d->invln2N, x, d->shift);
  const uint64_t ki = bits_of(kd);
  kd -= d->shift;
  double r = fused(kd, d->negln2loN, kd * d->negln2hiN + x); /* the first product is exact */
  r += xtail;
  const uint64_t idx = 2 * (ki % EXP_N), top = (ki + sign_bias) << (52 - EXP_TABLE_BITS);
  const double tail = double_of(d->tab[idx]);
  const uint64_t sbits = d->tab[idx + 1] + top;
  const double *C = d->poly, r2 = r * r;
  const double tmp = fused(fused(r, C[3], C[2]), r2 * r2, fused(fused(r, C[1], C[0]), r2, r + tail));
  if (abstop == 0) return exp_special(tmp, sbits, ki);
  const double scale = double_of(sbits);
  return fused(scale, tmp, scale);
}

static double pow_fused(uint64_t ix, double y, uint32_t sign_bias) {
  double lo;
  const double hi = log_fused(ix, &lo);
  const double ehi = y * hi;
  const double elo = fused(y, lo, product_error(y, hi, ehi));
  return exp_fused(ehi, elo, sign_bias);
}

/* The plain evaluation; 0 where it cannot tell the fused result. */
static int pow_plain(uint64_t ix, double y, uint32_t sign_bias, double *result) {
  const struct exp_data *d = &rounded_exp_data;
  double lo, log_diff;
  const double hi = log_plain(ix, &lo, &log_diff);
  const double ehi = y * hi;
  const double elo = y * lo + product_error(y, hi, ehi);
  uint32_t abstop;
  int done;
  const double edge = exp_edges(ehi, sign_bias, &abstop, &done);
  if (done || abstop == 0) {
    *result = edge;
    return done;
  }
  double kd = d->invln2N * ehi + d->shift;
  const uint64_t ki = bits_of(kd);
  kd -= d->shift;
  const double r = (kd * d->negln2hiN + ehi) + kd * d->negln2loN + elo;
  const uint64_t idx = 2 * (ki % EXP_N), top = (ki + sign_bias) << (52 - EXP_TABLE_BITS);
  const double tail = double_of(d->tab[idx]);
  const double scale = double_of(d->tab[idx + 1] + top);
  const double *C = d->poly, r2 = r * r;
  double tmp_lo;
  const double tmp = sum_and_error(r + tail, r2 * (C[0] + r * C[1]) + r2 * r2 * (C[2] + r * C[3]), &tmp_lo);
  const double p = scale * tmp;
  double err;
  const double s = sum_and_error(scale, p, &err);
  err += product_error(scale, tmp, p) + scale * tmp_lo;
  /* The fused evaluation and this one round r, r + tail and the last sums, all below 2^-8 (nine
     half ulps of 2^-9 together); they may reduce with neighbouring k (the polynomial then off by
     2^-65); and they take exp of y log x, whose parts differ by y times the log's difference and
     a few ulps of elo. */
  const double bound = fabs(s) * (0x1p-58 + fabs(y) * log_diff + 0x1p-50 * (fabs(elo) + fabs(y * lo)));
  *result = s;
  return rounds_alike(s, err, bound);
}

/* The arguments the main computation does not take: zeros, infinities, NaNs, subnormal or
   negative x, and y so small or large that x^y is 1, 0 or infinite. Returns 1 with *result set, or
   0 with *ix made positive and normal and *sign_bias set. */
static int pow_edges(double x, double y, uint64_t *ixp, uint32_t *sign_bias, double *result) {
  uint64_t ix = bits_of(x);
  const uint64_t iy = bits_of(y);
  uint32_t topx = top12(x);
  const uint32_t topy = top12(y);
  *sign_bias = 0;
  if (zero_inf_nan(iy)) {
    if (2 * iy == 0) *result = is_signaling(x) ? x + y : 1.0;
    else if (ix == bits_of(1.0)) *result = is_signaling(y) ? x + y : 1.0;
    else if (2 * ix > 2 * bits_of(INFINITY) || 2 * iy > 2 * bits_of(INFINITY)) *result = x + y;
    else if (2 * ix == 2 * bits_of(1.0)) *result = 1.0;
    else if ((2 * ix < 2 * bits_of(1.0)) == !(iy >> 63)) *result = 0.0;
    else *result = y * y;
    return 1;
  }
  if (zero_inf_nan(ix)) {
    double x2 = x * x;
    if (ix >> 63 && integer_kind(iy) == 1) x2 = -x2;
    *result = iy >> 63 ? 1 / x2 : x2;
    return 1;
  }
  if (ix >> 63) {
    const int kind = integer_kind(iy);
    if (kind == 0) {
      *result = (x - x) / (x - x);
      return 1;
    }
    if (kind == 1) *sign_bias = SIGN_BIAS;
    ix &= 0x7fffffffffffffffULL;
    topx &= 0x7ff;
  }
  if ((topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
    if (ix == bits_of(1.0)) *result = 1.0;
    else if ((topy & 0x7ff) < 0x3be) *result = ix > bits_of(1.0) ? 1.0 + y : 1.0 - y;
    else *result = (ix > bits_of(1.0)) == (topy < 0x800) ? overflow(0) : underflow(0);
    return 1;
  }
  if (topx == 0) ix = (bits_of(double_of(ix) * 0x1p52) & 0x7fffffffffffffffULL) - (52ULL << 52);
  *ixp = ix;
  return 0;
}

double ROUNDED_NAME(pow)(double x, double y) {
  uint64_t ix = bits_of(x);
  uint32_t sign_bias = 0;
  const uint32_t topx = top12(x), topy = top12(y);
  if (topx - 0x001 >= 0x7ff - 0x001 || (topy & 0x7ff) - 0x3be >= 0x43e - 0x3be) {
    double special;
    if (pow_edges(x, y, &ix, &sign_bias, &special)) return special;
  }
  double result;
  if (pow_plain(ix, y, sign_bias, &result)) return result;
  return pow_fused(ix, y, sign_bias);
}
