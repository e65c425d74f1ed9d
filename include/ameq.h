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
 * FFT sizes and tables (every transform below). nfft is a power of two. The first transform of each
 * size and direction builds its tables (twiddle factors, bit-reversed indices) and keeps them for
 * the life of the process (8*nfft bytes per twiddle direction, 4*nfft bytes of indices); later
 * transforms only read them. A twiddle table holds exact constants at the multiples of pi/4 and one
 * cos/sin evaluation per index of the first octant, the rest by symmetry. Thread safety: transforms may run concurrently on separate arrays,
 * also the first ones of a size; a table is built privately and published atomically. If a table
 * cannot be allocated, the transform returns without writing any output (a later call tries again).
 * An nfft outside a transform's range or not a power of two makes it return without writing; a
 * negative n counts as 0. No transform allocates anything besides the cached tables. Faster loops
 * for wider vector units (SSE2, AVX2; never fused multiply-adds) are chosen once at run time and
 * give the same bits on every processor, save that the sign and payload of a NaN result are not
 * fixed (the arithmetic leaves them open); a build with AMEQ_FFT_SCALAR runs the plain loops only.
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

/*
 * Element-wise conversions over n bins; n <= 0 writes nothing. cpx is an interleaved complex array
 * (bin i: real part at 2i, imaginary part at 2i+1), usually a half spectrum. Allocates nothing.
 */

/*
 * fdMagn: mag[i] = sqrt(re^2 + im^2) (no guard: a zero bin gives 0).
 *   cpx  [2n] complex bins.   mag  [n] linear magnitudes; may be the very array cpx.
 */
AMEQ_API void fdMagn(const double* cpx, double* mag, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagndB: magDb[i] = 10*log10(re^2 + im^2 + 1e-20), the level of the bin from its power; a zero
 * bin gives -200 dB.
 *   cpx  [2n] complex bins.   magDb  [n] levels in dB; may be the very array cpx.
 */
AMEQ_API void fdMagndB(const double* cpx, double* magDb, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagnToMagndB: magDb[i] = 20*log10(mag[i] + 1e-10); magnitude 0 gives -200 dB, 1 gives about
 * 8.7e-10 dB. A magnitude below -1e-10 gives NaN.
 *   mag  [n] linear magnitudes.   magDb  [n] levels in dB; may be the same array as mag.
 */
AMEQ_API void fdMagnToMagndB(const double* mag, double* magDb, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagndBToMagn: mag[i] = pow(10, 0.05*magDb[i]).
 *   magDb  [n] levels in dB.   mag  [n] linear magnitudes; may be the same array as magDb.
 */
AMEQ_API void fdMagndBToMagn(const double* magDb, double* mag, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdPhase: phase[i] = atan2(im, re) in (-pi, pi] for i < n-1; the last bin (the Nyquist bin of a
 * half spectrum) is set to 0 without being read, so n = 1 gives 0.
 *   cpx  [2n] complex bins.   phase  [n] radians; must not overlap cpx.
 */
AMEQ_API void fdPhase(const double* cpx, double* phase, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdMagnPhaseToCpx: cpx[i] = (m*cos(phase[i]), m*sin(phase[i])) with m = pow(10, 0.05*magDb[i]),
 * the magnitude of fdMagndBToMagn.
 *   magDb  [n] levels in dB (not linear magnitudes).   phase  [n] radians.
 *   cpx    [2n] complex bins; must not overlap either input.
 */
AMEQ_API void fdMagnPhaseToCpx(const double* magDb, const double* phase, double* cpx,
                               int32_t n) AMEQ_NOEXCEPT;

/* ---- Phase tools ------------------------------------------------------------------------------ */

/*
 * fdUnwrapPhase: adds whole turns so that no step between neighbours is pi or more.
 *   out[0] = phase[0]; for i >= 1, with d = phase[i] - phase[i-1] (always between the input values)
 *   and a running correction S from 0: if |d| >= pi, k = floor((d + pi)*0.15915494309189535) as an
 *   integer, w = d - k*6.283185307179586 (the step wrapped into [-pi, pi)), w = pi instead when w is
 *   exactly -pi and d > 0, and S += w - d; then out[i] = phase[i] + S. A step of exactly +-pi is
 *   kept; a step of 3 pi becomes pi, of -3 pi becomes -pi.
 *   phase  [n] radians.   out  [n] radians; must not overlap phase.   n  n <= 0 writes nothing.
 * Allocates nothing.
 */
AMEQ_API void fdUnwrapPhase(const double* phase, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdWrapPhase: out[i] = phase[i] - 2pi*floor((phase[i] + pi)*0.15915494309189535), in [-pi, pi);
 * pi itself wraps to -pi.
 *   phase  [n] radians.   out  [n] radians; may be the same array as phase.   n <= 0 writes nothing.
 */
AMEQ_API void fdWrapPhase(const double* phase, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdGroupDelayMs: group delay by backward differences, in milliseconds:
 *   out[0] = 0, out[i] = (phase[i-1] - phase[i])*159.15494309189535 / (freq[i] - freq[i-1]).
 *   freq   [n] frequencies, Hz (equal neighbours divide by zero, as IEEE arithmetic gives).
 *   phase  [n] unwrapped phase, radians (wrap points give spikes).
 *   out    [n] ms; must not overlap freq or phase.   n <= 0 writes nothing.
 */
AMEQ_API void fdGroupDelayMs(const double* freq, const double* phase, double* out,
                             int32_t n) AMEQ_NOEXCEPT;

/* ---- Spectral products and convolution -------------------------------------------------------- */

/*
 * fdCpxMul: out[i] = a[i]*b[i] = (ar*br - ai*bi, ar*bi + ai*br) over n interleaved complex values.
 *   a, b  [2n] factors.   out  [2n] product; may be the same array as a or b (each value's four
 *   inputs are read before its two outputs are written).   n <= 0 writes nothing. Allocates nothing.
 */
AMEQ_API void fdCpxMul(const double* a, const double* b, double* out, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdConv: linear convolution out[k] = sum_m x[m]*h[k-m] through real FFTs of size
 * N = NextNumPowerOfTwo(nx + nh - 1) (at least 2): out[0 .. nx+nh-2] is the convolution, unscaled,
 * and out[nx+nh-1 .. N-1] is zero up to rounding.
 *   x    [nx] first signal.    nx  at least 1.
 *   h    [nh] second signal.   nh  at least 1.
 *   out  [N] result; may be the same array as x or h if it holds N values.
 * Bins 0 and N/2 of the product are taken from the real parts alone. Allocates one block of 6*N
 * doubles. nx or nh below 1, or nx + nh - 1 above 2^23 (the largest transform), writes nothing, as
 * does a failing allocation or FFT table.
 */
AMEQ_API void fdConv(const double* x, int32_t nx, const double* h, int32_t nh, double* out) AMEQ_NOEXCEPT;

/*
 * fdDeconv: regularised circular deconvolution over nfft samples, out = IFFT(Y*conj(X)/(|X|^2 + eps))
 * with Y, X the spectra of rec and ref: bins 1 .. nfft/2-1 as m = 1/(xr^2 + xi^2 + eps),
 * (yr*xr + yi*xi)*m, (yi*xr - yr*xi)*m; bins 0 and nfft/2 as x*y/(x^2 + eps) on their real parts.
 *   rec  [nfft] recorded signal (numerator).   ref  [nfft] reference or excitation (denominator).
 *   out  [nfft] deconvolved signal; may be the same array as rec or ref.
 *   eps  added to the reference's power in every bin; 0 divides plainly (a bin where the reference
 *        has no power then divides by zero).
 *   nfft transform length, a power of two, 2 .. 2^23; any other value writes nothing.
 * Choose nfft large enough that the response sought does not wrap around. Allocates one block of
 * 4*nfft doubles; a failing allocation or FFT table writes nothing.
 */
AMEQ_API void fdDeconv(const double* rec, const double* ref, double* out, double eps,
                       int32_t nfft) AMEQ_NOEXCEPT;

/* ---- Minimum phase and time-domain synthesis -------------------------------------------------- */

/*
 * fdMinimumPhase: the minimum-phase impulse response with the linear magnitude mag, by the real
 * cepstrum: c = IFFT(ln(mag + 1e-5)) (the 1e-5 floors the level at about -100 dB); the cepstrum is
 * folded (c[1 .. nfft/2-1] doubled, c[nfft/2+1 .. nfft-1] zeroed, c[0] and c[nfft/2] kept; not for
 * nfft = 2); out = IFFT(exp(FFT(c))). A flat magnitude of 1 gives a pulse of 1 + 1e-5 at sample 0.
 *   mag   [nfft/2 + 1] linear magnitude of bins 0 .. nfft/2.
 *   out   [nfft] impulse response; may be the same array as mag. Holds the cepstrum between the
 *         steps; it is written only once the block and every FFT table are in hand.
 *   nfft  transform length, a power of two, 2 .. 2^23; any other value writes nothing.
 * Allocates one block of 4*nfft doubles; a failing allocation or FFT table writes nothing.
 */
AMEQ_API void fdMinimumPhase(const double* mag, double* out, int32_t nfft) AMEQ_NOEXCEPT;

/*
 * fdMagnPhaseToTd: level and phase to a window of the circular impulse response. The half spectrum
 * is built as fdMagnPhaseToCpx does (pow(10, 0.05*magDb)*(cos phase, sin phase)), its inverse real
 * FFT T taken (nfft samples, time zero at T[0], time -m at T[nfft - m]), and out[i] is the response
 * at time i - preSamples: T[nfft - preSamples + i] for i < preSamples, T[i - preSamples] from there
 * on, so the pre-ringing that wrapped to the end of T stands in front.
 *   magDb       [nfft/2 + 1] levels in dB.   phase  [nfft/2 + 1] phases in radians.
 *   out         [outLen] window; may be the same array as magDb or phase.
 *   outLen      samples in the window.
 *   preSamples  samples placed before time zero; the contract is 0 <= preSamples <= outLen,
 *               preSamples <= nfft and outLen - preSamples <= nfft.
 *   nfft        transform length, a power of two, 2 .. 2^23; any other value writes nothing.
 * Outside the contract the copy is clamped to the window and to the response: only out[0 .. outLen-1]
 * whose time i - preSamples lies in -nfft .. nfft-1 is written (a negative preSamples starts the
 * window after time zero); the rest of out keeps its values, and outLen <= 0 writes nothing.
 * Allocates one block of 6*nfft doubles; a failing allocation or FFT table writes nothing.
 */
AMEQ_API void fdMagnPhaseToTd(const double* magDb, const double* phase, double* out, int32_t outLen,
                              int32_t preSamples, int32_t nfft) AMEQ_NOEXCEPT;

/* ---- Inversion against a target --------------------------------------------------------------- */

/*
 * fdMagnInvWithTarget: a regularised inversion in dB, bin by bin: with d = measDb[i] - targetDb[i],
 *   v = baseDb[i] + weight[i]*(d - 20*log10(reg + 10^(0.1*d)))  if weight[i] > 0,
 *   v = baseDb[i]                                                 otherwise (zero, negative, NaN),
 *   out[i] = v if v <= maxDb, else maxDb (a NaN v gives maxDb).
 * The term is 20*log10(r/(r^2 + reg)) with r = 10^(d/20): reg = 0 gives exactly -d; reg > 0 bounds
 * the boost of a dip by 1/(2*sqrt(reg)), reached at r = sqrt(reg).
 *   measDb, targetDb, baseDb  [n] levels, dB.   weight  [n] factor of the correction per bin.
 *   reg     regularisation on the scale of a power ratio.   maxDb  upper cap, dB.
 *   out     [n] correction, dB; may be the same array as any input.   n <= 0 writes nothing.
 * Allocates nothing.
 */
AMEQ_API void fdMagnInvWithTarget(const double* measDb, const double* targetDb, const double* baseDb,
                                  double reg, double maxDb, const double* weight, double* out,
                                  int32_t n) AMEQ_NOEXCEPT;

/*
 * fdPhaseInv: a phase correction that inverts a blend of two phase curves in a weighted band and
 * fades to whole turns at fMax:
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
 *   freq       [n] bin frequencies, Hz, ascending.
 *   phase      [n] phase inverted where the weight is 1, radians (unwrapped).
 *   basePhase  [n] phase inverted where the weight is 0, radians; sets the offset p0.
 *   weight     [n] blend weight per bin.
 *   fFade      requested start of the fade, Hz.   fMax  upper limit of the correction, Hz, positive.
 *   out        [n] correction, radians; must not overlap any input.
 *   n          bins, at least 2 by contract; n <= 0 writes nothing.
 * With no positive weight from bin 1 on (or n = 1) out is all zero and no input is read beyond
 * weight. Allocates nothing.
 */
AMEQ_API void fdPhaseInv(const double* freq, const double* phase, const double* basePhase,
                         const double* weight, double fFade, double fMax, double* out,
                         int32_t n) AMEQ_NOEXCEPT;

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
 * copy nothing. Part 8 only copies the bins outside the band: its output does not depend on octaves
 * (which it only checks, see below), it allocates nothing and cannot fail. When fHigh lies below fLow such that the last bin comes before the
 * first, parts 0..7 smooth nothing and part 8 copies every bin.
 *
 * Threads: no function keeps state; calls may run concurrently on separate arrays, and the nine
 * pieces of one smoothing may run at the same time on nine threads (they write disjoint bins of
 * the outputs and only read the inputs, which must be distinct arrays from the outputs).
 *
 * Checked out-of-contract input: octaves negative or NaN, fs <= 0, nfft < 1, a band edge outside
 * 0..half (the band's first or last bin as the band rule truncates fLow and fHigh, so an edge a
 * little beyond 0 Hz or fs/2 that still truncates into 0..half is accepted), part outside 0..8.
 * The call then returns without writing anything. Every fdp... call, part 8 included, makes the same checks as the whole-band call, so the
 * nine calls write what it writes there too: nothing. Overlapping arrays are not detected.
 *
 * All arithmetic is in double precision; results are defined to the last bit by the sums below.
 * For speed the sums of several centre bins run side by side (in SSE2 registers, or AVX2 ones where
 * the CPU and operating system support them, checked on first use); every bin keeps its own terms
 * in its own order, with no fused multiply-add, and every Hann weight comes from the same rotation
 * steps, so the bits are the same on every path and CPU.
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
 * Scratch: one block of m*(trunc(spread*half) + 1) doubles from the heap, where the faster paths
 * keep the weights of several half-widths side by side: m = 16 with AVX2 up to about 0.71 octave,
 * 8 with SSE2 up to about 1.39 octaves, 4 on processors other than x86-64, otherwise 1. If it
 * cannot be had, nothing is written.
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
 * Scratch: as fdHannSmoothing's; if it cannot be had, nothing is written.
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

/*
 * fdInterpolateMeasure: turns a measured frequency response, a list of (frequency, level, phase)
 * points, into an impulse response of nfft samples on the FFT grid.
 *   freq      [n] measured frequencies in Hz, strictly ascending, the first >= 0.
 *   magDb     [n] measured levels in dB.
 *   phaseDeg  [n] measured phases in degrees, wrapped or not.
 *   n         number of points, at least 1.
 *   out       [nfft] impulse response; may be the same array as an input that holds nfft values
 *             (the inputs are read only before anything is written).
 *   nfft      transform size, a power of two, 4 .. 2^23 (2 is taken as well).
 *   fs        sample rate in Hz, even.
 * The points are extended: a point at 0 Hz with level magDb[0] - 20 and phase 0 is put first if
 * freq[0] > 0, and a point at fs/2 (integer division) with level magDb[n-1] - 20 and phase 0 is
 * appended if fs/2 > freq[n-1]. Phases are taken to radians (times 0.017453292519943295) and the
 * grid is unwrapped with fdUnwrapPhase. Bin 0 takes the first grid point's level and phase; bins
 * k = 1 .. nfft/2, at k*fs/nfft Hz, are interpolated linearly over log10 f between the bracketing
 * grid points, the first grid point counting as lying at log10 f = -4; a bin exactly on a grid
 * frequency takes that point as its upper end (weight (lf - lo)/(hi - lo) formed as
 * (lf - lo)*(1/(hi - lo)), so 1 to within its rounding). The bin levels are levelled as
 * fdNormalizeMagn does, turned with the phases into the complex half spectrum as fdMagnPhaseToCpx
 * does, and transformed by rIFFT into out.
 * Edges: bins above the last grid point (an odd fs, whose appended point lies at (fs-1)/2) hold
 * that point's level and phase, and the bracket search never reads past it; the inputs are read at
 * indices 0 .. n-1 only. out is left untouched when n < 1, when fewer than two grid points result
 * (a single point at 0 Hz with fs/2 <= 0), when nfft is not a power of two from 2 to 2^23, or when
 * the scratch block (4*(n+2) + 2*nfft + 4*(nfft/2+1) doubles and nfft/2+1 int32) or an FFT table
 * cannot be had. The one scratch block also holds the levelling's reference markers; the tables
 * of the inverse transform of size nfft are fetched (built on first use) before anything is written.
 */
AMEQ_API void fdInterpolateMeasure(const double* freq, const double* magDb, const double* phaseDeg,
                                   int32_t n, double* out, int32_t nfft, int32_t fs) AMEQ_NOEXCEPT;

/*
 * fdNormalizeMagn: levels a curve in dB in place by one constant shift, so that the part of it within
 * 20 dB of its maximum is centred on 0 dB.
 *   magDb  [n] level curve in dB, shifted in place.
 *   n      number of values; 0 or less leaves the curve unchanged.
 * peak = the largest value, but never below -200 dB. The reference set is every i with
 * peak - magDb[i] < 20 (a value exactly 20 dB down is outside). Every value is lowered by the set's
 * mean; then, of the offsets o = e*0.2 dB for e = -25 .. 25, the one with the smallest sum over the
 * set of sqrt(|magDb[i] + o|) is added to every value (the first, most negative, among equal sums).
 * The set's mean and this robust correction of up to +-5 dB are the only change; notches and values
 * further down are shifted with the rest. An empty reference set (every value 220 dB or more below
 * 0 dB) leaves the curve unchanged. Allocates n int32 markers; without them the curve is unchanged.
 */
AMEQ_API void fdNormalizeMagn(double* magDb, int32_t n) AMEQ_NOEXCEPT;

/*
 * MixingTimeMs: the mixing time of a room impulse response, the time from the peak on after which
 * its samples behave like Gaussian noise, in blocks of fs/1000 samples (milliseconds when fs is a
 * multiple of 1000; 44-sample blocks at 44100 Hz).
 *   ir     [n] impulse response.
 *   winMs  analysis window in milliseconds: L = winMs*fs/1000 samples (32-bit integer arithmetic).
 *   fs     sample rate in Hz, at least 1000.
 *   n      number of samples of ir.
 * From the peak (FindPeakIdx) on, a window of L samples slides one sample at a time over the
 * M = n - peak - L + 1 positions. Each position's Gaussianity ratio is A/sqrt(Q), with
 * A = sum |p - mu| and Q = sum (p - mu)^2 over the window, taken against that window's own mean mu.
 * The first window is computed directly (S = sum p, mu = S*(1/L), then A and Q, in sample order);
 * later windows come from a sliding order-statistics structure with compensated sums, within about
 * 1e-12 relative of that direct computation, at O(log L) per position, so the whole costs
 * O(n log L) whatever the window length. (Deviations carried over from the mean of the window a
 * sample entered would keep the error of a strong direct sound in A for good, and the quiet tail
 * that sets the threshold is where it dominates; they are never used.) A window whose samples all
 * hold one value is computed directly, once per stretch of such windows: its mean is often a
 * rounding step off that value, giving a ratio of about sqrt(L), and a mean equal to it gives 0/0
 * (NaN, as all-zero windows do), whose block cannot pass. Beside such a stretch, where a window
 * holds nearly one value, the direct computation's own rounding of mu reaches about 1e-11 relative;
 * those windows follow the exact ratio to about 1e-12.
 * The ratios are summed over the B = M/(fs/1000) whole blocks (the rest dropped); the threshold is
 * 0.97 times the mean block sum of the last tenth (blocks 9*B/10 .. B-1); the result is 1 + the index
 * of the first block whose sum is strictly above it, or 0 if none is (or B is 0).
 * Returns 0, reading nothing outside ir[0..n-1], for L < 1, fewer than L samples from the peak on,
 * fs < 1000, winMs*fs outside the int32 range, or n < 1; and 0 when scratch memory cannot be had
 * (M + B doubles, and 48 bytes for each of min(2L - 1, n - peak) samples).
 */
AMEQ_API int32_t MixingTimeMs(const double* ir, int32_t winMs, int32_t fs, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdSegmentedTarget: reshapes a target curve on a frequency grid by segments of given slopes.
 *   segLo, segHi, segSlope  [nSeg] each segment's lower edge (Hz, inclusive), upper edge (Hz,
 *                           exclusive) and slope (dB per octave).
 *   nSeg    number of segments.
 *   freq    [n] ascending grid frequencies in Hz, positive from index 1 on (index 0 may be 0 Hz).
 *   target  [n] target curve in dB, rewritten in place.
 *   n       number of grid points; below 2 the curve is unchanged.
 * The curve's own steps delta[k] = target[k] - target[k-1] are kept, except that for k = 2 .. n-1
 * (index 1 keeps its own step, so no ratio to a 0 Hz point is formed) a point with
 * segLo[s] <= freq[k] < segHi[s] takes the step log10(freq[k]/freq[k-1]) * 3.32193 * segSlope[s]
 * of the last such segment s. The curve is then rebuilt upwards from target[0], which is unchanged:
 * a segment tilts its own stretch and shifts everything above it. With no segment (nSeg <= 0) the
 * curve is rebuilt from its own steps, equal to the input to rounding. Allocates n doubles; without
 * them the curve is unchanged.
 */
AMEQ_API void fdSegmentedTarget(const double* segLo, const double* segHi, const double* segSlope,
                                int32_t nSeg, const double* freq, double* target,
                                int32_t n) AMEQ_NOEXCEPT;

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
 * fdAeqIirFindBellFreq: finds the stretch of corrDb that most needs correcting and two candidate
 * centre bins for the next bell. Returns the number of runs found (0: nothing to correct).
 * A run is a stretch of consecutive bins from bin 1 on, all at or above +0.5 dB (positive run) or all
 * at or below -0.5 dB (negative run); the bin that ends a run is not examined again, so a run of the
 * other sign starts at the next qualifying bin after it. Its score is (sum of |corrDb| / bin count) *
 * log10(freq[last] / freq[first]): mean deviation times width in decades, 0 for a one-bin run. The
 * best run has the highest score; on ties the later run wins (a run still open at the last bin too).
 *   freq       [n] bin frequencies, Hz; freq[0] is not read.
 *   corrDb     [n] correction still wanted, dB; corrDb[0] is not read.
 *   peakBin    [1] out: bin of the largest deviation in the best run (the first of equal extremes).
 *   centreBin  [1] out: the first bin of the best run at or above the geometric mean of its end
 *              frequencies.
 *   n          number of bins; 1 or less gives 0.
 * Each bin is then moved into the audio band on its own: up while below 20 Hz, then down while above
 * 20 kHz, so it may leave its run. Where no bin reaches 20 Hz or none lies at or below 20 kHz, the
 * move stops at the end of the array (bin n-1 going up, bin 0 going down; freq[0] is not read).
 * peakBin and centreBin are written only when the result is positive. (A frequency axis that does not
 * ascend, out of contract, can leave every run with a negative or NaN score; the result is then 0.)
 * Allocates nothing.
 */
AMEQ_API int32_t fdAeqIirFindBellFreq(const double* freq, const double* corrDb, int32_t* peakBin,
                                      int32_t* centreBin, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqIirFindBellQ: scores the bell (freqHz, gainIdx, qi) for every Q index qi = 0 .. qMaxIdx and
 * returns the best score; qIdx receives its index. The score of a bell is the reduction of the
 * squared error it brings about, the sum of 2*corrDb[k]*L_k - L_k^2 (L_k the bell's level in dB at
 * bin k) over the centre bin and the bins walked outwards from it, one to the left then one to the
 * right at each distance; a side stops, without counting that bin, at its first bin where the bell's
 * power ratio lies strictly between 0.9772 and 1.0233 (within about +-0.1 dB), or at the array's end.
 *   centreBin  bin at which the score is centred, 0 .. n-1.
 *   corrDb     [n] correction still wanted, dB.
 *   phi        [n] sin^2(w/2) of each bin.
 *   freqHz, gainIdx  the bell's centre frequency (Hz) and gain index.
 *   qIdx       [1] out: the best Q index; written only when a score beats -1e10. Among equal scores
 *              the lowest Q index wins.
 *   qMaxIdx    largest Q index tried, inclusive; a value above 100 is taken as 100.
 *   fs         sample rate in Hz, as for tdIirBellFiltering.
 *   n          number of bins.
 * The result is -1e10, with nothing read and qIdx not written, when qMaxIdx < 0, when centreBin lies
 * outside 0 .. n-1, or when the bell is rejected (see "Bells on the grid" above). A 0 dB bell
 * (gainIdx 30) scores 0 to rounding. Allocates nothing.
 */
AMEQ_API double fdAeqIirFindBellQ(int32_t centreBin, const double* corrDb, const double* phi,
                                  int32_t freqHz, int32_t gainIdx, int32_t* qIdx, int32_t qMaxIdx,
                                  int32_t fs, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqIirApplyBell: commits a bell. Per bin k, corrDb[k] -= the bell's level in dB, and
 * phase[k] += atan2(K*G - J*I, J*G + K*I), the principal argument of
 * H(e^{jw}) = (G - jI)/(J - jK) with G = b0 + b1 cos w + b2 cos 2w, I = b1 sin w + b2 sin 2w,
 * J = 1 + a1 cos w + a2 cos 2w, K = a1 sin w + a2 sin 2w.
 *   corrDb   [n] in and out: correction still wanted, dB.
 *   phi      [n] sin^2(w/2) of each bin.
 *   trig     [4n] cos w, cos 2w, sin w, sin 2w of each bin.
 *   freqHz, gainIdx, qIdx  the bell.
 *   phase    [n] in and out: accumulated phase, radians (a sum of principal values, not wrapped).
 *   fs       sample rate in Hz, as for tdIirBellFiltering.
 *   n        number of bins; 0 or less changes nothing.
 * A rejected bell changes nothing. Applying a bell and then the cut with the mirrored gain index
 * (60 - gainIdx) restores corrDb and phase to rounding. Allocates nothing.
 */
AMEQ_API void fdAeqIirApplyBell(double* corrDb, const double* phi, const double* trig, int32_t freqHz,
                                int32_t gainIdx, int32_t qIdx, double* phase, int32_t fs,
                                int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqCorrUpdateCurve: builds a band window in weight (notch = 0) or cuts a notch into it (any other
 * notch), on the logarithmic axis logFreq. 0.301 decades count as one octave.
 *   logFreq  [n] log10 of each bin frequency, ascending (-inf at a 0 Hz bin is fine).
 *   f1       window: lower corner of the flat top, Hz; notch: centre of the notch, Hz.
 *   f2       window: upper corner of the flat top, Hz; not read in notch mode.
 *   level    notch: weight left at the centre where it was 1 (depth 1 - level); not read by the window.
 *   reserved not read.
 *   octLow   window: width of the rising edge, octaves; notch: whole width of the notch, octaves.
 *   octHigh  window: width of the falling edge, octaves; not read in notch mode.
 *   weight   [n] window: out; notch: in and out.
 *   n        number of bins.
 * Window, with La = log10 f1, Lb = log10 f2, lo = La - 0.301*octLow, hi = Lb + 0.301*octHigh, bins
 * taken in order and each in the first region whose test it passes: logFreq <= lo gives 0; <= La the
 * rising half-cosine 0.5*(1 + cos(pi*(logFreq - La)/(0.301*octLow))); <= Lb gives 1; <= hi the falling
 * half-cosine 0.5*(1 + cos(pi*(logFreq - Lb)/(0.301*octHigh))); the rest 0. So a bin exactly at lo
 * is 0 and one exactly at La is 1; with octLow = 0 every bin up to and including f1 is 0.
 * Notch, with h = 0.1505*octLow, lo = La - h, hi = La + h: i0 is the first bin with logFreq > lo;
 * for k = i0+1, i0+2, ... while logFreq[k] < hi,
 * weight[k] = max(0, weight[k] - (1 - level)*0.5*(1 + cos(pi*(logFreq[k] - La)/h))). Bin i0 itself
 * and every bin outside (lo, hi) keep their weight; no weight falls below 0.
 * In both modes every scan of logFreq also ends at n, so a short axis is never read past its end;
 * n <= 0 writes nothing. Allocates nothing.
 */
AMEQ_API void fdAeqCorrUpdateCurve(const double* logFreq, double f1, double f2, double level,
                                   double reserved, double octLow, double octHigh, int32_t notch,
                                   double* weight, int32_t n) AMEQ_NOEXCEPT;

/*
 * fdAeqFirCut: cuts an FIR of taps samples from a desired response given per bin of a half spectrum
 * (nfft/2+1 bins), and reports the response the cut FIR has. Returns lead, the number of taps ahead
 * of time zero (fir[lead] is the time-zero tap); 0 in mode 5 and on failure.
 *   magDb     [nfft/2+1] desired level per bin, dB.
 *   phase     [nfft/2+1] desired phase per bin, radians; not read in mode 5.
 *   fir       [taps] out: the FIR.
 *   outDb     [nfft/2+1] out: level of the cut FIR per bin, 10*log10(re^2 + im^2 + 1e-20) dB.
 *   outPhase  [nfft/2+1] out: phase of the cut FIR per bin, atan2(im, re); the last bin is 0.
 *   taps      FIR length, 0 .. nfft.
 *   mode      5: minimum phase: fir is the start of the minimum-phase impulse response of the level
 *               (fdMinimumPhase of fdMagndBToMagn(magDb)); the reported response is that of fir
 *               padded with zeros to nfft, every tap used (an odd taps too).
 *             any other mode: the response 10^(magDb/20)*(cos phase, sin phase) is taken to the
 *               circular time response T (nfft samples, time zero at T[0], time -m at T[nfft-m]) and
 *               fir[j] = T[(j - lead) mod nfft]; the reported response is that of T with every
 *               sample outside the cut set to 0, still referred to time zero (without the delay of
 *               lead samples). The lead is:
 *             0: trunc(48*preMs) (48 samples per millisecond), clamped into 0 .. taps;
 *             4: taps/2 (rounded down);
 *             1, 2, and every value other than 0, 1, 2, 4, 5 (3 included): the energy rule. With E(k)
 *               the energy of the window that begins k samples before time zero, for
 *               k = 48 .. taps-48 (E(48) summed directly, from the earliest sample on; each next
 *               E(k) = E(k-1) + T[nfft-k]^2 - T[taps-k]^2), and best the largest of them, lead is
 *               the smallest k with factor*E(k) > best; factor 1.0000001 in mode 1 (the
 *               energy-maximising window), 1.003 in mode 2, 1.0005 otherwise (shorter leads
 *               holding nearly the most energy). With taps below 96 (no such k) or no window of any
 *               energy, the rule falls back to taps/2, the lead of mode 4.
 *   preMs     mode 0 only: the lead in milliseconds.
 *   nfft      transform size, a power of two, 4 ..= 2^23 (2 is taken as well).
 * The output arrays must not overlap the inputs or each other. One block of 6*nfft doubles is
 * allocated (mode 5 also allocates inside fdMinimumPhase), and every FFT table is fetched before
 * anything is written: when an allocation or a table fails, or taps lies outside 0 .. nfft, or nfft
 * is not a power of two within 2 ..= 2^23, the result is 0 and no output is written.
 */
AMEQ_API int32_t fdAeqFirCut(const double* magDb, const double* phase, double* fir, double* outDb,
                             double* outPhase, int32_t taps, int32_t mode, double preMs,
                             int32_t nfft) AMEQ_NOEXCEPT;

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
 * Nothing is drawn (0) if no index qualifies or iFirst >= iLast (a stretch of fewer than two points).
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
