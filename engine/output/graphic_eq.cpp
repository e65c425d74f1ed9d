/*
 * Samples an EQ curve at twelve points per octave from 20 Hz and writes them as one GraphicEQ line
 * under a preamp line. levelAt reads the curve between its bins, and the preamp follows from the
 * highest of the rounded levels.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/eq_files.h"

namespace autoeq {

namespace {

// The level of a per-bin curve at f, linear between bins.
double levelAt(const std::vector<double>& freqHz, const std::vector<double>& db, double f) {
  // freqHz must be ascending and not empty; outside its range the nearest end level holds.
  const auto it = std::lower_bound(freqHz.begin(), freqHz.end(), f);
  if (it == freqHz.begin()) return db.front();
  if (it == freqHz.end()) return db.back();
  const std::size_t k = static_cast<std::size_t>(it - freqHz.begin());
  const double t = (f - freqHz[k - 1]) / (freqHz[k] - freqHz[k - 1]);
  return db[k - 1] + t * (db[k] - db[k - 1]);
}

}  // namespace

std::string renderGraphicEq(const std::vector<double>& freqHz, const std::vector<double>& eqDb) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0;; ++i) {
    const double f = 20 * std::pow(2.0, i / 12.0);
    // i = 119 gives about 19331 Hz, the last point; i = 120 would be 20480 Hz and ends the loop.
    if (f > 20000 * (1 + 1e-9)) break;
    const double fr = f < 100 ? std::round(f * 10) / 10 : std::round(f);
    points.emplace_back(fr, std::round(10 * levelAt(freqHz, eqDb, fr)) / 10);
  }
  // Starting at 0 keeps a curve of cuts alone from giving a negative peak.
  double peak = 0;
  for (const auto& p : points) peak = std::max(peak, p.second);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Preamp: %.1f dB\n", preampFor(peak));
  std::string text = std::string(buf) + "GraphicEQ: ";
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%g %.1f", i ? "; " : "", points[i].first, points[i].second);
    text += buf;
  }
  return text + "\n";
}

}  // namespace autoeq
