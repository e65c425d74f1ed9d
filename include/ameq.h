/*
 * ameq: numeric signal processing for audio measurement and automatic equalisation.
 *
 * The one public header of libameq. Every function is a plain C function; the caller owns every
 * array it passes (inputs, outputs and scratch) and the library keeps no pointer to one after a call
 * returns. Real values are IEEE-754 doubles (single precision only in the track plot); counts,
 * sizes, indices, sample rates and bell frequencies are 32-bit signed integers; flags are one byte,
 * any non-zero value meaning true.
 *
 * Conventions that hold for every function:
 *  - Nothing is validated beyond what a function's comment says: array lengths, value ranges and
 *    which arrays may coincide are the caller's contract. Where an output may be the same array as an
 *    input, each element is read before it is written.
 *  - A count of 0 or less makes a per-element function write nothing unless its comment says otherwise.
 *  - A function that needs scratch memory takes it from the heap for the length of the call. If that
 *    allocation (or an FFT table) cannot be had, it returns without writing any output, and a function
 *    with an integer result returns 0.
 *  - Every conversion from double to integer truncates toward zero (saturating; NaN gives 0).
 *  - Thread safety: the library starts no thread and takes no lock. Functions may run concurrently on
 *    separate arrays. The only shared state is the process-wide cache of FFT tables, which is filled
 *    safely on first use, also from several threads at once.
 *  - Results are defined to the last bit by the arithmetic each function documents; the library is
 *    built without fused multiply-add contraction or unsafe math.
 */
#ifndef AMEQ_H
#define AMEQ_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(AMEQ_BUILDING_LIBRARY)
#    define AMEQ_API __declspec(dllexport)
#  else
#    define AMEQ_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define AMEQ_API __attribute__((visibility("default")))
#else
#  define AMEQ_API
#endif

#if defined(__cplusplus)
#  define AMEQ_NOEXCEPT noexcept
extern "C" {
#else
#  define AMEQ_NOEXCEPT
#endif

/* A flag argument: one byte, any non-zero value is true. */
typedef uint8_t ameq_flag;

/* ---- Complex FFT ------------------------------------------------------------------------------ */

/* ---- Real FFT and power spectrum -------------------------------------------------------------- */

/* ---- Spectrum conversions --------------------------------------------------------------------- */

/* ---- Phase tools ------------------------------------------------------------------------------ */

/* ---- Spectral products and convolution -------------------------------------------------------- */

/* ---- Minimum phase and time-domain synthesis -------------------------------------------------- */

/* ---- Inversion against a target --------------------------------------------------------------- */

/* ---- Smoothing -------------------------------------------------------------------------------- */

/* ---- Measurement analysis --------------------------------------------------------------------- */

/* ---- Auto-EQ ---------------------------------------------------------------------------------- */

/*
 * Bells on the grid. A bell is the triple (freqHz, gainIdx, qIdx) at a sample rate fs:
 *  - freqHz: centre frequency in whole hertz;
 *  - gainIdx: 0..60 into the gains -15 dB .. +15 dB in 0.5 dB steps (30 is 0 dB, below 30 cuts);
 *    the design uses the linear gains rounded to four decimals (+15 dB is 5.6234);
 *  - qIdx: 0..100 into the Q grid 0.4 .. 128 (about twelve steps per doubling).
 * The section is a pre-warped bilinear peaking biquad whose Q is scaled by a gain-dependent factor
 * (1.9799 up to 3 dB, falling to about 1.0 at 15 dB). At fs = 48000 the design angle is
 * freqHz * pi/48000; every other fs is designed as 96000 Hz above 60 Hz, and with a design rate that
 * falls from about 95000 Hz at 60 Hz to 88000 Hz at 20 Hz below that. A cut is the exact reciprocal
 * of the boost of the same size.
 *
 * A bell that cannot be designed is rejected: gainIdx outside 0..60, qIdx outside 0..100, freqHz of
 * 0 or less, or a centre at or above half its design rate (pre-warped angle at or above pi/2).
 */

/*
 * tdIirBellFiltering: filters x in place through the cascade of nBells grid bells, in array order,
 * each a direct-form-II biquad starting from rest.
 *   freqHz, gainIdx, qIdx  [nBells] the bells (see above); a rejected bell is skipped and the
 *                          others are applied.
 *   nBells                 number of bells; 0 or less leaves x unchanged.
 *   x                      [n] time signal, filtered in place.
 *   n                      number of samples; 0 or less leaves x unchanged.
 *   fs                     sample rate in Hz (only 48000 is designed at its own rate, see above).
 * Allocates nothing.
 */
AMEQ_API void tdIirBellFiltering(const int32_t* freqHz, const int32_t* gainIdx, const int32_t* qIdx,
                                 int32_t nBells, double* x, int32_t n, int32_t fs) AMEQ_NOEXCEPT;

/*
 * fdBellMagndB: a closed-form bell curve for display (not the designed biquad's response):
 *   out[0] = 0 (taken to be 0 Hz; freq[0] is not read), and for k >= 1, with r = freq[k]/fc,
 *   out[k] = gainDb / (1 + (q*(1/r - r))^2).
 *   fc      centre frequency, Hz.       gainDb  level at the centre, dB.
 *   q       sharpness of the curve.
 *   freq    [n] frequency of each point, Hz.
 *   out     [n] curve in dB; may be the same array as freq.
 *   n       number of points; 0 or less writes nothing, 1 writes only out[0].
 */
AMEQ_API void fdBellMagndB(double fc, double gainDb, double q, const double* freq, double* out,
                           int32_t n) AMEQ_NOEXCEPT;

/* ---- Plot mapping ----------------------------------------------------------------------------- */

/* ---- Array utilities -------------------------------------------------------------------------- */

/*
 * NextPowerOfTwo: the exponent e >= 1 of the smallest power of two 2^e >= n; every n <= 2
 * (0 and negative values included) gives 1. For n above 2^30 no power of two fits an int32: the
 * result is 31, and NextNumPowerOfTwo gives 0 for it.
 */
AMEQ_API int32_t NextPowerOfTwo(int32_t n) AMEQ_NOEXCEPT;

/*
 * NextNumPowerOfTwo: the smallest power of two 2^e >= n with e >= 1 (so 1 gives 2). For n above
 * 2^30 the result is 0, which is never a power of two and marks "no such size".
 */
AMEQ_API int32_t NextNumPowerOfTwo(int32_t n) AMEQ_NOEXCEPT;

/*
 * FindPeakIdx: index of the peak of in[0..n-1], a signal that may swing either way. The first
 * occurrence of the largest value wins; a negative extreme of strictly larger magnitude is taken
 * only if it comes first; NaN values are passed over; a signal with no positive value gives 0, as
 * does n <= 0.
 */
AMEQ_API int32_t FindPeakIdx(const double* in, int32_t n) AMEQ_NOEXCEPT;

/*
 * cMaxAbsIdx: index of the first value of largest magnitude in in[0..n-1] (a real array despite
 * the prefix). A later value of the same magnitude, of either sign, does not replace it; NaN values
 * are passed over; an all-zero array, and n <= 0, give 0.
 */
AMEQ_API int32_t cMaxAbsIdx(const double* in, int32_t n) AMEQ_NOEXCEPT;

/*
 * LinTodB: out[i] = 20*log10(|in[i]| + 1e-10), a linear magnitude as a level in dB; negative values
 * are taken by magnitude and 0 gives -200 dB.
 *   in   [n] linear values.    out  [n] levels in dB; may be the same array as in.
 *   n    number of values; 0 or less writes nothing.
 */
AMEQ_API void LinTodB(const double* in, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * FreqLog: out[i] = log10(freq[i]) for freq[i] > 1 Hz, otherwise 0, so 1 Hz and below (the DC bin,
 * negative values) and NaN map to 0 rather than to a negative or undefined logarithm.
 *   freq [n] frequencies in Hz.  out  [n] logarithms; may be the same array as freq.
 *   n    number of values; 0 or less writes nothing.
 */
AMEQ_API void FreqLog(const double* freq, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * FFTShift: swaps the halves of in so that index 0 moves to the middle: with h = n/2 (rounded down)
 * and r = n - h, out[0..h-1] = in[r..n-1] and out[h..n-1] = in[0..r-1]. For odd n the first r =
 * (n+1)/2 elements go to the back (0 1 2 3 4 gives 3 4 0 1 2); n = 1 copies the value.
 *   in   [n] values.   out  [n] shifted values; must not overlap in.
 *   n    number of values; 0 or less writes nothing.
 */
AMEQ_API void FFTShift(const double* in, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * TukeyWin: tapers data in place with a raised-cosine fade-in and fade-out around the centre sample
 * at index pre.
 *   data  [pre + post + 1] samples, multiplied in place.
 *   pre   samples before the centre; post  samples after it.
 *   ratio share of pre (and of post) that fades; 0 leaves data unchanged.
 * With A = pre*ratio, B = post*ratio and pi = 3.141592653589793, the fade lengths are L1 = trunc(A)
 * and L2 = trunc(B), and the step sizes pi/A and pi/B use the unrounded A and B:
 *   data[i]                *= 0.5*(cos((i+1)*(pi/A) - pi) + 1)   for i = 0 .. L1-1,
 *   data[pre + post + 1 - j] *= 0.5*(cos(j*(pi/B) - pi) + 1)     for j = 1 .. L2;
 * every other sample is unchanged. The fade-in weights rise from 0.5*(1 - cos(pi/A)) to 1 at
 * i + 1 = A; with pre = post the taper is symmetric about index pre. A negative ratio, or one so
 * small that A and B are below 1, changes nothing; a ratio above 1 lets the fades reach past the
 * centre and overlap, and a fade longer than the whole array stops at its end (L1 and L2 are clamped
 * to pre + post + 1), so nothing outside data is touched. A negative pre or post changes nothing.
 * Allocates nothing.
 */
AMEQ_API void TukeyWin(double* data, int32_t pre, int32_t post, double ratio) AMEQ_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* AMEQ_H */
