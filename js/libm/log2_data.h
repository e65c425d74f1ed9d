/* The tables of log2.c (log2_data.c). */
#ifndef AMEQ_JS_LIBM_LOG2_DATA_H
#define AMEQ_JS_LIBM_LOG2_DATA_H

#define LOG2_TABLE_BITS 6
#define LOG2_POLY_ORDER 7
#define LOG2_POLY1_ORDER 11

struct log2_data {
  double invln2hi, invln2lo;
  double poly[LOG2_POLY_ORDER - 1];   /* the main interval's polynomial */
  double poly1[LOG2_POLY1_ORDER - 1]; /* the polynomial near 1 */
  struct { double invc, logc; } tab[1 << LOG2_TABLE_BITS];
};
extern const struct log2_data rounded_log2_data;

#endif
