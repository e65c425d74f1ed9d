/*
 * Converts grid bells to standard peaking filters, writes and parses them as text, and computes
 * the level such filters give. On the way out, each bell becomes a filter of an EqChain, which
 * renderFilterFile prints with the preamp. On the way in, lines become PeakingFilters. For levels,
 * a filter is first designed as a section at one rate, then evaluated on the unit circle, and the
 * dB values of several filters add up.
 */
#include "output/bell_text.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <sstream>

#include "ameq_grid.h"
#include "errors.h"
#include "input/numbers.h"
#include "output/eq_files.h"
#include "output/level_db.h"
#include "text_lines.h"

namespace autoeq {

double gridGainDb(int gainIdx) { return -15.0 + 0.5 * gainIdx; }

// An index outside the table takes the nearest end of it.
double gridQ(int qIdx) { return ameq_q_grid[qIdx < 0 ? 0 : qIdx > kQIdxMax ? kQIdxMax : qIdx]; }

double effectiveQ(int gainIdx, int qIdx) { return ameq_effective_bell_q(gainIdx, gridQ(qIdx)); }

int largestGainIdx(double maxBoostDb) {
  // A limit of 3.3 dB gives floor(6.6) = 6 half-dB steps above flat, so +3 dB; the 1e-9 keeps a
  // limit that falls a rounding error short of a step on that step.
  return std::min(kGainIdxMax, kGainIdxFlat + static_cast<int>(std::floor(2 * maxBoostDb + 1e-9)));
}

std::string writtenQText(double q) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", q < 1 ? 3 : 2, q);
  return text;
}

int largestQIdx(double maxQ) {
  // The scan stops at the first Q that is too large, so the table must ascend; index 0 comes back
  // even when maxQ is below its Q.
  int idx = 0;
  while (idx < kQIdxMax && ameq_q_grid[idx + 1] <= maxQ * (1 + 1e-12)) ++idx;
  return idx;
}

PeakingFilter toPeaking(const Bell& bell, int fs) {
  PeakingFilter p;
  p.gainDb = gridGainDb(bell.gainIdx);
  // sqrt(V) of the boost of the same size: A of the standard section.
  const double a = std::pow(10.0, std::fabs(p.gainDb) / 40.0);
  // A cut is the reciprocal of the boost of the same size, so both share one Q; hence the fabs
  // above.
  p.q = effectiveQ(bell.gainIdx, bell.qIdx) / a;
  p.fcHz = fs == AMEQ_BELL_NATIVE_RATE ? bell.freqHz : bell.freqHz * (96000.0 / ameq_bell_design_rate(bell.freqHz));
  return p;
}

double preampFor(double peakBoostDb) {
  // A peak of 3.21 dB gives ceil(32.1) = 33, so -3.3 dB; the 1e-9 keeps 3.0 dB with a rounding
  // error on top from becoming -3.1.
  return peakBoostDb > 0 ? -std::ceil(10 * peakBoostDb - 1e-9) / 10 : 0.0;
}

PreampInfo preampInfo(double filtersPeakDb, double chainPeakDb, bool fir) {
  PreampInfo p;
  p.filtersPeakDb = std::max(0.0, filtersPeakDb);
  // The chain's peak is never taken below the filters' own, so chainDb always attenuates at least
  // as much as filtersDb.
  p.chainPeakDb = std::max(p.filtersPeakDb, chainPeakDb);
  p.filtersDb = preampFor(p.filtersPeakDb);
  p.chainDb = preampFor(p.chainPeakDb);
  p.fir = fir;
  return p;
}

std::string formatBellFile(const std::vector<Bell>& bells, int fs, const PreampInfo& preamp, int inputFs) {
  EqChain c;
  for (const Bell& b : bells) c.filters.push_back(filterFromBell(b, fs));
  c.fitFs = fs;
  c.inputFs = inputFs;
  c.preamp = preamp;
  return renderFilterFile(c);
}

std::string formatBellFile(const std::vector<Bell>& bells, int fs, double preampDb, int inputFs) {
  PreampInfo p;
  p.chainDb = p.filtersDb = preampDb;
  p.chainPeakDb = p.filtersPeakDb = -preampDb;
  return formatBellFile(bells, fs, p, inputFs);
}

BellFile parseBellFile(std::istream& in, const std::string& name) {
  BellFile file;
  std::string line;
  int lineNo = 0;
  std::size_t first = 0;
  while (nextContentLine(in, line, lineNo, first)) {
    const std::string where = name + ", line " + std::to_string(lineNo);
    std::istringstream s(line);
    std::string w[12];
    int count = 0;
    while (count < 12 && s >> w[count]) ++count;
    std::string extra;
    if (s >> extra) throw InputError(where + ": unexpected text after the filter");
    double v = 0;
    // A later preamp line replaces an earlier one, and without any the preamp stays 0.
    if (count == 3 && w[0] == "Preamp:" && w[2] == "dB" && parseDouble(w[1], v)) {
      file.preampDb = v;
      continue;
    }
    PeakingFilter p;
    // The parseDouble calls inside this condition also fill p; the filter's number is not checked,
    // only the colon after it.
    if (count != 12 || w[0] != "Filter" || w[1].empty() || w[1].back() != ':' || w[2] != "ON" ||
        (w[3] != "PK" && w[3] != "LSC" && w[3] != "HSC") ||
        w[4] != "Fc" || !parseDouble(w[5], p.fcHz) || w[6] != "Hz" || w[7] != "Gain" ||
        !parseDouble(w[8], p.gainDb) || w[9] != "dB" || w[10] != "Q" || !parseDouble(w[11], p.q))
      throw InputError(where + ": not a line 'Filter N: ON PK Fc F Hz Gain G dB Q Q'");
    file.filters.push_back(p);
    file.types.push_back(w[3]);
  }
  return file;
}

PeakingSection peakingSection(const PeakingFilter& p, double fs) {
  // s = (1/K)(1 - z^-1)/(1 + z^-1) with K = tan(pi fc/fs).
  const double a = std::pow(10.0, p.gainDb / 40.0);
  const double k = std::tan(kPi * p.fcHz / fs);
  const double kk = k * k;
  const double nA = k * a / p.q, dA = k / (a * p.q);
  // Negating the gain turns a into 1/a, which swaps nA and dA and so numerator and denominator: a
  // cut exactly mirrors its boost. At 0 dB the two are equal and the section is flat.
  return {1 + nA + kk, 2 * (kk - 1), 1 - nA + kk, 1 + dA + kk, 2 * (kk - 1), 1 - dA + kk};
}

double peakingSquaredAt(const PeakingSection& s, std::complex<double> z1) {
  // The ratio needs no normalised section, since a common factor of all six coefficients cancels.
  return squaredMagnitude(s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / squaredMagnitude(s.a0 + s.a1 * z1 + s.a2 * z1 * z1);
}

namespace {

double peakingLevelAt(const PeakingSection& s, std::complex<double> z1) { return 10 * std::log10(peakingSquaredAt(s, z1)); }

}  // namespace

double peakingLevelDb(const PeakingFilter& p, double fHz, double fs) {
  return peakingSectionLevelDb(peakingSection(p, fs), fHz, fs);
}

double peakingSectionLevelDb(const PeakingSection& s, double fHz, double fs) {
  return peakingLevelAt(s, std::polar(1.0, -2 * kPi * fHz / fs));
}

std::vector<double> peakingLevelsDb(const std::vector<PeakingFilter>& filters, const std::vector<double>& freqHz,
                                    double fs) {
  std::vector<double> sum(freqHz.size(), 0.0);
  if (filters.empty()) return sum;
  std::vector<PeakingSection> sections;
  for (const PeakingFilter& p : filters) sections.push_back(peakingSection(p, fs));
  for (std::size_t k = 0; k < freqHz.size(); ++k) {
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * freqHz[k] / fs);
    for (const PeakingSection& s : sections) sum[k] += peakingLevelAt(s, z1);
  }
  return sum;
}

}  // namespace autoeq
