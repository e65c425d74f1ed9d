// From a smoothed response to bells: the band and its roll-off guard, the passband level, the
// target, the correction curve, and the fit within the limits.
#include <ameq.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "errors.h"
#include "fit/fit.h"
#include "pass/pass.h"
#include "room/fighting.h"
#include "room/null_guard.h"
#include "room/wide_curve.h"

namespace autoeq {

namespace {

constexpr double kTaperOctaves = 1.0 / 3;
constexpr double kPassbandRangeDb = 10;   // the passband: the band within this of its maximum
// Beside a roll-off edge, the boost asked for falls from the full correction to none where the
// response lies this far below the target.
constexpr double kSlopeDb = 6;
constexpr int kHeadlinePointsPerOctave = 48;

// Linear interpolation of a per-bin curve (bins spaced evenly from 0 Hz) at f.
double atFrequency(const std::vector<double>& freqHz, const std::vector<double>& curve, double f) {
  const double df = freqHz[1] - freqHz[0];
  const double x = f / df;
  const auto i = static_cast<std::size_t>(x);
  if (i + 1 >= curve.size()) return curve.back();
  const double t = x - static_cast<double>(i);
  return curve[i] + t * (curve[i + 1] - curve[i]);
}

// 1/48-octave points from lo to hi, both ends included.
std::vector<double> headlinePoints(double lo, double hi) {
  std::vector<double> f;
  for (int j = 0;; ++j) {
    const double v = lo * std::pow(2.0, static_cast<double>(j) / kHeadlinePointsPerOctave);
    if (v >= hi * (1 - 1e-9)) break;
    f.push_back(v);
  }
  f.push_back(hi);
  return f;
}

std::string hz(double f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f Hz", f);
  return b;
}

}  // namespace

std::vector<double> bellsResponseDb(const std::vector<Bell>& bells, const std::vector<double>& freqHz, int fs) {
  return bellsLevelDb(bells, freqHz, fs);
}

double flatBandRmsDb(const std::vector<double>& freqHz, const std::vector<double>& curveDb,
                     const std::vector<double>& targetDb, double lo, double hi) {
  const std::vector<double> f = headlinePoints(lo, hi);
  std::vector<double> d(f.size());
  double mean = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    d[i] = atFrequency(freqHz, curveDb, f[i]) - atFrequency(freqHz, targetDb, f[i]);
    mean += d[i];
  }
  mean /= static_cast<double>(f.size());
  double s = 0;
  for (double v : d) s += (v - mean) * (v - mean);
  return std::sqrt(s / static_cast<double>(f.size()));
}

FitLimits limitsFor(int fs, const PassConfig& cfg, double bandLo, double bandHi) {
  // Centres lie within the band corrected (a user who asks for 100 - 10000 Hz gets no bell at
  // 12 kHz, and none boosts below a 20 Hz edge) and below 0.46 fs, where the bilinear design is
  // still well conditioned. The tapers outside still weigh what the bells' skirts do there.
  FitLimits lim;
  lim.fs = fs;
  lim.budget = cfg.bells;
  lim.maxQ = cfg.maxQ;
  lim.maxBoostDb = cfg.maxBoost;
  lim.centreLo = std::max(10.0, bandLo);
  lim.centreHi = std::min(0.46 * fs, bandHi);
  return lim;
}

void checkQLimit(const PassConfig& cfg) {
  if (cfg.bells <= 0) return;
  bool anyQ = false;
  const int maxGainIdx = std::min(kGainIdxMax, kGainIdxFlat + static_cast<int>(std::floor(2 * cfg.maxBoost + 1e-9)));
  double lowest = HUGE_VAL;
  for (int g = 0; g <= maxGainIdx; ++g) {
    if (g == kGainIdxFlat) continue;
    anyQ |= largestAllowedQIdx(g, cfg.maxQ) >= 0;
    lowest = std::min(lowest, writtenQ(Bell{1000, g, 0}));
  }
  if (anyQ) return;
  char text[200];
  std::snprintf(text, sizeof text, "--max-q %g: no bell on the grid has a written Q this low (the lowest is %g)",
                cfg.maxQ, lowest);
  throw InputError(text);
}

BellDesign designBells(int fs, const std::vector<double>& freqHz, const std::vector<double>& smoothedDb,
                       const PassConfig& cfg, double dataLoHz, double dataHiHz, double transitionHz) {
  BellDesign d;
  // A room or nearfield measurement: no boost into nulls, and the ends' slopes are guarded whether
  // or not the roll-off trims the band (no cliff between a droop that is and one that is not).
  const bool guarded = cfg.kind != MeasurementKind::headphone;
  const std::size_t bins = freqHz.size();
  const double nyquist = 0.5 * fs;

  // The band asked for, within what was measured.
  double lo = std::max(cfg.bandLo, dataLoHz), hi = std::min(cfg.bandHi, dataHiHz);
  if (!(lo < hi)) {
    char text[200];
    std::snprintf(text, sizeof text, "the band %g - %g Hz lies outside the measured range %g - %g Hz", cfg.bandLo,
                  cfg.bandHi, dataLoHz, dataHiHz);
    throw InputError(text);
  }
  if (lo != cfg.bandLo || hi != cfg.bandHi)
    d.notes.push_back("band narrowed to " + hz(lo) + " - " + hz(hi) + ": the response was measured over " +
                      hz(dataLoHz) + " - " + hz(dataHiHz) + " only");

  // The passband level: the median over the band's points within 10 dB of its maximum.
  std::vector<double> pts = headlinePoints(lo, hi), level(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) level[i] = atFrequency(freqHz, smoothedDb, pts[i]);
  const double top = *std::max_element(level.begin(), level.end());
  std::vector<double> pass;
  for (double v : level)
    if (v >= top - kPassbandRangeDb) pass.push_back(v);
  std::sort(pass.begin(), pass.end());
  const std::size_t half = pass.size() / 2;
  const double guardDb = pass.size() % 2 ? pass[half] : 0.5 * (pass[half - 1] + pass[half]);

  // The roll-off guard: each end moves inward while the response there lies more than rolloffDb
  // below the passband level.
  const double floorDb = guardDb - cfg.rolloffDb;
  std::size_t a = 0, b = pts.size() - 1;
  while (a < b && level[a] < floorDb) ++a;
  while (b > a && level[b] < floorDb) --b;
  bool trimmedLo = false, trimmedHi = false;
  char text[300];
  if (a > 0) {
    trimmedLo = true;
    std::snprintf(text, sizeof text,
                  "band narrowed to start at %.0f Hz: below it the response lies more than %g dB under its passband "
                  "level (a roll-off), which bells cannot and should not fill",
                  pts[a], cfg.rolloffDb);
    d.notes.push_back(text);
    lo = pts[a];
  }
  if (b + 1 < pts.size()) {
    trimmedHi = true;
    std::snprintf(text, sizeof text,
                  "band narrowed to end at %.0f Hz: above it the response lies more than %g dB under its passband "
                  "level (a roll-off), which bells cannot and should not fill",
                  pts[b], cfg.rolloffDb);
    d.notes.push_back(text);
    hi = pts[b];
  }
  if (!(lo < hi)) throw InputError("the response has no passband within the band (all of it is roll-off)");
  d.bandLo = lo;
  d.bandHi = hi;
  // The level the curves and the target are referred to: the median over the band corrected, each
  // octave alike. The guard's level above is the top of the response (the part within 10 dB of its
  // maximum); where a bass hump or a treble peak stands more than 10 dB above the rest, that part is
  // the hump alone, and a target there would ask for the whole rest of the band to be boosted.
  {
    std::vector<double> band(level.begin() + static_cast<std::ptrdiff_t>(a),
                             level.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    std::sort(band.begin(), band.end());
    const std::size_t mid = band.size() / 2;
    d.passbandDb = band.size() % 2 ? band[mid] : 0.5 * (band[mid - 1] + band[mid]);
  }
  if (guarded) {
    // The level is taken from the stretches that are corrected: not from the nulls, which get no
    // boost, nor from the ends' droops more than half the slope's reach below the level (which get
    // under half their boost), or the rest of the band would be cut for nothing.
    d.nulls = findNulls(freqHz, smoothedDb, lo, hi, cfg.nullDepthDb, cfg.nullWidthOct);
    std::size_t from = a, to = b;
    while (from < to && level[from] < d.passbandDb - 0.5 * kSlopeDb) ++from;
    while (to > from && level[to] < d.passbandDb - 0.5 * kSlopeDb) --to;
    std::vector<double> corrected;
    for (std::size_t i = from; i <= to; ++i)
      if (!inNull(d.nulls, pts[i])) corrected.push_back(level[i]);
    if (!corrected.empty()) {
      std::sort(corrected.begin(), corrected.end());
      const std::size_t mid = corrected.size() / 2;
      d.passbandDb = corrected.size() % 2 ? corrected[mid] : 0.5 * (corrected[mid - 1] + corrected[mid]);
    }
  }

  // Tapers outside the band, clipped at 10 Hz, fs/2 and the measured range; none beyond a roll-off.
  d.taperLoOct = trimmedLo ? 0.0 : std::clamp(std::log2(lo / std::max(10.0, dataLoHz)), 0.0, kTaperOctaves);
  d.taperHiOct = trimmedHi ? 0.0 : std::clamp(std::log2(std::min(nyquist, dataHiHz) / hi), 0.0, kTaperOctaves);
  std::vector<double> logFreq(bins);
  for (std::size_t k = 0; k < bins; ++k) logFreq[k] = k == 0 ? -HUGE_VAL : std::log10(freqHz[k]);
  d.weight.assign(bins, std::nan(""));
  fdAeqCorrUpdateCurve(logFreq.data(), lo, hi, 0.0, 0.0, std::max(d.taperLoOct, 1e-6), std::max(d.taperHiOct, 1e-6),
                       0, d.weight.data(), static_cast<std::int32_t>(bins));

  // Target: flat, or tilted over the band, with its mean over the band at the passband level.
  d.targetDb.assign(bins, 0.0);
  {
    const double slope = cfg.tilt;
    fdSegmentedTarget(&lo, &hi, &slope, 1, freqHz.data(), d.targetDb.data(), static_cast<std::int32_t>(bins));
    if (slope != 0 && d.targetDb.back() == 0) throw RunError("fdSegmentedTarget could not get its memory");
    double mean = 0;
    for (double f : pts) mean += atFrequency(freqHz, d.targetDb, f);
    mean /= static_cast<double>(pts.size());
    for (double& t : d.targetDb) t -= mean;
  }

  // Correction curve: regularised inversion of the response referred to the passband, capped at
  // the largest boost.
  std::vector<double> rel(bins), zeros(bins, 0.0), ones(bins, 1.0);
  for (std::size_t k = 0; k < bins; ++k) rel[k] = smoothedDb[k] - d.passbandDb;
  d.correctionDb.assign(bins, std::nan(""));
  fdMagnInvWithTarget(rel.data(), d.targetDb.data(), zeros.data(), kInversionRegularisation, cfg.maxBoost, ones.data(),
                      d.correctionDb.data(), static_cast<std::int32_t>(bins));

  // On the slope beside a roll-off edge (a tweeter's high-pass, a subwoofer's low-pass), from the
  // edge to where the response first reaches the passband level: a boost there drives the unit
  // where it is meant to fade, spends headroom and moves the crossover. The boost asked for is at
  // most kSlopeDb less the depth below the target: the first 3 dB of the slope are still levelled,
  // less and less below that, none from 6 dB down. It falls off smoothly, so no bell is drawn to a
  // step in the correction at the slope's top.
  {
    double slopeLo = 0, slopeHi = HUGE_VAL;
    if (trimmedLo || guarded) {
      std::size_t j = a;
      while (j < b && level[j] < d.passbandDb) ++j;
      slopeLo = pts[j];
    }
    if (trimmedHi || guarded) {
      std::size_t j = b;
      while (j > a && level[j] < d.passbandDb) --j;
      slopeHi = pts[j];
    }
    if ((trimmedLo || guarded) && slopeLo > lo) {
      std::snprintf(text, sizeof text,
                    trimmedLo ? "boosts limited on the roll-off's slope from %.0f to %.0f Hz (none where the response lies "
                                "%g dB or more under the target): its deviation there stays in the figures"
                              : "boosts limited on the droop at the band's end from %.0f to %.0f Hz (none where the "
                                "response lies %g dB or more under the target)",
                    lo, slopeLo, kSlopeDb);
      (trimmedLo ? d.notes : d.decisions).push_back(text);
    }
    if ((trimmedHi || guarded) && slopeHi < hi) {
      std::snprintf(text, sizeof text,
                    trimmedHi ? "boosts limited on the roll-off's slope from %.0f to %.0f Hz (none where the response lies "
                                "%g dB or more under the target): its deviation there stays in the figures"
                              : "boosts limited on the droop at the band's end from %.0f to %.0f Hz (none where the "
                                "response lies %g dB or more under the target)",
                    slopeHi, hi, kSlopeDb);
      (trimmedHi ? d.notes : d.decisions).push_back(text);
    }
    d.boostCapDb.assign(bins, cfg.maxBoost);
    for (std::size_t k = 1; k < bins; ++k)
      if (freqHz[k] < slopeLo || freqHz[k] > slopeHi) {
        const double depth = d.targetDb[k] - rel[k];
        d.boostCapDb[k] = std::min(cfg.maxBoost, std::max(0.0, kSlopeDb - depth));
        d.correctionDb[k] = std::min(d.correctionDb[k], d.boostCapDb[k]);
      }
    if (guarded) {
      for (const Null& z : d.nulls) d.decisions.push_back(describeNull(z));
      for (std::size_t k = 1; k < bins; ++k)
        if (inNull(d.nulls, freqHz[k])) {
          d.boostCapDb[k] = 0;
          d.correctionDb[k] = std::min(d.correctionDb[k], 0.0);
        }
    }
  }

  if (transitionHz > 0) leaveSmallDeviations(d.correctionDb, fs, 2 * static_cast<int>(bins - 1), transitionHz);

  FitLimits lim = limitsFor(fs, cfg, lo, hi);
  if (transitionHz > 0) {
    lim.wideFromHz = transitionHz;
    lim.wideMaxQ = cfg.wideMaxQ;
    lim.boostMaxQ = cfg.boostMaxQ;
  }
  if (std::ceil(lim.centreLo) > std::floor(lim.centreHi)) throw InputError("the band holds no whole hertz for a bell");
  checkQLimit(cfg);

  const FitPoints p = makeFitPoints(fs, freqHz, d.correctionDb, lo, hi, d.taperLoOct, d.taperHiOct);
  const std::vector<double> none(p.freq.size(), 0.0);
  d.rmsCorrStart = fitRms(p, none);

  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  GreedyResult g = greedyBells(p, lim);
  auto t1 = Clock::now();
  d.greedyBells = g.bells;
  d.stopReason = g.stopReason;
  // Where the library's search finds nothing at all to correct, none is added: any bells there
  // would flatten a ripple no one hears (a narrow band already within a few tenths of a decibel).
  if (!(g.bells.empty() && g.nothingLeft)) d.bells = refineBells(p, lim, g.bells);
  if (guarded) {
    std::vector<std::string> alike;  // the greedy bells' notes would repeat the written ones'
    d.greedyBells = holdBoostsOutOfNulls(settleFightingPairs(p, d.greedyBells, alike), d.nulls, fs, alike);
    d.bells = holdBoostsOutOfNulls(settleFightingPairs(p, d.bells, d.decisions), d.nulls, fs, d.decisions);
  }
  auto t2 = Clock::now();
  d.greedySeconds = std::chrono::duration<double>(t1 - t0).count();
  d.refineSeconds = std::chrono::duration<double>(t2 - t1).count();

  auto rmsOf = [&](const std::vector<Bell>& bells) {
    std::vector<double> sum(p.freq.size(), 0.0), one(p.freq.size());
    for (const Bell& bell : bells) {
      bellLevels(bell, fs, p.phi.data(), p.trig.data(), p.first, p.last, one.data());
      for (std::size_t k = p.first; k < p.last; ++k) sum[k] += one[k];
    }
    return fitRms(p, sum);
  };
  d.rmsGreedy = rmsOf(d.greedyBells);
  d.rmsRefined = rmsOf(d.bells);
  return d;
}

}  // namespace autoeq
