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
