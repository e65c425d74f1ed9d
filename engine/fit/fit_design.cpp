// The correction design, from a smoothed response to bells: the band and its roll-off guard, the
// passband level, the window and the target, the correction curve, and the fit within the limits.
#include <ameq.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "errors.h"
#include "number_text.h"
#include "fit/fit.h"
#include "pass/pass.h"
#include "target/target_settings.h"
#include "room/fighting.h"
#include "room/null_guard.h"
#include "room/wide_curve.h"

namespace autoeq {

namespace {

constexpr double kTaperOctaves = 1.0 / 3;
constexpr double kPassbandRangeDb = 10;   // the passband: the band within this of its maximum
// Beside a roll-off edge, the boost asked for falls from the full correction to none where the
// response lies this far below the target. Capped at kSlopeDb less the depth, the correction there
// peaks at half of kSlopeDb where the depth is half of it: the first decibel of the slope is still
// levelled (a driver's passband is flat to about that), and the knee (the -3 dB point) and the slope
// beyond it get none. With 6 dB the peak was 3 dB at the knee itself, and on a steep roll-off (a
// tweeter's fourth-order high-pass) it is a fifth of an octave wide: a narrow boost at the knee,
// whose skirt reaches down the slope where nothing may be boosted.
constexpr double kSlopeDb = 2;
// A roll-off's knee: the ends that lie this far below the level are not part of the level.
constexpr double kKneeDb = 3;
constexpr int kHeadlinePointsPerOctave = 48;
// The weight of the points above the band's top and its taper, where the bells are asked for 0 dB:
// four times the band's, so that the few points there (a tenth of an octave at 48 kHz above a
// 20 kHz band) weigh, together, about as much as the band's top octave and a half that a broad
// bell at the top shapes. At the band's weight the fit kept +0.6 dB there; at ten times it
// bought its last hundredths with a narrow bell at the band's top.
constexpr double kOutsideWeight = 4;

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

std::string hz(double f) { return formatNumber(f, "%.0f Hz"); }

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
  lim.growStart = cfg.kind == MeasurementKind::headphone;
  return lim;
}

void checkQLimit(const PassConfig& cfg) {
  if (cfg.bells <= 0) return;
  bool anyQ = false;
  const int maxGainIdx = largestGainIdx(cfg.maxBoost);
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

namespace {

double medianOfSorted(const std::vector<double>& v) {
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : 0.5 * (v[mid - 1] + v[mid]);
}

// The band analysed: asked for within what was measured, on its 1/48-octave points, trimmed at
// roll-offs (points a .. b are kept), with the level the curves are referred to.
struct AnalysedBand {
  double lo = 0, hi = 0;
  std::vector<double> pts, level;  // the points of the band asked for and the smoothed level there
  std::size_t a = 0, b = 0;
  bool trimmedLo = false, trimmedHi = false;
  double passbandDb = 0;
  std::vector<Null> nulls;  // room and nearfield
};

// A room or nearfield measurement: no boost into nulls, the ends' droops guarded whether or not the
// roll-off trims the band (no cliff between a droop that is trimmed and one that is not).
bool guarded(const PassConfig& cfg) { return cfg.kind != MeasurementKind::headphone; }

void narrowToData(AnalysedBand& band, const PassConfig& cfg, double dataLoHz, double dataHiHz,
                  std::vector<std::string>& notes) {
  band.lo = std::max(cfg.bandLo, dataLoHz);
  band.hi = std::min(cfg.bandHi, dataHiHz);
  if (!(band.lo < band.hi)) {
    char text[200];
    std::snprintf(text, sizeof text, "the band %g - %g Hz lies outside the measured range %g - %g Hz", cfg.bandLo,
                  cfg.bandHi, dataLoHz, dataHiHz);
    throw InputError(text);
  }
  if (band.lo != cfg.bandLo || band.hi != cfg.bandHi)
    notes.push_back("band narrowed to " + hz(band.lo) + " - " + hz(band.hi) + ": the response was measured over " +
                    hz(dataLoHz) + " - " + hz(dataHiHz) + " only");
}

// The roll-off guard: each end moves inward while the response there lies more than rolloffDb
// below the passband level (the median over the band's points within 10 dB of its maximum).
void trimRolloffs(AnalysedBand& band, const PassConfig& cfg, std::vector<std::string>& notes) {
  const double top = *std::max_element(band.level.begin(), band.level.end());
  std::vector<double> pass;
  for (double v : band.level)
    if (v >= top - kPassbandRangeDb) pass.push_back(v);
  std::sort(pass.begin(), pass.end());
  const double floorDb = medianOfSorted(pass) - cfg.rolloffDb;
  band.b = band.pts.size() - 1;
  while (band.a < band.b && band.level[band.a] < floorDb) ++band.a;
  while (band.b > band.a && band.level[band.b] < floorDb) --band.b;
  char text[300];
  const char* what = "the response lies more than %g dB under its passband level (a roll-off), which bells cannot "
                     "and should not fill";
  if (band.a > 0) {
    band.trimmedLo = true;
    std::snprintf(text, sizeof text, ("band narrowed to start at %.0f Hz: below it " + std::string(what)).c_str(),
                  band.pts[band.a], cfg.rolloffDb);
    notes.push_back(text);
    band.lo = band.pts[band.a];
  }
  if (band.b + 1 < band.pts.size()) {
    band.trimmedHi = true;
    std::snprintf(text, sizeof text, ("band narrowed to end at %.0f Hz: above it " + std::string(what)).c_str(),
                  band.pts[band.b], cfg.rolloffDb);
    notes.push_back(text);
    band.hi = band.pts[band.b];
  }
  if (!(band.lo < band.hi)) throw InputError("the response has no passband within the band (all of it is roll-off)");
}

// The level is taken from the stretches that are corrected: not from the nulls, which get no boost,
// nor from the ends' droops beyond their knee (kKneeDb below the level, which get no boost), or the
// rest of the band would be cut for nothing.
void levelFromCorrectedStretches(AnalysedBand& band, const std::vector<double>& freqHz,
                                 const std::vector<double>& smoothedDb, const PassConfig& cfg) {
  band.nulls = findNulls(freqHz, smoothedDb, band.lo, band.hi, cfg.nullDepthDb, cfg.nullWidthOct);
  std::size_t from = band.a, to = band.b;
  while (from < to && band.level[from] < band.passbandDb - kKneeDb) ++from;
  while (to > from && band.level[to] < band.passbandDb - kKneeDb) --to;
  std::vector<double> corrected;
  for (std::size_t i = from; i <= to; ++i)
    if (!inNull(band.nulls, band.pts[i])) corrected.push_back(band.level[i]);
  if (corrected.empty()) return;
  std::sort(corrected.begin(), corrected.end());
  band.passbandDb = medianOfSorted(corrected);
}

AnalysedBand analyseBand(const std::vector<double>& freqHz, const std::vector<double>& smoothedDb,
                         const PassConfig& cfg, double dataLoHz, double dataHiHz, std::vector<std::string>& notes) {
  AnalysedBand band;
  narrowToData(band, cfg, dataLoHz, dataHiHz, notes);
  band.pts = headlinePoints(band.lo, band.hi);
  band.level.resize(band.pts.size());
  for (std::size_t i = 0; i < band.pts.size(); ++i) band.level[i] = atFrequency(freqHz, smoothedDb, band.pts[i]);
  trimRolloffs(band, cfg, notes);
  // The level the curves and the target are referred to: the median over the band corrected, each
  // octave alike. The guard's level is the top of the response (the part within 10 dB of its
  // maximum); where a bass hump or a treble peak stands more than 10 dB above the rest, that part is
  // the hump alone, and a target there would ask for the whole rest of the band to be boosted.
  std::vector<double> kept(band.level.begin() + static_cast<std::ptrdiff_t>(band.a),
                           band.level.begin() + static_cast<std::ptrdiff_t>(band.b) + 1);
  std::sort(kept.begin(), kept.end());
  band.passbandDb = medianOfSorted(kept);
  if (guarded(cfg)) levelFromCorrectedStretches(band, freqHz, smoothedDb, cfg);
  return band;
}

// The window (weight 1 over the band, tapers outside it clipped at 10 Hz, fs/2 and the measured
// range, none beyond a roll-off) and the target (flat or tilted, plus the shape given, its mean over
// the band at the passband level, so that only its shape matters).
void windowAndTarget(CorrectionDesign& d, int fs, const std::vector<double>& freqHz, const AnalysedBand& band,
                     const PassConfig& cfg, double dataLoHz, double dataHiHz) {
  const std::size_t bins = freqHz.size();
  double lo = band.lo, hi = band.hi;
  d.taperLoOct = band.trimmedLo ? 0.0 : std::clamp(std::log2(lo / std::max(10.0, dataLoHz)), 0.0, kTaperOctaves);
  d.taperHiOct = band.trimmedHi ? 0.0 : std::clamp(std::log2(std::min(0.5 * fs, dataHiHz) / hi), 0.0, kTaperOctaves);
  std::vector<double> logFreq(bins);
  for (std::size_t k = 0; k < bins; ++k) logFreq[k] = k == 0 ? -HUGE_VAL : std::log10(freqHz[k]);
  d.weight.assign(bins, std::nan(""));
  fdAeqCorrUpdateCurve(logFreq.data(), lo, hi, 0.0, 0.0, std::max(d.taperLoOct, 1e-6), std::max(d.taperHiOct, 1e-6),
                       0, d.weight.data(), static_cast<std::int32_t>(bins));
  d.targetDb.assign(bins, 0.0);
  const double slope = cfg.tilt;
  fdSegmentedTarget(&lo, &hi, &slope, 1, freqHz.data(), d.targetDb.data(), static_cast<std::int32_t>(bins));
  if (slope != 0 && d.targetDb.back() == 0) throw RunError("fdSegmentedTarget could not get its memory");
  addTargetShape(cfg.target, freqHz, lo, hi, d.targetDb, d.notes);
  double mean = 0;
  for (double f : band.pts) mean += atFrequency(freqHz, d.targetDb, f);
  mean /= static_cast<double>(band.pts.size());
  for (double& t : d.targetDb) t -= mean;
}

// The correction curve: regularised inversion of the response referred to the passband, capped at
// the largest boost. Returns the response so referred.
std::vector<double> invertResponse(CorrectionDesign& d, const std::vector<double>& smoothedDb, const PassConfig& cfg) {
  const std::size_t bins = smoothedDb.size();
  std::vector<double> rel(bins), zeros(bins, 0.0), ones(bins, 1.0);
  for (std::size_t k = 0; k < bins; ++k) rel[k] = smoothedDb[k] - d.passbandDb;
  d.correctionDb.assign(bins, std::nan(""));
  fdMagnInvWithTarget(rel.data(), d.targetDb.data(), zeros.data(), kInversionRegularisation, cfg.maxBoost, ones.data(),
                      d.correctionDb.data(), static_cast<std::int32_t>(bins));
  return rel;
}

// The guard reaches kSlopeReachOctaves beyond the slope, toward the passband: a boost centred
// there has its skirt on the slope. A quarter octave: a boost of Q 3 (a room's broadest) is half an
// octave wide at half its gain. Beside a roll-off the trim took out of the band (a tweeter's
// high-pass) the cap a slope bin sets (kSlopeDb less its depth below the target) holds over the
// whole reach: no boost's skirt lands on the roll-off. Beside a droop kept in the band it rises by
// the largest boost over the reach, so that it meets the largest boost where the reach ends: the
// droop's top is measured response, and a step in the cap there would draw a bell to it (and
// leave the treble above a broad dip to whichever export's droop starts lower). Per bin, the
// lowest cap of the slope's bins that reach it (itself, and those up to the reach away on the
// slope's side), at least 0 dB; maxBoost where none does.
constexpr double kSlopeReachOctaves = 0.25;

struct SlopeEnds {
  double lo = 0, hi = HUGE_VAL;  // the slopes lie below lo and above hi
  bool rollOffLo = false, rollOffHi = false;  // trimmed: the cap holds over the reach
};

std::vector<double> slopeCaps(const std::vector<double>& freqHz, const std::vector<double>& targetDb,
                              const std::vector<double>& rel, const SlopeEnds& e, double maxBoost) {
  const std::size_t bins = freqHz.size();
  const double reach = std::pow(2.0, kSlopeReachOctaves), df = freqHz[1];
  std::vector<double> cap(bins, maxBoost);
  // Each bin's log2 frequency, for a bound on the distance that decides most bins without the
  // exact one (whose ratio first, then its logarithm, the cap keeps); off by far less than kSure.
  constexpr double kSure = 1e-9;
  std::vector<double> log2F(bins, 0.0);
  for (std::size_t k = 1; k < bins; ++k) log2F[k] = std::log2(freqHz[k]);
  for (std::size_t k = 1; k < bins; ++k) {
    const bool low = freqHz[k] < e.lo;
    if (!low && !(freqHz[k] > e.hi)) continue;
    const double own = kSlopeDb - (targetDb[k] - rel[k]);
    const double rise = (low ? e.rollOffLo : e.rollOffHi) ? 0.0 : maxBoost;
    // The bins this slope bin reaches: up to a quarter octave above a low slope, below a high one.
    const double lo = low ? freqHz[k] : freqHz[k] / reach, hi = low ? freqHz[k] * reach : freqHz[k];
    const auto from = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(lo / df)));
    const auto to = std::min(bins - 1, static_cast<std::size_t>(hi / df));
    // The cap a bin gets from here is never below max(0, own): where it already is, it stays.
    const double least = std::max(0.0, own);
    for (std::size_t i = from; i <= to; ++i) {
      if (cap[i] <= least) continue;
      const double near = std::max(0.0, std::fabs(log2F[i] - log2F[k]) / kSlopeReachOctaves - kSure);
      if (std::max(0.0, own + rise * near) >= cap[i]) continue;
      const double away = std::fabs(std::log2(freqHz[i] / freqHz[k])) / kSlopeReachOctaves;
      cap[i] = std::min(cap[i], std::max(0.0, own + rise * away));
    }
    cap[k] = std::min(cap[k], std::max(0.0, own));
  }
  return cap;
}

// Where a band end's slope ends, walking inward from the end (step 1 from the low end, -1 from the
// high end): where the response first reaches the level, or where it has stopped rising, the
// highest point before it falls kSlopeEndDb again (a dip beyond the roll-off's top, such as a
// loudspeaker's broad treble dip before its top octave droops, is no part of the roll-off and is
// corrected as any other deficit).
constexpr double kSlopeEndDb = 0.5;

std::size_t slopeTop(const AnalysedBand& band, double levelDb, int step) {
  std::size_t j = step > 0 ? band.a : band.b, top = j;
  const std::size_t last = step > 0 ? band.b : band.a;
  while (j != last && band.level[j] < levelDb) {
    if (band.level[j] > band.level[top]) top = j;
    if (band.level[j] < band.level[top] - kSlopeEndDb) return top;
    j = step > 0 ? j + 1 : j - 1;
  }
  return j;
}

// On the slope beside a roll-off edge (a tweeter's high-pass, a subwoofer's low-pass), from the
// edge to where the response first reaches the passband level or stops rising (slopeTop): a boost
// there drives the unit where it is meant to fade, spends headroom and moves the crossover. The boost asked for is at
// most kSlopeDb less the depth below the target: the first decibel of the slope is still levelled,
// less below that, none from 2 dB down. It falls off smoothly, so no bell is drawn to a step in the
// correction at the slope's top.
void limitSlopeBoosts(CorrectionDesign& d, const std::vector<double>& freqHz, const std::vector<double>& rel,
                      const AnalysedBand& band, const PassConfig& cfg) {
  const bool lowEnd = band.trimmedLo || guarded(cfg), highEnd = band.trimmedHi || guarded(cfg);
  double slopeLo = 0, slopeHi = HUGE_VAL;
  if (lowEnd) slopeLo = band.pts[slopeTop(band, d.passbandDb, 1)];
  if (highEnd) slopeHi = band.pts[slopeTop(band, d.passbandDb, -1)];
  char text[300];
  const char* format = "boosts limited on the roll-off's slope from %.0f to %.0f Hz (none where the response lies %g "
                       "dB or more under the target): its deviation there stays in the figures";
  // An end the guard did not trim (a room's or nearfield's droop) is named in the summary.
  const char* droop = "boosts limited on the droop at the band's end from %.0f to %.0f Hz (none where the response "
                      "lies %g dB or more under the target)";
  if (lowEnd && slopeLo > band.lo) {
    std::snprintf(text, sizeof text, band.trimmedLo ? format : droop, band.lo, slopeLo, kSlopeDb);
    (band.trimmedLo ? d.notes : d.decisions).push_back(text);
  }
  if (highEnd && slopeHi < band.hi) {
    std::snprintf(text, sizeof text, band.trimmedHi ? format : droop, slopeHi, band.hi, kSlopeDb);
    (band.trimmedHi ? d.notes : d.decisions).push_back(text);
  }
  d.boostCapDb = slopeCaps(freqHz, d.targetDb, rel, SlopeEnds{slopeLo, slopeHi, band.trimmedLo, band.trimmedHi}, cfg.maxBoost);
  // Above a top the roll-off threshold did not trim (a droop kept in the band) nothing is corrected
  // (the bells are asked for 0 dB from a sixth of an octave up, the FIR is 0 dB), and what the
  // response does there is mostly the analysis running out toward fs/2 (a measurement's anti-alias
  // filter, the smoothing's window cut off): the cap holds its value at the band's top, so that it
  // caps no treble boost's skirt harder than the band's top does. Below the band the guard goes on:
  // there lies a loudspeaker's own high-pass.
  const auto hiBin = static_cast<std::size_t>(band.hi / freqHz[1]);
  if (!band.trimmedHi && hiBin >= 1 && hiBin < freqHz.size())
    for (std::size_t k = hiBin + 1; k < freqHz.size(); ++k) d.boostCapDb[k] = d.boostCapDb[hiBin];
  for (std::size_t k = 1; k < freqHz.size(); ++k) d.correctionDb[k] = std::min(d.correctionDb[k], d.boostCapDb[k]);
}

// No boost into a null, from the bells or the FIR: the correction and the cap are 0 dB there.
void keepBoostsOutOfNulls(CorrectionDesign& d, const std::vector<double>& freqHz) {
  for (const Null& z : d.nulls) d.decisions.push_back(describeNull(z));
  for (std::size_t k = 1; k < freqHz.size(); ++k)
    if (inNull(d.nulls, freqHz[k])) {
      d.boostCapDb[k] = 0;
      d.correctionDb[k] = std::min(d.correctionDb[k], 0.0);
    }
}

// A room's bells that fight are settled, bells at one centre merged, bells that buy too little
// dropped, and boosts lowered where they reach into a null (room/fighting.h, room/null_guard.h);
// the greedy loop's too, as they may be written instead. (Holding the slope guard's cap on the
// bells' skirts as well, by lowering them after the fit, made two exports of one measurement
// differ: it lowered a broad treble boost on one and not the other. The guard's reach keeps the
// skirts off the slope instead.)
struct BellRules {
  const FitPoints& p;
  const FitLimits& lim;
  const std::vector<Null>& nulls;
  std::vector<Bell> apply(std::vector<Bell> bells, std::vector<std::string>& notes) const {
    bells = settleFightingPairs(p, std::move(bells), notes);
    bells = mergeBellsAtOneCentre(p, lim, std::move(bells), notes);
    bells = dropBellsThatBuyLittle(p, std::move(bells), notes);
    return holdBoostsOutOfNulls(std::move(bells), nulls, lim.fs, notes);
  }
};

void applyBellRules(CorrectionDesign& d, const FitPoints& p, const FitLimits& lim) {
  const BellRules rules{p, lim, d.nulls};
  std::vector<std::string> greedyNotes, refinedNotes;
  d.greedyBells = rules.apply(d.greedyBells, greedyNotes);
  d.bells = rules.apply(d.bells, refinedNotes);
  // The refinement is never worse than the greedy loop on the fit's error: under the rules too.
  auto rmsOf = [&](const std::vector<Bell>& bells) { return fitRms(p, bellsLevelDb(bells, p.freq, p.fs)); };
  const bool greedyBetter = rmsOf(d.greedyBells) < rmsOf(d.bells);
  if (greedyBetter) d.bells = d.greedyBells;
  const std::vector<std::string>& notes = greedyBetter ? greedyNotes : refinedNotes;
  d.decisions.insert(d.decisions.end(), notes.begin(), notes.end());
}

// The limits of the fit; above a room's transition, broad bells only, and a room's boosts broad.
FitLimits roomLimits(int fs, const PassConfig& cfg, double lo, double hi, double transitionHz) {
  FitLimits lim = limitsFor(fs, cfg, lo, hi);
  if (transitionHz > 0) {
    lim.wideFromHz = transitionHz;
    lim.wideMaxQ = cfg.wideMaxQ;
    lim.boostMaxQ = cfg.boostMaxQ;
  }
  return lim;
}

// Above the band's top and its taper nothing is corrected, as the FIR is 0 dB there: the points up
// to fs/2 ask the bells for 0 dB there (weight kOutsideWeight), so that a broad bell at the top
// of the band (a headphone's treble droop) does not lift what lies beyond it. The bells are left
// free over at least kFreeAboveOctaves above the band's top (the FIR's taper), where their level
// falls from what the band's top asks; asked for 0 dB right at the top, a fit builds that cliff of
// a narrow boost beside a cut. Below the band the window ends where a roll-off or the measurement
// does, and a bass bell's skirt below it is what the lowest corrected stretch asks for.
constexpr double kFreeAboveOctaves = 1.0 / 6;

// Returns the cap on the points: 0 dB on those asked for 0 dB, none elsewhere. The fit's objective
// alone trades a few tenths there for the band (a broad boost at a headphone's top kept +0.6 dB a
// sixth of an octave above it), so the bells are held to it as well (holdBoostsUnderTheCap).
// The points asked for 0 dB span kZeroAboveOctaves (the window's taper width): a bell in the band
// reaches beyond them only by the tail of its skirt, and over a wider span (above a subwoofer's
// band at 150 Hz, seven octaves) they would outweigh the band itself. Not above a top the roll-off
// threshold trimmed: there the slope guard holds the bells.
constexpr double kZeroAboveOctaves = 1.0 / 3;

std::vector<double> nothingAboveTheBand(FitPoints& p, double bandHi, double taperHiOct, bool trimmedHi) {
  const double from = bandHi * std::pow(2.0, std::max(taperHiOct, kFreeAboveOctaves));
  const double to = trimmedHi ? 0.0 : from * std::pow(2.0, kZeroAboveOctaves);
  std::vector<double> cap(p.freq.size(), HUGE_VAL);
  for (std::size_t k = 1; k < p.freq.size(); ++k)
    if (p.freq[k] > from && p.freq[k] <= to && !(p.weight[k] > 0)) {
      p.weight[k] = kOutsideWeight;
      p.corr[k] = 0;
      p.last = std::max(p.last, k + 1);
      cap[k] = 0;
    }
  return cap;
}

// The bells for the correction curve: the greedy loop, then the joint refinement, within the limits.
void fitBells(CorrectionDesign& d, int fs, const std::vector<double>& freqHz, const PassConfig& cfg,
              double transitionHz) {
  const FitLimits lim = roomLimits(fs, cfg, d.bandLo, d.bandHi, transitionHz);
  if (std::ceil(lim.centreLo) > std::floor(lim.centreHi)) throw InputError("the band holds no whole hertz for a bell");
  checkQLimit(cfg);
  FitPoints p = makeFitPoints(fs, freqHz, d.correctionDb, d.bandLo, d.bandHi, d.taperLoOct, d.taperHiOct);
  const std::vector<double> aboveCap = nothingAboveTheBand(p, d.bandHi, d.taperHiOct, d.trimmedHi);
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
  if (guarded(cfg)) applyBellRules(d, p, lim);
  const char* above = "the band's top (nothing is corrected beyond it)";
  std::vector<std::string> alike;
  d.greedyBells = holdBoostsUnderTheCap(p, aboveCap, d.greedyBells, alike, above);
  d.bells = holdBoostsUnderTheCap(p, aboveCap, d.bells, d.decisions, above);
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
}

}  // namespace

double passbandLevel(const std::vector<double>& freqHz, const std::vector<double>& smoothedDb, const PassConfig& cfg,
                     double dataLoHz, double dataHiHz) {
  std::vector<std::string> notes;
  return analyseBand(freqHz, smoothedDb, cfg, dataLoHz, dataHiHz, notes).passbandDb;
}

CorrectionDesign designCorrection(int fs, const std::vector<double>& freqHz, const std::vector<double>& smoothedDb,
                                  const PassConfig& cfg, double dataLoHz, double dataHiHz, double transitionHz) {
  CorrectionDesign d;
  const AnalysedBand band = analyseBand(freqHz, smoothedDb, cfg, dataLoHz, dataHiHz, d.notes);
  d.bandLo = band.lo;
  d.bandHi = band.hi;
  d.trimmedHi = band.trimmedHi;
  d.passbandDb = band.passbandDb;
  d.nulls = band.nulls;
  windowAndTarget(d, fs, freqHz, band, cfg, dataLoHz, dataHiHz);
  if (cfg.micCal) noteCalibrationRange(*cfg.micCal, band.lo, band.hi, d.notes);
  if (!kindTargetNote(cfg).empty()) d.notes.push_back(kindTargetNote(cfg));
  const std::vector<double> rel = invertResponse(d, smoothedDb, cfg);
  limitSlopeBoosts(d, freqHz, rel, band, cfg);
  if (guarded(cfg)) keepBoostsOutOfNulls(d, freqHz);
  if (transitionHz > 0) leaveSmallDeviations(d.correctionDb, fs, 2 * static_cast<int>(freqHz.size() - 1), transitionHz);
  fitBells(d, fs, freqHz, cfg, transitionHz);
  return d;
}

}  // namespace autoeq
