/*
 * Turns rows of frequency and level into a curve that can be read at any frequency. checkedCurve
 * establishes what levelAt depends on, at least two points in strictly ascending order, and
 * levelAt then interpolates without checking again. readInputBytes supplies a file's raw bytes for
 * a parser, and heldEndsNote tells the user where a band runs past the points.
 */
#include "target/level_curve.h"

#include <algorithm>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>

#include "errors.h"
#include "number_text.h"

namespace autoeq {

double levelAt(const LevelCurve& c, double hz) {
  const std::vector<double>& f = c.freqHz;
  // The negated test also sends a NaN frequency to the first level, so it never reaches the
  // search.
  if (!(hz > f.front())) return c.db.front();
  if (hz >= f.back()) return c.db.back();
  // upper_bound finds the first point strictly above hz. The two returns above guarantee that it
  // exists and is not the first point, so lo = hi - 1 is valid.
  const auto hi = static_cast<std::size_t>(std::upper_bound(f.begin(), f.end(), hz) - f.begin());
  const std::size_t lo = hi - 1;
  if (f[lo] == 0) return c.db[hi];
  // t is the share of the way in log frequency: between 100 Hz at 0 dB and 1000 Hz at 10 dB, 316.2
  // Hz gives t = 0.5 and so 5 dB. The divisor cannot be zero because no frequency repeats.
  const double t = std::log(hz / f[lo]) / std::log(f[hi] / f[lo]);
  return c.db[lo] + t * (c.db[hi] - c.db[lo]);
}

std::vector<double> levelsAt(const LevelCurve& c, const std::vector<double>& hz) {
  std::vector<double> out(hz.size());
  for (std::size_t k = 0; k < hz.size(); ++k) out[k] = levelAt(c, hz[k]);
  return out;
}

LevelCurve checkedCurve(const ResponseRows& rows, const std::string& name, const std::string& what,
                        std::vector<std::string>& notes) {
  const std::vector<double>& f = rows.freqHz;
  // Row numbers are sorted rather than the rows, so each point can still be traced to its line in
  // the file for messages.
  std::vector<std::size_t> order(f.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (!std::is_sorted(f.begin(), f.end())) {
    // Stable, so rows of equal frequency stay in file order and the message blames the later line,
    // citing the earlier one.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return f[a] < f[b]; });
    notes.push_back(name + ": rows not in ascending order of frequency; sorted");
  }
  LevelCurve c;
  std::size_t repeats = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t row = order[i];
    if (!c.freqHz.empty() && c.freqHz.back() == f[row]) {
      // The previous row in sorted order. It has the same frequency, and in a longer run of
      // repeats it also has the first one's level, as any other level would have thrown already.
      const std::size_t first = order[i - 1];
      if (rows.levelDb[row] != rows.levelDb[first])
        throw InputError(name + ", line " + std::to_string(rows.line[row]) + ": " + formatNumber(f[row]) +
                         " Hz given again with another level (" + formatNumber(rows.levelDb[row]) + " dB; line " +
                         std::to_string(rows.line[first]) + " gave " + formatNumber(rows.levelDb[first]) +
                         " dB): " + what + " must say one level per frequency");
      ++repeats;
      continue;
    }
    c.freqHz.push_back(f[row]);
    c.db.push_back(rows.levelDb[row]);
  }
  if (repeats)
    notes.push_back(name + ": " + std::to_string(repeats) + " row" + (repeats == 1 ? "" : "s") +
                    " repeating a frequency and its level kept once");
  // Counted after repeats are dropped: two identical rows make one point and are refused. Relies
  // on rows holding at least one row.
  if (c.freqHz.size() < 2)
    throw InputError(name + ": one frequency only (" + formatNumber(c.freqHz.front()) + " Hz); " + what +
                     " needs at least two points");
  return c;
}

std::string readInputBytes(const std::string& path) {
  const std::string name = displayName(path);
  struct stat st;
  // Kinds of file that cannot be used are refused before opening, for a clear message. When stat
  // itself fails, the open below is left to report the reason.
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw InputError(name + ": is a directory, not a file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) throw InputError(name + ": is a device, not a file");
    // Only a regular file has a meaningful size to test here; a pipe, for example, goes on to
    // readStreamBytes.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxTextBytes)
      throw InputError(name + ": larger than " + std::to_string(kMaxTextBytes >> 20) +
                       " MiB, the most accepted for a text file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(name + ": cannot open (" + std::strerror(errno) + ")");
  return readStreamBytes(in, name, nullptr);
}

std::string heldEndsNote(const LevelCurve& c, double lo, double hi, const std::string& what) {
  const bool below = lo < c.freqHz.front(), above = hi > c.freqHz.back();
  if (!below && !above) return {};
  return what + " covers " + formatNumber(c.freqHz.front()) + " - " + formatNumber(c.freqHz.back()) + " Hz; the band " + formatNumber(lo) +
         " - " + formatNumber(hi) + " Hz reaches beyond it, and there its end level is held (" +
         (below ? "below " + formatNumber(c.freqHz.front()) + " Hz" : std::string()) + (below && above ? ", " : "") +
         (above ? "above " + formatNumber(c.freqHz.back()) + " Hz" : std::string()) + ")";
}

}  // namespace autoeq
