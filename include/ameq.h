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

/*
 * Fractional-octave smoothing. Each function replaces every bin k of a band of a half spectrum
 * (bins 0..half, half = nfft >> 1) by a weighted mean of the bins k-n .. k+n around it, with the
 * half-width n = trunc(k*spread) growing in proportion to frequency. Common parameters:
 *   octaves   smoothing width in octaves (1/3: third-octave); values above 2 act as 2. With
 *             w = min(octaves, 2), spread = (pow(2, w/2) - pow(0.5, w/2)) * 0.5 (0.75 at most, so
 *             a window never reaches below bin 1 and bin 0 only ever enters its own sum).
 *   fullBand  non-zero: the band is every bin, kStart = 0 .. kEnd = half, and fLow, fHigh are
 *             not read.
 *   fLow, fHigh  band edges in Hz, 0..fs/2: the band is bins kStart = trunc(nfft*fLow/fs) ..
 *             kEnd = trunc(nfft*fHigh/fs), both included (product first, then the division).
 *   fs        sample rate in Hz, > 0.
 *   part      (fdp... functions only) 0..8, which of the nine pieces of the work this call does.
 *   nfft      FFT length the spectrum came from, >= 1 (a power of two is not required).
 * Every array holds at least half + 1 doubles; bins above half are never read or written, so a
 * full spectrum may be passed. No output array may overlap an input array (each sum reads bins
 * below its centre) or another output array.
 *
 * Bins outside the band (0..kStart-1 and kEnd+1..half) are copied unchanged from input to output.
 * The whole-band functions copy them and smooth the band. When fHigh lies below fLow such that the
 * last bin comes before the first, no bin is smoothed and every bin 0..half is copied.
 *
 * Upper edge: a neighbour position k + j at or beyond half reads bin half, as often as the window
 * reaches past it; the weights are not renormalised there.
 *
 * Pieces: the nine fdp... calls part = 0..8 on the same arrays, in any order, together write
 * exactly what the matching whole-band call writes, bit for bit. With size = (kEnd - kStart + 1)
 * >> 3, part p = 0..6 smooths centre bins kStart + p*size .. kStart + p*size + size - 1 and part 7
 * from kStart + 7*size to kEnd (so a band of fewer than 8 bins is smoothed by part 7 alone); they
 * copy nothing. Part 8 only copies the bins outside the band: it does not read octaves, allocates
 * nothing and cannot fail. When fHigh lies below fLow such that the last bin comes before the
 * first, parts 0..7 smooth nothing and part 8 copies every bin.
 *
 * Threads: no function keeps state; calls may run concurrently on separate arrays, and the nine
 * pieces of one smoothing may run at the same time on nine threads (they write disjoint bins of
 * the outputs and only read the inputs, which must be distinct arrays from the outputs).
 *
 * Checked out-of-contract input: octaves negative or NaN, fs <= 0, nfft < 1, a band edge outside
 * 0..half (fLow or fHigh outside 0..fs/2), part outside 0..8. The call then returns without writing
 * anything (an fdp... call with part 8 checks everything but octaves, which it does not read).
 * Overlapping arrays are not detected.
 *
 * All arithmetic is in double precision; results are defined to the last bit by the sums below.
 */

/*
 * fdHannSmoothing: Hann smoothing of a real half spectrum (magnitudes or levels, averaged as given).
 * For each centre bin k of the band, in ascending order, with n = trunc(k*spread):
 *   scale = 1/(n + 1); theta = scale*3.141592653589793; c = cos(theta), s = sin(theta);
 *   weights by rotating a unit phasor v = 1, u = 0: for j = 1..n,
 *     (v, u) = (c*v - s*u, c*u + s*v), weight[j] = (v + 1)*0.5
 *   (about (1 + cos(j*pi/(n+1)))/2; the rotation's rounding is part of the result), rebuilt only
 *   for the first centre bin and whenever n changes;
 *   acc = in[k]; for j = 1..n: acc += weight[j]*in[k-j], then acc += weight[j]*in[min(k+j, half)];
 *   out[k] = acc*scale.
 *   in   [half+1] values by bin.        out  [half+1] smoothed values; must not overlap in.
 * Scratch: trunc(spread*half) + 1 doubles from the heap; if they cannot be had, nothing is written.
 * A constant spectrum comes out unchanged up to rounding.
 */
AMEQ_API void fdHannSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                              double fLow, double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpHannSmoothing: one of the nine pieces (part 0..8, see above) of fdHannSmoothing with the same
 * other arguments. Parts 0..7 take the same scratch as fdHannSmoothing (nothing is written if it
 * cannot be had) and write only the centre bins of their piece; part 8 writes only the bins
 * outside the band.
 */
AMEQ_API void fdpHannSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                               double fLow, double fHigh, int32_t fs, int32_t part,
                               int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdRectSmoothing: rectangular smoothing of a real half spectrum, the plain mean of the 2n + 1
 * bins around each centre bin k of the band, in ascending order, with n = trunc(k*spread):
 *   acc = in[k]; for j = 1..n: acc += in[k-j], then acc += in[min(k+j, half)];
 *   out[k] = acc*(1/(2n + 1)).
 * At the top edge each position read as bin half counts as one of the 2n + 1 terms.
 *   in   [half+1] values by bin.        out  [half+1] smoothed values; must not overlap in.
 * Allocates nothing.
 */
AMEQ_API void fdRectSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                              double fLow, double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpRectSmoothing: one of the nine pieces (part 0..8, see above) of fdRectSmoothing with the same
 * other arguments. Allocates nothing.
 */
AMEQ_API void fdpRectSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                               double fLow, double fHigh, int32_t fs, int32_t part,
                               int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdCpxHannSmoothing: Hann smoothing of a complex half spectrum held as two arrays (vector
 * averaging of the complex values). inRe and inIm are each smoothed exactly as fdHannSmoothing
 * smooths in, with the same weights and scale, so outRe and outIm are bit for bit what
 * fdHannSmoothing gives for inRe and for inIm.
 *   inRe, inIm    [half+1] real and imaginary parts by bin.
 *   outRe, outIm  [half+1] smoothed parts; neither may overlap an input or the other output.
 * Scratch: trunc(spread*half) + 1 doubles from the heap; if they cannot be had, nothing is written.
 */
AMEQ_API void fdCpxHannSmoothing(const double* inRe, const double* inIm, double* outRe,
                                 double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                 double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpCpxHannSmoothing: one of the nine pieces (part 0..8, see above) of fdCpxHannSmoothing with the
 * same other arguments; parts 0..7 take the same scratch (nothing written if it cannot be had),
 * part 8 allocates nothing.
 */
AMEQ_API void fdpCpxHannSmoothing(const double* inRe, const double* inIm, double* outRe,
                                  double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                  double fHigh, int32_t fs, int32_t part,
                                  int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdCpxRectSmoothing: rectangular smoothing of a complex half spectrum held as two arrays; outRe and
 * outIm are bit for bit what fdRectSmoothing gives for inRe and for inIm. Arrays as in
 * fdCpxHannSmoothing. Allocates nothing.
 */
AMEQ_API void fdCpxRectSmoothing(const double* inRe, const double* inIm, double* outRe,
                                 double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                 double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpCpxRectSmoothing: one of the nine pieces (part 0..8, see above) of fdCpxRectSmoothing with the
 * same other arguments. Allocates nothing.
 */
AMEQ_API void fdpCpxRectSmoothing(const double* inRe, const double* inIm, double* outRe,
                                  double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                  double fHigh, int32_t fs, int32_t part,
                                  int32_t nfft) AMEQ_NOEXCEPT;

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

#if defined(__cplusplus)
}
#endif

#endif /* AMEQ_H */
