#include <ameq.h>

#include "constants.h"
#include "interpolate.h"
#include "output/eq_rates.h"
#include "output/level_db.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace autoeq {

namespace {

// Largest value and where.
std::pair<double, double> peakOf(const std::vector<double>& freq, const std::vector<double>& db) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < db.size(); ++i)
    if (db[i] > db[best]) best = i;
  return {std::max(0.0, db.empty() ? 0.0 : db[best]), db.empty() ? 0.0 : freq[best]};
}

void deviation(RateCheck& c, const std::vector<EqFilter>& filters, const std::vector<double>& fir,
               const std::vector<double>& binFreq, const std::vector<double>& fittedEqDb, double lo, double hi) {
  if (binFreq.empty() || fittedEqDb.size() != binFreq.size()) return;
  std::vector<double> pts;
  for (double f = lo; f <= hi * (1 + 1e-12); f *= std::pow(2.0, 1.0 / 48)) pts.push_back(f);
  if (pts.empty()) return;
  std::vector<double> written = filtersLevelDb(filters, c.fs, pts);
  if (!fir.empty()) {
    const std::vector<double> firDb = firLevelDb(fir, c.fs, pts);
    for (std::size_t i = 0; i < pts.size(); ++i) written[i] += firDb[i];
  }
  double sq = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double d = written[i] - interpolate(binFreq, fittedEqDb, pts[i]);
    c.maxDeviationDb = std::max(c.maxDeviationDb, std::fabs(d));
    sq += d * d;
  }
  c.rmsDeviationDb = std::sqrt(sq / static_cast<double>(pts.size()));
}

}  // namespace

std::vector<double> limitScanFreq(const std::vector<EqFilter>& filters, int fs) {
  std::vector<double> f;
  const double top = 0.5 * fs * (1 - 1e-9);
  for (int i = 0;; ++i) {
    const double v = std::pow(2.0, i / 768.0);
    if (v >= top) break;
    f.push_back(v);
  }
  for (const EqFilter& e : filters)
    if (e.fcHz < top) f.push_back(e.fcHz);
  std::sort(f.begin(), f.end());
  return f;
}

std::vector<double> filtersLevelDb(const std::vector<EqFilter>& filters, int fs, const std::vector<double>& freqHz) {
  std::vector<double> out(freqHz.size(), 0.0);
  if (filters.empty()) return out;
  std::vector<Biquad> sections;
  for (const EqFilter& f : filters) sections.push_back(writtenSection(f, fs));
  for (std::size_t i = 0; i < freqHz.size(); ++i) {
    const std::complex<double> z1 = unitDelayAt(freqHz[i], fs);
    for (const Biquad& s : sections) out[i] += sectionLevelDb(s, z1);
  }
  return out;
}

namespace {

// Points at a time in the FIR's level: independent Horner chains side by side, each point's
// operations as one chain alone would do them.
constexpr std::size_t kFirBlock = 8;

void firLevelBlock(const std::vector<double>& fir, int fs, const double* freqHz, std::size_t count, double* out) {
  double zr[kFirBlock], zi[kFirBlock], ar[kFirBlock] = {}, ai[kFirBlock] = {};
  for (std::size_t j = 0; j < kFirBlock; ++j) {
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * freqHz[j < count ? j : 0] / fs);
    zr[j] = z1.real();
    zi[j] = z1.imag();
  }
  // Horner in z^-1 from the last tap: |z| = 1, so nothing grows.
  for (std::size_t n = fir.size(); n-- > 0;) {
    const double h = fir[n];
    for (std::size_t j = 0; j < kFirBlock; ++j) {
      const double re = ar[j] * zr[j] - ai[j] * zi[j];
      const double im = ar[j] * zi[j] + ai[j] * zr[j];
      ar[j] = re + h;
      ai[j] = im;
    }
  }
  for (std::size_t j = 0; j < count; ++j) out[j] = 10 * std::log10(std::max(ar[j] * ar[j] + ai[j] * ai[j], 1e-60));
}

// An upper bound of the FIR's level at any frequency, from its transform on a grid of 16 points
// per tap: with c the taps' weighted median, |H(w)| moves by at most D = sum |n - c| |h[n]| per
// radian, so between grid points it lies within D times the distance to the nearest one. (On the
// built-in room's FIRs the direct sum then runs at a few dozen of the scan's 11000 points.)
class FirLevelBound {
 public:
  FirLevelBound(const std::vector<double>& fir, int fs) : fs_(fs) {
    double total = 0;
    for (double h : fir) total += std::fabs(h);
    double below = 0, centre = 0;
    for (std::size_t n = 0; n < fir.size(); ++n) {
      below += std::fabs(fir[n]);
      if (below >= 0.5 * total) {
        centre = static_cast<double>(n);
        break;
      }
    }
    for (std::size_t n = 0; n < fir.size(); ++n) slope_ += std::fabs(static_cast<double>(n) - centre) * std::fabs(fir[n]);
    // The transform's and the direct sum's rounding together stay far below this.
    margin_ = 1e-9 * total;
    n_ = static_cast<int>(std::min<std::size_t>(kLargestGrid, std::max<std::size_t>(kGridPerTap * fir.size(), 64)));
    n_ = NextNumPowerOfTwo(n_);
    std::vector<double> x = fir;
    if (x.size() % 2) x.push_back(0.0);
    std::vector<double> spectrum(2 * static_cast<std::size_t>(n_), std::nan(""));  // unwritten: no bound
    rFFT(x.data(), static_cast<std::int32_t>(x.size()), spectrum.data(), n_, AMEQ_HALF_SPECTRUM);
    magnitude_.resize(static_cast<std::size_t>(n_ / 2 + 1));
    for (std::size_t k = 0; k < magnitude_.size(); ++k)
      magnitude_[k] = std::sqrt(spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]);
  }

  double levelAtMostDb(double freqHz) const {
    const double pos = freqHz * n_ / fs_;
    const auto k = std::min(magnitude_.size() - 1, static_cast<std::size_t>(std::lround(pos)));
    const double distance = 2 * kPi * std::fabs(pos - static_cast<double>(k)) / n_;
    const double m = magnitude_[k] + slope_ * distance + margin_;
    if (!(m >= 0)) return HUGE_VAL;
    return 10 * std::log10(std::max(m * m, 1e-60));
  }

 private:
  static constexpr std::size_t kGridPerTap = 16, kLargestGrid = std::size_t{1} << 22;
  int fs_, n_ = 0;
  double slope_ = 0, margin_ = 0;
  std::vector<double> magnitude_;
};

// The largest of filtersDb + the FIR's level over the scan, and where (the first of equals): the
// direct sum only where the bound says the largest may lie, so the figure is the one the direct
// sum everywhere gives.
std::pair<double, double> chainPeakOf(const std::vector<double>& fir, int fs, const std::vector<double>& scan,
                                      const std::vector<double>& filtersDb) {
  if (scan.empty()) return {0.0, 0.0};
  const FirLevelBound bound(fir, fs);
  std::vector<std::pair<double, std::size_t>> order(scan.size());
  for (std::size_t i = 0; i < scan.size(); ++i) order[i] = {bound.levelAtMostDb(scan[i]) + filtersDb[i], i};
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double best = -HUGE_VAL;
  std::size_t at = 0;
  double freq[kFirBlock], level[kFirBlock];
  std::size_t index[kFirBlock];
  for (std::size_t i = 0; i < order.size() && !(order[i].first < best);) {
    std::size_t count = 0;
    for (; count < kFirBlock && i < order.size() && !(order[i].first < best); ++i, ++count) {
      index[count] = order[i].second;
      freq[count] = scan[index[count]];
    }
    firLevelBlock(fir, fs, freq, count, level);
    for (std::size_t j = 0; j < count; ++j) {
      const double v = level[j] + filtersDb[index[j]];
      if (v > best || (v == best && index[j] < at)) {
        best = v;
        at = index[j];
      }
    }
  }
  return {std::max(0.0, best), scan[at]};
}

}  // namespace

std::vector<double> firLevelDb(const std::vector<double>& fir, int fs, const std::vector<double>& freqHz) {
  std::vector<double> out(freqHz.size());
  for (std::size_t i = 0; i < freqHz.size(); i += kFirBlock)
    firLevelBlock(fir, fs, freqHz.data() + i, std::min(kFirBlock, freqHz.size() - i), out.data() + i);
  return out;
}

RateCheck checkRate(const std::vector<EqFilter>& filters, const std::vector<double>& fir, int fs, double maxQ,
                    double maxBoostDb, const std::vector<double>& binFreq, const std::vector<double>& fittedEqDb,
                    double bandLo, double bandHi) {
  RateCheck c;
  c.fs = fs;
  char text[300];
  for (const EqFilter& f : filters) {
    c.largestQ = std::max(c.largestQ, std::strtod(writtenQText(f.q).c_str(), nullptr));  // as the files print it
    if (f.fcHz >= 0.5 * fs) {
      std::snprintf(text, sizeof text, "a filter at %.0f Hz lies at or above half of %d Hz", f.fcHz, fs);
      c.problem = text;
      return c;
    }
  }
  const std::vector<double> scan = limitScanFreq(filters, fs);
  const std::vector<double> filtersDb = filtersLevelDb(filters, fs, scan);
  std::tie(c.filtersPeakDb, c.filtersPeakHz) = peakOf(scan, filtersDb);
  std::tie(c.chainPeakDb, c.chainPeakHz) = std::make_pair(c.filtersPeakDb, c.filtersPeakHz);
  if (!fir.empty()) {
    std::tie(c.chainPeakDb, c.chainPeakHz) = chainPeakOf(fir, fs, scan, filtersDb);
  }
  deviation(c, filters, fir, binFreq, fittedEqDb, bandLo, bandHi);
  if (c.largestQ > maxQ * (1 + 1e-9)) {
    std::snprintf(text, sizeof text, "a filter's Q %.3f is above --max-q %g", c.largestQ, maxQ);
    c.problem = text;
  } else if (c.filtersPeakDb > maxBoostDb + kRateLimitToleranceDb || c.chainPeakDb > maxBoostDb + kRateLimitToleranceDb) {
    const bool filtersBreak = c.filtersPeakDb > maxBoostDb + kRateLimitToleranceDb;
    std::snprintf(text, sizeof text, "the %s boost by %.2f dB at %.0f Hz, above --max-boost %g dB",
                  filtersBreak ? "filters" : "filters and the FIR together",
                  filtersBreak ? c.filtersPeakDb : c.chainPeakDb, filtersBreak ? c.filtersPeakHz : c.chainPeakHz,
                  maxBoostDb);
    c.problem = text;
  }
  return c;
}

}  // namespace autoeq
