/* The constants of the WebAssembly build's sin, cos, tan and atan2 (trig_constants.c, written by
 * trig_constants.py): pi/2 in parts for the reduction, double-double series coefficients, and
 * fixed-point values for the precise evaluation. */
#ifndef AMEQ_JS_LIBM_TRIG_CONSTANTS_H
#define AMEQ_JS_LIBM_TRIG_CONSTANTS_H

#include <stdint.h>

#define TRIG_LIMBS 12 /* fixed point: an integer limb and eleven 32-bit fraction limbs */

extern const double trig_half_pi_parts[4];
extern const double trig_two_over_pi;
extern const double trig_pi_dd[2], trig_half_pi_dd[2];
extern const double trig_sin_series[16][2], trig_cos_series[16][2], trig_atan_series[14][2];
extern const double trig_atan_eighths_dd[9][2], trig_atan_64ths_dd[65][2];
extern const uint32_t trig_half_pi_fixed[TRIG_LIMBS], trig_pi_fixed[TRIG_LIMBS];
extern const uint32_t trig_atan_eighths_fixed[9][TRIG_LIMBS];
extern const uint32_t trig_two_over_pi_words[48];

#endif
