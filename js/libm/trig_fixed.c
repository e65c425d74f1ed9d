/* Fixed-point arithmetic for the precise trigonometric evaluation (trig_fixed.h). */
#include "trig_fixed.h"

#include "fused.h"

#include <math.h>
#include <string.h>

#define FRACTION_BITS (32 * (TRIG_LIMBS - 1))

fixed fixed_of_limbs(const uint32_t *limbs) {
  fixed a;
  memcpy(a.w, limbs, sizeof a.w);
  return a;
}

fixed fixed_of_int(int32_t n) {
  fixed a = {{0}};
  a.w[0] = (uint32_t)n;
  return a;
}

int fixed_is_negative(fixed a) { return (a.w[0] >> 31) != 0; }

int fixed_is_zero(fixed a) {
  for (int i = 0; i < TRIG_LIMBS; ++i)
    if (a.w[i]) return 0;
  return 1;
}

fixed fixed_add(fixed a, fixed b) {
  uint64_t carry = 0;
  for (int i = TRIG_LIMBS - 1; i >= 0; --i) {
    carry += (uint64_t)a.w[i] + b.w[i];
    a.w[i] = (uint32_t)carry;
    carry >>= 32;
  }
  return a;
}

fixed fixed_neg(fixed a) {
  for (int i = 0; i < TRIG_LIMBS; ++i) a.w[i] = ~a.w[i];
  fixed one = {{0}};
  one.w[TRIG_LIMBS - 1] = 1;
  return fixed_add(a, one);
}

fixed fixed_sub(fixed a, fixed b) { return fixed_add(a, fixed_neg(b)); }

static fixed magnitude(fixed a) { return fixed_is_negative(a) ? fixed_neg(a) : a; }

fixed fixed_mul(fixed a, fixed b) {
  const int negative = fixed_is_negative(a) != fixed_is_negative(b);
  a = magnitude(a);
  b = magnitude(b);
  uint32_t full[2 * TRIG_LIMBS] = {0};
  for (int i = TRIG_LIMBS - 1; i >= 0; --i) {
    uint64_t carry = 0;
    for (int j = TRIG_LIMBS - 1; j >= 0; --j) {
      carry += (uint64_t)a.w[i] * b.w[j] + full[i + j + 1];
      full[i + j + 1] = (uint32_t)carry;
      carry >>= 32;
    }
    full[i] = (uint32_t)carry;
  }
  /* full holds the product with 2 FRACTION_BITS of fraction: its limbs 1 .. TRIG_LIMBS are ours */
  fixed r;
  memcpy(r.w, full + 1, sizeof r.w);
  return negative ? fixed_neg(r) : r;
}

fixed fixed_div_small(fixed a, uint32_t d) {
  const int negative = fixed_is_negative(a);
  a = magnitude(a);
  uint64_t rem = 0;
  for (int i = 0; i < TRIG_LIMBS; ++i) {
    rem = (rem << 32) | a.w[i];
    a.w[i] = (uint32_t)(rem / d);
    rem %= d;
  }
  return negative ? fixed_neg(a) : a;
}

fixed fixed_shift_left(fixed a, int bits) {
  const int limbs = bits / 32, rest = bits % 32;
  fixed r = {{0}};
  for (int i = 0; i < TRIG_LIMBS; ++i) {
    const int from = i + limbs;
    const uint32_t hi = from < TRIG_LIMBS ? a.w[from] : 0, lo = from + 1 < TRIG_LIMBS ? a.w[from + 1] : 0;
    r.w[i] = rest ? (hi << rest) | (lo >> (32 - rest)) : hi;
  }
  return r;
}

/* The 53-bit significand m and exponent e of x = m 2^e. */
static uint64_t significand_of(double x, int *e) {
  const uint64_t u = bits_of(x);
  const int biased = (int)((u >> 52) & 0x7ff);
  const uint64_t frac = u & 0x000fffffffffffffULL;
  *e = (biased ? biased : 1) - 1075;
  return biased ? frac | (1ULL << 52) : frac;
}

fixed fixed_of_double(double x) {
  int e;
  const uint64_t m = significand_of(fabs(x), &e);
  fixed a = {{0}};
  /* bit b of m lands at fraction bit position FRACTION_BITS + e + b from the bottom */
  for (int b = 0; b < 53; ++b) {
    const int pos = FRACTION_BITS + e + b;
    if (!((m >> b) & 1) || pos < 0) continue;
    a.w[TRIG_LIMBS - 1 - pos / 32] |= 1u << (pos % 32);
  }
  return x < 0 ? fixed_neg(a) : a;
}

static int bit_at(const fixed *a, int pos) { return (a->w[TRIG_LIMBS - 1 - pos / 32] >> (pos % 32)) & 1; }

double fixed_to_double(fixed a) {
  const int negative = fixed_is_negative(a);
  a = magnitude(a);
  int top = 32 * TRIG_LIMBS - 1;
  while (top >= 0 && !bit_at(&a, top)) --top;
  if (top < 0) return 0.0;
  uint64_t m = 0;
  const int last = top - 52; /* position of the significand's last bit */
  for (int p = top; p >= last && p >= 0; --p) m = (m << 1) | (uint64_t)bit_at(&a, p);
  if (last < 0) m <<= -last;
  int sticky = 0;
  for (int p = last - 2; p >= 0 && !sticky; --p) sticky = bit_at(&a, p);
  const int round = last >= 1 && bit_at(&a, last - 1);
  if (round && (sticky || (m & 1))) ++m; /* m may reach 2^53, still exact */
  const double v = ldexp((double)m, last - FRACTION_BITS);
  return negative ? -v : v;
}

fixed fixed_reciprocal(fixed b) {
  fixed y = fixed_of_double(1.0 / fixed_to_double(b));
  const fixed one = fixed_of_int(1);
  /* Newton's iteration doubles the correct bits: 53, 106, 212, 424 */
  for (int i = 0; i < 3; ++i) y = fixed_add(y, fixed_mul(y, fixed_sub(one, fixed_mul(b, y))));
  return y;
}

/* 32 bits of the big-endian limb array p (n limbs) from bit pos (counted from the bottom) up. */
static uint32_t bits32_at(const uint32_t *p, int n, int pos) {
  uint64_t v = 0;
  for (int k = 1; k >= 0; --k) {
    const int limb = pos / 32 + k - (pos < 0 && pos % 32 ? 1 : 0);
    v = (v << 32) | (limb >= 0 && limb < n ? p[n - 1 - limb] : 0);
  }
  const int shift = ((pos % 32) + 32) % 32;
  return (uint32_t)(v >> shift);
}

#define WINDOW_WORDS 15

fixed fixed_reduce_half_pi(double x, int *quadrant) {
  int e;
  const uint64_t m = significand_of(x, &e);
  /* words of 2/pi before j0 give multiples of 8 (of 4 quarter turns) times x: skipped */
  const int j0 = e > 3 ? (e - 3) / 32 : 0;
  uint32_t product[WINDOW_WORDS + 2] = {0};
  const uint32_t mw[2] = {(uint32_t)(m >> 32), (uint32_t)m};
  for (int i = WINDOW_WORDS - 1; i >= 0; --i) {
    uint64_t carry = 0;
    for (int k = 1; k >= 0; --k) {
      carry += (uint64_t)trig_two_over_pi_words[j0 + i] * mw[k] + product[i + k + 1];
      product[i + k + 1] = (uint32_t)carry;
      carry >>= 32;
    }
    product[i] += (uint32_t)carry;
  }
  /* product * 2^s = x 2/pi, less multiples of 8 */
  const int s = e - 32 * (j0 + WINDOW_WORDS);
  fixed f;
  for (int i = 0; i < TRIG_LIMBS; ++i) f.w[i] = bits32_at(product, WINDOW_WORDS + 2, -32 * i - s);
  f.w[0] &= 7;
  const uint32_t k = f.w[0] + (f.w[1] >> 31);
  *quadrant = (int)(k & 3);
  f.w[0] -= k; /* f in [-1/2, 1/2) */
  return fixed_mul(f, fixed_of_limbs(trig_half_pi_fixed));
}
