/*
 * Fits one set of bells to the weighted average of several measurements and tells how each
 * position fares through them. An AverageRun is filled in stages: analysePositions adds the
 * per-position reports and narrows the band, runAveragePass designs and chooses the bells for the
 * average, then judgePositions and leaveEachOut add the figures. The stages share two alignments
 * that must hold: entry i of the inputs, weights, reports and analysed responses is the same
 * position, and all curves lie on the same frequency bins. renderPositionReport only formats a
 * finished run.
 */
#include "several/positions.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "several/align.h"
#include "several/left_out.h"
#include "pass/analysis_steps.h"
#include "errors.h"
#include "number_text.h"
#include "fit/fit.h"

namespace autoeq {

namespace {

std::string hz(double f) { return formatNumber(f, "%g Hz"); }

// The sample of m.ir (now at fs) where the file's time zero lies: an impulse response resampled
// to its fit rate on reading keeps the resampler's lead before it; one resampled again since (to
// the positions' common rate) keeps that lead's time.
std::vector<double> makeFreq(int fs, int nfft) {
  // The bins of a real spectrum run from 0 Hz to half the rate, both included, hence the + 1: fs
  // 48000 and nfft 8 give 0, 6000, 12000, 18000 and 24000 Hz. The cast comes first so that the
  // product and the division are done in double.
  std::vector<double> freq(static_cast<std::size_t>(nfft / 2 + 1));
  for (std::size_t k = 0; k < freq.size(); ++k) freq[k] = static_cast<double>(k) * fs / nfft;
  return freq;
}

// Scales the lead by the ratio of the rates, rounded to the nearest sample: a time zero of 100 at
// 96000 Hz becomes 50 at 48000 Hz. A zero lead returns first, so timeZeroFs is not needed as a
// divisor then.
std::int32_t resampledLead(const Measurement& m, int fs) {
  if (m.timeZero == 0) return 0;
  return static_cast<std::int32_t>(m.timeZeroFs == fs ? m.timeZero
                                                      : std::llround(static_cast<double>(m.timeZero) * fs / m.timeZeroFs));
}

// Each position analysed as a single measurement is (from its aligned direct sound) and levelled
// to its own passband level; the band narrowed to what every position covers.
struct Positions {
  std::vector<AnalysedResponse> analysed;  // levels re each position's own passband level
  double lo = 0, hi = 0;                   // the band every position covers
  // These point into the caller's inputs, which must outlive this struct and not be moved
  // meanwhile.
  std::vector<const std::vector<double>*> irs;  // per position, its impulse response (nullptr: text)
  std::vector<std::int32_t> arrival;            // and its direct sound
};

// Builds one report and one analysed response per input, in input order, and narrows lo .. hi as
// it goes. Arrivals are found for all impulse responses together beforehand, since each delay is
// told relative to the earliest.
Positions analysePositions(const std::vector<PositionInput>& inputs, const std::vector<double>& weights,
                           const PassConfig& cfg, int fs, AverageRun& run) {
  const int nfft = analysisSize(fs);
  const std::vector<double> freq = makeFreq(fs, nfft);
  // The direct sound of every impulse response.
  std::vector<const std::vector<double>*> irs;
  std::vector<std::int32_t> timeZero;
  for (const auto& in : inputs)
    if (!in.m.ir.empty()) {
      // irs and timeZero grow together and skip frequency responses, so their index counts impulse
      // responses, not inputs.
      irs.push_back(&in.m.ir);
      timeZero.push_back(resampledLead(in.m, fs));
    }
  const ArrivalSpread spread = arrivalSpread(irs, fs, timeZero);
  run.impulseCount = static_cast<int>(irs.size());
  run.arrivalSpreadMs = spread.spreadMs;

  Positions ps;
  ps.lo = cfg.bandLo;
  ps.hi = cfg.bandHi;
  // Walks the compact arrival list while i walks the inputs: for impulse, text, impulse the
  // arrivals used are 0, none and 1. It must advance once per impulse response, or later positions
  // would get another's direct sound.
  std::size_t nextIr = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    PositionReport p;
    p.name = inputs[i].name;
    p.weight = weights[i];
    p.impulse = !inputs[i].m.ir.empty();
    if (p.impulse) {
      p.arrival = spread.arrival[nextIr];
      // Samples to milliseconds: 48 samples behind the earliest at 48000 Hz is 1 ms. The increment
      // sits in this last use of nextIr, after the arrival above has been read.
      p.arrivalMs = 1000.0 * (spread.time[nextIr++] - spread.earliest) / fs;
    }
    AnalysedResponse a = analyseResponse(inputs[i].m, nfft, cfg.smoothing, p.arrival, p.name, cfg.micCal.get());
    p.mixingTimeMs = a.mixingTimeMs;
    if (!p.impulse && (a.dataLo > cfg.bandLo || a.dataHi < cfg.bandHi))
      run.result.notes.push_back(p.name + " covers " + hz(a.dataLo) + " - " + hz(a.dataHi) + " only, not the whole band " +
                                 hz(cfg.bandLo) + " - " + hz(cfg.bandHi));
    ps.irs.push_back(p.impulse ? &inputs[i].m.ir : nullptr);
    ps.arrival.push_back(p.arrival);
    // The common band is the intersection, starting from the band asked for, so it can only
    // shrink: 20 - 20000 Hz with one position covering 30 - 18000 Hz and another 25 - 16000 Hz
    // leaves 30 - 16000 Hz.
    ps.lo = std::max(ps.lo, a.dataLo);
    ps.hi = std::min(ps.hi, a.dataHi);
    try {
      // The level is taken over this position's own data range, not the common band, which is not
      // final until the loop ends. The error is thrown again with the name in front, as the
      // message alone would not tell which position failed.
      p.passbandDb = passbandLevel(freq, a.smoothedDb, cfg, a.dataLo, a.dataHi);
    } catch (const InputError& e) {
      throw InputError(p.name + ": " + e.what());
    }
    for (std::size_t k = 0; k < a.measuredDb.size(); ++k) {
      // Raw and smoothed curves drop by the same level, so the difference between them is kept.
      a.measuredDb[k] -= p.passbandDb;
      a.smoothedDb[k] -= p.passbandDb;
    }
    run.positions.push_back(std::move(p));
    ps.analysed.push_back(std::move(a));
  }
  // Written as a negation so that a band shrunk to a single frequency is refused as well as a
  // crossed one. The message lists the positions that fall short of the band asked for.
  if (!(ps.lo < ps.hi)) {
    std::string names;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const AnalysedResponse& a = ps.analysed[i];
      if (a.dataLo > cfg.bandLo || a.dataHi < cfg.bandHi)
        names += (names.empty() ? "" : ", ") + inputs[i].name + " (" + hz(a.dataLo) + " - " + hz(a.dataHi) + ")";
    }
    throw InputError("the measurements cover no common part of the band " + hz(cfg.bandLo) + " - " + hz(cfg.bandHi) +
                     ": " + names);
  }
  return ps;
}

// Each position's figures through the bells written: its smoothed level plus their summed level.
void judgePositions(AverageRun& run) {
  const PassResult& r = run.result;
  for (auto& p : run.positions) {
    std::vector<double> through(p.smoothedDb.size());
    for (std::size_t k = 0; k < through.size(); ++k) through[k] = p.smoothedDb[k] + r.bellsEqDb[k];
    p.rmsBefore = flatBandRmsDb(r.freqHz, p.smoothedDb, r.targetDb, r.bandLo, r.bandHi);
    p.rmsAfter = flatBandRmsDb(r.freqHz, through, r.targetDb, r.bandLo, r.bandHi);
  }
}

}  // namespace

// The order of steps matters: the common band must be known before the design, the design taken
// over before the positions are shifted to its passband level, and the bells finished before
// anything is judged through them.
AverageRun runAveragePass(const std::vector<PositionInput>& inputs, const std::vector<double>& weights,
                          AverageDomain domain, const PassConfig& cfg, const ProgressFn& progress) {
  if (inputs.empty()) throw InputError("no measurement to average");
  if (weights.size() != inputs.size()) throw InputError("--weights: one weight per measurement");
  AverageRun run;
  run.domain = domain;
  const int fs = inputs.front().m.fs;
  // Bin k must mean the same frequency at every position, or averaging bin by bin would mix
  // frequencies.
  for (const auto& in : inputs)
    if (in.m.fs != fs) throw RunError("positions at different rates reached the average");
  Positions ps = analysePositions(inputs, weights, cfg, fs, run);

  // The average, and the correction design for it within the band every position covers.
  std::vector<std::vector<double>> measured, smooth;
  for (const auto& a : ps.analysed) {
    // Copied, not moved: the analysed curves are read again below for the reports, and
    // leaveEachOut needs these copies still at each position's own level.
    measured.push_back(a.measuredDb);
    smooth.push_back(a.smoothedDb);
  }
  PassResult& r = run.result;
  r.fs = fs;
  r.nfft = analysisSize(fs);
  r.freqHz = makeFreq(fs, r.nfft);
  std::vector<double> avgSmoothed = averageLevels(smooth, weights, domain);
  r.kind = cfg.kind;
  // Only a room has a transition; the tests for transitionHz > 0 further down rest on this.
  if (cfg.kind == MeasurementKind::room)
    r.transitionHz = averageTransitionHz(ps.irs, ps.arrival, fs, cfg, r.transitionSource);
  const std::vector<double> curve =
      averageCurve(fs, measured, smooth, weights, domain, cfg, ps.lo, ps.hi, r.transitionHz);
  const CorrectionDesign d = designCorrection(fs, r.freqHz, curve, cfg, ps.lo, ps.hi, r.transitionHz);
  requireWritten(d.weight, d.weight.size(), "fdAeqCorrUpdateCurve");
  requireWritten(d.correctionDb, d.correctionDb.size(), "fdMagnInvWithTarget");
  // avgSmoothed is given away here; from now on the smoothed average is read from r.
  takeDesign(r, d, averageLevels(measured, weights, domain), std::move(avgSmoothed));
  for (std::size_t i = 0; i < ps.analysed.size(); ++i) {
    run.positions[i].smoothedDb = ps.analysed[i].smoothedDb;
    // A second shift, on the reports' copies only. A bin at 72 dB at a position whose passband
    // level is 70 dB stands at +2 dB after levelling; with the average's passband level at 0.5 dB
    // it is reported as +1.5 dB.
    for (double& v : run.positions[i].smoothedDb) v -= r.passbandDb;
  }
  if (progress) progress(greedyLine(r));

  // The bells chosen through their summed level (no filtering: the average is no measurement);
  // no FIR, so the curves of bells and FIR together stay empty and no output shows them.
  chooseBells(r, [&](const std::vector<Bell>& bells) {
    // Stands in for a filtered measurement: handed a candidate set of bells, it returns the
    // average's smoothed level plus their response, bin by bin.
    const std::vector<double> eq = bellsResponseDb(bells, r.freqHz, fs);
    std::vector<double> out(eq.size());
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = r.smoothedDb[k] + eq[k];
    return out;
  }, "the average's");
  finishBells(r);
  if (r.transitionHz > 0) {
    const RangeFigures f =
        splitFigures(r.freqHz, r.smoothedDb, r.correctedDb, r.targetDb, r.bandLo, r.bandHi, r.transitionHz);
    r.rmsModalBefore = f.modalBefore;
    // With no FIR, the figures "with FIR" are set equal to those through the bells alone.
    r.rmsModalAfter = r.rmsModalWithFir = f.modalAfter;
    r.rmsAboveBefore = f.aboveBefore;
    r.rmsAboveAfter = r.rmsAboveWithFir = f.aboveAfter;
  }
  r.dataLoHz = ps.lo;
  r.dataHiHz = ps.hi;
  judgePositions(run);
  leaveEachOut(run, measured, smooth, weights, domain, cfg, ps.lo, ps.hi);
  return run;
}

std::string renderPositionReport(const AverageRun& run) {
  std::string s;
  char line[400];
  std::snprintf(line, sizeof line, "  %-17s%zu, levelled each to its passband, averaged in %s\n", "positions",
                run.positions.size(), averageDomainName(run.domain));
  s += line;
  int worse = 0;
  for (const auto& p : run.positions) {
    char arrival[96] = "";
    if (p.impulse) {
      char mixing[32];
      // A positive value is a time, 0 means the search found none, and the negative codes (no
      // impulse response, or one too short) print as n/a.
      if (p.mixingTimeMs > 0) std::snprintf(mixing, sizeof mixing, "%d ms", p.mixingTimeMs);
      else std::snprintf(mixing, sizeof mixing, "%s", p.mixingTimeMs == 0 ? "not found" : "n/a");
      std::snprintf(arrival, sizeof arrival, ", direct sound +%.2f ms, mixing time %s", p.arrivalMs, mixing);
    }
    std::snprintf(line, sizeof line, "    %-28s weight %.3f, level %+.1f dB%s: %.2f dB -> %.2f dB%s\n", p.name.c_str(),
                  p.weight, p.passbandDb, arrival, p.rmsBefore, p.rmsAfter,
                  p.madeWorse() ? "  MADE WORSE" : "");
    s += line;
    if (p.leftOut) {
      std::snprintf(line, sizeof line, "      left out, fitted to the rest: %.2f dB -> %.2f dB", p.leftOutBefore,
                    p.leftOutAfter);
      s += line;
      // The left-out line is built in pieces; the split is added only when there is a transition
      // to split at, and the line break comes after it.
      if (run.result.transitionHz > 0) {
        std::snprintf(line, sizeof line, "; modal range %.2f -> %.2f dB, above it %.2f -> %.2f dB",
                      p.leftOutSplit.modalBefore, p.leftOutSplit.modalAfter, p.leftOutSplit.aboveBefore,
                      p.leftOutSplit.aboveAfter);
        s += line;
      }
      s += "\n";
    }
    // The bool counts as 0 or 1. An equal figure is not worse, as madeWorse compares strictly.
    worse += p.madeWorse();
  }
  // A spread needs at least two arrivals to compare.
  if (run.impulseCount > 1) {
    std::snprintf(line, sizeof line, "  %-17s%.2f ms between the earliest and the latest direct sound (%d impulse responses)\n",
                  "arrival spread", run.arrivalSpreadMs, run.impulseCount);
    s += line;
  }
  if (worse > 0) {
    std::snprintf(line, sizeof line, "  %-17s%d of %zu positions deviate more through the bells than without them\n",
                  "warning", worse, run.positions.size());
    s += line;
  }
  return s;
}

}  // namespace autoeq
