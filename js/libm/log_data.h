/* The tables of log.c (log_data.c). */
#ifndef AMEQ_JS_LIBM_LOG_DATA_H
#define AMEQ_JS_LIBM_LOG_DATA_H

#define LOG_TABLE_BITS 7
#define LOG_POLY_ORDER 6
#define LOG_POLY1_ORDER 12

struct log_data {
  double ln2hi, ln2lo;
  double poly[LOG_POLY_ORDER - 1];   /* the main interval's polynomial after its leading 1 */
  double poly1[LOG_POLY1_ORDER - 1]; /* the polynomial near 1 */
  struct { double invc, logc; } tab[1 << LOG_TABLE_BITS];
};
extern const struct log_data rounded_log_data;

#endif
