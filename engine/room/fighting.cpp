#include "room/fighting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace autoeq {

namespace {

double rmsWith(const FitPoints& p, const std::vector<Bell>& bells) {
  std::vector<double> sum(p.freq.size(), 0.0), one(p.freq.size());
  for (const Bell& b : bells) {
    bellLevels(b, p.fs, p.phi.data(), p.trig.data(), p.first, p.last, one.data());
    for (std::size_t k = p.first; k < p.last; ++k) sum[k] += one[k];
  }
  return fitRms(p, sum);
}

std::vector<Bell> without(const std::vector<Bell>& bells, std::size_t i, std::size_t j, bool dropI, bool dropJ) {
  std::vector<Bell> out;
  for (std::size_t k = 0; k < bells.size(); ++k)
    if (!((k == i && dropI) || (k == j && dropJ))) out.push_back(bells[k]);
  return out;
}

}  // namespace

bool fighting(const Bell& a, const Bell& b) {
  const double ga = gridGainDb(a.gainIdx), gb = gridGainDb(b.gainIdx);
  if (!(ga * gb < 0) || std::fabs(ga) < kFightGainDb || std::fabs(gb) < kFightGainDb) return false;
  return std::fabs(std::log2(static_cast<double>(a.freqHz) / b.freqHz)) <= kFightOctaves + 1e-12;
}

std::vector<Bell> settleFightingPairs(const FitPoints& p, std::vector<Bell> bells, std::vector<std::string>& notes) {
  std::vector<std::pair<Bell, Bell>> kept;  // pairs that earn their place, not looked at again
  auto same = [](const Bell& x, const Bell& y) { return x.freqHz == y.freqHz && x.gainIdx == y.gainIdx && x.qIdx == y.qIdx; };
  auto isKept = [&](const Bell& x, const Bell& y) {
    for (const auto& k : kept)
      if (same(k.first, x) && same(k.second, y)) return true;
    return false;
  };
  for (;;) {
    // The strongest pair left: the largest of the two gains' smaller magnitude.
    std::size_t bi = 0, bj = 0;
    double strongest = -1;
    for (std::size_t i = 0; i < bells.size(); ++i)
      for (std::size_t j = i + 1; j < bells.size(); ++j)
        if (fighting(bells[i], bells[j]) && !isKept(bells[i], bells[j])) {
          const double s = std::min(std::fabs(gridGainDb(bells[i].gainIdx)), std::fabs(gridGainDb(bells[j].gainIdx)));
          if (s > strongest) {
            strongest = s;
            bi = i;
            bj = j;
          }
        }
    if (strongest < 0) return bells;
    const double with = rmsWith(p, bells);
    std::vector<Bell> best;
    double bestRms = HUGE_VAL;
    for (int drop = 1; drop <= 3; ++drop) {
      std::vector<Bell> alt = without(bells, bi, bj, drop & 1, drop & 2);
      const double r = rmsWith(p, alt);
      if (r < bestRms) {
        bestRms = r;
        best = std::move(alt);
      }
    }
    const Bell a = bells[bi], b = bells[bj];
    char text[300];
    if (bestRms - with >= kFightMarginDb) {
      std::snprintf(text, sizeof text,
                    "bells at %d Hz (%+.1f dB) and %d Hz (%+.1f dB) fight but are kept: together they lower the fit's "
                    "error from %.2f to %.2f dB",
                    a.freqHz, gridGainDb(a.gainIdx), b.freqHz, gridGainDb(b.gainIdx), bestRms, with);
      // Two bells at one centre can each be kept beside the same one: the decision is noted once.
      if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
      kept.emplace_back(a, b);
      continue;
    }
    std::snprintf(text, sizeof text,
                  "bells at %d Hz (%+.1f dB) and %d Hz (%+.1f dB) fought (a boost and a cut within %.2f octave): "
                  "without %s the fit's error is %.2f dB against %.2f with both",
                  a.freqHz, gridGainDb(a.gainIdx), b.freqHz, gridGainDb(b.gainIdx), kFightOctaves,
                  best.size() + 2 == bells.size() ? "both" : "one of them", bestRms, with);
    notes.push_back(text);
    bells = std::move(best);
  }
}

}  // namespace autoeq
