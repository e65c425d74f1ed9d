/*
 * Turns a text description of an equaliser into a DeviceProfile whose parameters are sorted lists
 * of permitted values. Text from the built-in table or from a file takes the same path: it is
 * split into key = value lines, each stored and then checked for whether the output files can
 * print its values exactly, and defaults and required keys are settled once the text ends. Bad
 * input of any kind ends in an InputError, from a line with its number. The ValueGrid lookups are
 * binary searches, so they rely on every builder leaving its values in ascending order.
 */
#include "device/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "errors.h"
#include "input/numbers.h"
#include "number_text.h"
#include "text_lines.h"

namespace autoeq {

namespace {

// Values at the decimals the files print: two for Hz and Q (three below 1), one for dB.
double kept(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

constexpr const char* kGenericProfile =
    "name = generic 10-band parametric\nfilters = 10\ntypes = PK, LSC, HSC\nfc = 20 .. 20000 step 1\n"
    "gain = -12 .. 12 step 0.5\nq = 0.25 .. 8 step 0.01\nshelf-q = 0.4 .. 0.7 step 0.05\npreamp = -12 .. 12 step 0.5\n"
    "rates = 44100, 48000\n";
constexpr const char* kGraphic10Profile =
    "name = 10-band graphic\nbands = 31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000\nband-q = 1.41\n"
    "gain = -12 .. 12 step 0.5\npreamp = -12 .. 12 step 0.5\nrates = 44100, 48000\n";
constexpr const char* kGraphic31Profile =
    "name = 31-band graphic\nbands = 20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, "
    "1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000\nband-q = 4.32\n"
    "gain = -12 .. 12 step 1\npreamp = -12 .. 12 step 0.5\nrates = 44100, 48000\n";
constexpr const char* kDspBoardProfile =
    "name = DSP board (1/60-octave Fc)\nfilters = 10\ntypes = PK, LSC, HSC\nfc = 20 .. 20000 octave 1/60\n"
    "gain = -16 .. 16 step 0.1\nq = 0.3 .. 10 step 0.01\nshelf-q = 0.4 .. 0.7 step 0.05\npreamp = -24 .. 0 step 0.1\n"
    "rates = 48000, 96000\n";

struct BuiltIn {
  const char* name;
  const char* text;
};
// The texts go through parseProfile like a user's file, so a mistake in one appears only when that
// profile is loaded. The names here are also what loadProfile lists in its error message.
constexpr BuiltIn kBuiltIns[] = {{"generic-10", kGenericProfile},
                                 {"graphic-10", kGraphic10Profile},
                                 {"graphic-31", kGraphic31Profile},
                                 {"dsp-board", kDspBoardProfile}};

// Spaces around an item are dropped, but a blank item between two commas is an error, as is a text
// with no items.
std::vector<double> numberList(const std::string& text, const std::string& where) {
  std::vector<double> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    const auto a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
    double v = 0;
    if (a == std::string::npos || !parseDouble(item.substr(a, b - a + 1), v)) throw InputError(where + ": '" + item + "' is not a number");
    out.push_back(v);
  }
  if (out.empty()) throw InputError(where + ": no value");
  return out;
}

// "LO .. HI step S", "LO .. HI octave 1/N" or "list A, B, C".
ValueGrid gridOf(const std::string& text, const std::string& where) {
  if (text.rfind("list ", 0) == 0) return ValueGrid::list(numberList(text.substr(5), where));
  std::istringstream s(text);
  std::string lo, dots, hi, kind, step, extra;
  double l = 0, h = 0, st = 0;
  // Exactly five words separated by spaces are accepted: a sixth makes the extra read succeed and
  // is refused, and '20..20000' without spaces fails too. The negated l < h also turns away equal
  // ends.
  if (!(s >> lo >> dots >> hi >> kind >> step) || (s >> extra) || dots != ".." || !parseDouble(lo, l) ||
      !parseDouble(hi, h) || !(l < h))
    throw InputError(where + ": not 'LO .. HI step S', 'LO .. HI octave 1/N' or 'list A, B, ...'");
  const auto slash = step.find('/');
  double num = 0, den = 1;
  const bool ok = slash == std::string::npos ? parseDouble(step, st)
                                             : parseDouble(step.substr(0, slash), num) && parseDouble(step.substr(slash + 1), den) && den != 0;
  // A fraction works with either kind: 'octave 1/60' gives st = 0.01667, and a plain number is
  // taken as it is.
  if (slash != std::string::npos) st = num / den;
  if (!ok || !(st > 0)) throw InputError(where + ": the step must be a number above 0");
  if (kind == "step") return ValueGrid::linear(l, h, st);
  // The low value must be above 0 because octaves multiplies up from it; from 0 it would never
  // pass the high end and the loop would not finish.
  if (kind == "octave" && l > 0) return ValueGrid::octaves(l, h, st);
  throw InputError(where + ": '" + kind + "' is neither step nor octave (from a low value above 0)");
}

// All three flags are cleared first, so the line states the full set and a type it omits is off.
void setTypes(DeviceProfile& p, const std::string& text, const std::string& where) {
  p.peaking = p.lowShelf = p.highShelf = false;
  std::stringstream s(text);
  std::string t;
  while (std::getline(s, t, ',')) {
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    if (t == "PK") p.peaking = true;
    else if (t == "LSC") p.lowShelf = true;
    else if (t == "HSC") p.highShelf = true;
    else throw InputError(where + ": '" + t + "' is not a type (PK, LSC, HSC)");
  }
}

void setKey(DeviceProfile& p, const std::string& key, const std::string& value, const std::string& where) {
  if (key == "name") p.name = value;
  else if (key == "filters") {
    int n = 0;
    if (!parseInt(value, n) || n < 1 || n > 64) throw InputError(where + ": the number of filters must lie in 1 .. 64");
    p.filters = n;
  } else if (key == "types") setTypes(p, value, where);
  else if (key == "fc") p.fc = gridOf(value, where);
  else if (key == "gain") p.gain = gridOf(value, where);
  else if (key == "q") p.q = gridOf(value, where);
  else if (key == "shelf-q") p.shelfQ = gridOf(value, where);
  else if (key == "preamp") p.preamp = gridOf(value, where);
  else if (key == "bands") p.bands = numberList(value, where);
  else if (key == "band-q") {
    if (!parseDouble(value, p.bandQ) || !(p.bandQ > 0)) throw InputError(where + ": band-q must be a number above 0");
  } else if (key == "rates") {
    // Rates are appended, so a second rates line adds to the first, where a repeated grid or bands
    // key replaces the earlier value.
    for (double r : numberList(value, where)) p.rates.push_back(static_cast<int>(r));
  } else {
    throw InputError(where + ": unknown key '" + key + "'");
  }
}

// The decimals the equaliser files print a value with: Fc two, gain and preamp one, Q two from 1
// up and three below. A grid value that they cannot print exactly is refused.
int printedDecimals(const std::string& key, double v) {
  if (key == "q" || key == "shelf-q" || key == "band-q") return std::fabs(v) < 1 ? 3 : 2;
  if (key == "gain" || key == "preamp") return 1;
  return 2;
}

// Rounds each value to its printed decimals and refuses it if that moves it by more than a tiny
// tolerance. A gain of 0.25 would print as 0.3 and is refused; a Q of 0.125 passes with three
// decimals, while 1.125 has only two and fails.
void checkPrintable(const std::string& key, const std::vector<double>& values, const std::string& where) {
  for (double v : values)
    if (std::fabs(kept(v, printedDecimals(key, v)) - v) > 1e-9 * std::max(1.0, std::fabs(v)))
      throw InputError(where + ": " + key + " value " + formatNumber(v) + " cannot be written exactly (" + key +
                       (key == "gain" || key == "preamp" ? " is written with one decimal)"
                                                          : key == "fc" || key == "bands" ? " is written with two decimals)"
                                                                                          : " is written with two decimals, three below 1)"));
}

}  // namespace

ValueGrid ValueGrid::linear(double lo, double hi, double step) {
  ValueGrid g;
  // The small addition keeps the top value when division falls just short: (0.7 - 0.4) / 0.05
  // comes to slightly under 6, and plain floor would lose 0.7. If the step does not land on hi,
  // the grid ends below it: 0 .. 1 step 0.3 stops at 0.9.
  const long n = std::lround(std::floor((hi - lo) / step + 1e-9));
  for (long k = 0; k <= n; ++k) g.values_.push_back(kept(lo + step * static_cast<double>(k), 3));
  g.text_ = formatNumber(lo) + " .. " + formatNumber(hi) + " step " + formatNumber(step);
  return g;
}

ValueGrid ValueGrid::octaves(double lo, double hi, double fraction) {
  ValueGrid g;
  for (long k = 0;; ++k) {
    // Each value is computed from lo, not from its rounded predecessor, so rounding does not build
    // up. With 20 .. 20000 and 1/60 the second value is 20.23 and the last, at k = 597, is about
    // 19782, since the next would exceed hi.
    const double v = lo * std::pow(2.0, static_cast<double>(k) * fraction);
    if (v > hi * (1 + 1e-12)) break;
    g.values_.push_back(kept(v, 2));
  }
  g.text_ = formatNumber(lo) + " .. " + formatNumber(hi) + " in steps of 1/" + formatNumber(std::round(1 / fraction)) + " octave";
  return g;
}

ValueGrid ValueGrid::list(std::vector<double> values) {
  ValueGrid g;
  // The user may give values in any order and repeat them; nearest and floorIndex need them
  // ascending.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  g.values_ = std::move(values);
  g.text_ = "one of " + std::to_string(g.values_.size()) + " values";
  return g;
}

// Compares with the closest grid value, allowing for rounding error relative to v above 1 and
// absolute below. An empty grid accepts nothing, and must be caught before nearest's index is
// used.
bool ValueGrid::accepts(double v) const {
  if (values_.empty()) return false;
  const double at = values_[nearest(v)];
  return std::fabs(at - v) <= 1e-9 * std::max(1.0, std::fabs(v));
}

// Values outside the grid go to its end, and a tie goes to the lower neighbour: on -12 .. 12 step
// 0.5, 0.25 gives index 24, which is 0 dB. An empty grid also returns 0, so callers must not index
// with it unchecked.
std::size_t ValueGrid::nearest(double v) const {
  const auto it = std::lower_bound(values_.begin(), values_.end(), v);
  if (it == values_.begin()) return 0;
  if (it == values_.end()) return values_.size() - 1;
  const std::size_t k = static_cast<std::size_t>(it - values_.begin());
  return v - values_[k - 1] <= values_[k] - v ? k - 1 : k;
}

// Index of the largest value not above v, used for upper limits: on 0.25 .. 8 step 0.01 a limit of
// 5 gives 475. The result is also 0 when v lies below the whole grid.
std::size_t ValueGrid::floorIndex(double v) const {
  const auto it = std::upper_bound(values_.begin(), values_.end(), v + 1e-12);
  return it == values_.begin() ? 0 : static_cast<std::size_t>(it - values_.begin()) - 1;
}

std::string ValueGrid::describe() const { return text_; }

std::vector<std::string> builtInProfileNames() {
  std::vector<std::string> names;
  for (const BuiltIn& b : kBuiltIns) names.push_back(b.name);
  return names;
}

DeviceProfile parseProfile(const std::string& text, const std::string& name) {
  DeviceProfile p;
  p.name = name;
  // Set before the lines are read, so a shelf-q line overrides it.
  p.shelfQ = ValueGrid::linear(0.4, 0.7, 0.05);
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  std::size_t first = 0;
  while (nextContentLine(in, line, lineNo, first)) {
    const std::string where = name + ", line " + std::to_string(lineNo);
    // The first '=' splits the line, so a value may itself contain one.
    const auto eq = line.find('=');
    if (eq == std::string::npos) throw InputError(where + ": not 'key = value'");
    std::string key = line.substr(first, eq - first), value = line.substr(eq + 1);
    // The space is part of the match: a '#' directly after a character, as in 'A#1', stays in the
    // value.
    const auto comment = value.find(" #");  // a comment after the value
    if (comment != std::string::npos) value.erase(comment);
    key.erase(key.find_last_not_of(" \t") + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    setKey(p, key, value, where);
    if (key == "fc" || key == "gain" || key == "q" || key == "shelf-q" || key == "preamp")
      checkPrintable(key, (key == "fc" ? p.fc : key == "gain" ? p.gain : key == "q" ? p.q : key == "shelf-q" ? p.shelfQ : p.preamp).values(), where);
    else if (key == "bands")
      checkPrintable(key, p.bands, where);
    else if (key == "band-q")
      checkPrintable(key, {p.bandQ}, where);
  }
  if (p.gain.empty()) throw InputError(name + ": the profile gives no gain values (gain = ...)");
  if (p.graphic()) {
    if (!(p.bandQ > 0)) throw InputError(name + ": a profile with bands needs band-q");
    // The band count replaces whatever a filters line said.
    p.filters = static_cast<int>(p.bands.size());
  } else if (p.fc.empty() || p.q.empty()) {
    throw InputError(name + ": a parametric profile needs fc and q (or bands for a graphic one)");
  }
  if (p.preamp.empty()) p.preamp = ValueGrid::linear(-24, 0, 0.1);
  return p;
}

// Built-in names are tried first, so a file with the same name is reached only through a
// differently written path.
DeviceProfile loadProfile(const std::string& nameOrFile) {
  for (const BuiltIn& b : kBuiltIns)
    if (nameOrFile == b.name) return parseProfile(b.text, b.name);
  std::ifstream f(nameOrFile);
  if (!f) {
    std::string names;
    for (const BuiltIn& b : kBuiltIns) names += std::string(names.empty() ? "" : ", ") + b.name;
    throw InputError("--eq: " + nameOrFile + " is neither a built-in profile (" + names + ") nor a file that can be read");
  }
  std::stringstream s;
  s << f.rdbuf();
  return parseProfile(s.str(), nameOrFile);
}

}  // namespace autoeq
