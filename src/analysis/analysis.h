// Measurement analysis as the rest of the library (and its tests) call it: the arithmetic of the
// exports fdInterpolateMeasure, fdNormalizeMagn, MixingTimeMs and fdSegmentedTarget, split into the
// steps that can be checked on their own. The array rules are those of the exports (include/ameq.h).
//
// Operations that allocate or transform return false, having written nothing, when their scratch
// memory or an FFT table cannot be had.
#pragma once

#include <cstdint>

namespace ameq {

// ---- levelling --------------------------------------------------------------------------------

// Shifts magDb[0..n-1] by one constant: minus the mean of the reference set (values less than 20 dB
// below max(peak, -200 dB)), then the best of 51 offsets -5 .. +5 dB in 0.2 dB steps by the sum of
// square roots of absolute deviations over that set. marker [n] is scratch (every element written).
// An empty reference set, or n < 1, leaves the curve unchanged.
void normalizeMagn(double* magDb, int32_t n, int32_t* marker) noexcept;

// The same with its own marker array; false (curve untouched) when that cannot be allocated.
bool normalizeMagn(double* magDb, int32_t n) noexcept;

// ---- measurement interpolation ----------------------------------------------------------------

// The measured points extended down to 0 Hz and up to top = fs/2 (integer division) by points
// 20 dB below the end levels with phase 0, the phase turned into radians. gridFreq, gridLevel and
// gridPhase hold n + 2 values; returns the number of grid points written (n, n+1 or n+2).
// Reads freq, magDb and phaseDeg at indices 0 .. n-1 only; n >= 1.
int32_t buildMeasureGrid(const double* freq, const double* magDb, const double* phaseDeg, int32_t n,
                         int32_t fs, double* gridFreq, double* gridLevel, double* gridPhase) noexcept;

// Level and phase of bins 0 .. half by linear interpolation over log10 of frequency between the
// grid points (count >= 2), the first of which counts as lying at log10 f = -4. Bin k lies at
// k*df Hz. Bins above the last grid point hold its level and phase; grid arrays are read at indices
// 0 .. count-1 only.
void interpolateToBins(const double* gridFreq, const double* gridLevel, const double* gridPhase,
                       int32_t count, double df, double* binLevel, double* binPhase,
                       int32_t half) noexcept;

// fdInterpolateMeasure: false, with out untouched, for n < 1, fewer than two grid points, a size
// the inverse real transform cannot take, or a failure to get scratch memory or a table.
bool interpolateMeasure(const double* freq, const double* magDb, const double* phaseDeg, int32_t n,
                        double* out, int32_t nfft, int32_t fs) noexcept;

// ---- mixing time ------------------------------------------------------------------------------

// Gaussianity ratio A/sqrt(Q) of each window p[k .. k+L-1], k = 0 .. M-1, into ratio [M], with A
// and Q the sums of absolute and squared deviations from that window's own mean. L >= 1, M >= 1.
bool gaussianityRatios(const double* p, int32_t L, int32_t M, double* ratio) noexcept;

// MixingTimeMs: 0 on out-of-contract input or allocation failure.
int32_t mixingTimeMs(const double* ir, int32_t winMs, int32_t fs, int32_t n) noexcept;

// ---- segmented target -------------------------------------------------------------------------

// fdSegmentedTarget: false (target untouched) when its step array cannot be allocated.
bool segmentedTarget(const double* segLo, const double* segHi, const double* segSlope, int32_t nSeg,
                     const double* freq, double* target, int32_t n) noexcept;

}  // namespace ameq
