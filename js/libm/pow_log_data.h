/* The tables of the log inside pow.c (pow_log_data.c). */
#ifndef AMEQ_JS_LIBM_POW_LOG_DATA_H
#define AMEQ_JS_LIBM_POW_LOG_DATA_H

#define POW_LOG_TABLE_BITS 7

struct pow_log_data {
  double ln2hi, ln2lo;
  double poly[7]; /* after the leading 1, scaled as the evaluation uses them */
  struct {
    double invc, pad, logc, logctail;
  } tab[1 << POW_LOG_TABLE_BITS];
};
extern const struct pow_log_data rounded_pow_log_data;

#endif
