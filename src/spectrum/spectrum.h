// Spectrum operations as the rest of the library calls them. Each is the arithmetic of the export
// of the same name (fdMagndB -> magndB, ...), so that a caller inside the library and the host get
// the same bits. The array layouts and aliasing rules are those of the exports (include/ameq.h).
//
// Operations that allocate or transform return false, having written nothing, when their scratch
// memory or an FFT table cannot be had or the size is not one they can take.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/power_of_two.h"

namespace ameq {

namespace spectrum {

// The sizes the real transforms take: a power of two, 2 ..= 2^23.
using ameq::isTransformSize;
using ameq::kMaxTransformSize;

}  // namespace spectrum

// A level in dB as a linear magnitude: pow(10, 0.05 * level).
inline double levelToMagnitude(double levelDb) noexcept { return std::pow(10.0, 0.05 * levelDb); }

// ---- element-wise conversions ---------------------------------------------------------------------

// magDb[i] = 10*log10(re^2 + im^2 + 1e-20) for n complex bins; magDb may be the array cpx.
void magndB(const double* cpx, double* magDb, int32_t n) noexcept;

// mag[i] = pow(10, 0.05 * magDb[i]); mag may be the array magDb.
void magndBToMagn(const double* magDb, double* mag, int32_t n) noexcept;

// phase[i] = atan2(im, re) for i < n-1, phase[n-1] = 0; phase must not overlap cpx.
void cpxPhase(const double* cpx, double* phase, int32_t n) noexcept;

// cpx[i] = m*(cos phase[i], sin phase[i]) with m = pow(10, 0.05 * magDb[i]); cpx overlaps neither input.
void magnPhaseToCpx(const double* magDb, const double* phase, double* cpx, int32_t n) noexcept;

// ---- phase tools ----------------------------------------------------------------------------------

// Adds whole turns so that no step between neighbours is pi or more; out must not overlap phase.
void unwrapPhase(const double* phase, double* out, int32_t n) noexcept;

// ---- products -------------------------------------------------------------------------------------

// out[i] = a[i]*b[i] over n interleaved complex values; out may be a or b.
void cpxMul(const double* a, const double* b, double* out, int32_t n) noexcept;

// Linear convolution of x (nx samples) and h (nh samples) into out (NextNumPowerOfTwo(nx+nh-1)
// samples). False for nx or nh below 1, a result longer than 2^23, or a failure inside.
bool convolve(const double* x, int32_t nx, const double* h, int32_t nh, double* out) noexcept;

// Regularised circular deconvolution of rec by ref over nfft samples into out.
bool deconvolve(const double* rec, const double* ref, double* out, double eps, int32_t nfft) noexcept;

// ---- minimum phase and time-domain synthesis ------------------------------------------------------

// The minimum-phase impulse response (nfft samples) of the linear magnitude mag (nfft/2+1 bins),
// by the real cepstrum. out may be the array mag. Allocates 4*nfft doubles and fetches every table
// before writing out.
bool minimumPhase(const double* mag, double* out, int32_t nfft) noexcept;

// Level and phase (nfft/2+1 bins) to the circular response T, and the window
// out[i] = T[(i - preSamples) mod nfft] for i < outLen, clamped to the window and to the response
// (see fdMagnPhaseToTd). out may be magDb or phase.
bool magnPhaseToTd(const double* magDb, const double* phase, double* out, int32_t outLen,
                   int32_t preSamples, int32_t nfft) noexcept;

}  // namespace ameq
