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

/*
 * Pixel vertices. Both plot functions write pixel columns (from the left) to outX and pixel rows
 * (growing downwards) to outY and return the number of vertices written. A pixel coordinate is
 * rounded by adding 0.49999 and truncating toward zero: non-negative values go to the nearest
 * integer with exact halves going down (3.5 gives 3), and everything above -1.49999 and below 0.50001
 * gives 0. NaN gives 0 and values beyond the int32 range saturate at INT32_MIN or INT32_MAX, so every
 * input gives defined pixels.
 *
 * The pixel-column reduction: the points are visited in order and every run of points that fall into
 * the same column becomes one vertex (a single point) or a pair at that column, the smallest row
 * first and then the largest; a point whose column is not to the right of the current one joins that
 * column, so x values that step backwards are folded in rather than drawn back. The vertices thus
 * draw the same picture as the points, with about two vertices per pixel column however dense the
 * data. At most one vertex is written per point visited, and nothing is written when fewer than two
 * points are visited. Neither function allocates; both may run concurrently on separate arrays.
 */

/*
 * ComputePlotXY: maps the points (x[i], y[i]) to pixels, keeps the visible stretch iFirst..iLast
 * and reduces it per pixel column (see above). Returns the vertex count, 0 (nothing written) when
 * the stretch holds fewer than two points, n < 2 included.
 *   freqPlot  non-zero: frequency plot; 0: general plot.
 *   altMode   frequency plot: non-zero = linear frequency axis, 0 = logarithmic axis;
 *             general plot: non-zero = normalised y, 0 = scaled y.
 *   x         [n] x values in plotting order (normally ascending); frequency plot: Hz on the linear
 *             axis, log10 of Hz on the logarithmic axis.
 *   xScale    pixels per x unit (frequency plot: per Hz, or per decade).
 *   xStart    x value at the left edge (general plots only).
 *   xShift    offset added to every x value (general plots only).
 *   width     width of the plot area in pixels (general plots only).
 *   y         [n] y values.
 *   n         number of points.
 *   yScale    pixels per y unit (scaled-y and frequency plots).
 *   height    pixel row of the bottom line (normalised-y and frequency plots).
 *   yOffset   offset added to every y value (frequency plot only).
 *   outX, outY  [n] vertex columns and rows; at most one vertex per point of the stretch, so n
 *             entries each always suffice. Must not overlap x or y.
 * A parameter that the chosen plot does not use is not read. The mappings, with
 * C = xScale*(xShift - xStart) + 0.49999 formed once per call:
 *   normalised y:  X = trunc(xScale*x + C),  Y = trunc(height - height*y + 0.49999)
 *                  (y = 0 on the bottom line, y = 1 on row 0);
 *   scaled y:      X as above,               Y = trunc(-yScale*y + 0.49999) (row 0 at y = 0);
 *   frequency, logarithmic:  X = trunc(xScale*x + (0.49999 - xScale))       (10 Hz at column 0),
 *   frequency, linear:       X = trunc(xScale*x + (0.49999 - 10*xScale))    (10 Hz at column 0),
 *   frequency, both axes:    Y = trunc((height - yScale*yOffset + 0.49999) - yScale*y).
 * The visible stretch:
 *   general plots: iFirst is the first index, upwards from 0, whose X >= -1, and iLast the last
 *   index, downwards from n-1, whose X <= width + 1, so one point beyond each edge is kept;
 *   frequency plot, fixed band 10 Hz .. 22 kHz: iFirst is one before the first index from 1 upwards
 *   whose x lies above the low edge (1.0, or 10.0 Hz on the linear axis), and iLast one after the
 *   last index from n-2 down to 0 whose x lies below the high edge (4.342422680822207 = log10 22000,
 *   or 22000.0 Hz); on ascending x the stretch thus runs from the last point at or below 10 Hz to the
 *   first at or above 22 kHz. NaN x values never satisfy a band test.
 * Nothing is drawn (0) if no index qualifies or iFirst > iLast.
 */
AMEQ_API int32_t ComputePlotXY(int32_t freqPlot, int32_t altMode, const double* x, double xScale,
                               double xStart, double xShift, int32_t width, const double* y, int32_t n,
                               double yScale, double height, double yOffset, int32_t* outX,
                               int32_t* outY) AMEQ_NOEXCEPT;

/*
 * ComputeTrackPlotXY: draws an evenly sampled single-precision series, sample i at
 * xShift + xStep*i x units, and reduces it per pixel column (see above). Returns the vertex count,
 * 0 (nothing written) when fewer than two samples are visited.
 *   xStep     x distance between samples (for example seconds per sample).
 *   xScale    pixels per x unit.
 *   xStart    x value at the left edge.
 *   xShift    x value of sample 0.
 *   width     width of the plot area in pixels.
 *   values    [n] samples; 0 maps to the bottom line (row height) and 1 to row 0.
 *   n         number of samples.
 *   reserved1, reserved2  four-byte floats that are not read; they keep their places in the
 *             interface, in which every scalar parameter is four bytes wide.
 *   height    pixel row of the bottom line.
 *   outX, outY  [min(n, 524288)] vertex columns and rows (always enough). Must not overlap values.
 * The arithmetic, with r = 0.49999f (0.49998998641967773) and "(float)" rounding to single
 * precision; everything else is carried in double:
 *   G = (float)((xShift - xStart)*xScale) the column of sample 0; H = xStep*xScale columns per sample;
 *   i0 = trunc(r - (1 + G)/H), raised to 0; i1 = trunc((width + 1 - G)/H + r), lowered to n - 1:
 *   the samples from column -1 to column width + 1, found arithmetically (no search), and 0 is
 *   returned if i0 > n - 1 or i1 < 0. No n, width or scale overflows (NaN or infinite bounds
 *   saturate like every conversion), and only values[i0..i1] is ever read.
 *   Up to 262144 visible samples (i1 - i0 + 1) every one is visited; above that every step-th from
 *   i0 on, step = 2^(c - 19) with 2^c the smallest power of two at least the visible count, so step
 *   is 1 up to 524288, 2 up to 1048576, and so on, and at most 524288 samples are visited. Skipped
 *   samples are not read.
 *   Column: X = trunc(xAcc), a running sum from xAcc = (float)(G + r) + i0*H, adding H*step per
 *   visited sample. Row: Y = trunc((float)(F - height*values[i])) with F = (float)(height + r), so
 *   all ones give row 0 and all zeros row trunc(F).
 * Allocates nothing.
 */
AMEQ_API int32_t ComputeTrackPlotXY(float xStep, float xScale, float xStart, float xShift,
                                    int32_t width, const float* values, int32_t n, float reserved1,
                                    float height, float reserved2, int32_t* outX,
                                    int32_t* outY) AMEQ_NOEXCEPT;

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
