/* The tables of exp.c (exp_data.c). */
#ifndef AMEQ_JS_LIBM_EXP_DATA_H
#define AMEQ_JS_LIBM_EXP_DATA_H

#include <stdint.h>

#define EXP_TABLE_BITS 7

struct exp_data {
  double invln2N, shift, negln2hiN, negln2loN;
  double poly[4]; /* the last four coefficients */
  uint64_t tab[2 * (1 << EXP_TABLE_BITS)];
};
extern const struct exp_data rounded_exp_data;

#endif
