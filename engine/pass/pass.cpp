#include "pass/pass.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "pass/analysis_steps.h"
#include "pass/written_levels.h"
#include "constants.h"
#include "errors.h"
#include "fit/fit.h"
#include "room/broad_deficits.h"
#include "room/carry.h"
#include "room/transition.h"
#include "room/wide_curve.h"

namespace autoeq {

namespace {

// The frequency axis of the half spectrum.
struct Axis {
  int fs = 0, nfft = 0, bins = 0;
  std::vector<double> freq;
};

Axis makeAxis(int fs, int nfft) {
  Axis a;
  a.fs = fs;
  a.nfft = nfft;
  a.bins = nfft / 2 + 1;
  a.freq.resize(static_cast<std::size_t>(a.bins));
  for (std::size_t k = 0; k < a.freq.size(); ++k) a.freq[k] = static_cast<double>(k) * fs / nfft;
  return a;
}

FirCut cutFir(const std::vector<double>& desired, const PassConfig& cfg, int nfft) {
  const std::size_t bins = desired.size();
  const std::vector<double> zeros(bins, 0.0);
  FirCut c;
  c.fir = unwritten(static_cast<std::size_t>(cfg.firTaps));
  c.db = unwritten(bins);
  std::vector<double> phase = unwritten(bins);
  c.lead = fdAeqFirCut(desired.data(), zeros.data(), c.fir.data(), c.db.data(), phase.data(), cfg.firTaps, cfg.firMode,
                       0.0, nfft);
  requireWritten(c.db, bins, "fdAeqFirCut");
  return c;
}

// The level (dB) of an FIR on n/2 + 1 bins of an n-point transform (zero-padded).
std::vector<double> firLevelsDb(std::vector<double> x, int n) {
  if (x.size() % 2) x.push_back(0.0);
  std::vector<double> spectrum = unwritten(2 * static_cast<std::size_t>(n));
  rFFT(x.data(), static_cast<std::int32_t>(x.size()), spectrum.data(), n, 1);
  requireWritten(spectrum, static_cast<std::size_t>(n) + 2, "rFFT");
  std::vector<double> db = unwritten(static_cast<std::size_t>(n / 2 + 1));
  fdMagndB(spectrum.data(), db.data(), n / 2 + 1);
  return db;
}

// Where bells plus FIR are checked at fs: every bin of an n-point transform (n at least four times
// the analysis size and 32 times the FIR's length, so that linear interpolation of the FIR's level
// between bins is off by less than 0.005 dB) and 1/768-octave points from 1 Hz, with every centre;
// a sharp low bell peaks between bins, while the FIR, no sharper than fs/taps, is exact at the bins
// and interpolated between them.
constexpr double kCheckPointsPerOctave = 768;

struct CheckGrid {
  int n = 0;
  std::vector<double> freq, pos;  // frequency, its place among the bins
  // The bells as written: the estimate at every point, the exact level where it was needed.
  std::vector<double> bellsEstimateDb;
  std::vector<double> bellsDb;
  std::vector<char> known;
};

CheckGrid checkGrid(const WrittenLevels& levels, const std::vector<Bell>& bells, int fs, int analysisN,
                    std::size_t firLength) {
  CheckGrid g;
  g.n = std::max(4 * analysisN, NextNumPowerOfTwo(static_cast<std::int32_t>(32 * firLength)));
  for (int k = 1; k <= g.n / 2; ++k) g.freq.push_back(static_cast<double>(k) * fs / g.n);
  for (int j = 0;; ++j) {
    const double f = std::pow(2.0, j / kCheckPointsPerOctave);
    if (f >= 0.5 * fs) break;
    g.freq.push_back(f);
  }
  for (const PeakingFilter& p : levels.filters()) g.freq.push_back(p.fcHz);
  for (const Bell& b : bells) g.freq.push_back(b.freqHz);
  std::sort(g.freq.begin(), g.freq.end());
  g.freq.erase(std::unique(g.freq.begin(), g.freq.end()), g.freq.end());
  while (!g.freq.empty() && g.freq.back() > 0.5 * fs) g.freq.pop_back();
  g.pos.resize(g.freq.size());
  for (std::size_t k = 0; k < g.freq.size(); ++k) g.pos[k] = g.freq[k] * g.n / fs;
  g.bellsEstimateDb.resize(g.freq.size());
  for (std::size_t k = 0; k < g.freq.size(); ++k) g.bellsEstimateDb[k] = levels.estimateDb(g.freq[k]);
  g.bellsDb.assign(g.freq.size(), 0.0);
  g.known.assign(g.freq.size(), 0);
  return g;
}

// Bells plus FIR on the grid, less the limit (all of it above 0 Hz); the largest value and where.
// Exact wherever it is above 0 or may be the largest; elsewhere db holds a bound from above (<= 0).
struct Excess {
  std::vector<double> db;
  double worst = -HUGE_VAL, atHz = 0;
};

Excess excessOver(const WrittenLevels& levels, CheckGrid& g, const std::vector<double>& fir, double limitDb) {
  const std::vector<double> firDb = firLevelsDb(fir, g.n);
  const double margin = 2 * kEstimateErrorDb;
  Excess e;
  e.db.resize(g.freq.size());
  std::vector<double> firAt(g.freq.size());
  double lowest = -HUGE_VAL;  // the largest excess is at least this
  for (std::size_t k = 0; k < g.freq.size(); ++k) {
    const auto i = std::min(static_cast<std::size_t>(g.pos[k]), firDb.size() - 2);
    const double t = g.pos[k] - static_cast<double>(i);
    firAt[k] = firDb[i] + t * (firDb[i + 1] - firDb[i]);
    e.db[k] = firAt[k] + (g.bellsEstimateDb[k] + margin) - limitDb;
    lowest = std::max(lowest, firAt[k] + (g.bellsEstimateDb[k] - margin) - limitDb);
  }
  for (std::size_t k = 0; k < g.freq.size(); ++k) {
    if (e.db[k] <= 0 && e.db[k] < lowest) continue;  // neither above the limit nor the largest
    if (!g.known[k]) {
      g.bellsDb[k] = levels.exactDb(g.freq[k]);
      g.known[k] = 1;
    }
    e.db[k] = firAt[k] + g.bellsDb[k] - limitDb;
    if (e.db[k] > e.worst) {
      e.worst = e.db[k];
      e.atHz = g.freq[k];
    }
  }
  return e;
}

}  // namespace

FirHold holdFir(const std::vector<Bell>& bells, int fs, const PassConfig& cfg, std::vector<double> desired,
                int writtenFs, Resampler resampler, int rounds) {
  const std::size_t bins = desired.size();
  const int nfft = 2 * static_cast<int>(bins - 1);
  std::vector<double> freq(bins);
  for (std::size_t k = 0; k < bins; ++k) freq[k] = static_cast<double>(k) * fs / nfft;
  const double aim = cfg.maxBoost - kFirHoldMarginDb;
  const WrittenLevels atFitRate(bells, fs, fs);
  for (std::size_t k = 0; k < bins; ++k) {
    // Where even the largest the bells can be leaves the desired level within the aim, it stays.
    const double estimate = atFitRate.estimateDb(freq[k]);
    if (desired[k] < aim - (estimate + 2 * kEstimateErrorDb)) continue;
    desired[k] = std::min(desired[k], aim - atFitRate.exactDb(freq[k]));
  }
  FirHold h;
  h.writtenFs = writtenFs > 0 ? writtenFs : fs;
  const bool resampled = h.writtenFs != fs;
  if (resampled && !resampler) throw RunError("an FIR at " + std::to_string(fs) + " Hz cannot be written at " +
                                              std::to_string(h.writtenFs) + " Hz without a resampler");
  // The resampled FIR's length: about taps * writtenFs / fs.
  const auto writtenLength =
      static_cast<std::size_t>(std::ceil(static_cast<double>(cfg.firTaps) * std::max(h.writtenFs, fs) / fs));
  const WrittenLevels written(bells, fs, h.writtenFs);
  CheckGrid grid = checkGrid(written, bells, h.writtenFs, nfft, writtenLength);
  // The cut resolves about nfft/taps bins: an excess is taken out over that reach around it.
  const auto reach = static_cast<std::size_t>(std::max(1, nfft / cfg.firTaps));
  for (int round = 0;; ++round) {
    h.cut = cutFir(desired, cfg, nfft);
    h.written = resampled ? resampler(h.cut.fir, fs, h.writtenFs) : h.cut.fir;
    const Excess e = excessOver(written, grid, h.written, aim);
    h.peakDb = aim + e.worst;
    h.peakHz = e.atHz;
    if (e.worst <= 0.5 * kFirHoldMarginDb || round + 1 >= rounds) break;
    std::vector<double> lower(bins, 0.0);
    for (std::size_t j = 0; j < e.db.size(); ++j) {
      if (!(e.db[j] > 0)) continue;
      const auto k = std::min(bins - 1, static_cast<std::size_t>(grid.freq[j] / freq[1]));
      for (std::size_t i = k > reach ? k - reach : 1; i < std::min(bins, k + reach + 2); ++i)
        lower[i] = std::max(lower[i], e.db[j]);
    }
    for (std::size_t k = 1; k < bins; ++k) desired[k] -= lower[k];
  }
  h.holds = h.peakDb <= cfg.maxBoost;
  return h;
}

void takeDesign(PassResult& r, const CorrectionDesign& d, std::vector<double> measuredDb, std::vector<double> smoothedDb) {
  r.notes.insert(r.notes.end(), d.notes.begin(), d.notes.end());
  r.decisions = d.decisions;
  r.nulls = d.nulls;
  r.bandLo = d.bandLo;
  r.bandHi = d.bandHi;
  r.passbandDb = d.passbandDb;
  r.weight = d.weight;
  r.correctionDb = d.correctionDb;
  r.boostCapDb = d.boostCapDb;
  r.targetDb = d.targetDb;
  r.greedyBells = d.greedyBells;
  r.bells = d.bells;
  r.stopReason = d.stopReason;
  r.rmsCorrStart = d.rmsCorrStart;
  r.rmsGreedy = d.rmsGreedy;
  r.rmsRefined = d.rmsRefined;
  r.greedySeconds = d.greedySeconds;
  r.refineSeconds = d.refineSeconds;
  r.measuredDb = std::move(measuredDb);
  r.smoothedDb = std::move(smoothedDb);
  for (double& v : r.measuredDb) v -= r.passbandDb;
  for (double& v : r.smoothedDb) v -= r.passbandDb;
}

int analysisSize(int fs) { return fs > 48000 ? 65536 : 32768; }

namespace {

// The response as measured again through bells: the impulse response analysed, filtered by them
// (an interpolated one over two periods, the second taken, so that the filter is in steady state; a
// measured one shorter than the analysis padded with zeros to its length, so that the bells'
// ringing past its end is measured), analysed as before, relative to the passband level.
std::vector<double> measuredThrough(const AnalysedResponse& a, const std::vector<Bell>& bells, const PassResult& r,
                                    double smoothing) {
  std::vector<std::int32_t> fq, gi, qi;
  for (const Bell& b : bells) {
    fq.push_back(b.freqHz);
    gi.push_back(b.gainIdx);
    qi.push_back(b.qIdx);
  }
  std::vector<double> filtered;
  if (a.fromText) {
    filtered.resize(2 * a.ir.size());
    std::copy(a.ir.begin(), a.ir.end(), filtered.begin());
    std::copy(a.ir.begin(), a.ir.end(), filtered.begin() + static_cast<std::ptrdiff_t>(a.ir.size()));
  } else {
    filtered = a.ir;
    if (filtered.size() < static_cast<std::size_t>(r.nfft)) filtered.resize(static_cast<std::size_t>(r.nfft), 0.0);
  }
  tdIirBellFiltering(fq.data(), gi.data(), qi.data(), static_cast<std::int32_t>(bells.size()), filtered.data(),
                     static_cast<std::int32_t>(filtered.size()), r.fs);
  const double* afterIr = a.fromText ? filtered.data() + a.ir.size() : filtered.data();
  std::vector<double> levels = levelsDb(r.nfft, afterIr, a.fromText ? a.ir.size() : filtered.size());
  for (std::size_t k = 0; k < a.calibrationDb.size(); ++k) levels[k] -= a.calibrationDb[k];
  std::vector<double> db = smoothLevels(r.fs, r.nfft, levels, smoothing);
  for (double& v : db) v -= r.passbandDb;
  return db;
}

// FIR correction of what the bells leave, over the window; bells and FIR together boost by at most
// the largest boost, on the FIR as cut and on the FIR as written. An FIR that cannot be held, or
// that does not lower the headline deviation, is dropped with a note.
// Weight 1 inside the band, falling to 0 at its ends over kFirTaperOct (half-cosine), 0 outside:
// the FIR corrects nothing outside the band corrected, whatever was measured.
constexpr double kFirTaperOct = 1.0 / 6;

std::vector<double> inBandWindow(const std::vector<double>& freq, double lo, double hi) {
  const double taper = std::min(kFirTaperOct, 0.25 * std::log2(hi / lo));
  std::vector<double> w(freq.size(), 0.0);
  for (std::size_t k = 1; k < freq.size(); ++k) {
    if (freq[k] <= lo || freq[k] >= hi) continue;
    const double edge = std::min(std::log2(freq[k] / lo), std::log2(hi / freq[k]));
    w[k] = edge >= taper ? 1.0 : 0.5 - 0.5 * std::cos(kPi * edge / taper);
  }
  return w;
}

// The FIR's desired response. A room's follows the wide curve through the bells (analysed plus the
// bells' level), not the fine detail, and leaves the dead band above the transition alone; every
// kind's is 0 dB outside the band (tapered inside its ends); room and nearfield keep boosts out of
// nulls over the reach the cut smears over (nfft/taps bins) either side, or a boost beside one spills in.
std::vector<double> firDesired(const PassResult& r, const CorrectionDesign& d, const PassConfig& cfg,
                               const std::vector<double>& analysedDb) {
  const std::size_t bins = r.freqHz.size();
  const std::vector<double> zeros(bins, 0.0);
  std::vector<double> basis = r.correctedDb, weight = r.weight;
  if (cfg.kind == MeasurementKind::room)
    for (std::size_t k = 0; k < bins; ++k) basis[k] = analysedDb[k] - r.passbandDb + r.bellsEqDb[k];
  weight = inBandWindow(r.freqHz, r.bandLo, r.bandHi);
  std::vector<double> desired = unwritten(bins);
  fdMagnInvWithTarget(basis.data(), r.targetDb.data(), zeros.data(), kInversionRegularisation, cfg.maxBoost,
                      weight.data(), desired.data(), static_cast<std::int32_t>(bins));
  requireWritten(desired, bins, "fdMagnInvWithTarget");
  if (r.transitionHz > 0) leaveSmallDeviations(desired, r.fs, r.nfft, r.transitionHz);
  // Bells and FIR together boost the slope beside a roll-off edge by no more than the bells may.
  for (std::size_t k = 1; k < bins; ++k) desired[k] = std::min(desired[k], d.boostCapDb[k] - r.bellsEqDb[k]);
  const auto reach = static_cast<std::size_t>(std::max(1, r.nfft / cfg.firTaps));
  const double df = r.freqHz[1];
  for (const Null& z : d.nulls) {
    const auto from = static_cast<std::size_t>(z.loHz / df), to = static_cast<std::size_t>(z.hiHz / df) + 1;
    for (std::size_t k = from > reach ? from - reach : 1; k < std::min(bins, to + reach + 1); ++k)
      desired[k] = std::min(desired[k], -r.bellsEqDb[k]);
  }
  return desired;
}

void addFir(PassResult& r, const CorrectionDesign& d, const PassConfig& cfg, const Measurement& m,
            const std::vector<double>& analysedDb) {
  if (cfg.firTaps > r.nfft)
    throw InputError("--fir-taps: at most " + std::to_string(r.nfft) + " taps at " + std::to_string(r.fs) + " Hz");
  const std::size_t bins = r.freqHz.size();
  const std::vector<double> desired = firDesired(r, d, cfg, analysedDb);
  const FirHold hold = holdFir(r.bells, r.fs, cfg, desired, m.writtenFs, m.resampler);
  std::vector<double> withFir(bins);
  for (std::size_t k = 0; k < bins; ++k) withFir[k] = r.correctedDb[k] + hold.cut.db[k];
  const double rms = flatBandRmsDb(r.freqHz, withFir, r.targetDb, r.bandLo, r.bandHi);
  char note[300];
  if (!hold.holds) {
    std::snprintf(note, sizeof note,
                  "FIR dropped: with the bells it would boost by %.2f dB at %.0f Hz, above --max-boost %g dB, "
                  "however its desired response is lowered; no FIR is written",
                  hold.peakDb, hold.peakHz, cfg.maxBoost);
    r.notes.push_back(note);
  } else if (!(rms < r.rmsAfter)) {
    std::snprintf(note, sizeof note,
                  "FIR dropped: with it the deviation would be %.2f dB, without it %.2f dB; no FIR is written", rms,
                  r.rmsAfter);
    r.notes.push_back(note);
  } else {
    r.fir = hold.cut.fir;
    r.firDb = hold.cut.db;
    r.firLead = hold.cut.lead;
    r.firWritten = hold.written;
    r.firWrittenFs = hold.writtenFs;
    r.rmsWithFir = rms;
    r.firCorrectedDb = withFir;
    for (std::size_t k = 0; k < bins; ++k) r.totalEqDb[k] = r.bellsEqDb[k] + r.firDb[k];
    r.headroomDb = std::max(0.0, hold.peakDb);
  }
}

// The curve the correction is designed for: a room's is the fine curve up to its transition, its
// dips there raised to the broad deficit (room/broad_deficits.h), and the wide one above it
// (room/wide_curve.h), the transition from the impulse response's decay or the default
// (room/transition.h); the other kinds' is the fine curve.
std::vector<double> correctedCurve(PassResult& r, const Measurement& m, const AnalysedResponse& a,
                                   const PassConfig& cfg, std::int32_t peak) {
  if (cfg.kind != MeasurementKind::room) return a.smoothedDb;
  const DecayEstimate decay = m.ir.empty() ? DecayEstimate{} : decayTime(m.ir, static_cast<std::size_t>(peak), r.fs);
  const Transition t = transitionFrequency(decay, cfg.transitionHz);
  r.transitionHz = t.hz;
  r.transitionSource = t.source;
  return roomCurve(r.fs, r.nfft, a.measuredDb, a.smoothedDb, cfg, std::max(cfg.bandLo, a.dataLo),
                   std::min(cfg.bandHi, a.dataHi), t.hz);
}

// A room's headline split at the transition: the modal range and above it, each its own flat RMS.
void splitHeadline(PassResult& r) {
  if (!(r.transitionHz > 0)) return;
  const RangeFigures bells =
      splitFigures(r.freqHz, r.smoothedDb, r.correctedDb, r.targetDb, r.bandLo, r.bandHi, r.transitionHz);
  const RangeFigures all =
      splitFigures(r.freqHz, r.smoothedDb, r.firCorrectedDb, r.targetDb, r.bandLo, r.bandHi, r.transitionHz);
  r.rmsModalBefore = bells.modalBefore;
  r.rmsModalAfter = bells.modalAfter;
  r.rmsModalWithFir = all.modalAfter;
  r.rmsAboveBefore = bells.aboveBefore;
  r.rmsAboveAfter = bells.aboveAfter;
  r.rmsAboveWithFir = all.aboveAfter;
}

}  // namespace

std::string greedyLine(const PassResult& r) {
  char line[200];
  std::snprintf(line, sizeof line, "greedy loop: %zu bells in %.2f s (%s); refinement: %.2f s", r.greedyBells.size(),
                r.greedySeconds, r.stopReason.c_str(), r.refineSeconds);
  return line;
}

PassResult runPass(const Measurement& m, const PassConfig& cfg, const ProgressFn& progress) {
  PassResult r;
  r.fs = m.fs;
  r.nfft = analysisSize(m.fs);
  r.freqHz = makeAxis(r.fs, r.nfft).freq;
  r.bandLo = cfg.bandLo;
  r.bandHi = cfg.bandHi;

  // The analysed response, and the correction design for its smoothed levels (a room's: fine up to
  // the transition, wide above it).
  const std::int32_t peak = m.ir.empty() ? 0 : FindPeakIdx(m.ir.data(), static_cast<std::int32_t>(m.ir.size()));
  AnalysedResponse a = analyseResponse(m, r.nfft, cfg.smoothing, peak, m.description, cfg.micCal.get());
  r.mixingTimeMs = a.mixingTimeMs;
  r.kind = cfg.kind;
  r.dataLoHz = a.dataLo;
  r.dataHiHz = a.dataHi;
  const std::vector<double> analysed = correctedCurve(r, m, a, cfg, peak);
  const CorrectionDesign d = designCorrection(r.fs, r.freqHz, analysed, cfg, a.dataLo, a.dataHi, r.transitionHz);
  requireWritten(d.weight, r.freqHz.size(), "fdAeqCorrUpdateCurve");
  requireWritten(d.correctionDb, r.freqHz.size(), "fdMagnInvWithTarget");
  takeDesign(r, d, std::move(a.measuredDb), std::move(a.smoothedDb));
  if (progress) progress(greedyLine(r));

  // The bells chosen through the filters, the finished EQ, and the FIR for what they leave.
  chooseBells(r, [&](const std::vector<Bell>& bells) {
    return bells.empty() ? r.smoothedDb : measuredThrough(a, bells, r, cfg.smoothing);
  }, "the");
  finishBells(r);
  r.totalEqDb = r.bellsEqDb;
  r.firCorrectedDb = r.correctedDb;
  if (cfg.firTaps > 0) addFir(r, d, cfg, m, analysed);
  splitHeadline(r);
  return r;
}

}  // namespace autoeq
