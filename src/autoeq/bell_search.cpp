// The bell search: where the next bell belongs on the correction curve, and which Q serves it best.
#include <cmath>

#include "autoeq/bell.h"
#include "core/export.h"

namespace {

constexpr double kRunThresholdDb = 0.5;
constexpr double kBandLowHz = 20.0;
constexpr double kBandHighHz = 20000.0;
constexpr double kNoScore = -1e10;
// Power ratios within about +-0.1 dB: the bell's skirt has ended on that side.
constexpr double kSkirtLow = 0.9772;
constexpr double kSkirtHigh = 1.0233;

enum class RunState { None, Positive, Negative };

struct Run {
  int32_t first, last;
  bool positive;
};

// Mean absolute deviation in dB times width in decades.
double runScore(const double* freq, int32_t first, int32_t last, double sum, int32_t count) {
  return sum / static_cast<double>(count) * std::log10(freq[last] / freq[first]);
}

// Moves a bin into 20 Hz .. 20 kHz, stopping at the ends of the array; freq[0] is never read.
int32_t limitToBand(const double* freq, int32_t bin, int32_t n) {
  while (bin < n - 1 && freq[bin] < kBandLowHz) ++bin;
  while (bin > 0 && freq[bin] > kBandHighHz) --bin;
  return bin;
}

// The reduction of the squared error that a level of levelDb brings about where corrDb is wanted.
double errorReduction(double corrDb, double levelDb) { return 2 * corrDb * levelDb - levelDb * levelDb; }

}  // namespace

AMEQ_EXPORT int32_t fdAeqIirFindBellFreq(const double* freq, const double* corrDb, int32_t* peakBin,
                                         int32_t* centreBin, int32_t n) noexcept {
  if (n <= 1) return 0;
  RunState state = RunState::None;
  int32_t runs = 0, start = 0, count = 0;
  double sum = 0;
  double best = 0;
  bool haveBest = false;
  Run bestRun{0, 0, true};
  for (int32_t i = 1; i < n; ++i) {
    const double v = corrDb[i];
    if (state == RunState::None) {
      if (v >= kRunThresholdDb) {
        state = RunState::Positive;
        sum = v;
      } else if (v <= -kRunThresholdDb) {
        state = RunState::Negative;
        sum = -v;
      } else {
        continue;
      }
      start = i;
      count = 1;
      ++runs;
      continue;
    }
    if (state == RunState::Positive && v >= kRunThresholdDb) {
      sum += v;
      ++count;
      continue;
    }
    if (state == RunState::Negative && v <= -kRunThresholdDb) {
      sum += -v;
      ++count;
      continue;
    }
    // Bin i ends the run and is not examined again; a later run wins a tie.
    const double score = runScore(freq, start, i - 1, sum, count);
    if (best <= score) {
      best = score;
      bestRun = {start, i - 1, state == RunState::Positive};
      haveBest = true;
    }
    state = RunState::None;
  }
  if (runs == 0) return 0;
  if (state != RunState::None) {
    const double score = runScore(freq, start, n - 1, sum, count);
    if (score >= best) {
      bestRun = {start, n - 1, state == RunState::Positive};
      haveBest = true;
    }
  }
  // Only a frequency axis that does not ascend can leave every run without a score of 0 or more.
  if (!haveBest) return 0;

  const int32_t s = bestRun.first, e = bestRun.last;
  int32_t peak = s;
  double held = corrDb[s];
  for (int32_t j = s + 1; j <= e; ++j) {
    if (bestRun.positive ? corrDb[j] > held : corrDb[j] < held) {
      peak = j;
      held = corrDb[j];
    }
  }
  const double gm = freq[s] * std::sqrt(freq[e] / freq[s]);
  int32_t centre = e;
  for (int32_t k = s; k <= e; ++k) {
    if (freq[k] >= gm) {
      centre = k;
      break;
    }
  }
  *peakBin = limitToBand(freq, peak, n);
  *centreBin = limitToBand(freq, centre, n);
  return runs;
}

AMEQ_EXPORT double fdAeqIirFindBellQ(int32_t centreBin, const double* corrDb, const double* phi,
                                     int32_t freqHz, int32_t gainIdx, int32_t* qIdx, int32_t qMaxIdx,
                                     int32_t fs, int32_t n) noexcept {
  double best = kNoScore;
  if (centreBin < 0 || centreBin >= n) return best;
  if (!ameq::isDesignableBell(freqHz, gainIdx, 0, fs)) return best;
  const int32_t qLast = qMaxIdx < ameq::kQGridSize - 1 ? qMaxIdx : ameq::kQGridSize - 1;
  const int32_t c = centreBin;
  const int32_t width = c > n - c - 1 ? c : n - c - 1;
  for (int32_t qi = 0; qi <= qLast; ++qi) {
    ameq::BellCoeffs coeffs;
    if (!ameq::designBell(freqHz, gainIdx, qi, fs, coeffs)) return best;
    const ameq::BellPowerSums sums = ameq::bellPowerSums(coeffs);
    const double centreLevel = 10 * std::log10(ameq::bellPowerRatio(sums, phi[c]));
    double score = errorReduction(corrDb[c], centreLevel);
    bool leftOpen = true, rightOpen = true;
    for (int32_t j = 1; j <= width && (leftOpen || rightOpen); ++j) {
      if (leftOpen && c - j < 0) leftOpen = false;
      if (leftOpen) {
        const int32_t k = c - j;
        const double r = ameq::bellPowerRatio(sums, phi[k]);
        if (kSkirtLow < r && r < kSkirtHigh)
          leftOpen = false;
        else
          score += errorReduction(corrDb[k], 10 * std::log10(r));
      }
      if (rightOpen && c + j > n - 1) rightOpen = false;
      if (rightOpen) {
        const int32_t k = c + j;
        const double r = ameq::bellPowerRatio(sums, phi[k]);
        if (kSkirtLow < r && r < kSkirtHigh)
          rightOpen = false;
        else
          score += errorReduction(corrDb[k], 10 * std::log10(r));
      }
    }
    if (score > best) {
      best = score;
      *qIdx = qi;
    }
  }
  return best;
}
