#include "several/positions.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "several/align.h"
#include "pass/analysis_steps.h"
#include "errors.h"
#include "fit/fit.h"

namespace autoeq {

namespace {

std::string hz(double f) {
  char b[32];
  std::snprintf(b, sizeof b, "%g Hz", f);
  return b;
}

// The sample of m.ir (now at fs) where the file's time zero lies: an impulse response resampled
// to its fit rate on reading keeps the resampler's lead before it; one resampled again since (to
// the positions' common rate) keeps that lead's time.
std::int32_t resampledLead(const Measurement& m, int fs) {
  if (m.timeZero == 0) return 0;
  return static_cast<std::int32_t>(m.timeZeroFs == fs ? m.timeZero
                                                      : std::llround(static_cast<double>(m.timeZero) * fs / m.timeZeroFs));
}

struct Analysed {
  std::vector<double> measuredDb, smoothedDb;
  double dataLo = 0, dataHi = 0;
};

}  // namespace

AverageRun runAveragePass(const std::vector<PositionInput>& inputs, const std::vector<double>& weights,
                          AverageDomain domain, const PassConfig& cfg, const ProgressFn& progress) {
  if (inputs.empty()) throw InputError("no measurement to average");
  if (weights.size() != inputs.size()) throw InputError("--weights: one weight per measurement");
  AverageRun run;
  run.domain = domain;
  const int fs = inputs.front().m.fs;
  for (const auto& in : inputs)
    if (in.m.fs != fs) throw RunError("positions at different rates reached the average");
  const int nfft = analysisSize(fs);
  const auto bins = static_cast<std::size_t>(nfft / 2 + 1);
  std::vector<double> freq(bins);
  for (std::size_t k = 0; k < bins; ++k) freq[k] = static_cast<double>(k) * fs / nfft;

  // The direct sound of every impulse response.
  std::vector<const std::vector<double>*> irs;
  std::vector<std::int32_t> timeZero;
  for (const auto& in : inputs)
    if (!in.m.ir.empty()) {
      irs.push_back(&in.m.ir);
      timeZero.push_back(resampledLead(in.m, fs));
    }
  const ArrivalSpread spread = arrivalSpread(irs, fs, timeZero);
  run.impulseCount = static_cast<int>(irs.size());
  run.arrivalSpreadMs = spread.spreadMs;

  // Each position analysed and levelled as a single measurement.
  std::vector<Analysed> an(inputs.size());
  double lo = cfg.bandLo, hi = cfg.bandHi;
  PassConfig levelling = cfg;
  levelling.bells = 0;
  std::size_t nextIr = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Measurement& m = inputs[i].m;
    PositionReport p;
    p.name = inputs[i].name;
    p.weight = weights[i];
    std::vector<double> ir;
    if (m.ir.empty()) {
      if (m.freqHz.empty()) throw InputError(p.name + ": no measurement");
      ir = unwritten(static_cast<std::size_t>(nfft));
      fdInterpolateMeasure(m.freqHz.data(), m.levelDb.data(), m.phaseDeg.data(),
                           static_cast<std::int32_t>(m.freqHz.size()), ir.data(), nfft, fs);
      requireWritten(ir, ir.size(), "fdInterpolateMeasure");
      an[i].dataLo = m.freqHz.front();
      an[i].dataHi = m.freqHz.back();
      if (an[i].dataLo > cfg.bandLo || an[i].dataHi < cfg.bandHi)
        run.result.notes.push_back(p.name + " covers " + hz(an[i].dataLo) + " - " + hz(an[i].dataHi) +
                                   " only, not the whole band " + hz(cfg.bandLo) + " - " + hz(cfg.bandHi));
    } else {
      p.impulse = true;
      p.arrival = spread.arrival[nextIr];
      p.arrivalMs = 1000.0 * (spread.time[nextIr++] - spread.earliest) / fs;
      const auto preRoll = static_cast<std::int32_t>(std::lround(kPreRollMs * fs / 1000.0));
      const std::int32_t start = std::max<std::int32_t>(0, p.arrival - preRoll);
      ir.assign(m.ir.begin() + start, m.ir.end());
      p.mixingTimeMs = mixingTimeAfter(m.ir, FindPeakIdx(m.ir.data(), static_cast<std::int32_t>(m.ir.size())), fs);
      an[i].dataLo = 0;
      an[i].dataHi = m.contentHiHz > 0 ? std::min(m.contentHiHz, 0.5 * fs) : 0.5 * fs;
    }
    lo = std::max(lo, an[i].dataLo);
    hi = std::min(hi, an[i].dataHi);
    an[i].measuredDb = levelsDb(nfft, ir.data(), ir.size());
    an[i].smoothedDb = smoothLevels(fs, nfft, an[i].measuredDb, cfg.smoothing);
    try {
      p.passbandDb = designBells(fs, freq, an[i].smoothedDb, levelling, an[i].dataLo, an[i].dataHi).passbandDb;
    } catch (const InputError& e) {
      throw InputError(p.name + ": " + e.what());
    }
    for (std::size_t k = 0; k < bins; ++k) {
      an[i].measuredDb[k] -= p.passbandDb;
      an[i].smoothedDb[k] -= p.passbandDb;
    }
    run.positions.push_back(std::move(p));
  }
  if (!(lo < hi)) {
    std::string names;
    for (std::size_t i = 0; i < inputs.size(); ++i)
      if (an[i].dataLo > cfg.bandLo || an[i].dataHi < cfg.bandHi)
        names += (names.empty() ? "" : ", ") + inputs[i].name + " (" + hz(an[i].dataLo) + " - " + hz(an[i].dataHi) + ")";
    throw InputError("the measurements cover no common part of the band " + hz(cfg.bandLo) + " - " + hz(cfg.bandHi) +
                     ": " + names);
  }

  // The average, and the bells for it within the band every position covers.
  std::vector<std::vector<double>> measured, smooth;
  for (const auto& a : an) {
    measured.push_back(a.measuredDb);
    smooth.push_back(a.smoothedDb);
  }
  std::vector<double> avgMeasured = averageLevels(measured, weights, domain);
  std::vector<double> avgSmoothed = averageLevels(smooth, weights, domain);
  BellDesign d = designBells(fs, freq, avgSmoothed, cfg, lo, hi);
  requireWritten(d.weight, d.weight.size(), "fdAeqCorrUpdateCurve");
  requireWritten(d.correctionDb, d.correctionDb.size(), "fdMagnInvWithTarget");

  PassResult& r = run.result;
  r.fs = fs;
  r.nfft = nfft;
  r.freqHz = freq;
  takeDesign(r, d, std::move(avgMeasured), std::move(avgSmoothed));
  for (std::size_t i = 0; i < an.size(); ++i) {
    run.positions[i].smoothedDb = an[i].smoothedDb;
    for (double& v : run.positions[i].smoothedDb) v -= r.passbandDb;
  }
  if (progress) {
    char line[200];
    std::snprintf(line, sizeof line, "greedy loop: %zu bells in %.2f s (%s); refinement: %.2f s", r.greedyBells.size(),
                  r.greedySeconds, r.stopReason.c_str(), r.refineSeconds);
    progress(line);
  }

  // Through the bells: the summed bell level added to each curve.
  auto through = [&](const std::vector<double>& curve, const std::vector<Bell>& bells) {
    const std::vector<double> eq = bellsResponseDb(bells, freq, fs);
    std::vector<double> out(bins);
    for (std::size_t k = 0; k < bins; ++k) out[k] = curve[k] + eq[k];
    return out;
  };
  auto headline = [&](const std::vector<double>& curve) {
    return flatBandRmsDb(freq, curve, r.targetDb, r.bandLo, r.bandHi);
  };
  r.rmsBefore = headline(r.smoothedDb);
  r.rmsAfterGreedy = r.greedyBells.empty() ? r.rmsBefore : headline(through(r.smoothedDb, r.greedyBells));
  r.correctedDb = through(r.smoothedDb, r.bells);
  r.rmsAfter = headline(r.correctedDb);
  if (!r.bells.empty() && !(r.rmsAfter < r.rmsBefore)) {
    char note[240];
    std::snprintf(note, sizeof note,
                  "bells dropped: through them the average's deviation would be %.2f dB, without them it is %.2f dB; "
                  "no bells are written",
                  r.rmsAfter, r.rmsBefore);
    r.notes.push_back(note);
    r.bells.clear();
    r.bellsDropped = true;
    r.correctedDb = r.smoothedDb;
    r.rmsAfter = r.rmsBefore;
  }
  r.rmsWithFir = r.rmsAfter;
  r.bellsEqDb = bellsResponseDb(r.bells, freq, fs);
  r.bellPeakDb = std::max(0.0, summedBoostDb(r.bells, fs));
  // No FIR: the curves of bells and FIR together stay empty, so that no output shows them.
  r.headroomDb = r.bellPeakDb;

  for (auto& p : run.positions) {
    p.rmsBefore = headline(p.smoothedDb);
    p.rmsAfter = headline(through(p.smoothedDb, r.bells));
  }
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
      if (p.mixingTimeMs > 0) std::snprintf(mixing, sizeof mixing, "%d ms", p.mixingTimeMs);
      else std::snprintf(mixing, sizeof mixing, "%s", p.mixingTimeMs == 0 ? "not found" : "n/a");
      std::snprintf(arrival, sizeof arrival, ", direct sound +%.2f ms, mixing time %s", p.arrivalMs, mixing);
    }
    std::snprintf(line, sizeof line, "    %-28s weight %.3f, level %+.1f dB%s: %.2f dB -> %.2f dB%s\n", p.name.c_str(),
                  p.weight, p.passbandDb, arrival, p.rmsBefore, p.rmsAfter,
                  p.madeWorse() ? "  MADE WORSE" : "");
    s += line;
    worse += p.madeWorse();
  }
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
