/*
 * Supports a run over several positions: it finds one transition frequency for all of them, builds
 * their average curve, and tests how well a correction fits a position it was not made from. For
 * that test leaveEachOut redesigns the bells from the other positions' average and applies them to
 * the one left out. It needs run.result filled and a run.positions entry for each curve.
 */
#include "several/left_out.h"

#include <cstdio>

#include "room/carry.h"
#include "room/transition.h"
#include "room/broad_deficits.h"

namespace autoeq {

double averageTransitionHz(const std::vector<const std::vector<double>*>& irs, const std::vector<std::int32_t>& arrival,
                           int fs, const PassConfig& cfg, std::string& source) {
  DecayEstimate mean;
  int found = 0;
  for (std::size_t i = 0; i < irs.size(); ++i) {
    if (!irs[i] || irs[i]->empty()) continue;
    // A negative arrival is raised to 0 before the cast, which would otherwise make it a huge
    // index.
    const DecayEstimate e = decayTime(*irs[i], static_cast<std::size_t>(std::max<std::int32_t>(0, arrival[i])), fs);
    if (!e.found) continue;
    mean.t20Seconds += e.t20Seconds;
    ++found;
  }
  if (found > 0) {
    mean.found = true;
    // Only responses with a measurable decay count: 0.3 s, 0.5 s and one without give 0.4 s.
    mean.t20Seconds /= found;
  }
  const Transition t = transitionFrequency(mean, cfg.transitionHz);
  source = t.source;
  return t.hz;
}

std::vector<double> averageCurve(int fs, const std::vector<std::vector<double>>& measuredDb,
                                 const std::vector<std::vector<double>>& smoothedDb, const std::vector<double>& weights,
                                 AverageDomain domain, const PassConfig& cfg, double lo, double hi,
                                 double transitionHz) {
  std::vector<double> fine = averageLevels(smoothedDb, weights, domain);
  // With no transition above 0 the averaged smoothed curve is the answer, and the measured curves
  // are not used.
  if (!(transitionHz > 0)) return fine;
  return roomCurve(fs, analysisSize(fs), averageLevels(measuredDb, weights, domain), fine, cfg, lo, hi, transitionHz);
}

void leaveEachOut(AverageRun& run, const std::vector<std::vector<double>>& measuredDb,
                  const std::vector<std::vector<double>>& smoothedDb, const std::vector<double>& weights,
                  AverageDomain domain, const PassConfig& cfg, double lo, double hi) {
  const PassResult& r = run.result;
  const std::size_t n = smoothedDb.size();
  if (n < 2) return;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::vector<double>> restMeasured, restSmoothed;
    std::vector<double> restWeights;
    double sum = 0;
    for (std::size_t j = 0; j < n; ++j)
      if (j != i) {
        restMeasured.push_back(measuredDb[j]);
        restSmoothed.push_back(smoothedDb[j]);
        restWeights.push_back(weights[j]);
        sum += weights[j];
      }
    // Scales the remaining weights back to a sum of 1: from 0.5, 0.3 and 0.2, leaving out the
    // first gives 0.6 and 0.4. If the rest are all 0 they count equally.
    for (double& w : restWeights) w = sum > 0 ? w / sum : 1.0 / static_cast<double>(restWeights.size());
    const std::vector<double> curve =
        averageCurve(r.fs, restMeasured, restSmoothed, restWeights, domain, cfg, lo, hi, r.transitionHz);
    const CorrectionDesign d = designCorrection(r.fs, r.freqHz, curve, cfg, lo, hi, r.transitionHz);
    const std::vector<double> eq = bellsResponseDb(d.bells, r.freqHz, r.fs);
    PositionReport& p = run.positions[i];
    std::vector<double> through(p.smoothedDb.size());
    // Adding decibels applies the bells to the position that had no part in their design.
    for (std::size_t k = 0; k < through.size(); ++k) through[k] = p.smoothedDb[k] + eq[k];
    // Before and after are measured against the full run's target and band, so the two figures can
    // be compared.
    p.leftOutBefore = flatBandRmsDb(r.freqHz, p.smoothedDb, r.targetDb, r.bandLo, r.bandHi);
    p.leftOutAfter = flatBandRmsDb(r.freqHz, through, r.targetDb, r.bandLo, r.bandHi);
    if (r.transitionHz > 0)
      p.leftOutSplit = splitFigures(r.freqHz, p.smoothedDb, through, r.targetDb, r.bandLo, r.bandHi, r.transitionHz);
    p.leftOut = true;
  }
}

}  // namespace autoeq
