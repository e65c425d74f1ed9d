/*
 * ameq_grid.h: the bell grid of the auto-EQ functions, for hosts that show a bell or map a Q limit
 * to an index. Included by ameq.h; compiles as C99 and as C++. Nothing here is exported by the
 * library: the tables are static constants and the rules static inline functions, the very ones the
 * library designs its bells with, so a host computes the same bits.
 *
 * A bell is the triple (freqHz, gainIdx, qIdx) at a sample rate fs:
 *   gainIdx  0 .. AMEQ_GAIN_IDX_MAX into ameq_gain_db_grid and ameq_gain_lin_grid; AMEQ_GAIN_IDX_FLAT
 *            is 0 dB, lower indices cut, higher ones boost;
 *   qIdx     0 .. AMEQ_Q_IDX_MAX into ameq_q_grid.
 */
#ifndef AMEQ_GRID_H
#define AMEQ_GRID_H

#include <stdint.h>

#define AMEQ_Q_GRID_SIZE 101
#define AMEQ_Q_IDX_MAX 100
#define AMEQ_GAIN_GRID_SIZE 61
#define AMEQ_GAIN_IDX_MAX 60
#define AMEQ_GAIN_IDX_FLAT 30

/* The only sample rate designed at its own rate (see ameq_bell_design_rate). */
#define AMEQ_BELL_NATIVE_RATE 48000

/* The Q values a bell may take, ascending from 0.4 to 128, about twelve steps per doubling. */
static const double ameq_q_grid[AMEQ_Q_GRID_SIZE] = {
    0.4,  0.42, 0.45, 0.47, 0.5,  0.53, 0.56, 0.59, 0.63, 0.67, /*  0 ..  9 */
    0.71, 0.75, 0.79, 0.84, 0.89, 0.94, 1,    1.06, 1.12, 1.19, /* 10 .. 19 */
    1.26, 1.3,  1.4,  1.5,  1.6,  1.7,  1.8,  1.9,  2,    2.1,  /* 20 .. 29 */
    2.2,  2.4,  2.5,  2.7,  2.8,  3,    3.2,  3.4,  3.6,  3.8,  /* 30 .. 39 */
    4,    4.2,  4.5,  4.8,  5,    5.3,  5.7,  6,    6.3,  6.7,  /* 40 .. 49 */
    7.1,  7.6,  8,    8.5,  9,    9.5,  10.1, 10.7, 11.3, 12,   /* 50 .. 59 */
    12.7, 13.5, 14,   15,   16,   17,   18,   19,   20,   21,   /* 60 .. 69 */
    23,   24,   25,   27,   29,   30,   32,   34,   36,   38,   /* 70 .. 79 */
    40,   43,   45,   48,   51,   54,   57,   60,   64,   68,   /* 80 .. 89 */
    72,   76,   81,   85,   91,   96,   102,  108,  114,  121,  /* 90 .. 99 */
    128};

/* Gains in dB: ameq_gain_db_grid[i] = -15 + 0.5*i. */
static const double ameq_gain_db_grid[AMEQ_GAIN_GRID_SIZE] = {
    -15.0, -14.5, -14.0, -13.5, -13.0, -12.5, -12.0, -11.5, -11.0, -10.5, /*  0 ..  9 */
    -10.0, -9.5,  -9.0,  -8.5,  -8.0,  -7.5,  -7.0,  -6.5,  -6.0,  -5.5,  /* 10 .. 19 */
    -5.0,  -4.5,  -4.0,  -3.5,  -3.0,  -2.5,  -2.0,  -1.5,  -1.0,  -0.5,  /* 20 .. 29 */
    0.0,   0.5,   1.0,   1.5,   2.0,   2.5,   3.0,   3.5,   4.0,   4.5,   /* 30 .. 39 */
    5.0,   5.5,   6.0,   6.5,   7.0,   7.5,   8.0,   8.5,   9.0,   9.5,   /* 40 .. 49 */
    10.0,  10.5,  11.0,  11.5,  12.0,  12.5,  13.0,  13.5,  14.0,  14.5,  /* 50 .. 59 */
    15.0};

/*
 * Linear gains: 10^(ameq_gain_db_grid[i]/20) rounded to four decimals. The design uses these
 * values, not the exact powers, so a +15 dB bell peaks at 20*log10(5.6234), about 14.99998 dB.
 */
static const double ameq_gain_lin_grid[AMEQ_GAIN_GRID_SIZE] = {
    0.1778, 0.1884, 0.1995, 0.2113, 0.2239, 0.2371, 0.2512, 0.2661, 0.2818, 0.2985, /*  0 ..  9 */
    0.3162, 0.3350, 0.3548, 0.3758, 0.3981, 0.4217, 0.4467, 0.4732, 0.5012, 0.5309, /* 10 .. 19 */
    0.5623, 0.5957, 0.6310, 0.6683, 0.7079, 0.7499, 0.7943, 0.8414, 0.8913, 0.9441, /* 20 .. 29 */
    1.0000, 1.0593, 1.1220, 1.1885, 1.2589, 1.3335, 1.4125, 1.4962, 1.5849, 1.6788, /* 30 .. 39 */
    1.7783, 1.8836, 1.9953, 2.1135, 2.2387, 2.3714, 2.5119, 2.6607, 2.8184, 2.9854, /* 40 .. 49 */
    3.1623, 3.3497, 3.5481, 3.7584, 3.9811, 4.2170, 4.4668, 4.7315, 5.0119, 5.3088, /* 50 .. 59 */
    5.6234};

/*
 * The sample rate in Hz that the design assumes for a bell at freqHz when fs is not 48000: 96000
 * above 60 Hz; at and below 60 Hz, with t = 0.1*freqHz, the Newton interpolating polynomial
 *   88000 + 3000*(t - 2) - 500*(t - 2)*(t - 3) + 41.66666666*(t - 2)*(t - 3)*(t - 4)
 *         - 1.1842378929335e-15*(t - 2)*(t - 3)*(t - 4)*(t - 6),
 * which gives 88000 at 20 Hz, 91000 at 30 Hz, 93000 at 40 Hz, about 94250 at 50 Hz and 95000 at
 * 60 Hz (83750 at 10 Hz, 78000 at 0 Hz). At such an fs the pre-warped angle is
 * pi*freqHz/ameq_bell_design_rate(freqHz), so a bell's real centre is
 * freqHz*fs/ameq_bell_design_rate(freqHz): a 1000 Hz bell at 44100 Hz lies at about 459 Hz.
 */
static inline double ameq_bell_design_rate(int32_t freqHz) {
  double t;
  if (freqHz > 60) return 96000.0;
  t = 0.1 * freqHz;
  return 88000.0 + 3000.0 * (t - 2) - 500.0 * (t - 2) * (t - 3) +
         41.66666666 * (t - 2) * (t - 3) * (t - 4) -
         1.1842378929335e-15 * (t - 2) * (t - 3) * (t - 4) * (t - 6);
}

/*
 * The Q the design uses for the grid Q value q at gain index gainIdx (0 .. 60): factor*q, with
 * g = |ameq_gain_db_grid[gainIdx]| and
 *   P(g) = 1.9799 - 0.19327634*(g - 3.011) + 0.01610636*(g - 3.011)*(g - 6)
 *          - 0.00052378412*(g - 3.011)*(g - 6)*(g - 9)
 *          - 0.000032736507*(g - 3.011)*(g - 6)*(g - 9)*(g - 12),
 * factor = P(g) if P(g) <= 1.9799, else 1.9799. The factor is 1.9799 up to 3 dB, then falls:
 * 1.402197 at 6 dB, 1.111751 at 9 dB, 0.997920 at 15 dB; a cut and a boost of the same size share
 * it. gainIdx is not checked.
 */
static inline double ameq_effective_bell_q(int32_t gainIdx, double q) {
  const double gainDb = ameq_gain_db_grid[gainIdx];
  const double g = gainDb < 0 ? -gainDb : gainDb;
  const double p = 1.9799 - 0.19327634 * (g - 3.011) + 0.01610636 * (g - 3.011) * (g - 6) -
                   0.00052378412 * (g - 3.011) * (g - 6) * (g - 9) -
                   0.000032736507 * (g - 3.011) * (g - 6) * (g - 9) * (g - 12);
  const double factor = p <= 1.9799 ? p : 1.9799;
  return factor * q;
}

#endif /* AMEQ_GRID_H */
