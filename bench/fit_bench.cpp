// The auto-EQ fit on generated responses, beside a continuous joint least-squares fit of the same
// number of free bells under the same limits (written Q, summed boost, centres in the band) on the
// same correction curve.
//
// Per response: the time of the greedy loop and of the refinement (one core), and the flat RMS of
// the correction curve the bells leave over the band (1/48-octave points, band mean removed) after
// the greedy loop, after refinement and for the continuous fit; grid_cost_dB is refined minus
// continuous. fit_refined_dB and fit_lsq_dB are the same two on the fit's own objective (the
// window with its tapers, no mean removed), which is what both minimise. headline_*_dB are the
// pass's headline figures, the response measured again through the bells. lsq_boost_dB is the
// continuous fit's largest summed level (its boost limit is a penalty, so it may pass it a little).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "fit/fit.h"
#include "free_levels.h"
#include "pass/pass.h"
#include "responses.h"

using namespace autoeq;

namespace {

struct FlatPoints {
  std::vector<double> freq, corr;
};

FlatPoints flatPoints(const std::vector<double>& binFreq, const std::vector<double>& corr, double lo, double hi) {
  FlatPoints p;
  const double df = binFreq[1] - binFreq[0];
  for (int j = 0;; ++j) {
    double f = lo * std::pow(2.0, j / 48.0);
    if (f >= hi) f = hi;
    const double x = f / df;
    const auto i = static_cast<std::size_t>(x);
    p.freq.push_back(f);
    p.corr.push_back(corr[i] + (x - static_cast<double>(i)) * (corr[i + 1] - corr[i]));
    if (f == hi) break;
  }
  return p;
}

double flatRms(const FlatPoints& p, const std::vector<double>& level) {
  double mean = 0;
  for (std::size_t i = 0; i < p.freq.size(); ++i) mean += p.corr[i] - level[i];
  mean /= static_cast<double>(p.freq.size());
  double s = 0;
  for (std::size_t i = 0; i < p.freq.size(); ++i) {
    const double d = p.corr[i] - level[i] - mean;
    s += d * d;
  }
  return std::sqrt(s / static_cast<double>(p.freq.size()));
}

void fitBenchmark(benchmark::State& state, const GeneratedResponse& g) {
  PassResult r;
  for (auto _ : state) {
    r = runPass(g.measurement, g.config, nullptr);
    benchmark::DoNotOptimize(r.bells.data());
  }
  const Measurement& m = g.measurement;
  const double dataLo = m.ir.empty() ? m.freqHz.front() : 0.0, dataHi = m.ir.empty() ? m.freqHz.back() : 0.5 * m.fs;
  const CorrectionDesign d = designCorrection(r.fs, r.freqHz, r.smoothedDb, g.config, dataLo, dataHi);
  const FitPoints fp = makeFitPoints(r.fs, r.freqHz, d.correctionDb, d.bandLo, d.bandHi, d.taperLoOct, d.taperHiOct);
  const FitLimits lim = limitsFor(r.fs, g.config, d.bandLo, d.bandHi);

  // The continuous fit: the best of several fixed starts, the host's own result among them.
  std::vector<FreeBell> best;
  double bestRms = HUGE_VAL;
  std::vector<std::vector<FreeBell>> starts;
  // As many free bells as the budget; slots the greedy loop left empty start at 0 dB, spread
  // evenly over the band on a log scale.
  const std::size_t count = static_cast<std::size_t>(g.config.bells);
  auto padded = [&](std::vector<FreeBell> s) {
    for (std::size_t e = s.size(), n = count - s.size(); s.size() < count; ++e) {
      const double t = (static_cast<double>(e - (count - n)) + 0.5) / static_cast<double>(n);
      s.push_back(FreeBell{lim.centreLo * std::pow(lim.centreHi / lim.centreLo, t), 0.0, 1.0});
    }
    return s;
  };
  for (double qScale : {1.0, 0.5, 2.0, 0.7, 1.4}) {
    std::vector<FreeBell> s;
    for (const Bell& b : d.greedyBells) {
      FreeBell f = toFree(b);
      f.q *= qScale;
      s.push_back(f);
    }
    starts.push_back(padded(s));
  }
  {
    std::vector<FreeBell> s;
    for (const Bell& b : d.bells) s.push_back(toFree(b));
    starts.push_back(padded(s));
  }
  for (const auto& s : starts) {
    const std::vector<FreeBell> fit = jointLeastSquares(fp, lim, s, 400);
    const double e = freeFitRms(fp, fit);
    if (e < bestRms) {
      bestRms = e;
      best = fit;
    }
  }

  const FlatPoints flat = flatPoints(r.freqHz, d.correctionDb, d.bandLo, d.bandHi);
  const double greedy = flatRms(flat, bellsResponseDb(d.greedyBells, flat.freq, r.fs));
  const double refined = flatRms(flat, bellsResponseDb(d.bells, flat.freq, r.fs));
  const double continuous = flatRms(flat, freeLevels(best, flat.freq, r.fs));
  state.counters["bells"] = static_cast<double>(d.bells.size());
  state.counters["greedy_s"] = d.greedySeconds;
  state.counters["refine_s"] = d.refineSeconds;
  state.counters["greedy_dB"] = greedy;
  state.counters["refined_dB"] = refined;
  state.counters["lsq_dB"] = continuous;
  state.counters["grid_cost_dB"] = refined - continuous;
  {
    std::vector<double> lv(fp.freq.size(), 0.0), one(fp.freq.size());
    for (const Bell& b : d.bells) {
      bellLevels(b, r.fs, fp.phi.data(), fp.trig.data(), fp.first, fp.last, one.data());
      for (std::size_t k = fp.first; k < fp.last; ++k) lv[k] += one[k];
    }
    state.counters["fit_refined_dB"] = fitRms(fp, lv);
    state.counters["fit_lsq_dB"] = bestRms;
  }
  state.counters["lsq_boost_dB"] = freeSummedBoostDb(best, r.fs);
  state.counters["headline_before_dB"] = r.rmsBefore;
  state.counters["headline_greedy_dB"] = r.rmsAfterGreedy;
  state.counters["headline_after_dB"] = r.rmsAfter;
}

const int registered = [] {
  for (const GeneratedResponse& g : generatedResponses()) {
    std::string name = "fit/" + g.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    benchmark::RegisterBenchmark(name.c_str(), [g](benchmark::State& s) { fitBenchmark(s, g); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  return 0;
}();

}  // namespace
