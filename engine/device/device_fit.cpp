#include "device/device_fit.h"

#include <algorithm>
#include <cmath>

#include "interpolate.h"
#include "output/eq_rates.h"
#include "room/fighting.h"
#include "room/null_guard.h"

namespace autoeq {

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;

// A filter as grid indices, so that moves stay on the grid.
struct GridFilter {
  FilterType type = FilterType::Peaking;
  std::size_t fc = 0, gain = 0, q = 0;  // fc is the band index for a graphic equaliser
};

struct Problem {
  const DeviceProfile& p;
  int fs;
  double maxQ, maxBoost;
  std::vector<double> freq, want, w2;  // points, correction wanted, squared weight
  std::vector<double> boostCap;        // the largest summed level at each point (the pass's cap)
  std::vector<char> inNull;            // the point lies in a null the pass left alone
  std::size_t maxQIdx = 0, maxShelfQIdx = 0;
};

EqFilter toFilter(const Problem& pr, const GridFilter& g) {
  EqFilter f;
  f.type = g.type;
  f.gainDb = pr.p.gain.values()[g.gain];
  if (pr.p.graphic()) {
    f.fcHz = pr.p.bands[g.fc];
    f.q = pr.p.bandQ;
  } else {
    f.fcHz = pr.p.fc.values()[g.fc];
    f.q = g.type == FilterType::Peaking ? pr.p.q.values()[g.q] : pr.p.shelfQ.values()[g.q];
  }
  return f;
}

std::vector<double> levels(const Problem& pr, const GridFilter& g, const std::vector<double>& freq) {
  const EqFilter f = toFilter(pr, g);
  std::vector<double> out(freq.size(), 0.0);
  if (f.gainDb == 0 || f.fcHz >= 0.5 * pr.fs) return out;
  const Biquad s = standardSection(f, pr.fs);
  for (std::size_t i = 0; i < freq.size(); ++i) out[i] = sectionLevelDb(s, freq[i], pr.fs);
  return out;
}

double objective(const Problem& pr, const std::vector<double>& sum) {
  double e = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) e += pr.w2[i] * (pr.want[i] - sum[i]) * (pr.want[i] - sum[i]);
  return e;
}

bool withinBoost(const Problem& pr, const std::vector<double>& sum) {
  return *std::max_element(sum.begin(), sum.end()) <= pr.maxBoost;
}

// In a null the filters add no more than the library's bells may (kNullBoostToleranceDb), or than
// the start already did; elsewhere no more than the pass's cap (lower on a roll-off's slope) and
// kCapToleranceDb, or the start: the largest level allowed at each point. holdBoost brings the
// start under the cap. The tolerance is what a broad treble band's skirt adds at a droop's last
// points, where the cap is 0 dB; without it a device's fixed bands gave up the treble entirely.
std::vector<double> nullCaps(const Problem& pr, const std::vector<double>& start) {
  std::vector<double> cap(start.size(), pr.maxBoost);
  for (std::size_t i = 0; i < cap.size(); ++i)
    cap[i] = pr.inNull[i] ? std::max(kNullBoostToleranceDb, start[i])
                          : std::min(pr.maxBoost, std::max(pr.boostCap[i] + kCapToleranceDb, start[i]));
  return cap;
}

bool withinCaps(const std::vector<double>& cap, const std::vector<double>& sum) {
  for (std::size_t i = 0; i < sum.size(); ++i)
    if (sum[i] > cap[i]) return false;
  return true;
}

Problem makeProblem(const PassResult& r, const PassConfig& cfg, const DeviceProfile& p) {
  Problem pr{p, r.fs, cfg.maxQ, cfg.maxBoost, {}, {}, {}, {}, {}};
  // Below the band down to the lowest band centre as well: a filter there must not boost a roll-off.
  const double lowestFc = p.graphic() ? p.bands.front() : p.fc.values().front();
  const double lo = std::max(10.0, std::min(lowestFc, r.bandLo / std::pow(2.0, 1.0 / 3))), hi = std::min(0.49 * r.fs, r.bandHi * std::pow(2.0, 1.0 / 3));
  for (double f = lo; f <= hi; f *= std::pow(2.0, 1.0 / 48)) {
    pr.freq.push_back(f);
    // The pass's own correction where it has one: a device gets the same rules as the library's
    // bells (a room's broad balance above the transition, nothing into nulls or onto a roll-off).
    const double c = r.correctionDb.size() == r.freqHz.size()
                         ? interpolate(r.freqHz, r.correctionDb, f)
                         : interpolate(r.freqHz, r.targetDb, f) - interpolate(r.freqHz, r.smoothedDb, f);
    pr.want.push_back(std::min(c, cfg.maxBoost));
    const double w = interpolate(r.freqHz, r.weight, f);
    pr.w2.push_back(w * w);
    const bool capped = r.boostCapDb.size() == r.freqHz.size() && r.freqHz.size() > 1;
    pr.boostCap.push_back(capped ? interpolate(r.freqHz, r.boostCapDb, std::max(f, r.freqHz[1])) : cfg.maxBoost);
    pr.inNull.push_back(std::any_of(r.nulls.begin(), r.nulls.end(),
                                    [f](const Null& z) { return f >= z.loHz && f <= z.hiHz; }));
  }
  if (!p.graphic()) {
    pr.maxQIdx = p.q.floorIndex(cfg.maxQ);
    pr.maxShelfQIdx = p.shelfQ.floorIndex(cfg.maxQ);
  }
  return pr;
}

// The starting filters: the library's strongest bells on the grid, or the bands at the correction.
std::vector<GridFilter> startFilters(const Problem& pr, const PassResult& r) {
  const DeviceProfile& p = pr.p;
  std::vector<GridFilter> start;
  if (p.graphic()) {
    for (std::size_t b = 0; b < p.bands.size(); ++b) {
      GridFilter g;
      g.fc = b;
      const double c = p.bands[b] < 0.5 * pr.fs ? interpolate(pr.freq, pr.want, p.bands[b]) : 0.0;
      g.gain = p.gain.nearest(std::min(c, pr.maxBoost) * 0.7);  // neighbours' skirts add up
      start.push_back(g);
    }
    return start;
  }
  std::vector<EqFilter> lib;
  for (const Bell& b : r.bells) lib.push_back(filterFromBell(b, r.fs));
  std::sort(lib.begin(), lib.end(), [](const EqFilter& a, const EqFilter& b) { return std::fabs(a.gainDb) > std::fabs(b.gainDb); });
  if (lib.size() > static_cast<std::size_t>(p.filters)) lib.resize(static_cast<std::size_t>(p.filters));
  for (const EqFilter& f : lib) {
    GridFilter g;
    g.fc = p.fc.nearest(f.fcHz);
    g.gain = p.gain.nearest(f.gainDb);
    g.q = std::min(p.q.nearest(f.q), pr.maxQIdx);
    start.push_back(g);
  }
  return start;
}

// Every move of one filter: its parameters by +-1, 2, 4, 8 steps, and a shelf at either end.
std::vector<GridFilter> movesOf(const Problem& pr, const GridFilter& g, bool lowest, bool highest) {
  std::vector<GridFilter> out;
  const DeviceProfile& p = pr.p;
  auto shifted = [&](std::size_t GridFilter::*field, std::size_t size, std::size_t top) {
    for (int d : {1, 2, 4, 8})
      for (int sign : {-1, 1}) {
        const long v = static_cast<long>(g.*field) + sign * d;
        if (v < 0 || v >= static_cast<long>(size) || static_cast<std::size_t>(v) > top) continue;
        GridFilter m = g;
        m.*field = static_cast<std::size_t>(v);
        out.push_back(m);
      }
  };
  shifted(&GridFilter::gain, p.gain.values().size(), p.gain.values().size() - 1);
  if (p.graphic()) return out;
  shifted(&GridFilter::fc, p.fc.values().size(), p.fc.values().size() - 1);
  const bool shelf = g.type != FilterType::Peaking;
  shifted(&GridFilter::q, shelf ? p.shelfQ.values().size() : p.q.values().size(), shelf ? pr.maxShelfQIdx : pr.maxQIdx);
  const std::size_t shelfQ = std::min(p.shelfQ.nearest(kSqrtHalf), pr.maxShelfQIdx);
  if (!shelf && lowest && p.lowShelf) out.push_back({FilterType::LowShelf, g.fc, g.gain, shelfQ});
  if (!shelf && highest && p.highShelf) out.push_back({FilterType::HighShelf, g.fc, g.gain, shelfQ});
  if (shelf && p.peaking) out.push_back({FilterType::Peaking, g.fc, g.gain, std::min(p.q.nearest(1.0), pr.maxQIdx)});
  return out;
}

double objectiveOf(const Problem& pr, const std::vector<GridFilter>& fs) {
  std::vector<double> sum(pr.freq.size(), 0.0);
  for (const GridFilter& g : fs) {
    const std::vector<double> l = levels(pr, g, pr.freq);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += l[i];
  }
  return objective(pr, sum);
}

// A shelf over the outer two octaves of the band at one end, at the correction's mean level
// there, in place of the weakest filter (or as a filter more while the device has one free).
std::vector<GridFilter> withShelf(const Problem& pr, std::vector<GridFilter> fs, FilterType type, double bandLo,
                                  double bandHi) {
  const bool low = type == FilterType::LowShelf;
  const double edge = low ? bandLo * 4 : bandHi / 4;
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < pr.freq.size(); ++i)
    if (low ? (pr.freq[i] >= bandLo && pr.freq[i] <= edge) : (pr.freq[i] >= edge && pr.freq[i] <= bandHi)) sum += pr.want[i], ++n;
  GridFilter shelf{type, pr.p.fc.nearest(edge), pr.p.gain.nearest(n ? std::min(sum / n, pr.maxBoost) : 0.0),
                   std::min(pr.p.shelfQ.nearest(kSqrtHalf), pr.maxShelfQIdx)};
  if (fs.size() < static_cast<std::size_t>(pr.p.filters)) {
    fs.push_back(shelf);
    return fs;
  }
  std::size_t weakest = 0;
  for (std::size_t k = 1; k < fs.size(); ++k)
    if (std::fabs(toFilter(pr, fs[k]).gainDb) < std::fabs(toFilter(pr, fs[weakest]).gainDb)) weakest = k;
  if (!fs.empty()) fs[weakest] = shelf;
  return fs;
}

int descend(const Problem& pr, std::vector<GridFilter>& fs) {
  std::vector<std::vector<double>> lv;
  std::vector<double> sum(pr.freq.size(), 0.0);
  for (const GridFilter& g : fs) {
    lv.push_back(levels(pr, g, pr.freq));
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += lv.back()[i];
  }
  double best = objective(pr, sum);
  const std::vector<double> cap = nullCaps(pr, sum);
  int kept = 0;
  for (int pass = 0; pass < 40; ++pass) {
    bool moved = false;
    for (std::size_t k = 0; k < fs.size(); ++k) {
      const double fcK = toFilter(pr, fs[k]).fcHz;
      bool lowest = true, highest = true;
      for (std::size_t j = 0; j < fs.size(); ++j) {
        lowest = lowest && (j == k || toFilter(pr, fs[j]).fcHz >= fcK);
        highest = highest && (j == k || toFilter(pr, fs[j]).fcHz <= fcK);
      }
      for (const GridFilter& m : movesOf(pr, fs[k], lowest, highest)) {
        const std::vector<double> ml = levels(pr, m, pr.freq);
        std::vector<double> trial(sum);
        for (std::size_t i = 0; i < trial.size(); ++i) trial[i] += ml[i] - lv[k][i];
        const double e = objective(pr, trial);
        if (e < best * (1 - 1e-9) && withinBoost(pr, trial) && withinCaps(cap, trial)) {
          best = e;
          sum = trial;
          lv[k] = ml;
          fs[k] = m;
          moved = true;
          ++kept;
        }
      }
    }
    if (!moved) break;
  }
  return kept;
}

// Lowers boosts by grid steps until the summed boost holds on the fine scan at every rate the
// filters are written for (a shelf near the top of the band spreads further at a higher rate), and
// under the pass's cap at every point (below the band and on a roll-off's slope).
void holdBoost(const Problem& pr, std::vector<GridFilter>& fs, const std::vector<int>& rates) {
  const std::size_t zero = pr.p.gain.nearest(0.0);
  for (int round = 0; round < 400; ++round) {
    std::vector<EqFilter> filters;
    for (const GridFilter& g : fs) filters.push_back(toFilter(pr, g));
    int worstFs = 0;
    double over = 0, peakHz = 0;  // the largest excess over the cap, and where
    for (int fs : rates) {
      const std::vector<double> scan = limitScanFreq(filters, fs);
      const std::vector<double> sum = filtersLevelDb(filters, fs, scan);
      const std::size_t at = static_cast<std::size_t>(std::max_element(sum.begin(), sum.end()) - sum.begin());
      if (sum[at] - pr.maxBoost > over) over = sum[at] - pr.maxBoost, peakHz = scan[at], worstFs = fs;
    }
    const std::vector<double> atPoints = filtersLevelDb(filters, pr.fs, pr.freq);
    for (std::size_t i = 0; i < atPoints.size(); ++i)  // a null's own rule is descend's (nullCaps)
      if (!pr.inNull[i] && atPoints[i] - pr.boostCap[i] - kCapToleranceDb > over)
        over = atPoints[i] - pr.boostCap[i] - kCapToleranceDb, peakHz = pr.freq[i], worstFs = pr.fs;
    if (worstFs == 0) return;
    std::size_t worst = fs.size();
    double most = -1e300;
    for (std::size_t k = 0; k < fs.size(); ++k) {
      const EqFilter f = toFilter(pr, fs[k]);
      const double l = sectionLevelDb(standardSection(f, worstFs), peakHz, worstFs);
      if (l > most && fs[k].gain > zero) most = l, worst = k;
    }
    if (worst == fs.size()) return;
    --fs[worst].gain;
  }
}

}  // namespace

bool onDeviceGrid(const EqFilter& f, const DeviceProfile& p) {
  if (!p.gain.accepts(f.gainDb)) return false;
  if (p.graphic()) {
    return f.type == FilterType::Peaking && std::fabs(f.q - p.bandQ) < 1e-9 &&
           std::any_of(p.bands.begin(), p.bands.end(), [&](double b) { return std::fabs(b - f.fcHz) < 1e-9; });
  }
  const bool typeOk = f.type == FilterType::Peaking ? p.peaking : f.type == FilterType::LowShelf ? p.lowShelf : p.highShelf;
  return typeOk && p.fc.accepts(f.fcHz) && (f.type == FilterType::Peaking ? p.q.accepts(f.q) : p.shelfQ.accepts(f.q));
}

DeviceFit fitToDevice(const PassResult& r, const PassConfig& cfg, const DeviceProfile& p, std::vector<int> rates) {
  rates.push_back(r.fs);
  const Problem pr = makeProblem(r, cfg, p);
  DeviceFit out;
  // Bells alone, and with a shelf at either end or both where the device has them, each descended
  // on the grid; the lowest objective is kept.
  std::vector<std::vector<GridFilter>> starts{startFilters(pr, r)};
  if (!p.graphic() && p.lowShelf) starts.push_back(withShelf(pr, starts[0], FilterType::LowShelf, r.bandLo, r.bandHi));
  if (!p.graphic() && p.highShelf) starts.push_back(withShelf(pr, starts[0], FilterType::HighShelf, r.bandLo, r.bandHi));
  if (!p.graphic() && p.lowShelf && p.highShelf)
    starts.push_back(withShelf(pr, starts.back(), FilterType::LowShelf, r.bandLo, r.bandHi));
  std::vector<GridFilter> fs;
  double best = 0;
  for (auto& start : starts) {
    const int moves = descend(pr, start);
    holdBoost(pr, start, rates);
    const double e = objectiveOf(pr, start);
    if (fs.empty() || e < best) fs = start, best = e, out.moves = moves;
  }
  for (const GridFilter& g : fs) {
    const EqFilter f = toFilter(pr, g);
    // A graphic equaliser's every band is set (0 dB included); a parametric one's unused filters are left out.
    if ((f.gainDb != 0 || p.graphic()) && f.fcHz < 0.5 * r.fs) out.filters.push_back(f);
  }
  std::sort(out.filters.begin(), out.filters.end(), [](const EqFilter& a, const EqFilter& b) { return a.fcHz < b.fcHz; });
  out.eqDb = filtersLevelDb(out.filters, r.fs, r.freqHz);
  out.eqDb[0] = 0;
  std::vector<double> through(r.smoothedDb), library(r.smoothedDb);
  for (std::size_t k = 0; k < through.size(); ++k) {
    through[k] += out.eqDb[k];
    library[k] += r.bellsEqDb[k];
    if (r.freqHz[k] >= r.bandLo && r.freqHz[k] <= r.bandHi)
      out.maxFromLibraryDb = std::max(out.maxFromLibraryDb, std::fabs(out.eqDb[k] - r.bellsEqDb[k]));
  }
  out.rmsDevice = flatBandRmsDb(r.freqHz, through, r.targetDb, r.bandLo, r.bandHi);
  out.rmsLibrary = flatBandRmsDb(r.freqHz, library, r.targetDb, r.bandLo, r.bandHi);
  return out;
}

}  // namespace autoeq
