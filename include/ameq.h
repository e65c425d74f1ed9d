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
 * transforms only read them. Thread safety: transforms may run concurrently on separate arrays,
 * also the first ones of a size; a table is built privately and published atomically. If a table
 * cannot be allocated, the transform returns without writing any output (a later call tries again).
 * An nfft outside a transform's range or not a power of two makes it return without writing; a
 * negative n counts as 0. No transform allocates anything besides the cached tables.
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
 * 0..half (fLow or fHigh outside 0..fs/2), part outside 0..8. The call then returns without writing
 * anything. Every fdp... call, part 8 included, makes the same checks as the whole-band call, so the
 * nine calls write what it writes there too: nothing. Overlapping arrays are not detected.
 *
 * All arithmetic is in double precision; results are defined to the last bit by the sums below.
 * For speed the sums of several centre bins run side by side (in SSE2 registers, or AVX2 ones where
 * the CPU and operating system support them, checked on first use); every bin keeps its own terms
 * in its own order, with no fused multiply-add, so the bits are the same on every path and CPU.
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
