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
  for (const EqFilter& f : filters) {
    const Biquad s = writtenSection(f, fs);
    for (std::size_t i = 0; i < freqHz.size(); ++i) out[i] += sectionLevelDb(s, freqHz[i], fs);
  }
  return out;
}

std::vector<double> firLevelDb(const std::vector<double>& fir, int fs, const std::vector<double>& freqHz) {
  std::vector<double> out(freqHz.size());
  for (std::size_t i = 0; i < freqHz.size(); ++i) {
    // Horner in z^-1 from the last tap: |z| = 1, so nothing grows.
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * freqHz[i] / fs);
    std::complex<double> acc = 0;
    for (std::size_t n = fir.size(); n-- > 0;) acc = acc * z1 + fir[n];
    out[i] = 10 * std::log10(std::max(squaredMagnitude(acc), 1e-60));
  }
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
    std::vector<double> chain = firLevelDb(fir, fs, scan);
    for (std::size_t i = 0; i < scan.size(); ++i) chain[i] += filtersDb[i];
    std::tie(c.chainPeakDb, c.chainPeakHz) = peakOf(scan, chain);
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
