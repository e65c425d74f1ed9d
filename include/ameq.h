/*
 * ameq: numeric signal processing for audio measurement and automatic equalisation.
 *
 * The one public header of libameq (with ameq_version.h and ameq_grid.h, which it includes). Every
 * function is a plain C function; the caller owns every array it passes (inputs, outputs and
 * scratch) and the library keeps no pointer to one after a call returns. Real values are IEEE-754
 * doubles (single precision only in the track plot); counts, sizes, indices, sample rates and bell
 * frequencies are 32-bit signed integers; flags are one byte, any non-zero value meaning true.
 *
 * Each function's comment reads in one order: what the caller gets, with the sizes of the arrays;
 * the parameters (inputs and outputs); which arrays may be the same; when nothing is written; threads;
 * and, under the heading "Arithmetic", the computation that defines the results to the last bit.
 * An array written [len] holds len elements.
 *
 * Conventions that hold for every function:
 *  - Nothing is validated beyond what a function's comment says: array lengths, value ranges and
 *    which arrays may coincide are the caller's contract. Where an output may be the same array as an
 *    input, each element is read before it is written.
 *  - A count of 0 or less makes a per-element function write nothing unless its comment says
 *    otherwise. The arrays that such a count counts are then neither read nor written and may be
 *    NULL; each comment names the other places where a NULL pointer is allowed.
 *  - A function that needs scratch memory takes it from the heap for the length of the call. If that
 *    allocation (or an FFT table) cannot be had, it returns without writing any output, and a function
 *    with an integer result returns 0.
 *  - Every conversion from double to integer truncates toward zero (saturating; NaN gives 0).
 *  - Threads: the library starts no thread and takes no lock. Functions may run concurrently on
 *    separate arrays. The only shared state is the process-wide cache of FFT tables, which is filled
 *    safely on first use, also from several threads at once.
 *  - Results are defined to the last bit by the arithmetic each function documents; the library is
 *    built without fused multiply-add contraction or unsafe math.
 *  - NaN: "the same result" (on every processor, with every set of vector loops, in every release)
 *    means the same bits for every result that is not a NaN (signed zeros and infinities included),
 *    and a NaN exactly where the arithmetic gives a NaN; the sign and payload of a NaN are not part
 *    of the result. IEEE 754 leaves them open for an operation on NaNs, x86 passes on one operand's
 *    NaN, and a compiler may swap the operands of a commutative + or *.
 */
#ifndef AMEQ_H
#define AMEQ_H

#include <stdint.h>

#include "ameq_version.h" /* AMEQ_VERSION_MAJOR, _MINOR, _PATCH, AMEQ_VERSION_STRING */
#include "ameq_grid.h"    /* the bell grid: Q and gain tables, design rate, effective Q */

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

/* ---- Codes ------------------------------------------------------------------------------------ */

/* cFFT, inverse */
#define AMEQ_FFT_FORWARD 0
#define AMEQ_FFT_INVERSE 1

/* cdFFT and rFFT, halfOnly */
#define AMEQ_FULL_SPECTRUM 0
#define AMEQ_HALF_SPECTRUM 1

/* Smoothing, fullBand: the band fLow .. fHigh, or every bin */
#define AMEQ_BAND_EDGES 0
#define AMEQ_FULL_BAND 1
/* Smoothing, part of the fdp... functions: 0 .. AMEQ_SMOOTHING_PARTS - 1; the last copies the bins
 * outside the band */
#define AMEQ_SMOOTHING_PARTS 9
#define AMEQ_SMOOTHING_COPY_PART 8

/* fdAeqIirFindBellQ: the result when no bell was scored */
#define AMEQ_NO_BELL_SCORE (-1e10)

/* fdAeqCorrUpdateCurve, notch: a band window, or a notch cut into the weights (any non-zero value) */
#define AMEQ_CORR_WINDOW 0
#define AMEQ_CORR_NOTCH 1

/* fdAeqFirCut, mode: how the lead (the taps ahead of time zero) is chosen */
#define AMEQ_FIR_CUT_LEAD_MS 0      /* trunc(48*preMs) */
#define AMEQ_FIR_CUT_ENERGY_MAX 1   /* energy rule, factor 1.0000001: the most energy */
#define AMEQ_FIR_CUT_ENERGY_SHORT 2 /* energy rule, factor 1.003 */
#define AMEQ_FIR_CUT_ENERGY 3       /* energy rule, factor 1.0005 (also every other unnamed value) */
#define AMEQ_FIR_CUT_HALF 4         /* taps/2: a linear-phase cut centred on time zero */
#define AMEQ_FIR_CUT_MIN_PHASE 5    /* minimum phase from the level alone; lead 0 */

/* ComputePlotXY, freqPlot */
#define AMEQ_PLOT_GENERAL 0
#define AMEQ_PLOT_FREQUENCY 1
/* ComputePlotXY, altMode of a frequency plot */
#define AMEQ_PLOT_LOG_FREQ 0
#define AMEQ_PLOT_LIN_FREQ 1
/* ComputePlotXY, altMode of a general plot */
#define AMEQ_PLOT_SCALED_Y 0
#define AMEQ_PLOT_NORMALISED_Y 1

/* ---- Complex FFT ------------------------------------------------------------------------------ */

/*
 * Every transform below (and every function that runs one) takes a size nfft that is a power of
 * two. The first transform of each size and direction builds its tables and keeps them for the life
 * of the process: 8*nfft bytes per twiddle direction and 4*nfft bytes of bit-reversed indices; later
 * transforms of that size only read them and allocate nothing. An nfft outside a transform's range
 * or not a power of two makes it return without writing; so does a table that cannot be allocated
 * (a later call tries again). A negative input count n counts as 0.
 * Threads: transforms may run concurrently on separate arrays, also the first ones of a size (a table
 * is built privately and published atomically).
 * The loops for wider vector units (SSE2, AVX2, AVX-512, chosen once at run time, never fused
 * multiply-adds) give the same result on every processor (NaN: see the conventions at the top); a
 * build with AMEQ_VECTOR_PATHS=OFF runs the plain loops only.
 */

/*
 * cFFT: the transform of nfft complex points into out, 2*nfft doubles (nfft interleaved complex
 * values), forward and unscaled or inverse and scaled by 1/nfft.
 *   in       [2*min(n, nfft)] interleaved complex input (re at 2k, im at 2k+1); never written.
 *            May be NULL when n <= 0.
 *   n        number of input values; fewer than nfft are padded with zeros, more are cut to the
 *            first nfft (nothing is folded in); 0 or less gives an all-zero out.
 *   work     [2*nfft] scratch; afterwards it holds the stage before the last.
 *   out      [2*nfft] out: the transform, interleaved complex.
 *   nfft     1 ..= 2^23, a power of two. Size 1 is the identity: out[0] = in[0] (or 0 for n <= 0),
 *            work untouched.
 *   inverse  AMEQ_FFT_INVERSE (non-zero): the inverse transform; AMEQ_FFT_FORWARD (0): forward.
 * Aliasing: in, work and out must not overlap.
 * Writes nothing: nfft out of range; a table that cannot be had.
 * Threads: see above.
 * Arithmetic: radix-2, out of place.
 *   forward:  out[k] = sum_m x[m] * e^(-2*pi*i*k*m/nfft), unscaled;
 *   inverse:  out[m] = (1/nfft) * sum_k x[k] * e^(+2*pi*i*k*m/nfft), the factor 1.0/nfft applied
 *             to every input value as it is reordered (the only scaling).
 */
AMEQ_API void cFFT(const double* in, int32_t n, double* work, double* out, int32_t nfft,
                   ameq_flag inverse) AMEQ_NOEXCEPT;

/*
 * cdFFT: the spectra of two real sequences at once, A packed as the real parts of in and B as the
 * imaginary parts: outA and outB, 2*nfft doubles each (nfft interleaved complex bins), or with
 * halfOnly the half spectra, bins 0 .. nfft/2, in the first nfft + 2 doubles of each.
 *   in        [2*min(n, nfft)] interleaved complex input; never written. May be NULL when n <= 0.
 *   n         number of input values, padded or cut to nfft as in cFFT; 0 or less counts as 0.
 *   outA      [2*nfft] out: spectrum of A, interleaved complex.
 *   outB      [2*nfft] out: spectrum of B (and scratch).
 *   nfft      2 ..= 2^23, a power of two.
 *   halfOnly  AMEQ_HALF_SPECTRUM (non-zero): only bins 0 .. nfft/2 of both are written as spectra;
 *             above them outA keeps the raw Z and outB scratch values. AMEQ_FULL_SPECTRUM (0): bins
 *             nfft-k are the conjugates of bins k, two full spectra.
 * Aliasing: in, outA and outB must not overlap.
 * Writes nothing: nfft out of range; a table that cannot be had.
 * Threads: see above.
 * Arithmetic: one forward cFFT of in gives Z in outA (outB as its scratch); then for
 * k = 1 .. nfft/2-1, with Z[k] = (a, b) and Z[nfft-k] = (c, d):
 *   outA[k] = (0.5*(a + c), 0.5*(b - d)),  outB[k] = (0.5*(b + d), 0.5*(c - a)),
 * and bins 0 and nfft/2 are real: outA = Z.re, outB = Z.im there.
 */
AMEQ_API void cdFFT(const double* in, int32_t n, double* outA, double* outB, int32_t nfft,
                    ameq_flag halfOnly) AMEQ_NOEXCEPT;

/* ---- Real FFT and power spectrum -------------------------------------------------------------- */

/*
 * A full spectrum is nfft interleaved complex bins (bin nfft-k = conj bin k); a half spectrum is
 * bins 0 .. nfft/2 (nfft + 2 doubles), DC first and Nyquist last, both with imaginary part exactly
 * 0. Sizes, tables, failure and threads as for the complex transforms above. With M = nfft/2 and
 * W[k] = e^(-2*pi*i*k/nfft) = (wr, wi), the real transforms pack the samples as M complex values
 * (even samples as real parts, odd ones as imaginary parts) and run cFFT at size M; a split step
 * after it (rFFT) or a merge step before it (rIFFT) turns that into the real transform.
 */

/*
 * rFFT: the unscaled spectrum of a real signal in out, 2*nfft doubles: the full spectrum, or with
 * halfOnly the half spectrum in the first nfft + 2 doubles (the rest is scratch).
 *   in        [min(n, nfft)] real signal; never written. May be NULL when n <= 0.
 *   n         number of samples; fewer than nfft are padded with zeros, more are cut to the first
 *             nfft. An odd n uses every sample, as if the signal were padded with one zero sample.
 *             0 or less gives an all-zero spectrum.
 *   out       [2*nfft] out: the spectrum; also the scratch of the transform: Z is computed into its
 *             upper half, and with halfOnly bins M+1 .. nfft-1 keep Z[1 .. M-1] and are not part of
 *             the result.
 *   nfft      2 ..= 2^23, a power of two (2 gives the exact two-point transform).
 *   halfOnly  AMEQ_HALF_SPECTRUM (non-zero): only bins 0 .. M are written as spectrum;
 *             AMEQ_FULL_SPECTRUM (0): all nfft bins.
 * Aliasing: in must not overlap out.
 * Writes nothing: nfft out of range; a table that cannot be had.
 * Threads: see above.
 * Arithmetic: with Z the size-M transform of the packed samples, Z[k] = (a, b) and Z[M-k] = (c, d):
 *   bin 0 = (Z[0].re + Z[0].im, 0),  bin M = (Z[0].re - Z[0].im, 0),
 *   bin k = (0.5*((a + c) + wr*(b + d) + wi*(a - c)), 0.5*((b - d) - wr*(a - c) + wi*(b + d)))
 * for k = 1 .. M-1.
 */
AMEQ_API void rFFT(const double* in, int32_t n, double* out, int32_t nfft,
                   ameq_flag halfOnly) AMEQ_NOEXCEPT;

/*
 * rIFFT: the real signal of a half spectrum in out, nfft samples, scaled by 1/nfft, so that rIFFT of
 * the output of rFFT gives back the signal.
 *   in    [nfft+2] half spectrum, bins 0 .. M; the imaginary parts of bins 0 and M, and anything
 *         above bin M, are not read.
 *   work  [2*nfft] scratch: the merged spectrum in its lower half, the transform's stage buffer in
 *         its upper half.
 *   out   [nfft] out: the real signal.
 *   nfft  2 ..= 2^23, a power of two (2 gives the exact two-point inverse).
 * Aliasing: out may be the same array as in (the spectrum is read completely before out is
 * written); work must not overlap in or out.
 * Writes nothing: nfft out of range; a table that cannot be had.
 * Threads: see above.
 * Arithmetic: the merged spectrum, for k = 1 .. M-1 with X[k] = (a, b), X[M-k] = (c, d):
 *   work[0] = (0.5*(X[0].re + X[M].re), 0.5*(X[0].re - X[M].re)),
 *   work[k] = (0.5*((a + c) - wr*(b + d) + wi*(a - c)), 0.5*((b - d) + wr*(a - c) + wi*(b + d))),
 * then an inverse cFFT of size M (scaling 1/M) from work into out.
 */
AMEQ_API void rIFFT(const double* in, double* work, double* out, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * rPSD: the one-sided power spectrum of a real signal of nfft samples: psd and psdDb, nfft/2 + 1
 * values each (linear and in dB), and the half spectrum in spec.
 *   in     [nfft] real signal; never written.
 *   spec   [2*nfft] out: the half spectrum as rFFT with halfOnly writes it (and its scratch).
 *   psd    [nfft/2 + 1] out: power per bin.
 *   psdDb  [nfft/2 + 1] out: psd in dB.
 *   nfft   2 ..= 2^23, a power of two.
 * Aliasing: the four arrays must be distinct and must not overlap.
 * Writes nothing: nfft out of range; a table that cannot be had.
 * Threads: see above.
 * Arithmetic: with p(k) = re^2 + im^2 of bin k of rFFT(in, nfft, spec, nfft, halfOnly):
 *   psd[0] = p(0) + 1e-20,  psd[M] = p(M) + 1e-20,  psd[k] = 2*p(k) + 1e-20 for k = 1 .. M-1,
 *   psdDb[k] = 10*log10(psd[k]).
 * No division by nfft or by a window power; 1e-20 is added to every bin (an all-zero signal gives
 * -200 dB).
 */
AMEQ_API void rPSD(const double* in, double* spec, double* psd, double* psdDb,
                   int32_t nfft) AMEQ_NOEXCEPT;

/* ---- Spectrum conversions --------------------------------------------------------------------- */

/*
 * Element-wise conversions over n bins. cpx is an interleaved complex array (bin i: real part at 2i,
 * imaginary part at 2i+1), usually a half spectrum. n <= 0 writes nothing (NULL arrays allowed).
 * None allocates; threads: any number of calls at once on separate arrays.
 */

/*
 * fdMagn: the linear magnitude of each bin, n values.
 *   cpx  [2n] complex bins.   mag  [n] out: linear magnitudes.
 * Aliasing: mag may be the very array cpx.
 * Arithmetic: mag[i] = sqrt(re^2 + im^2) (no guard: a zero bin gives 0).
 */
AMEQ_API void fdMagn(const double* cpx, double* mag, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagndB: the level in dB of each bin from its power, n values.
 *   cpx  [2n] complex bins.   magDb  [n] out: levels in dB.
 * Aliasing: magDb may be the very array cpx.
 * Arithmetic: magDb[i] = 10*log10(re^2 + im^2 + 1e-20); a zero bin gives -200 dB.
 */
AMEQ_API void fdMagndB(const double* cpx, double* magDb, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagnToMagndB: linear magnitudes as levels in dB, n values.
 *   mag  [n] linear magnitudes.   magDb  [n] out: levels in dB.
 * Aliasing: magDb may be the same array as mag.
 * Arithmetic: magDb[i] = 20*log10(mag[i] + 1e-10); magnitude 0 gives -200 dB, 1 gives about
 * 8.7e-10 dB. A magnitude below -1e-10 gives NaN.
 */
AMEQ_API void fdMagnToMagndB(const double* mag, double* magDb, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagndBToMagn: levels in dB as linear magnitudes, n values.
 *   magDb  [n] levels in dB.   mag  [n] out: linear magnitudes.
 * Aliasing: mag may be the same array as magDb.
 * Arithmetic: mag[i] = pow(10, 0.05*magDb[i]).
 */
AMEQ_API void fdMagndBToMagn(const double* magDb, double* mag, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdPhase: the phase of each bin, n values, the last one 0.
 *   cpx  [2n] complex bins; the last bin (the Nyquist bin of a half spectrum) is not read.
 *   phase  [n] out: radians in (-pi, pi].
 * Aliasing: phase must not overlap cpx.
 * Arithmetic: phase[i] = atan2(im, re) for i < n-1; phase[n-1] = 0, so n = 1 gives 0.
 */
AMEQ_API void fdPhase(const double* cpx, double* phase, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagnPhaseToCpx: complex bins from levels and phases, n interleaved values (2n doubles).
 *   magDb  [n] levels in dB (not linear magnitudes).   phase  [n] radians.
 *   cpx    [2n] out: complex bins.
 * Aliasing: cpx must not overlap either input.
 * Arithmetic: cpx[i] = (m*cos(phase[i]), m*sin(phase[i])) with m = pow(10, 0.05*magDb[i]), the
 * magnitude of fdMagndBToMagn.
 */
AMEQ_API void fdMagnPhaseToCpx(const double* magDb, const double* phase, double* cpx,
                               int32_t n) AMEQ_NOEXCEPT;

/* ---- Phase tools ------------------------------------------------------------------------------ */

/*
 * Element-wise over n values; n <= 0 writes nothing (NULL arrays allowed). None allocates; threads:
 * any number of calls at once on separate arrays.
 */

/*
 * fdUnwrapPhase: the phase with whole turns added so that no step between neighbours is pi or more,
 * n values.
 *   phase  [n] radians.   out  [n] out: radians.
 * Aliasing: out must not overlap phase.
 * Arithmetic: out[0] = phase[0]; for i >= 1, with d = phase[i] - phase[i-1] (always between the
 * input values) and a running correction S from 0: if |d| >= pi, k = floor((d + pi)*0.15915494309189535)
 * as an integer, w = d - k*6.283185307179586 (the step wrapped into [-pi, pi)), w = pi instead when
 * w is exactly -pi and d > 0, and S += w - d; then out[i] = phase[i] + S. A step of exactly +-pi is
 * kept; a step of 3 pi becomes pi, of -3 pi becomes -pi.
 */
AMEQ_API void fdUnwrapPhase(const double* phase, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdWrapPhase: each phase wrapped into [-pi, pi), n values; pi itself wraps to -pi.
 *   phase  [n] radians.   out  [n] out: radians.
 * Aliasing: out may be the same array as phase.
 * Arithmetic: out[i] = phase[i] - 2pi*floor((phase[i] + pi)*0.15915494309189535).
 */
AMEQ_API void fdWrapPhase(const double* phase, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdGroupDelayMs: the group delay by backward differences in milliseconds, n values, out[0] = 0.
 *   freq   [n] frequencies, Hz (equal neighbours divide by zero, as IEEE arithmetic gives).
 *   phase  [n] unwrapped phase, radians (wrap points give spikes).
 *   out    [n] out: ms.
 * Aliasing: out must not overlap freq or phase.
 * Arithmetic: out[0] = 0, out[i] = (phase[i-1] - phase[i])*159.15494309189535 / (freq[i] - freq[i-1]).
 */
AMEQ_API void fdGroupDelayMs(const double* freq, const double* phase, double* out,
                             int32_t n) AMEQ_NOEXCEPT;

/* ---- Spectral products and convolution -------------------------------------------------------- */

/*
 * fdCpxMul: the products of n pairs of complex values, n interleaved values (2n doubles).
 *   a, b  [2n] factors.   out  [2n] out: product.   n <= 0 writes nothing (NULL arrays allowed).
 * Aliasing: out may be the same array as a or b (each value's four inputs are read before its two
 * outputs are written).
 * Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic: out[i] = a[i]*b[i] = (ar*br - ai*bi, ar*bi + ai*br).
 */
AMEQ_API void fdCpxMul(const double* a, const double* b, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdConv: the linear convolution of x and h in out, N = NextNumPowerOfTwo(nx + nh - 1) values (at
 * least 2): out[0 .. nx+nh-2] is the convolution, unscaled, and out[nx+nh-1 .. N-1] is zero up to
 * rounding.
 *   x    [nx] first signal.    nx  at least 1.
 *   h    [nh] second signal.   nh  at least 1.
 *   out  [N] out: the result.
 * Aliasing: out may be the same array as x or h if it holds N values.
 * Writes nothing: nx or nh below 1 (nothing is read then, and any of the three may be NULL);
 * nx + nh - 1 above 2^23 (the largest transform); a failing allocation (one block of 6*N doubles) or
 * FFT table.
 * Threads: as for the transforms (see "Complex FFT").
 * Arithmetic: out[k] = sum_m x[m]*h[k-m] as the half spectra of x and of h (rFFT at size N, each
 * padded with zeros), multiplied as fdCpxMul does in bins 1 .. N/2-1 and from the real parts alone in
 * bins 0 and N/2 (x0*h0, imaginary part 0), and rIFFT of that product.
 */
AMEQ_API void fdConv(const double* x, int32_t nx, const double* h, int32_t nh, double* out) AMEQ_NOEXCEPT;

/*
 * fdDeconv: the regularised circular deconvolution of rec by ref over nfft samples, nfft values.
 *   rec  [nfft] recorded signal (numerator).   ref  [nfft] reference or excitation (denominator).
 *   out  [nfft] out: the deconvolved signal.
 *   eps  added to the reference's power in every bin; 0 divides plainly (a bin where the reference
 *        has no power then divides by zero).
 *   nfft transform length, a power of two, 2 .. 2^23. Choose it large enough that the response
 *        sought does not wrap around.
 * Aliasing: out may be the same array as rec or ref.
 * Writes nothing: any other nfft; a failing allocation (one block of 4*nfft doubles) or FFT table.
 * Threads: as for the transforms (see "Complex FFT").
 * Arithmetic: out = IFFT(Y*conj(X)/(|X|^2 + eps)) with Y, X the rFFT spectra of rec and ref: bins
 * 1 .. nfft/2-1 as m = 1/(xr^2 + xi^2 + eps), (yr*xr + yi*xi)*m, (yi*xr - yr*xi)*m; bins 0 and
 * nfft/2 as x*y/(x^2 + eps) on their real parts; then rIFFT.
 */
AMEQ_API void fdDeconv(const double* rec, const double* ref, double* out, double eps,
                       int32_t nfft) AMEQ_NOEXCEPT;

/* ---- Minimum phase and time-domain synthesis -------------------------------------------------- */

/*
 * fdMinimumPhase: the minimum-phase impulse response of a linear magnitude, nfft samples. A flat
 * magnitude of 1 gives a pulse of 1 + 1e-5 at sample 0.
 *   mag   [nfft/2 + 1] linear magnitude of bins 0 .. nfft/2.
 *   out   [nfft] out: the impulse response. It holds the cepstrum between the steps; it is written
 *         only once the block and every FFT table are in hand.
 *   nfft  transform length, a power of two, 2 .. 2^23.
 * Aliasing: out may be the same array as mag.
 * Writes nothing: any other nfft; a failing allocation (one block of 4*nfft doubles) or FFT table.
 * Threads: as for the transforms (see "Complex FFT").
 * Arithmetic: by the real cepstrum: c = IFFT(ln(mag + 1e-5)) (the 1e-5 floors the level at about
 * -100 dB); the cepstrum is folded (c[1 .. nfft/2-1] doubled, c[nfft/2+1 .. nfft-1] zeroed, c[0]
 * and c[nfft/2] kept; not for nfft = 2); out = IFFT(exp(FFT(c))).
 */
AMEQ_API void fdMinimumPhase(const double* mag, double* out, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdMagnPhaseToTd: a window of outLen samples of the circular impulse response of a level and phase,
 * beginning preSamples before time zero, so the pre-ringing that wrapped to the end stands in front.
 *   magDb       [nfft/2 + 1] levels in dB.   phase  [nfft/2 + 1] phases in radians.
 *   out         [outLen] out: the window.
 *   outLen      samples in the window.
 *   preSamples  samples placed before time zero; the contract is 0 <= preSamples <= outLen,
 *               preSamples <= nfft and outLen - preSamples <= nfft.
 *   nfft        transform length, a power of two, 2 .. 2^23.
 * Aliasing: out may be the same array as magDb or phase.
 * Outside the contract the copy is clamped to the window and to the response: only out[0 .. outLen-1]
 * whose time i - preSamples lies in -nfft .. nfft-1 is written (a negative preSamples starts the
 * window after time zero); the rest of out keeps its values.
 * Writes nothing: outLen <= 0 (out may then be NULL); any other nfft; a failing allocation (one
 * block of 6*nfft doubles) or FFT table.
 * Threads: as for the transforms (see "Complex FFT").
 * Arithmetic: the half spectrum is built as fdMagnPhaseToCpx does (pow(10, 0.05*magDb)*(cos phase,
 * sin phase)), its inverse real FFT T taken (nfft samples, time zero at T[0], time -m at
 * T[nfft - m]), and out[i] is the response at time i - preSamples: T[nfft - preSamples + i] for
 * i < preSamples, T[i - preSamples] from there on.
 */
AMEQ_API void fdMagnPhaseToTd(const double* magDb, const double* phase, double* out, int32_t outLen,
                              int32_t preSamples, int32_t nfft) AMEQ_NOEXCEPT;

/* ---- Inversion against a target --------------------------------------------------------------- */

/*
 * fdMagnInvWithTarget: the correction in dB that inverts a measurement against a target, bin by bin,
 * regularised and capped: n values.
 *   measDb, targetDb, baseDb  [n] levels, dB.   weight  [n] factor of the correction per bin.
 *   reg     regularisation on the scale of a power ratio.   maxDb  upper cap, dB.
 *   out     [n] out: correction, dB.
 *   n       bins; n <= 0 writes nothing (NULL arrays allowed).
 * Aliasing: out may be the same array as any input.
 * Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic: with d = measDb[i] - targetDb[i],
 *   v = baseDb[i] + weight[i]*(d - 20*log10(reg + 10^(0.1*d)))  if weight[i] > 0,
 *   v = baseDb[i]                                                 otherwise (zero, negative, NaN),
 *   out[i] = v if v <= maxDb, else maxDb (a NaN v gives maxDb).
 * The term is 20*log10(r/(r^2 + reg)) with r = 10^(d/20): reg = 0 gives exactly -d; reg > 0 bounds
 * the boost of a dip by 1/(2*sqrt(reg)), reached at r = sqrt(reg).
 */
AMEQ_API void fdMagnInvWithTarget(const double* measDb, const double* targetDb, const double* baseDb,
                                  double reg, double maxDb, const double* weight, double* out,
                                  int32_t n) AMEQ_NOEXCEPT;

/*
 * fdPhaseInv: a phase correction, n values, that inverts a blend of two phase curves in a weighted
 * band and fades to whole turns at fMax.
 *   freq       [n] bin frequencies, Hz, ascending.
 *   phase      [n] phase inverted where the weight is 1, radians (unwrapped).
 *   basePhase  [n] phase inverted where the weight is 0, radians; sets the offset p0.
 *   weight     [n] blend weight per bin.
 *   fFade      requested start of the fade, Hz.   fMax  upper limit of the correction, Hz, positive.
 *   out        [n] out: correction, radians.
 *   n          bins, at least 2 by contract; n <= 0 writes nothing (NULL arrays allowed).
 * Aliasing: out must not overlap any input.
 * With no positive weight from bin 1 on (or n = 1) out is all zero and no input is read beyond
 * weight. Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic:
 *  1. out[0] = 0; bandStart is the first k >= 1 with weight[k] > 0, out[k] = 0 below it.
 *  2. p0 = basePhase[bandStart - 1].
 *  3. For i = bandStart .. while freq[i] <= fMax:
 *     out[i] = p0 + (weight[i] - 1)*basePhase[i] - weight[i]*phase[i]; bandEnd is the first bin
 *     not inverted (above fMax, or n).
 *  4. endPhase = trunc(out[bandEnd-1]*0.15915494309189535)*6.283185307179586, the whole turns next
 *     to the last inverted value, towards zero (0 when nothing was inverted).
 *  5. fStart = fFade clamped to 0.794*fMax .. 0.891*fMax.
 *  6. With f1 the first inverted bin with freq[f1] > fStart, j0 = f1 - 1 and
 *     step = 1/(bandEnd - f1 + 1): out[idx] = (1 - fade)*out[idx] + fade*endPhase with
 *     fade = step*(idx - j0 + 1) for idx = j0 .. bandEnd-1, so the last inverted bin is endPhase.
 *     When no inverted bin lies above fStart, the inverted bins keep their inverted values.
 *  7. out[k] = endPhase for k = bandEnd .. n-1.
 */
AMEQ_API void fdPhaseInv(const double* freq, const double* phase, const double* basePhase,
                         const double* weight, double fFade, double fMax, double* out,
                         int32_t n) AMEQ_NOEXCEPT;

/* ---- Smoothing -------------------------------------------------------------------------------- */

/*
 * Fractional-octave smoothing of a half spectrum (bins 0 .. half, half = nfft >> 1): every bin k of
 * a band is replaced by a weighted mean of the bins k-n .. k+n around it, the half-width
 * n = trunc(k*spread) growing in proportion to frequency; the bins outside the band are copied.
 * Common parameters:
 *   octaves   smoothing width in octaves (1/3: third-octave); values above 2 act as 2.
 *   fullBand  AMEQ_FULL_BAND (non-zero): the band is every bin, kStart = 0 .. kEnd = half, and fLow,
 *             fHigh are not read. AMEQ_BAND_EDGES (0): the band runs from fLow to fHigh.
 *   fLow, fHigh  band edges in Hz, 0 .. fs/2.
 *   fs        sample rate in Hz, > 0.
 *   part      (fdp... functions only) 0 .. AMEQ_SMOOTHING_PARTS - 1, which of the nine pieces of the
 *             work this call does.
 *   nfft      FFT length the spectrum came from, >= 1 (a power of two is not required).
 * Every array holds at least half + 1 doubles; bins above half are never read or written, so a
 * full spectrum may be passed.
 * Aliasing: no output array may overlap an input array (each sum reads bins below its centre) or
 * another output array; overlapping arrays are not detected.
 * Writes nothing (checked out-of-contract input): octaves negative or NaN, fs <= 0, nfft < 1, a band
 * edge outside 0 .. half (the band's first or last bin as the band rule truncates fLow and fHigh, so
 * an edge a little beyond 0 Hz or fs/2 that still truncates into 0 .. half is accepted), part
 * outside 0 .. 8. Every fdp... call, part 8 included, makes the same checks as the whole-band call,
 * so the nine calls write what it writes there too: nothing.
 * Pieces: the nine fdp... calls part = 0 .. 8 on the same arrays, in any order, together write
 * exactly what the matching whole-band call writes, bit for bit. Parts 0 .. 7 smooth centre bins and
 * copy nothing; part AMEQ_SMOOTHING_COPY_PART (8) only copies the bins outside the band: its output
 * does not depend on octaves (which it only checks), it allocates nothing and cannot fail.
 * Threads: no function keeps state; calls may run concurrently on separate arrays, and the nine
 * pieces of one smoothing may run at the same time on nine threads (they write disjoint bins of the
 * outputs and only read the inputs).
 * Cost: proportional to the bins of the band times the window width, about spread*half^2 terms for
 * the whole band, so wide windows at large nfft take seconds: one whole-band fdHannSmoothing on one
 * core of an AMD EPYC server took 0.008 to 0.011 s at nfft 2^16 and 0.14 to 0.17 s at 2^18 with
 * octaves 1/3, and 0.09 s at 2^16 and 1.5 to 1.8 s at 2^18 with octaves 2.
 * Arithmetic, common to all:
 *   spread = (pow(2, w/2) - pow(0.5, w/2)) * 0.5 with w = min(octaves, 2) (0.75 at most, so a window
 *   never reaches below bin 1 and bin 0 only ever enters its own sum).
 *   Band: bins kStart = trunc(nfft*fLow/fs) .. kEnd = trunc(nfft*fHigh/fs), both included (product
 *   first, then the division). Bins outside it (0 .. kStart-1 and kEnd+1 .. half) are copied
 *   unchanged from input to output. When fHigh lies below fLow such that the last bin comes before
 *   the first, no bin is smoothed and every bin 0 .. half is copied.
 *   Upper edge: a neighbour position k + j at or beyond half reads bin half, as often as the window
 *   reaches past it; the weights are not renormalised there.
 *   Pieces: with size = (kEnd - kStart + 1) >> 3, part p = 0 .. 6 smooths centre bins
 *   kStart + p*size .. kStart + p*size + size - 1 and part 7 from kStart + 7*size to kEnd (so a band
 *   of fewer than 8 bins is smoothed by part 7 alone). When the last bin comes before the first,
 *   parts 0 .. 7 smooth nothing and part 8 copies every bin.
 *   All sums are in double precision, every bin with its own terms in its own order, with no fused
 *   multiply-add, and every Hann weight from the same rotation steps, so the result is the same on
 *   every processor (the sums of several centre bins run side by side in vector registers where the
 *   processor has them; NaN: see the conventions at the top).
 */

/*
 * fdHannSmoothing: the Hann-smoothed half spectrum of in (magnitudes or levels, averaged as given),
 * half + 1 values in out. A constant spectrum comes out unchanged up to rounding.
 *   in   [half+1] values by bin.        out  [half+1] out: smoothed values.
 *   octaves, fullBand, fLow, fHigh, fs, nfft  see above.
 * Aliasing: out must not overlap in.
 * Writes nothing: the checked input above; a scratch block that cannot be had, of
 * m*(trunc(spread*half) + 1) doubles, where the faster paths keep the weights of several
 * half-widths side by side: m = 16 with AVX2 up to about 0.71 octave, 8 with SSE2 up to about 1.39
 * octaves, 4 on processors other than x86-64, otherwise 1.
 * Threads, cost: see above.
 * Arithmetic: for each centre bin k of the band, in ascending order, with n = trunc(k*spread):
 *   scale = 1/(n + 1); theta = scale*3.141592653589793; c = cos(theta), s = sin(theta);
 *   weights by rotating a unit phasor v = 1, u = 0: for j = 1..n,
 *     (v, u) = (c*v - s*u, c*u + s*v), weight[j] = (v + 1)*0.5
 *   (about (1 + cos(j*pi/(n+1)))/2; the rotation's rounding is part of the result), rebuilt only
 *   for the first centre bin and whenever n changes;
 *   acc = in[k]; for j = 1..n: acc += weight[j]*in[k-j], then acc += weight[j]*in[min(k+j, half)];
 *   out[k] = acc*scale.
 */
AMEQ_API void fdHannSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                              double fLow, double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpHannSmoothing: one of the nine pieces of fdHannSmoothing with the same other arguments: parts
 * 0 .. 7 write only the centre bins of their piece, part 8 only the bins outside the band.
 *   in, out, octaves, fullBand, fLow, fHigh, fs, nfft  as for fdHannSmoothing;  part  0 .. 8.
 * Aliasing: out must not overlap in.
 * Writes nothing: the checked input above; for parts 0 .. 7, the scratch of fdHannSmoothing that
 * cannot be had.
 * Threads, cost: see above (a piece costs about an eighth of the band's work or less).
 * Arithmetic: that of fdHannSmoothing, over the piece's bins (see "Pieces" above).
 */
AMEQ_API void fdpHannSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                               double fLow, double fHigh, int32_t fs, int32_t part,
                               int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdRectSmoothing: the rectangular-smoothed half spectrum of in, half + 1 values in out: the plain
 * mean of the 2n + 1 bins around each centre bin of the band.
 *   in   [half+1] values by bin.        out  [half+1] out: smoothed values.
 *   octaves, fullBand, fLow, fHigh, fs, nfft  see above.
 * Aliasing: out must not overlap in.
 * Writes nothing: the checked input above. Allocates nothing.
 * Threads, cost: see above.
 * Arithmetic: for each centre bin k of the band, in ascending order, with n = trunc(k*spread):
 *   acc = in[k]; for j = 1..n: acc += in[k-j], then acc += in[min(k+j, half)];
 *   out[k] = acc*(1/(2n + 1)).
 * At the top edge each position read as bin half counts as one of the 2n + 1 terms.
 */
AMEQ_API void fdRectSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                              double fLow, double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpRectSmoothing: one of the nine pieces of fdRectSmoothing with the same other arguments.
 *   in, out, octaves, fullBand, fLow, fHigh, fs, nfft  as for fdRectSmoothing;  part  0 .. 8.
 * Aliasing: out must not overlap in.
 * Writes nothing: the checked input above. Allocates nothing.
 * Threads, cost: see above.
 * Arithmetic: that of fdRectSmoothing, over the piece's bins (see "Pieces" above).
 */
AMEQ_API void fdpRectSmoothing(const double* in, double* out, double octaves, ameq_flag fullBand,
                               double fLow, double fHigh, int32_t fs, int32_t part,
                               int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdCpxHannSmoothing: the Hann-smoothed complex half spectrum held as two arrays (vector averaging
 * of the complex values), half + 1 real parts in outRe and half + 1 imaginary parts in outIm.
 *   inRe, inIm    [half+1] real and imaginary parts by bin.
 *   outRe, outIm  [half+1] out: smoothed parts.
 *   octaves, fullBand, fLow, fHigh, fs, nfft  see above.
 * Aliasing: neither output may overlap an input or the other output.
 * Writes nothing: the checked input above; the scratch of fdHannSmoothing that cannot be had.
 * Threads, cost: see above (twice the work of one real array).
 * Arithmetic: inRe and inIm are each smoothed exactly as fdHannSmoothing smooths in, with the same
 * weights and scale, so outRe and outIm are bit for bit what fdHannSmoothing gives for inRe and for
 * inIm.
 */
AMEQ_API void fdCpxHannSmoothing(const double* inRe, const double* inIm, double* outRe,
                                 double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                 double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpCpxHannSmoothing: one of the nine pieces of fdCpxHannSmoothing with the same other arguments.
 *   inRe, inIm, outRe, outIm, octaves, fullBand, fLow, fHigh, fs, nfft  as for fdCpxHannSmoothing;
 *   part  0 .. 8.
 * Aliasing: as for fdCpxHannSmoothing.
 * Writes nothing: the checked input above; for parts 0 .. 7, the scratch of fdCpxHannSmoothing that
 * cannot be had (part 8 allocates nothing).
 * Threads, cost: see above.
 * Arithmetic: that of fdCpxHannSmoothing, over the piece's bins (see "Pieces" above).
 */
AMEQ_API void fdpCpxHannSmoothing(const double* inRe, const double* inIm, double* outRe,
                                  double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                  double fHigh, int32_t fs, int32_t part,
                                  int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdCpxRectSmoothing: the rectangular-smoothed complex half spectrum held as two arrays, half + 1
 * values in each of outRe and outIm.
 *   inRe, inIm, outRe, outIm  as for fdCpxHannSmoothing.
 *   octaves, fullBand, fLow, fHigh, fs, nfft  see above.
 * Aliasing: neither output may overlap an input or the other output.
 * Writes nothing: the checked input above. Allocates nothing.
 * Threads, cost: see above.
 * Arithmetic: outRe and outIm are bit for bit what fdRectSmoothing gives for inRe and for inIm.
 */
AMEQ_API void fdCpxRectSmoothing(const double* inRe, const double* inIm, double* outRe,
                                 double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                 double fHigh, int32_t fs, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdpCpxRectSmoothing: one of the nine pieces of fdCpxRectSmoothing with the same other arguments.
 *   inRe, inIm, outRe, outIm, octaves, fullBand, fLow, fHigh, fs, nfft  as for fdCpxRectSmoothing;
 *   part  0 .. 8.
 * Aliasing: as for fdCpxRectSmoothing.
 * Writes nothing: the checked input above. Allocates nothing.
 * Threads, cost: see above.
 * Arithmetic: that of fdCpxRectSmoothing, over the piece's bins (see "Pieces" above).
 */
AMEQ_API void fdpCpxRectSmoothing(const double* inRe, const double* inIm, double* outRe,
                                  double* outIm, double octaves, ameq_flag fullBand, double fLow,
                                  double fHigh, int32_t fs, int32_t part,
                                  int32_t nfft) AMEQ_NOEXCEPT;

/* ---- Measurement analysis --------------------------------------------------------------------- */

/*
 * fdInterpolateMeasure: the impulse response, nfft samples in out, of a measured frequency response
 * given as a list of (frequency, level, phase) points, interpolated onto the FFT grid.
 *   freq      [n] measured frequencies in Hz, strictly ascending, the first >= 0.
 *   magDb     [n] measured levels in dB.
 *   phaseDeg  [n] measured phases in degrees, wrapped or not.
 *   n         number of points, at least 1; the inputs are read at indices 0 .. n-1 only.
 *   out       [nfft] out: the impulse response.
 *   nfft      transform size, a power of two, 4 .. 2^23 (2 is taken as well).
 *   fs        sample rate in Hz, even.
 * Aliasing: out may be the same array as an input that holds nfft values (the inputs are read only
 * before anything is written).
 * Writes nothing: n < 1 (the inputs may then be NULL); fewer than two grid points (a single point
 * at 0 Hz with fs/2 <= 0); nfft not a power of two from 2 to 2^23; the scratch block
 * (4*(n+2) + 2*nfft + 4*(nfft/2+1) doubles and nfft/2+1 int32) or an FFT table that cannot be had
 * (the tables of the inverse transform of size nfft are fetched before anything is written).
 * Threads: as for the transforms (see "Complex FFT").
 * Arithmetic: the points are extended: a point at 0 Hz with level magDb[0] - 20 and phase 0 is put
 * first if freq[0] > 0, and a point at fs/2 (integer division) with level magDb[n-1] - 20 and phase
 * 0 is appended if fs/2 > freq[n-1]. Phases are taken to radians (times 0.017453292519943295) and
 * the grid is unwrapped with fdUnwrapPhase. Bin 0 takes the first grid point's level and phase;
 * bins k = 1 .. nfft/2, at k*fs/nfft Hz, are interpolated linearly over log10 f between the
 * bracketing grid points, the first grid point counting as lying at log10 f = -4; a bin exactly on a
 * grid frequency takes that point as its upper end (weight (lf - lo)/(hi - lo) formed as
 * (lf - lo)*(1/(hi - lo)), so 1 to within its rounding). Bins above the last grid point (an odd fs,
 * whose appended point lies at (fs-1)/2) hold that point's level and phase. The bin levels are
 * levelled as fdNormalizeMagn does, turned with the phases into the complex half spectrum as
 * fdMagnPhaseToCpx does, and transformed by rIFFT into out.
 */
AMEQ_API void fdInterpolateMeasure(const double* freq, const double* magDb, const double* phaseDeg,
                                   int32_t n, double* out, int32_t nfft, int32_t fs) AMEQ_NOEXCEPT;

/*
 * fdNormalizeMagn: the curve in dB levelled in place by one constant shift, so that the part of it
 * within 20 dB of its maximum is centred on 0 dB; n values.
 *   magDb  [n] in and out: level curve in dB.
 *   n      number of values; 0 or less leaves the curve unchanged (magDb may then be NULL).
 * Writes nothing: an empty reference set (every value 220 dB or more below 0 dB); n int32 markers
 * that cannot be had.
 * Threads: any number of calls at once on separate arrays. Cost: 51 sums over the reference set.
 * Arithmetic: peak = the largest value, but never below -200 dB. The reference set is every i with
 * peak - magDb[i] < 20 (a value exactly 20 dB down is outside). Every value is lowered by the set's
 * mean; then, of the offsets o = e*0.2 dB for e = -25 .. 25, the one with the smallest sum over the
 * set of sqrt(|magDb[i] + o|) is added to every value (the first, most negative, among equal sums).
 * The set's mean and this robust correction of up to +-5 dB are the only change; notches and values
 * further down are shifted with the rest.
 */
AMEQ_API void fdNormalizeMagn(double* magDb, int32_t n) AMEQ_NOEXCEPT;

/*
 * MixingTimeMs: the mixing time of a room impulse response, the time from the peak on after which
 * its samples behave like Gaussian noise, in blocks of fs/1000 samples (milliseconds when fs is a
 * multiple of 1000; 44-sample blocks at 44100 Hz); 0 when no block qualifies.
 *   ir     [n] impulse response; nothing outside ir[0 .. n-1] is read.
 *   winMs  analysis window in milliseconds: L = winMs*fs/1000 samples (32-bit integer arithmetic).
 *   fs     sample rate in Hz, at least 1000.
 *   n      number of samples of ir.
 * Returns 0: L < 1; fewer than L samples from the peak on; fs < 1000; winMs*fs outside the int32
 * range; n < 1 (ir may then be NULL); scratch memory that cannot be had (M + B doubles, and 48 bytes
 * for each of min(2L - 1, n - peak) samples).
 * Threads: any number of calls at once on separate arrays. Cost: O(n log L) whatever the window
 * length.
 * Arithmetic: from the peak (FindPeakIdx) on, a window of L samples slides one sample at a time over
 * the M = n - peak - L + 1 positions. Each position's Gaussianity ratio is A/sqrt(Q), with
 * A = sum |p - mu| and Q = sum (p - mu)^2 over the window, taken against that window's own mean mu.
 * The first window is computed directly (S = sum p, mu = S*(1/L), then A and Q, in sample order);
 * later windows agree with that direct computation to about 1e-12 relative. A window whose samples
 * all hold one value is computed directly, once per stretch of such windows: its mean is often a
 * rounding step off that value, giving a ratio of about sqrt(L), and a mean equal to it gives 0/0
 * (NaN, as all-zero windows do), whose block cannot pass. Beside such a stretch, where a window
 * holds nearly one value, the direct computation's own rounding of mu reaches about 1e-11 relative;
 * those windows follow the exact ratio to about 1e-12.
 * The ratios are summed over the B = M/(fs/1000) whole blocks (the rest dropped); the threshold is
 * 0.97 times the mean block sum of the last tenth (blocks 9*B/10 .. B-1); the result is 1 + the index
 * of the first block whose sum is strictly above it, or 0 if none is (or B is 0).
 */
AMEQ_API int32_t MixingTimeMs(const double* ir, int32_t winMs, int32_t fs, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdSegmentedTarget: the target curve reshaped in place by segments of given slopes; n values.
 *   segLo, segHi, segSlope  [nSeg] each segment's lower edge (Hz, inclusive), upper edge (Hz,
 *                           exclusive) and slope (dB per octave); may be NULL when nSeg <= 0.
 *   nSeg    number of segments.
 *   freq    [n] ascending grid frequencies in Hz, positive from index 1 on (index 0 may be 0 Hz).
 *   target  [n] in and out: target curve in dB.
 *   n       number of grid points; below 2 the curve is unchanged (freq and target may then be NULL).
 * Writes nothing: n < 2; n doubles that cannot be had.
 * Threads: any number of calls at once on separate arrays. Cost: nSeg*n tests.
 * Arithmetic: the curve's own steps delta[k] = target[k] - target[k-1] are kept, except that for
 * k = 2 .. n-1 (index 1 keeps its own step, so no ratio to a 0 Hz point is formed) a point with
 * segLo[s] <= freq[k] < segHi[s] takes the step log10(freq[k]/freq[k-1]) * 3.32193 * segSlope[s]
 * of the last such segment s. The curve is then rebuilt upwards from target[0], which is unchanged:
 * a segment tilts its own stretch and shifts everything above it. With no segment (nSeg <= 0) the
 * curve is rebuilt from its own steps, equal to the input to rounding.
 */
AMEQ_API void fdSegmentedTarget(const double* segLo, const double* segHi, const double* segSlope,
                                int32_t nSeg, const double* freq, double* target,
                                int32_t n) AMEQ_NOEXCEPT;

/* ---- Auto-EQ ---------------------------------------------------------------------------------- */

/*
 * Bells on the grid (ameq_grid.h). A bell is the triple (freqHz, gainIdx, qIdx) at a sample rate fs:
 *  - freqHz: centre frequency in whole hertz;
 *  - gainIdx: 0 .. AMEQ_GAIN_IDX_MAX into the gains -15 dB .. +15 dB in 0.5 dB steps
 *    (AMEQ_GAIN_IDX_FLAT, 30, is 0 dB, below it cuts); the design uses the linear gains rounded to
 *    four decimals, ameq_gain_lin_grid (+15 dB is 5.6234);
 *  - qIdx: 0 .. AMEQ_Q_IDX_MAX into ameq_q_grid, 0.4 .. 128 (about twelve steps per doubling).
 * The section is a pre-warped bilinear peaking biquad whose Q is scaled by a gain-dependent factor,
 * ameq_effective_bell_q (1.9799 up to 3 dB, falling to about 1.0 at 15 dB). A cut is the exact
 * reciprocal of the boost of the same size.
 * A bell that cannot be designed is rejected: gainIdx outside 0 .. 60, qIdx outside 0 .. 100, freqHz
 * of 0 or less, or a centre at or above half its design rate (pre-warped angle at or above pi/2).
 * Arithmetic of the design, with H(z) = (b0 + b1 z^-1 + b2 z^-2)/(1 + a1 z^-1 + a2 z^-2):
 *   w = freqHz*6.544984694978737e-05 (pi/48000) at fs = 48000, else
 *       pi*freqHz/ameq_bell_design_rate(freqHz);
 *   K = tan(w); S = 1 + K^2; A = K/ameq_effective_bell_q(gainIdx, ameq_q_grid[qIdx]);
 *   boost or flat (gainIdx >= 30), V = ameq_gain_lin_grid[gainIdx], D = S + A:
 *     a1 = b1 = 2*(S - 2)/D, a2 = (S - A)/D, b0 = (S + V*A)/D, b2 = (S - V*A)/D;
 *   cut (gainIdx < 30), V = ameq_gain_lin_grid[60 - gainIdx], D = S + V*A:
 *     a1 = b1 = 2*(S - 2)/D, a2 = (S - V*A)/D, b0 = (S + A)/D, b2 = (S - A)/D.
 * The level in dB of a section at the angular frequency given as phi = sin^2(w/2) is
 *   10*log10(N/M), N = ((b0 + b1 + b2)/2)^2 - phi*(b1*(b0 + b2) + 4*b0*b2*(1 - phi)),
 *                  M = ((1 + a1 + a2)/2)^2 - phi*(a1*(1 + a2) + 4*a2*(1 - phi)).
 */

/*
 * tdIirBellFiltering: x filtered in place, n samples, through the cascade of nBells grid bells in
 * array order, each a direct-form-II biquad starting from rest.
 *   freqHz, gainIdx, qIdx  [nBells] the bells (see above); a rejected bell is skipped and the
 *                          others are applied.
 *   nBells                 number of bells; 0 or less leaves x unchanged (the bell arrays may then
 *                          be NULL).
 *   x                      [n] in and out: time signal.
 *   n                      number of samples; 0 or less leaves x unchanged (x may then be NULL).
 *   fs                     sample rate in Hz. Only 48000 Hz is designed at its own rate; 96000 Hz
 *                          only above 60 Hz, and any other rate as 96000 Hz (at and below 60 Hz
 *                          with the lowered rate of ameq_bell_design_rate), so a 1000 Hz bell at
 *                          44100 Hz lands at about 459 Hz.
 * Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic: for each bell in array order, its section (see above) runs over the whole of x with
 * u1 = u2 = 0: for k = 0 .. n-1, u = x[k] - a1*u1 - a2*u2; x[k] = b0*u + b1*u1 + b2*u2; u2 = u1;
 * u1 = u (u held as a double).
 */
AMEQ_API void tdIirBellFiltering(const int32_t* freqHz, const int32_t* gainIdx, const int32_t* qIdx,
                                 int32_t nBells, double* x, int32_t n, int32_t fs) AMEQ_NOEXCEPT;

/*
 * fdBellMagndB: a closed-form bell curve for display, n values in dB (not the designed biquad's
 * response, and the same at every sample rate).
 *   fc      centre frequency, Hz.       gainDb  level at the centre, dB.
 *   q       sharpness of the curve.
 *   freq    [n] frequency of each point, Hz; freq[0] is not read.
 *   out     [n] out: curve in dB.
 *   n       number of points; 0 or less writes nothing (NULL arrays allowed), 1 writes only out[0].
 * Aliasing: out may be the same array as freq.
 * Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic: out[0] = 0 (taken to be 0 Hz), and for k >= 1, with r = freq[k]/fc,
 *   out[k] = gainDb / (1 + (q*(1/r - r))^2).
 */
AMEQ_API void fdBellMagndB(double fc, double gainDb, double q, const double* freq, double* out,
                           int32_t n) AMEQ_NOEXCEPT;

/*
 * The bell loop works on per-bin curves of one spectrum (n bins, bin 0 the 0 Hz bin of an FFT grid):
 *   corrDb   the correction still wanted, dB (positive where a boost is wanted); the search reads
 *            it, fdAeqIirApplyBell subtracts each committed bell from it;
 *   freq     bin frequencies in Hz, ascending and positive from bin 1;
 *   phi      sin^2(w/2) of each bin, w = 2*pi*f/fs radians per sample;
 *   trig     four values per bin: cos w, cos 2w, sin w, sin 2w.
 * The caller fills freq, phi and trig. A host turns a bin into freqHz and a deviation into gainIdx.
 */

/*
 * fdAeqIirFindBellFreq: the number of runs of corrDb that need correcting (0: nothing to correct),
 * and two candidate centre bins of the best run for the next bell.
 *   freq       [n] bin frequencies, Hz; freq[0] is not read.
 *   corrDb     [n] correction still wanted, dB; corrDb[0] is not read.
 *   peakBin    [1] out: bin of the largest deviation in the best run (the first of equal extremes).
 *   centreBin  [1] out: the first bin of the best run at or above the geometric mean of its end
 *              frequencies.
 *   n          number of bins; 1 or less gives 0, with nothing written (and with n <= 0 nothing
 *              read, so the arrays may be NULL).
 * Writes nothing: peakBin and centreBin are written only when the result is positive. (A frequency
 * axis that does not ascend, out of contract, can leave every run with a negative or NaN score; the
 * result is then 0.)
 * Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic: a run is a stretch of consecutive bins from bin 1 on, all at or above +0.5 dB
 * (positive run) or all at or below -0.5 dB (negative run); the bin that ends a run is not examined
 * again, so a run of the other sign starts at the next qualifying bin after it. Its score is
 * (sum of |corrDb| / bin count) * log10(freq[last] / freq[first]): mean deviation times width in
 * decades, 0 for a one-bin run. The best run has the highest score; on ties the later run wins (a
 * run still open at the last bin too). Each bin is then moved into the audio band on its own: up
 * while below 20 Hz, then down while above 20 kHz, so it may leave its run. Where no bin reaches
 * 20 Hz or none lies at or below 20 kHz, the move stops at the end of the array (bin n-1 going up,
 * bin 0 going down; freq[0] is not read).
 */
AMEQ_API int32_t fdAeqIirFindBellFreq(const double* freq, const double* corrDb, int32_t* peakBin,
                                      int32_t* centreBin, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqIirFindBellQ: the best score of the bell (freqHz, gainIdx, qi) over the Q indices
 * qi = 0 .. qMaxIdx, and in qIdx the index that gives it; AMEQ_NO_BELL_SCORE (-1e10) when none is
 * scored.
 *   centreBin  bin at which the score is centred, 0 .. n-1.
 *   corrDb     [n] correction still wanted, dB.
 *   phi        [n] sin^2(w/2) of each bin.
 *   freqHz, gainIdx  the bell's centre frequency (Hz) and gain index.
 *   qIdx       [1] out: the best Q index. Among equal scores the lowest Q index wins.
 *   qMaxIdx    largest Q index tried, inclusive; a value above 100 is taken as 100.
 *   fs         sample rate in Hz. Only 48000 Hz is designed at its own rate; 96000 Hz only above
 *              60 Hz, and any other rate as 96000 Hz, so a 1000 Hz bell at 44100 Hz lands at about
 *              459 Hz.
 *   n          number of bins.
 * Writes nothing: qIdx is written only when a score beats -1e10. The result is -1e10, with nothing
 * read, when qMaxIdx < 0, when centreBin lies outside 0 .. n-1 (so n <= 0 allows NULL arrays), or
 * when the bell is rejected (see "Bells on the grid" above).
 * Allocates nothing; threads: any number of calls at once on separate arrays. Cost: up to
 * qMaxIdx + 1 level evaluations per bin walked.
 * Arithmetic: the score of a bell is the reduction of the squared error it brings about, the sum of
 * 2*corrDb[k]*L_k - L_k^2 (L_k the bell's level in dB at bin k, see above) over the centre bin and
 * the bins walked outwards from it, one to the left then one to the right at each distance; a side
 * stops, without counting that bin, at its first bin where the bell's power ratio N/M lies strictly
 * between 0.9772 and 1.0233 (within about +-0.1 dB), or at the array's end. A 0 dB bell (gainIdx 30)
 * scores 0 to rounding.
 */
AMEQ_API double fdAeqIirFindBellQ(int32_t centreBin, const double* corrDb, const double* phi,
                                  int32_t freqHz, int32_t gainIdx, int32_t* qIdx, int32_t qMaxIdx,
                                  int32_t fs, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqIirApplyBell: commits a bell: its level in dB subtracted from corrDb and its phase added to
 * phase, n bins each, in place.
 *   corrDb   [n] in and out: correction still wanted, dB.
 *   phi      [n] sin^2(w/2) of each bin.
 *   trig     [4n] cos w, cos 2w, sin w, sin 2w of each bin.
 *   freqHz, gainIdx, qIdx  the bell.
 *   phase    [n] in and out: accumulated phase, radians (a sum of principal values, not wrapped).
 *   fs       sample rate in Hz. Only 48000 Hz is designed at its own rate; 96000 Hz only above
 *            60 Hz, and any other rate as 96000 Hz, so a 1000 Hz bell at 44100 Hz lands at about
 *            459 Hz.
 *   n        number of bins; 0 or less changes nothing (NULL arrays allowed).
 * Writes nothing: a rejected bell. Applying a bell and then the cut with the mirrored gain index
 * (60 - gainIdx) restores corrDb and phase to rounding.
 * Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic: per bin k, corrDb[k] -= the bell's level in dB (see above), and
 * phase[k] += atan2(K*G - J*I, J*G + K*I), the principal argument of
 * H(e^{jw}) = (G - jI)/(J - jK) with G = b0 + b1 cos w + b2 cos 2w, I = b1 sin w + b2 sin 2w,
 * J = 1 + a1 cos w + a2 cos 2w, K = a1 sin w + a2 sin 2w.
 */
AMEQ_API void fdAeqIirApplyBell(double* corrDb, const double* phi, const double* trig, int32_t freqHz,
                                int32_t gainIdx, int32_t qIdx, double* phase, int32_t fs,
                                int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqCorrUpdateCurve: weight, n values, as a band window (notch = AMEQ_CORR_WINDOW, 0) or with a
 * notch cut into it (AMEQ_CORR_NOTCH, any non-zero notch), on the logarithmic axis logFreq.
 *   logFreq  [n] log10 of each bin frequency, ascending (-inf at a 0 Hz bin is fine).
 *   f1       window: lower corner of the flat top, Hz; notch: centre of the notch, Hz.
 *   f2       window: upper corner of the flat top, Hz; not read in notch mode.
 *   level    notch: weight left at the centre where it was 1 (depth 1 - level); not read by the window.
 *   reserved not read.
 *   octLow   window: width of the rising edge, octaves; notch: whole width of the notch, octaves.
 *   octHigh  window: width of the falling edge, octaves; not read in notch mode.
 *   notch    the mode, see above.
 *   weight   [n] window: out; notch: in and out.
 *   n        number of bins; n <= 0 writes nothing (NULL arrays allowed).
 * In both modes every scan of logFreq also ends at n, so a short axis is never read past its end.
 * Allocates nothing; threads: any number of calls at once on separate arrays.
 * Arithmetic: 0.301 decades count as one octave.
 * Window, with La = log10 f1, Lb = log10 f2, lo = La - 0.301*octLow, hi = Lb + 0.301*octHigh, bins
 * taken in order and each in the first region whose test it passes: logFreq <= lo gives 0; <= La the
 * rising half-cosine 0.5*(1 + cos(pi*(logFreq - La)/(0.301*octLow))); <= Lb gives 1; <= hi the falling
 * half-cosine 0.5*(1 + cos(pi*(logFreq - Lb)/(0.301*octHigh))); the rest 0. So a bin exactly at lo
 * is 0 and one exactly at La is 1; with octLow = 0 every bin up to and including f1 is 0.
 * Notch, with h = 0.1505*octLow, lo = La - h, hi = La + h: i0 is the first bin with logFreq > lo;
 * for k = i0+1, i0+2, ... while logFreq[k] < hi,
 * weight[k] = max(0, weight[k] - (1 - level)*0.5*(1 + cos(pi*(logFreq[k] - La)/h))). Bin i0 itself
 * and every bin outside (lo, hi) keep their weight; no weight falls below 0.
 */
AMEQ_API void fdAeqCorrUpdateCurve(const double* logFreq, double f1, double f2, double level,
                                   double reserved, double octLow, double octHigh, int32_t notch,
                                   double* weight, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqFirCut: an FIR of taps samples in fir cut from a desired response given per bin of a half
 * spectrum, the response the cut FIR has (outDb and outPhase, nfft/2 + 1 values each), and as the
 * result the lead, the number of taps ahead of time zero (fir[lead] is the time-zero tap); 0 in
 * mode AMEQ_FIR_CUT_MIN_PHASE and on failure.
 *   magDb     [nfft/2+1] desired level per bin, dB.
 *   phase     [nfft/2+1] desired phase per bin, radians; not read in mode 5.
 *   fir       [taps] out: the FIR; may be NULL when taps is 0.
 *   outDb     [nfft/2+1] out: level of the cut FIR per bin, 10*log10(re^2 + im^2 + 1e-20) dB.
 *   outPhase  [nfft/2+1] out: phase of the cut FIR per bin, atan2(im, re); the last bin is 0.
 *   taps      FIR length, 0 .. nfft.
 *   mode      how the lead is chosen (the AMEQ_FIR_CUT_... codes):
 *             0 AMEQ_FIR_CUT_LEAD_MS: trunc(48*preMs) (48 samples per millisecond), clamped into
 *               0 .. taps;
 *             1 AMEQ_FIR_CUT_ENERGY_MAX, 2 AMEQ_FIR_CUT_ENERGY_SHORT, 3 AMEQ_FIR_CUT_ENERGY and every
 *               value other than 0 .. 5: the energy rule (see below);
 *             4 AMEQ_FIR_CUT_HALF: taps/2 (rounded down);
 *             5 AMEQ_FIR_CUT_MIN_PHASE: the minimum-phase FIR of the level alone, lead 0.
 *   preMs     mode 0 only: the lead in milliseconds.
 *   nfft      transform size, a power of two, 4 ..= 2^23 (2 is taken as well).
 * Aliasing: the output arrays must not overlap the inputs or each other.
 * Writes nothing (result 0): taps outside 0 .. nfft; nfft not a power of two within 2 ..= 2^23; an
 * allocation (one block of 6*nfft doubles; mode 5 also allocates inside fdMinimumPhase) or an FFT
 * table that cannot be had (every table is fetched before anything is written).
 * Threads: as for the transforms (see "Complex FFT").
 * Arithmetic:
 *   mode 5: fir is the start of the minimum-phase impulse response of the level (fdMinimumPhase of
 *     fdMagndBToMagn(magDb)); the reported response is that of fir padded with zeros to nfft, every
 *     tap used (an odd taps too).
 *   any other mode: the response 10^(magDb/20)*(cos phase, sin phase) is taken to the circular time
 *     response T (nfft samples, time zero at T[0], time -m at T[nfft-m]) and
 *     fir[j] = T[(j - lead) mod nfft]; the reported response is that of T with every sample outside
 *     the cut set to 0, still referred to time zero (without the delay of lead samples).
 *   The energy rule: with E(k) the energy of the window that begins k samples before time zero, for
 *     k = 48 .. taps-48 (E(48) summed directly, from the earliest sample on; each next
 *     E(k) = E(k-1) + T[nfft-k]^2 - T[taps-k]^2), and best the largest of them, lead is the smallest
 *     k with factor*E(k) > best; factor 1.0000001 in mode 1 (the energy-maximising window), 1.003 in
 *     mode 2, 1.0005 otherwise (shorter leads holding nearly the most energy). With taps below 96
 *     (no such k) or no window of any energy, the rule falls back to taps/2, the lead of mode 4.
 */
AMEQ_API int32_t fdAeqFirCut(const double* magDb, const double* phase, double* fir, double* outDb,
                             double* outPhase, int32_t taps, int32_t mode, double preMs,
                             int32_t nfft) AMEQ_NOEXCEPT;

/* ---- Plot mapping ----------------------------------------------------------------------------- */

/*
 * Pixel vertices. Both plot functions write pixel columns (from the left) to outX and pixel rows
 * (growing downwards) to outY and return the number of vertices written. Neither allocates; both may
 * run concurrently on separate arrays.
 * Arithmetic common to both:
 *   Rounding: a pixel coordinate is rounded by adding 0.49999 and truncating toward zero:
 *   non-negative values go to the nearest integer with exact halves going down (3.5 gives 3), and
 *   everything above -1.49999 and below 0.50001 gives 0. NaN gives 0 and values beyond the int32
 *   range saturate at INT32_MIN or INT32_MAX, so every input gives defined pixels.
 *   Reduction per pixel column: the points are visited in order and every run of points that fall
 *   into the same column becomes one vertex (a single point) or a pair at that column, the smallest
 *   row first and then the largest; a point whose column is not to the right of the current one
 *   joins that column, so x values that step backwards are folded in rather than drawn back. The
 *   vertices thus draw the same picture as the points, with about two vertices per pixel column
 *   however dense the data. At most one vertex is written per point visited, and nothing is written
 *   when fewer than two points are visited.
 */

/*
 * ComputePlotXY: the pixel vertices of the points (x[i], y[i]) in their visible stretch, reduced per
 * pixel column; returns the vertex count, at most n.
 *   freqPlot  AMEQ_PLOT_FREQUENCY (non-zero): frequency plot; AMEQ_PLOT_GENERAL (0): general plot.
 *   altMode   frequency plot: AMEQ_PLOT_LIN_FREQ (non-zero) linear frequency axis, AMEQ_PLOT_LOG_FREQ
 *             (0) logarithmic axis; general plot: AMEQ_PLOT_NORMALISED_Y (non-zero) normalised y,
 *             AMEQ_PLOT_SCALED_Y (0) scaled y.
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
 *   outX, outY  [n] out: vertex columns and rows; at most one vertex per point of the stretch, so n
 *             entries each always suffice.
 * A parameter that the chosen plot does not use is not read.
 * Aliasing: outX and outY must not overlap x or y.
 * Writes nothing (result 0): the stretch holds fewer than two points, n < 2 included (the arrays
 * may then be NULL when n <= 0).
 * Arithmetic: the mappings, with C = xScale*(xShift - xStart) + 0.49999 formed once per call:
 *   normalised y:  X = trunc(xScale*x + C),  Y = trunc(height - height*y + 0.49999)
 *                  (y = 0 on the bottom line, y = 1 on row 0);
 *   scaled y:      X as above,               Y = trunc(-yScale*y + 0.49999) (row 0 at y = 0);
 *   frequency, logarithmic:  X = trunc(xScale*x + (0.49999 - xScale))       (10 Hz at column 0),
 *   frequency, linear:       X = trunc(xScale*x + (0.49999 - 10*xScale))    (10 Hz at column 0),
 *   frequency, both axes:    Y = trunc((height - yScale*yOffset + 0.49999) - yScale*y).
 * The visible stretch iFirst .. iLast:
 *   general plots: iFirst is the first index, upwards from 0, whose X >= -1, and iLast the last
 *   index, downwards from n-1, whose X <= width + 1, so one point beyond each edge is kept;
 *   frequency plot, fixed band 10 Hz .. 22 kHz: iFirst is one before the first index from 1 upwards
 *   whose x lies above the low edge (1.0, or 10.0 Hz on the linear axis), and iLast one after the
 *   last index from n-2 down to 0 whose x lies below the high edge (4.342422680822207 = log10 22000,
 *   or 22000.0 Hz); on ascending x the stretch thus runs from the last point at or below 10 Hz to the
 *   first at or above 22 kHz. NaN x values never satisfy a band test.
 * Nothing is drawn (0) if no index qualifies or iFirst >= iLast (a stretch of fewer than two points).
 */
AMEQ_API int32_t ComputePlotXY(int32_t freqPlot, int32_t altMode, const double* x, double xScale,
                               double xStart, double xShift, int32_t width, const double* y, int32_t n,
                               double yScale, double height, double yOffset, int32_t* outX,
                               int32_t* outY) AMEQ_NOEXCEPT;

/*
 * ComputeTrackPlotXY: the pixel vertices of an evenly sampled single-precision series, sample i at
 * xShift + xStep*i x units, in its visible stretch and reduced per pixel column; returns the vertex
 * count, at most min(n, 524288).
 *   xStep     x distance between samples (for example seconds per sample).
 *   xScale    pixels per x unit.
 *   xStart    x value at the left edge.
 *   xShift    x value of sample 0.
 *   width     width of the plot area in pixels.
 *   values    [n] samples; 0 maps to the bottom line (row height) and 1 to row 0. Only the visible
 *             stretch values[i0 .. i1] is ever read, and skipped samples are not read.
 *   n         number of samples.
 *   reserved1, reserved2  four-byte floats that are not read; they keep their places in the
 *             interface, in which every scalar parameter is four bytes wide.
 *   height    pixel row of the bottom line.
 *   outX, outY  [min(n, 524288)] out: vertex columns and rows (always enough).
 * Aliasing: outX and outY must not overlap values.
 * Writes nothing (result 0): fewer than two samples visited, i0 > n - 1 or i1 < 0 (values and the
 * outputs may be NULL when n <= 0). No n, width or scale overflows (NaN or infinite bounds saturate
 * like every conversion).
 * Cost: at most 524288 samples are visited, however long the series.
 * Arithmetic, with r = 0.49999f (0.49998998641967773) and "(float)" rounding to single precision;
 * everything else is carried in double:
 *   G = (float)((xShift - xStart)*xScale) the column of sample 0; H = xStep*xScale columns per sample;
 *   i0 = trunc(r - (1 + G)/H), raised to 0; i1 = trunc((width + 1 - G)/H + r), lowered to n - 1:
 *   the samples from column -1 to column width + 1, found arithmetically (no search).
 *   Up to 262144 visible samples (i1 - i0 + 1) every one is visited; above that every step-th from
 *   i0 on, step = 2^(c - 19) with 2^c the smallest power of two at least the visible count, so step
 *   is 1 up to 524288, 2 up to 1048576, and so on.
 *   Column: X = trunc(xAcc), a running sum from xAcc = (float)(G + r) + i0*H, adding H*step per
 *   visited sample. Row: Y = trunc((float)(F - height*values[i])) with F = (float)(height + r), so
 *   all ones give row 0 and all zeros row trunc(F).
 */
AMEQ_API int32_t ComputeTrackPlotXY(float xStep, float xScale, float xStart, float xShift,
                                    int32_t width, const float* values, int32_t n, float reserved1,
                                    float height, float reserved2, int32_t* outX,
                                    int32_t* outY) AMEQ_NOEXCEPT;

/* ---- Array utilities -------------------------------------------------------------------------- */

/*
 * None of these allocates; threads: any number of calls at once on separate arrays. A count n of 0
 * or less writes nothing and reads nothing (NULL arrays allowed).
 */

/*
 * NextPowerOfTwo: the exponent e >= 1 of the smallest power of two 2^e >= n.
 *   n  any value; every n <= 2 (0 and negative values included) gives 1. For n above 2^30 no power
 *      of two fits an int32: the result is 31, and NextNumPowerOfTwo gives 0 for it.
 */
AMEQ_API int32_t NextPowerOfTwo(int32_t n) AMEQ_NOEXCEPT;

/*
 * NextNumPowerOfTwo: the smallest power of two 2^e >= n with e >= 1 (so 1 gives 2).
 *   n  any value; for n above 2^30 the result is 0, which is never a power of two and marks "no
 *      such size".
 */
AMEQ_API int32_t NextNumPowerOfTwo(int32_t n) AMEQ_NOEXCEPT;

/*
 * FindPeakIdx: the index of the peak of in[0 .. n-1], a signal that may swing either way; 0 for
 * n <= 0.
 *   in  [n] signal.   n  number of values.
 * Arithmetic: the first occurrence of the largest value wins; a negative extreme of strictly larger
 * magnitude is taken only if it comes first; NaN values are passed over; a signal with no positive
 * value gives 0.
 */
AMEQ_API int32_t FindPeakIdx(const double* in, int32_t n) AMEQ_NOEXCEPT;

/*
 * cMaxAbsIdx: the index of the first value of largest magnitude in in[0 .. n-1] (a real array
 * despite the prefix); 0 for n <= 0.
 *   in  [n] values.   n  number of values.
 * Arithmetic: a later value of the same magnitude, of either sign, does not replace it; NaN values
 * are passed over; an all-zero array gives 0.
 */
AMEQ_API int32_t cMaxAbsIdx(const double* in, int32_t n) AMEQ_NOEXCEPT;

/*
 * LinTodB: linear magnitudes as levels in dB, n values; negative values are taken by magnitude and
 * 0 gives -200 dB.
 *   in   [n] linear values.    out  [n] out: levels in dB.    n  number of values.
 * Aliasing: out may be the same array as in.
 * Arithmetic: out[i] = 20*log10(|in[i]| + 1e-10).
 */
AMEQ_API void LinTodB(const double* in, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * FreqLog: the base-10 logarithms of frequencies, n values, with 1 Hz and below (the DC bin,
 * negative values) and NaN mapped to 0 rather than to a negative or undefined logarithm.
 *   freq [n] frequencies in Hz.  out  [n] out: logarithms.    n  number of values.
 * Aliasing: out may be the same array as freq.
 * Arithmetic: out[i] = log10(freq[i]) for freq[i] > 1 Hz, otherwise 0.
 */
AMEQ_API void FreqLog(const double* freq, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * FFTShift: in with its halves swapped, n values, so that index 0 moves to the middle.
 *   in   [n] values.   out  [n] out: shifted values.   n  number of values.
 * Aliasing: out must not overlap in.
 * Arithmetic: with h = n/2 (rounded down) and r = n - h, out[0 .. h-1] = in[r .. n-1] and
 * out[h .. n-1] = in[0 .. r-1]. For odd n the first r = (n+1)/2 elements go to the back
 * (0 1 2 3 4 gives 3 4 0 1 2); n = 1 copies the value.
 */
AMEQ_API void FFTShift(const double* in, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * TukeyWin: data tapered in place, pre + post + 1 samples, with a raised-cosine fade-in and fade-out
 * around the centre sample at index pre.
 *   data  [pre + post + 1] in and out: samples, multiplied in place.
 *   pre   samples before the centre; post  samples after it.
 *   ratio share of pre (and of post) that fades; 0 leaves data unchanged.
 * Writes nothing: ratio 0, a negative ratio, or one so small that A and B (below) are below 1; a
 * negative pre or post. A ratio above 1 lets the fades reach past the centre and overlap, and a fade
 * longer than the whole array stops at its end (L1 and L2 are clamped to pre + post + 1), so nothing
 * outside data is touched.
 * Arithmetic: with A = pre*ratio, B = post*ratio and pi = 3.141592653589793, the fade lengths are
 * L1 = trunc(A) and L2 = trunc(B), and the step sizes pi/A and pi/B use the unrounded A and B:
 *   data[i]                *= 0.5*(cos((i+1)*(pi/A) - pi) + 1)   for i = 0 .. L1-1,
 *   data[pre + post + 1 - j] *= 0.5*(cos(j*(pi/B) - pi) + 1)     for j = 1 .. L2;
 * every other sample is unchanged. The fade-in weights rise from 0.5*(1 - cos(pi/A)) to 1 at
 * i + 1 = A; with pre = post the taper is symmetric about index pre.
 */
AMEQ_API void TukeyWin(double* data, int32_t pre, int32_t post, double ratio) AMEQ_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* AMEQ_H */
