// The FIR correction cut: an FIR of a given length taken from a desired response, either as the
// start of its minimum-phase impulse response or as a window of its circular time response that
// begins some samples before time zero, with the response the cut FIR really has.
#include <cstddef>

#include "core/export.h"
#include "core/scratch.h"
#include "core/truncate.h"
#include "fft/fft.h"
#include "spectrum/spectrum.h"

namespace ameq {
namespace {

constexpr double kSamplesPerMs = 48;
// The energy rule keeps at least this many taps before time zero and from time zero on.
constexpr int32_t kEnergyMargin = 48;

double energyFactor(int32_t mode) noexcept {
  if (mode == AMEQ_FIR_CUT_ENERGY_MAX) return 1.0000001;
  if (mode == AMEQ_FIR_CUT_ENERGY_SHORT) return 1.003;
  return 1.0005;
}

// The smallest lead whose window of taps samples, starting lead samples before time zero of the
// circular response t, holds nearly the most energy of any window with 48 .. taps-48 leads. The
// window energies go to energy[0 .. taps-96]. Falls back to taps/2 when no lead qualifies (taps
// below 96, or every window without energy).
int32_t energyLead(const double* t, int32_t taps, int32_t nfft, double factor, double* energy) noexcept {
  const int32_t first = kEnergyMargin, last = taps - kEnergyMargin;
  if (last < first) return taps >> 1;
  double e = 0;
  for (int32_t i = nfft - first; i < nfft; ++i) e += t[i] * t[i];
  for (int32_t i = 0; i <= taps - first - 1; ++i) e += t[i] * t[i];
  energy[0] = e;
  double best = e;
  // Sliding the window one sample earlier takes in t[nfft-k] and lets go of t[taps-k].
  for (int32_t k = first + 1; k <= last; ++k) {
    e = e + t[nfft - k] * t[nfft - k] - t[taps - k] * t[taps - k];
    energy[k - first] = e;
    if (e > best) best = e;
  }
  for (int32_t k = first; k <= last; ++k)
    if (factor * energy[k - first] > best) return k;
  return taps >> 1;
}

// fir = the first taps samples of the minimum-phase response of the level magDb.
bool minimumPhaseCut(const double* magDb, double* fir, double* outDb, double* outPhase, int32_t taps,
                     int32_t nfft, double* block) noexcept {
  const int32_t half = nfft >> 1;
  const std::size_t size = static_cast<std::size_t>(nfft);
  double* spectrum = block;
  double* cut = block + 4 * size;
  magndBToMagn(magDb, spectrum, half + 1);
  if (!minimumPhase(spectrum, spectrum, nfft)) return false;
  for (int32_t j = 0; j < taps; ++j) cut[j] = spectrum[j];
  if (!fft::realForward(cut, taps, spectrum, nfft, true)) return false;
  for (int32_t j = 0; j < taps; ++j) fir[j] = cut[j];
  magndB(spectrum, outDb, half + 1);
  cpxPhase(spectrum, outPhase, half + 1);
  return true;
}

// fir = taps samples of the circular response of (magDb, phase), lead of them before time zero.
bool windowCut(const double* magDb, const double* phase, double* fir, double* outDb, double* outPhase,
               int32_t taps, int32_t mode, double preMs, int32_t nfft, double* block,
               int32_t& lead) noexcept {
  const int32_t half = nfft >> 1;
  const std::size_t size = static_cast<std::size_t>(nfft);
  double* spectrum = block;
  double* work = block + 2 * size;
  double* t = block + 4 * size;
  magnPhaseToCpx(magDb, phase, spectrum, half + 1);
  if (!fft::realInverse(spectrum, work, t, nfft)) return false;

  if (mode == AMEQ_FIR_CUT_LEAD_MS) {
    lead = truncToInt(kSamplesPerMs * preMs);
    lead = lead < 0 ? 0 : lead > taps ? taps : lead;
  } else if (mode == AMEQ_FIR_CUT_HALF) {
    lead = taps >> 1;
  } else {
    // The half-spectrum area is free until the forward transform below.
    lead = energyLead(t, taps, nfft, energyFactor(mode), spectrum);
  }

  // Keep exactly the cut samples in t, time zero still at t[0]; the forward transform then gives
  // the FIR's response without its delay of lead samples.
  if (taps < nfft)
    for (int32_t i = taps - lead; i < nfft - lead; ++i) t[i] = 0;
  if (!fft::realForward(t, nfft, spectrum, nfft, true)) return false;

  // The kept samples of t are the taps: fir[j] = t[(j - lead) mod nfft].
  for (int32_t j = 0; j < lead; ++j) fir[j] = t[nfft - lead + j];
  for (int32_t j = lead; j < taps; ++j) fir[j] = t[j - lead];
  magndB(spectrum, outDb, half + 1);
  cpxPhase(spectrum, outPhase, half + 1);
  return true;
}

bool firCut(const double* magDb, const double* phase, double* fir, double* outDb, double* outPhase,
            int32_t taps, int32_t mode, double preMs, int32_t nfft, int32_t& lead) noexcept {
  if (!spectrum::isTransformSize(nfft) || taps < 0 || taps > nfft) return false;
  Scratch<double> block(6 * static_cast<std::size_t>(nfft));
  if (!block.ok() || !fft::prepareRealInverse(nfft) || !fft::prepareRealForward(nfft)) return false;
  if (mode == AMEQ_FIR_CUT_MIN_PHASE) {
    lead = 0;
    return minimumPhaseCut(magDb, fir, outDb, outPhase, taps, nfft, block.get());
  }
  return windowCut(magDb, phase, fir, outDb, outPhase, taps, mode, preMs, nfft, block.get(), lead);
}

}  // namespace
}  // namespace ameq

AMEQ_EXPORT int32_t fdAeqFirCut(const double* magDb, const double* phase, double* fir, double* outDb,
                                double* outPhase, int32_t taps, int32_t mode, double preMs,
                                int32_t nfft) noexcept {
  int32_t lead = 0;
  return ameq::firCut(magDb, phase, fir, outDb, outPhase, taps, mode, preMs, nfft, lead) ? lead : 0;
}
