/* Fixed-point arithmetic for the precise evaluation of the WebAssembly build's trigonometric
 * functions, where the double-double one cannot decide the rounding: two's complement over
 * TRIG_LIMBS 32-bit limbs, the first the integer part, the others 352 bits of fraction. Products
 * truncate, so each operation errs by a few units of 2^-352. */
#ifndef AMEQ_JS_LIBM_TRIG_FIXED_H
#define AMEQ_JS_LIBM_TRIG_FIXED_H

#include <stdint.h>

#include "trig_constants.h"

typedef struct {
  uint32_t w[TRIG_LIMBS];
} fixed;

fixed fixed_of_limbs(const uint32_t *limbs);
fixed fixed_of_double(double x); /* |x| < 2^31, exact when x's last bit is at or above 2^-352 */
fixed fixed_of_int(int32_t n);
double fixed_to_double(fixed a); /* rounded to nearest */
int fixed_is_negative(fixed a);
int fixed_is_zero(fixed a);
fixed fixed_add(fixed a, fixed b);
fixed fixed_sub(fixed a, fixed b);
fixed fixed_neg(fixed a);
fixed fixed_mul(fixed a, fixed b);
fixed fixed_div_small(fixed a, uint32_t d);
fixed fixed_shift_left(fixed a, int bits); /* a * 2^bits, 0 <= bits; the caller keeps it in range */
fixed fixed_reciprocal(fixed b);           /* 1/b for 2^-30 <= |b| <= 2 */

/* x * 2/pi reduced for the trigonometric functions: x = (4n + *quadrant) pi/2 + r, |r| <= pi/4,
   for finite x >= 0. */
fixed fixed_reduce_half_pi(double x, int *quadrant);

#endif
