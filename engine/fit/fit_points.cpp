// The fit's points, the library's bell levels on them, the limits on what is written and the
// objective.
#include <ameq.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "errors.h"
#include "fit/fit.h"

namespace autoeq {

double phiAt(double f, int fs) {
  const double s = std::sin(0.5 * (2.0 * kPi * f / fs));
  return s * s;
}

namespace {

void fillTables(double f, int fs, double& phi, double* trig) {
  const double w = 2.0 * kPi * f / fs;
  phi = phiAt(f, fs);
  trig[0] = std::cos(w);
  trig[1] = std::cos(2 * w);
  trig[2] = std::sin(w);
  trig[3] = std::sin(2 * w);
}

// The Q as the bell file prints it, per gain and Q index.
struct WrittenQTable {
  std::array<std::array<double, kQIdxMax + 1>, kGainIdxMax + 1> q{};
  WrittenQTable() {
    for (int g = 0; g <= kGainIdxMax; ++g)
      for (int i = 0; i <= kQIdxMax; ++i) {
        const double v = toPeaking(Bell{1000, g, i}, 48000).q;
        q[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)] = std::strtod(writtenQText(v).c_str(), nullptr);
      }
  }
};

const WrittenQTable& writtenQTable() {
  static const WrittenQTable table;
  return table;
}

}  // namespace

void pointTables(const std::vector<double>& freq, int fs, std::vector<double>& phi, std::vector<double>& trig) {
  phi.resize(freq.size());
  trig.resize(4 * freq.size());
  for (std::size_t k = 0; k < freq.size(); ++k) fillTables(freq[k], fs, phi[k], &trig[4 * k]);
}

FitPoints makeFitPoints(int fs, const std::vector<double>& binFreq, const std::vector<double>& binCorr,
                        double bandLo, double bandHi, double taperLo, double taperHi) {
  FitPoints p;
  p.fs = fs;
  p.freq.push_back(0.0);
  for (int j = 0;; ++j) {
    const double f = 10.0 * std::pow(2.0, static_cast<double>(j) / kFitPointsPerOctave);
    if (f > 0.5 * fs) break;
    p.freq.push_back(f);
  }
  const std::size_t n = p.freq.size();
  p.phi.resize(n);
  p.trig.resize(4 * n);
  for (std::size_t k = 0; k < n; ++k) fillTables(p.freq[k], fs, p.phi[k], &p.trig[4 * k]);

  // The window: the library's band window, with a taper of (almost) nothing where there is none,
  // so that a point at the band's edge still counts fully.
  std::vector<double> logFreq(n);
  for (std::size_t k = 0; k < n; ++k) logFreq[k] = k == 0 ? -HUGE_VAL : std::log10(p.freq[k]);
  p.weight.assign(n, std::nan(""));
  fdAeqCorrUpdateCurve(logFreq.data(), bandLo, bandHi, 0.0, 0.0, std::max(taperLo, 1e-6), std::max(taperHi, 1e-6), 0,
                       p.weight.data(), static_cast<std::int32_t>(n));
  p.first = n;
  p.last = 0;
  for (std::size_t k = 1; k < n; ++k)
    if (p.weight[k] > 0) {
      p.first = std::min(p.first, k);
      p.last = k + 1;
    }
  if (p.first >= p.last) throw InputError("the band holds no point of the analysis");

  // The correction, linear in frequency between bins.
  p.corr.assign(n, 0.0);
  const double df = binFreq.size() > 1 ? binFreq[1] - binFreq[0] : 1.0;
  for (std::size_t k = 1; k < n; ++k) {
    const double x = p.freq[k] / df;
    auto i = static_cast<std::size_t>(x);
    if (i + 1 >= binCorr.size()) {
      p.corr[k] = binCorr.back();
      continue;
    }
    const double t = x - static_cast<double>(i);
    p.corr[k] = binCorr[i] + t * (binCorr[i + 1] - binCorr[i]);
  }
  return p;
}

double bellSquaredAt(const double* c, double x) {
  return (c[0] - x * (c[1] + c[2] * (1 - x))) / (c[3] - x * (c[4] + c[5] * (1 - x)));
}

bool gridBellSums(const Bell& b, int fs, double sums[6]) {
  if (b.gainIdx < 0 || b.gainIdx > AMEQ_GAIN_IDX_MAX || b.qIdx < 0 || b.qIdx > AMEQ_Q_IDX_MAX || b.freqHz <= 0)
    return false;
  const double f = static_cast<double>(b.freqHz);
  const double w = fs == AMEQ_BELL_NATIVE_RATE ? f * 6.544984694978737e-05 : kPi * f / ameq_bell_design_rate(b.freqHz);
  if (!(w < 0.5 * kPi)) return false;
  const double k = std::tan(w), s = 1 + k * k;
  const double a = k / ameq_effective_bell_q(b.gainIdx, ameq_q_grid[b.qIdx]);
  double a1, a2, b0, b2;
  if (b.gainIdx >= AMEQ_GAIN_IDX_FLAT) {
    const double v = ameq_gain_lin_grid[b.gainIdx], d = s + a;
    a1 = 2 * (s - 2) / d;
    a2 = (s - a) / d;
    b0 = (s + v * a) / d;
    b2 = (s - v * a) / d;
  } else {
    const double v = ameq_gain_lin_grid[2 * AMEQ_GAIN_IDX_FLAT - b.gainIdx], d = s + v * a;
    a1 = 2 * (s - 2) / d;
    a2 = (s - v * a) / d;
    b0 = (s + a) / d;
    b2 = (s - a) / d;
  }
  const double b1 = a1, nh = (b0 + b1 + b2) / 2, dh = (1 + a1 + a2) / 2;
  sums[0] = nh * nh;
  sums[1] = b1 * (b0 + b2);
  sums[2] = 4 * b0 * b2;
  sums[3] = dh * dh;
  sums[4] = a1 * (1 + a2);
  sums[5] = 4 * a2;
  return true;
}

namespace {

// The level of the section whose sums c are at phi x, as fdAeqIirApplyBell takes it out of a curve
// of zeros, negated.
double levelAt(const double* c, double x) { return -(0.0 - 10 * std::log10(bellSquaredAt(c, x))); }

}  // namespace

// The level fdAeqIirApplyBell takes out of a curve of zeros, negated: the same bits, without the
// phase it also computes.
void bellLevels(const Bell& b, int fs, const double* phi, const double*, std::size_t from, std::size_t to,
                double* out) {
  double c[6];
  if (!gridBellSums(b, fs, c)) {
    std::fill(out + from, out + to, -0.0);
    return;
  }
  for (std::size_t k = from; k < to; ++k) out[k] = levelAt(c, phi[k]);
}

std::vector<double> bellsLevelDb(const std::vector<Bell>& bells, const std::vector<double>& freqHz, int fs) {
  const std::size_t n = freqHz.size();
  std::vector<double> phi(n), sum(n, 0.0), one(n);
  for (std::size_t k = 0; k < n; ++k) phi[k] = phiAt(freqHz[k], fs);
  for (const Bell& b : bells) {
    bellLevels(b, fs, phi.data(), nullptr, 0, n, one.data());
    for (std::size_t k = 0; k < n; ++k) sum[k] += one[k];
  }
  return sum;
}

double writtenQ(const Bell& b) {
  return writtenQTable().q[static_cast<std::size_t>(std::clamp(b.gainIdx, 0, kGainIdxMax))]
                          [static_cast<std::size_t>(std::clamp(b.qIdx, 0, kQIdxMax))];
}

int largestAllowedQIdx(int gainIdx, double maxQ) {
  // The written Q rises (or stays) with the Q index at every gain: the last index within maxQ.
  const auto& row = writtenQTable().q[static_cast<std::size_t>(std::clamp(gainIdx, 0, kGainIdxMax))];
  return static_cast<int>(std::upper_bound(row.begin(), row.end(), maxQ) - row.begin()) - 1;
}

std::vector<double> boostScanFreq(int fs) {
  std::vector<double> freq;
  for (int j = 0;; ++j) {
    const double f = std::pow(2.0, static_cast<double>(j) / 192);
    if (f >= 0.5 * fs) break;
    freq.push_back(f);
  }
  return freq;
}

namespace {

// The scan's points with the bells' centres merged in, and the summed level there (the library's
// sections: given on the scan, or computed here).
void scanWithCentres(const std::vector<Bell>& bells, int fs, const std::vector<double>* scanSum,
                     const std::vector<double>* scanFreq, std::vector<double>& freq, std::vector<double>& sum) {
  const std::vector<double> own = scanFreq ? std::vector<double>() : boostScanFreq(fs);
  const std::vector<double>& grid = scanFreq ? *scanFreq : own;
  const std::vector<double> gridSum = scanSum ? *scanSum : bellsLevelDb(bells, grid, fs);
  std::vector<double> centres;
  for (const Bell& b : bells) centres.push_back(b.freqHz);
  std::sort(centres.begin(), centres.end());
  centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
  const std::vector<double> centreSum = bellsLevelDb(bells, centres, fs);
  freq.reserve(grid.size() + centres.size());
  sum.reserve(grid.size() + centres.size());
  for (std::size_t i = 0, j = 0; i < grid.size() || j < centres.size();) {
    if (j == centres.size() || (i < grid.size() && grid[i] < centres[j])) {
      freq.push_back(grid[i]);
      sum.push_back(gridSum[i++]);
    } else {
      freq.push_back(centres[j]);
      sum.push_back(centreSum[j++]);
    }
  }
}

// The summed level at one frequency of the bells as the library has them (bellsLevelDb's bits)
// and of the sections the bell file writes, whichever is higher; each section designed once.
class BothLevels {
 public:
  BothLevels(const std::vector<Bell>& bells, int fs) : fs_(fs) {
    for (const Bell& b : bells) {
      std::array<double, 6> c{};
      designable_.push_back(gridBellSums(b, fs, c.data()));
      library_.push_back(c);
    }
    std::istringstream text(formatBellFile(bells, fs, 0.0));
    for (const PeakingFilter& f : parseBellFile(text, "bells").filters) written_.push_back(peakingSection(f, fs));
  }
  double at(double f) const {
    const double x = phiAt(f, fs_);
    double library = 0;
    for (std::size_t b = 0; b < library_.size(); ++b) library += designable_[b] ? levelAt(library_[b].data(), x) : -0.0;
    double w = 0;
    for (const PeakingSection& s : written_) w += peakingSectionLevelDb(s, f, fs_);
    return std::max(library, w);
  }

 private:
  int fs_;
  std::vector<std::array<double, 6>> library_;
  std::vector<bool> designable_;
  std::vector<PeakingSection> written_;
};

// Golden-section search for the maximum of f between a and c (30 steps): the larger of the last
// two values, and where it lies.
template <class F>
void goldenMax(const F& f, double a, double c, double& value, double& at) {
  const double r = 0.5 * (std::sqrt(5.0) - 1);
  double x1 = c - r * (c - a), x2 = a + r * (c - a);
  double f1 = f(x1), f2 = f(x2);
  for (int it = 0; it < 30; ++it) {
    if (f1 > f2) {
      c = x2;
      x2 = x1;
      f2 = f1;
      x1 = c - r * (c - a);
      f1 = f(x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + r * (c - a);
      f2 = f(x2);
    }
  }
  value = std::max(f1, f2);
  at = f1 > f2 ? x1 : x2;
}

}  // namespace

double summedBoostDb(const std::vector<Bell>& bells, int fs, double* atHz, const std::vector<double>* scanSum,
                     const std::vector<double>* scanFreq) {
  if (atHz) *atHz = 0;
  if (bells.empty()) return 0.0;
  // The bells as the library has them and as the bell file writes them; the larger counts.
  const BothLevels both(bells, fs);
  auto at = [&](double x) { return both.at(std::exp(x)); };
  // The scan with the library's sections; the written sections differ by far less than the margin
  // within which each local maximum is then searched with both.
  std::vector<double> freq, sum;
  scanWithCentres(bells, fs, scanSum, scanFreq, freq, sum);
  const auto top = std::max_element(sum.begin(), sum.end());
  const double coarseMax = *top;
  double best = coarseMax;
  if (atHz) *atHz = freq[static_cast<std::size_t>(top - sum.begin())];
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const bool peak = (i == 0 || sum[i] >= sum[i - 1]) && (i + 1 == sum.size() || sum[i] >= sum[i + 1]);
    if (!peak || sum[i] < coarseMax - 0.5) continue;
    double value = 0, x = 0;
    goldenMax(at, std::log(freq[i == 0 ? 0 : i - 1]), std::log(freq[i + 1 == sum.size() ? i : i + 1]), value, x);
    if (value > best) {
      best = value;
      if (atHz) *atHz = std::exp(x);
    }
  }
  return best;
}

double fitError(const FitPoints& p, const std::vector<double>& level) {
  double e = 0;
  for (std::size_t k = p.first; k < p.last; ++k) {
    const double d = p.weight[k] * (p.corr[k] - level[k]);
    e += d * d;
  }
  return e;
}

double fitRms(const FitPoints& p, const std::vector<double>& level) {
  double sw = 0;
  for (std::size_t k = p.first; k < p.last; ++k) sw += p.weight[k] * p.weight[k];
  return sw > 0 ? std::sqrt(fitError(p, level) / sw) : 0.0;
}

}  // namespace autoeq
