// The headphone fit beside a continuous joint least-squares fit of the same number of bells under
// the same limits (written Q, summed boost, centres in the band), on hard generated headphones, and
// where the difference comes from. A plain program: `bench_headphone_lsq` prints, per response, on
// the fit's own objective (its RMS over the window, fit.h) and on the flat band RMS of the
// correction the bells leave (1/48-octave points, band mean removed):
//   tool       the bells --kind headphone writes (grid triples)
//   seed-all   every greedy bell seeded, then all fitted jointly (continuous)
//   add-one    one bell added where the residual is largest, all fitted jointly, repeated
//   polish     the tool's own bells fitted jointly (continuous): tool minus polish is what the grid
//              costs at the tool's solution; polish minus best is what the start (the basin) costs
//   snapped    the best continuous fit put on the grid (nearest grid point of each bell, no search)
// and the headline figure (flat band RMS of the smoothed response, band mean removed, no window) of
// the tool (measured through its filters) and of the snapped best (its level added), which says
// whether the fit's objective (the window with its tapers, the mean kept) ranks them alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "fit/fit.h"
#include "free_levels.h"
#include "pass/pass.h"
#include "responses.h"

using namespace autoeq;

namespace {

// The flat RMS of corr - level (per point), the mean removed.
double flatRms(const std::vector<double>& corr, const std::vector<double>& level) {
  double mean = 0;
  for (std::size_t i = 0; i < corr.size(); ++i) mean += corr[i] - level[i];
  mean /= static_cast<double>(corr.size());
  double s = 0;
  for (std::size_t i = 0; i < corr.size(); ++i) s += (corr[i] - level[i] - mean) * (corr[i] - level[i] - mean);
  return std::sqrt(s / static_cast<double>(corr.size()));
}

// Add one, fit all, repeat: each new bell where the weighted residual is largest, at the gain it
// asks for (within the limits) and Q 2.
std::vector<FreeBell> addOneAtATime(const FitPoints& p, const FitLimits& lim, int count) {
  std::vector<FreeBell> bells;
  for (int n = 0; n < count; ++n) {
    const std::vector<double> level = freeLevelsOnPoints(p, bells);
    std::size_t at = p.first;
    double worst = -1;
    for (std::size_t k = p.first; k < p.last; ++k) {
      if (p.freq[k] < lim.centreLo || p.freq[k] > lim.centreHi) continue;
      const double d = std::fabs(p.weight[k] * (p.corr[k] - level[k]));
      if (d > worst) {
        worst = d;
        at = k;
      }
    }
    bells.push_back(FreeBell{p.freq[at], std::clamp(p.corr[at] - level[at], -15.0, lim.maxBoostDb), 2.0});
    bells = jointLeastSquares(p, lim, bells, 400);
  }
  return bells;
}

// Each bell on its nearest grid point (centre in whole hertz, gain in half decibels, the Q index
// whose written Q is nearest), the boost limit not enforced.
std::vector<Bell> snapped(const std::vector<FreeBell>& free, const FitLimits& lim) {
  std::vector<Bell> out;
  for (const FreeBell& f : free) {
    Bell b;
    b.freqHz = static_cast<std::int32_t>(std::lround(std::clamp(f.fHz, lim.centreLo, lim.centreHi)));
    b.gainIdx = std::clamp(kGainIdxFlat + static_cast<int>(std::lround(2 * f.gainDb)), 0, kGainIdxMax);
    if (b.gainIdx == kGainIdxFlat) continue;
    double best = HUGE_VAL;
    for (int q = 0; q <= largestAllowedQIdx(b.gainIdx, lim.maxQAt(f.fHz, b.gainIdx)); ++q) {
      const double d = std::fabs(std::log(writtenQ(Bell{b.freqHz, b.gainIdx, q}) / f.q));
      if (d < best) {
        best = d;
        b.qIdx = q;
      }
    }
    out.push_back(b);
  }
  return out;
}

}  // namespace

int main() {
  std::printf("%-18s %8s %8s %8s %8s %8s | %8s %8s %8s %8s %8s | %8s %8s %6s\n", "response", "tool", "seed-all",
              "add-one", "polish", "snapped", "tool", "seed-all", "add-one", "polish", "snapped", "head-tool",
              "head-snap", "time");
  std::printf("%-18s %44s | %44s |\n", "", "fit objective, RMS dB", "flat band RMS of the correction left, dB");
  for (const GeneratedResponse& g : hardHeadphones()) {
    const PassResult r = runPass(g.measurement, g.config, nullptr);
    const Measurement& m = g.measurement;
    const CorrectionDesign d =
        designCorrection(r.fs, r.freqHz, r.smoothedDb, g.config, m.freqHz.front(), m.freqHz.back());
    const FitPoints fp = makeFitPoints(r.fs, r.freqHz, d.correctionDb, d.bandLo, d.bandHi, d.taperLoOct, d.taperHiOct);
    const FitLimits lim = limitsFor(r.fs, g.config, d.bandLo, d.bandHi);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<FreeBell> seed;
    for (const Bell& b : d.greedyBells) seed.push_back(toFree(b));
    const std::vector<FreeBell> seedAll = jointLeastSquares(fp, lim, seed, 400);
    const std::vector<FreeBell> addOne = addOneAtATime(fp, lim, g.config.bells);
    std::vector<FreeBell> own;
    for (const Bell& b : r.bells) own.push_back(toFree(b));
    const std::vector<FreeBell> polish = jointLeastSquares(fp, lim, own, 400);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::vector<FreeBell>& best = freeFitRms(fp, seedAll) < freeFitRms(fp, addOne) ? seedAll : addOne;
    const std::vector<Bell> snap = snapped(best, lim);

    auto gridObjective = [&](const std::vector<Bell>& bells) {
      std::vector<double> lv(fp.freq.size(), 0.0), one(fp.freq.size());
      for (const Bell& b : bells) {
        bellLevels(b, r.fs, fp.phi.data(), fp.trig.data(), fp.first, fp.last, one.data());
        for (std::size_t k = fp.first; k < fp.last; ++k) lv[k] += one[k];
      }
      return fitRms(fp, lv);
    };
    // The flat band RMS of the correction left, on 1/48-octave points of the band.
    std::vector<double> flatF, flatC;
    for (double f = d.bandLo; f < d.bandHi; f *= std::pow(2.0, 1.0 / 48)) {
      flatF.push_back(f);
      const double x = f / r.freqHz[1];
      const auto i = static_cast<std::size_t>(x);
      flatC.push_back(d.correctionDb[i] + (x - static_cast<double>(i)) * (d.correctionDb[i + 1] - d.correctionDb[i]));
    }
    auto flatOf = [&](const std::vector<double>& level) { return flatRms(flatC, level); };
    auto flatGrid = [&](const std::vector<Bell>& b) { return flatOf(bellsResponseDb(b, flatF, r.fs)); };
    auto flatFree = [&](const std::vector<FreeBell>& b) { return flatOf(freeLevels(b, flatF, r.fs)); };

    // The headlines: the tool's, measured through its bells; the snapped best's, its level added.
    std::printf("%-18s %8.3f %8.3f %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f %8.3f %8.3f | %8.3f %8.3f %6.1f\n",
                g.name.c_str(), gridObjective(r.bells), freeFitRms(fp, seedAll), freeFitRms(fp, addOne),
                freeFitRms(fp, polish), gridObjective(snap), flatGrid(r.bells), flatFree(seedAll), flatFree(addOne),
                flatFree(polish), flatGrid(snap), r.rmsAfter, flatBandRmsDb(r.freqHz, [&] {
                  std::vector<double> c = r.smoothedDb;
                  const std::vector<double> eq = bellsResponseDb(snap, r.freqHz, r.fs);
                  for (std::size_t k = 0; k < c.size(); ++k) c[k] += eq[k];
                  return c;
                }(), r.targetDb, r.bandLo, r.bandHi), seconds);
    std::printf("%-18s summed boost of the best continuous fit %.2f dB (limit %.1f)\n", "",
                freeSummedBoostDb(best, r.fs), lim.maxBoostDb);
  }
  return 0;
}
