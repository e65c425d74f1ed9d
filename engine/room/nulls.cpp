/*
 * Finds narrow, deep dips in a response and answers whether a frequency lies in one. The curve is
 * first resampled to points evenly spaced in octaves, so reach and width become plain point
 * counts. Each local minimum is then tested for depth, for distance from the band's ends and for
 * width, and overlapping finds are joined.
 */
#include "room/nulls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace autoeq {

namespace {

constexpr int kPointsPerOctave = 48;
constexpr double kLeftAloneDb = 3.0;

// Linear interpolation. The bin spacing is taken from the first two frequencies, so at least two
// are needed; past the last bin the last level is returned.
double at(const std::vector<double>& freqHz, const std::vector<double>& curve, double f) {
  const double x = f / (freqHz[1] - freqHz[0]);
  const auto i = static_cast<std::size_t>(x);
  if (i + 1 >= curve.size()) return curve.back();
  return curve[i] + (x - static_cast<double>(i)) * (curve[i + 1] - curve[i]);
}

}  // namespace

// lo must be above 0, or the grid would never pass hi.
std::vector<Null> findNulls(const std::vector<double>& freqHz, const std::vector<double>& levelDb, double lo,
                            double hi, double depthDb, double widthOct) {
  std::vector<double> f, v;
  for (int j = 0;; ++j) {
    const double x = lo * std::pow(2.0, static_cast<double>(j) / kPointsPerOctave);
    if (x > hi) break;
    f.push_back(x);
    v.push_back(at(freqHz, levelDb, x));
  }
  const auto n = static_cast<long>(f.size());
  // Half an octave at 48 points is 24 points.
  const long reach = std::lround(kNullShoulderOct * kPointsPerOctave);
  std::vector<Null> out;
  for (long i = 1; i + 1 < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // The uneven comparison picks the last point of a flat bottom, so it counts once.
    if (!(v[u] <= v[u - 1] && v[u] < v[u + 1])) continue;
    double left = -HUGE_VAL, right = -HUGE_VAL;
    for (long j = std::max(0L, i - reach); j < i; ++j) left = std::max(left, v[static_cast<std::size_t>(j)]);
    for (long j = i + 1; j <= std::min(n - 1, i + reach); ++j) right = std::max(right, v[static_cast<std::size_t>(j)]);
    const double around = std::min(left, right), depth = around - v[u];
    if (!(depth >= depthDb)) continue;
    // The half-depth span and the part left alone, walked out from the minimum.
    auto span = [&](double below) {
      long a = i, b = i;
      while (a > 0 && v[static_cast<std::size_t>(a - 1)] < below) --a;
      while (b + 1 < n && v[static_cast<std::size_t>(b + 1)] < below) ++b;
      return std::pair<long, long>(a, b);
    };
    const auto half = span(v[u] + 0.5 * depth);
    if (half.first == 0 || half.second == n - 1) continue;  // runs into the band's end
    // Both end points count: 16 points give exactly 1/3 octave and pass the default limit, 17 do
    // not.
    const double width = static_cast<double>(half.second - half.first + 1) / kPointsPerOctave;
    if (width > widthOct) continue;
    // A 10 dB dip is left alone where it is over 3 dB down, a 4 dB one from 2 dB.
    const auto alone = span(around - std::min(kLeftAloneDb, 0.5 * depth));
    Null z{f[u], depth, width, f[static_cast<std::size_t>(alone.first)], f[static_cast<std::size_t>(alone.second)]};
    if (!out.empty() && z.loHz <= out.back().hiHz) {
      // Overlapping: one null, the deeper's centre, the union of both parts.
      Null& p = out.back();
      if (z.depthDb > p.depthDb) {
        p.centreHz = z.centreHz;
        p.depthDb = z.depthDb;
        p.widthOct = z.widthOct;
      }
      p.hiHz = std::max(p.hiHz, z.hiHz);
      continue;
    }
    out.push_back(z);
  }
  return out;
}

// Both edges belong to the null; an empty list gives false.
bool inNull(const std::vector<Null>& nulls, double f) {
  for (const Null& z : nulls)
    if (f >= z.loHz && f <= z.hiHz) return true;
  return false;
}

std::string describeNull(const Null& z) {
  char text[160];
  std::snprintf(text, sizeof text, "null at %.0f Hz (-%.1f dB, %.2f octave) left alone: no boost from %.0f to %.0f Hz",
                z.centreHz, z.depthDb, z.widthOct, z.loHz, z.hiHz);
  return text;
}

}  // namespace autoeq
