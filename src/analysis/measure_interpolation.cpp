// A measured frequency response (frequency, level and phase points) as an impulse response on the
// FFT grid: the points are extended to 0 Hz and fs/2, the phase unwrapped, level and phase
// interpolated linearly over log frequency onto the bins, the levels levelled, and the complex half
// spectrum transformed back. One scratch block holds the extended points, the bin levels and phases,
// the half spectrum, the inverse transform's work area and the levelling's reference markers.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/analysis.h"
#include "core/export.h"
#include "core/scratch.h"
#include "fft/fft.h"
#include "spectrum/spectrum.h"

namespace ameq {

int32_t buildMeasureGrid(const double* freq, const double* magDb, const double* phaseDeg, int32_t n,
                         int32_t fs, double* gridFreq, double* gridLevel, double* gridPhase) noexcept {
  int32_t count = 0;
  if (freq[0] > 0) {
    gridFreq[count] = 0.0;
    gridLevel[count] = magDb[0] - 20;
    gridPhase[count] = 0.0;
    ++count;
  }
  for (int32_t i = 0; i < n; ++i) {
    gridFreq[count] = freq[i];
    gridLevel[count] = magDb[i];
    gridPhase[count] = phaseDeg[i] * 0.017453292519943295;
    ++count;
  }
  const int32_t top = fs / 2;
  if (top > freq[n - 1]) {
    gridFreq[count] = top;
    gridLevel[count] = magDb[n - 1] - 20;
    gridPhase[count] = 0.0;
    ++count;
  }
  return count;
}

void interpolateToBins(const double* gridFreq, const double* gridLevel, const double* gridPhase,
                       int32_t count, double df, double* binLevel, double* binPhase,
                       int32_t half) noexcept {
  binLevel[0] = gridLevel[0];
  binPhase[0] = gridPhase[0];
  // The first grid point counts as lying at 10^-4 Hz, so a point at 0 Hz needs no logarithm.
  int32_t j = 1;
  double lo = -4;
  double hi = std::log10(gridFreq[1]);
  double t = 1 / (hi - lo);
  const int32_t lastPoint = count - 1;
  for (int32_t k = 1; k <= half; ++k) {
    const double lf = std::log10(k * df);
    while (lf > hi && j < lastPoint) {
      lo = hi;
      ++j;
      hi = std::log10(gridFreq[j]);
      t = 1 / (hi - lo);
    }
    if (lf > hi) {  // above the last grid point: hold it
      binLevel[k] = gridLevel[lastPoint];
      binPhase[k] = gridPhase[lastPoint];
      continue;
    }
    const double wHi = (lf - lo) * t;
    const double wLo = (hi - lf) * t;
    binLevel[k] = wLo * gridLevel[j - 1] + wHi * gridLevel[j];
    binPhase[k] = wLo * gridPhase[j - 1] + wHi * gridPhase[j];
  }
}

bool interpolateMeasure(const double* freq, const double* magDb, const double* phaseDeg, int32_t n,
                        double* out, int32_t nfft, int32_t fs) noexcept {
  if (n < 1 || !spectrum::isTransformSize(nfft)) return false;
  // Fewer than two grid points only when a single point at 0 Hz reaches fs/2 or beyond.
  if (n == 1 && !(freq[0] > 0) && !(fs / 2 > freq[0])) return false;

  const int32_t half = nfft / 2;
  const double df = static_cast<double>(fs) / nfft;
  const std::size_t g = static_cast<std::size_t>(n) + 2;
  const std::size_t bins = static_cast<std::size_t>(half) + 1;
  const std::size_t markerDoubles = (bins * sizeof(int32_t) + sizeof(double) - 1) / sizeof(double);
  Scratch<double> block(4 * g + 4 * bins + 2 * static_cast<std::size_t>(nfft) + markerDoubles);
  if (!block.ok()) return false;
  if (!fft::prepareRealInverse(nfft)) return false;
  double* gridFreq = block.get();
  double* gridLevel = gridFreq + g;
  double* gridPhase = gridLevel + g;
  double* unwrapped = gridPhase + g;
  double* binLevel = unwrapped + g;
  double* binPhase = binLevel + bins;
  double* spectrum = binPhase + bins;
  double* work = spectrum + 2 * bins;
  int32_t* marker = reinterpret_cast<int32_t*>(work + 2 * static_cast<std::size_t>(nfft));

  const int32_t count = buildMeasureGrid(freq, magDb, phaseDeg, n, fs, gridFreq, gridLevel, gridPhase);
  unwrapPhase(gridPhase, unwrapped, count);
  interpolateToBins(gridFreq, gridLevel, unwrapped, count, df, binLevel, binPhase, half);
  normalizeMagn(binLevel, half + 1, marker);
  magnPhaseToCpx(binLevel, binPhase, spectrum, half + 1);
  return fft::realInverse(spectrum, work, out, nfft);
}

}  // namespace ameq

AMEQ_EXPORT void fdInterpolateMeasure(const double* freq, const double* magDb, const double* phaseDeg,
                                      int32_t n, double* out, int32_t nfft, int32_t fs) noexcept {
  ameq::interpolateMeasure(freq, magDb, phaseDeg, n, out, nfft, fs);
}
