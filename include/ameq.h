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

/*
 * FFT sizes and tables (every transform below). nfft is a power of two. The first transform of each
 * size and direction builds its tables (twiddle factors, bit-reversed indices) and keeps them for
 * the life of the process (8*nfft bytes per twiddle direction, 4*nfft bytes of indices); later
 * transforms only read them. A twiddle table holds exact constants at the multiples of pi/4 and one
 * cos/sin evaluation per index of the first octant, the rest by symmetry. Thread safety: transforms may run concurrently on separate arrays,
 * also the first ones of a size; a table is built privately and published atomically. If a table
 * cannot be allocated, the transform returns without writing any output (a later call tries again).
 * An nfft outside a transform's range or not a power of two makes it return without writing; a
 * negative n counts as 0. No transform allocates anything besides the cached tables. Faster loops
 * for wider vector units are chosen at run time and give the same bits on every processor.
 */

/*
 * cFFT: radix-2 transform of nfft complex points, out of place.
 *   forward:  out[k] = sum_m x[m] * e^(-2*pi*i*k*m/nfft), unscaled;
 *   inverse:  out[m] = (1/nfft) * sum_k x[k] * e^(+2*pi*i*k*m/nfft), the factor 1.0/nfft applied
 *             to every input value as it is reordered (the only scaling).
 *   in       [2*n] interleaved complex input (re at 2k, im at 2k+1); only the first min(n, nfft)
 *            values are read; never written.
 *   n        number of input values; fewer than nfft are padded with zeros, more are cut to the
 *            first nfft (nothing is folded in); 0 or less gives an all-zero out.
 *   work     [2*nfft] scratch; afterwards it holds the stage before the last.
 *   out      [2*nfft] the transform, interleaved complex.
 *   nfft     1 ..= 2^23, a power of two. Size 1 is the identity: out[0] = in[0] (or 0 for n <= 0),
 *            work untouched.
 *   inverse  non-zero: inverse transform with scaling 1/nfft.
 * in, work and out must not overlap.
 */
AMEQ_API void cFFT(const double* in, int32_t n, double* work, double* out, int32_t nfft,
                   ameq_flag inverse) AMEQ_NOEXCEPT;

/*
 * cdFFT: spectra of two real sequences at once: A packed as the real parts of in, B as the
 * imaginary parts. One forward cFFT of in gives Z in outA (outB as its scratch); then for
 * k = 1 .. nfft/2-1, with Z[k] = (a, b) and Z[nfft-k] = (c, d):
 *   outA[k] = (0.5*(a + c), 0.5*(b - d)),  outB[k] = (0.5*(b + d), 0.5*(c - a)),
 * and bins 0 and nfft/2 are real: outA = Z.re, outB = Z.im there.
 *   in        [2*n] interleaved complex input; never written.
 *   n         number of input values, padded or cut to nfft as in cFFT; 0 or less counts as 0.
 *   outA      [2*nfft] spectrum of A, interleaved complex.
 *   outB      [2*nfft] spectrum of B (and scratch).
 *   nfft      2 ..= 2^23, a power of two.
 *   halfOnly  non-zero: only bins 0 .. nfft/2 of both are written as spectra; above them outA keeps
 *             the raw Z and outB scratch values. Zero: bins nfft-k = conj of bins k, two full spectra.
 * in, outA and outB must not overlap.
 */
AMEQ_API void cdFFT(const double* in, int32_t n, double* outA, double* outB, int32_t nfft,
                    ameq_flag halfOnly) AMEQ_NOEXCEPT;

/* ---- Real FFT and power spectrum -------------------------------------------------------------- */

/*
 * Real transforms. With M = nfft/2 and W[k] = e^(-2*pi*i*k/nfft), the samples are packed as M
 * complex values (even samples as real parts, odd ones as imaginary parts) and run through cFFT
 * at size M; a split step after it (rFFT) or a merge step before it (rIFFT) turns that into the
 * real transform. Sizes, tables, failure and thread safety as for the complex transforms above.
 * A full spectrum is nfft interleaved complex bins (bin nfft-k = conj bin k); a half spectrum is
 * bins 0 .. M (nfft+2 doubles), DC first and Nyquist last, both with imaginary part exactly 0.
 */

/*
 * rFFT: the unscaled forward transform of a real signal. With Z the size-M transform of the packed
 * samples, Z[k] = (a, b) and Z[M-k] = (c, d), W[k] = (wr, wi):
 *   bin 0 = (Z[0].re + Z[0].im, 0),  bin M = (Z[0].re - Z[0].im, 0),
 *   bin k = (0.5*((a + c) + wr*(b + d) + wi*(a - c)), 0.5*((b - d) - wr*(a - c) + wi*(b + d)))
 * for k = 1 .. M-1.
 *   in        [n] real signal; never written.
 *   n         number of samples; fewer than nfft are padded with zeros, more are cut to the first
 *             nfft. An odd n uses every sample, as if the signal were padded with one zero sample.
 *             0 or less gives an all-zero spectrum.
 *   out       [2*nfft] full spectrum, or half spectrum if halfOnly; also the scratch of the
 *             transform: Z is computed into its upper half, and with halfOnly bins M+1 .. nfft-1
 *             keep Z[1 .. M-1] and are not part of the result.
 *   nfft      2 ..= 2^23, a power of two (2 gives the exact two-point transform).
 *   halfOnly  non-zero: only bins 0 .. M are written as spectrum.
 * in must not overlap out.
 */
AMEQ_API void rFFT(const double* in, int32_t n, double* out, int32_t nfft,
                   ameq_flag halfOnly) AMEQ_NOEXCEPT;

/*
 * rIFFT: the real signal of a half spectrum, scaled by 1/nfft, so that rIFFT of the output of rFFT
 * gives back the signal. The merged spectrum, for k = 1 .. M-1 with X[k] = (a, b), X[M-k] = (c, d):
 *   work[0] = (0.5*(X[0].re + X[M].re), 0.5*(X[0].re - X[M].re)),
 *   work[k] = (0.5*((a + c) - wr*(b + d) + wi*(a - c)), 0.5*((b - d) + wr*(a - c) + wi*(b + d))),
 * then an inverse cFFT of size M (scaling 1/M) from work into out.
 *   in    [nfft+2] half spectrum, bins 0 .. M; the imaginary parts of bins 0 and M, and anything
 *         above bin M, are not read.
 *   work  [2*nfft] scratch: the merged spectrum in its lower half, the transform's stage buffer in
 *         its upper half.
 *   out   [nfft] real signal. May be the same array as in (the spectrum is read completely before
 *         out is written).
 *   nfft  2 ..= 2^23, a power of two (2 gives the exact two-point inverse).
 * work must not overlap in or out.
 */
AMEQ_API void rIFFT(const double* in, double* work, double* out, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * rPSD: one-sided power spectrum of a real signal of nfft samples, linear and in dB. With
 * p(k) = re^2 + im^2 of bin k of rFFT(in, nfft, spec, nfft, halfOnly):
 *   psd[0] = p(0) + 1e-20,  psd[M] = p(M) + 1e-20,  psd[k] = 2*p(k) + 1e-20 for k = 1 .. M-1,
 *   psdDb[k] = 10*log10(psd[k]).
 * No division by nfft or by a window power; 1e-20 is added to every bin (an all-zero signal gives
 * -200 dB).
 *   in     [nfft] real signal; never written.
 *   spec   [2*nfft] receives the half spectrum as rFFT with halfOnly writes it (and is its scratch).
 *   psd    [M+1] power per bin.
 *   psdDb  [M+1] psd in dB.
 *   nfft   2 ..= 2^23, a power of two.
 * The four arrays must be distinct and must not overlap.
 */
AMEQ_API void rPSD(const double* in, double* spec, double* psd, double* psdDb,
                   int32_t nfft) AMEQ_NOEXCEPT;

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

#if defined(__cplusplus)
}
#endif

#endif /* AMEQ_H */
