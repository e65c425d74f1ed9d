/*
 * Ties each option's name, help and default text to a setter that turns text into a checked value
 * and a getter that prints the value back. Looking up, setting and printing an option by name all
 * go through that one table. The defaults are built once, by running the table's default texts
 * through its setters on a blank Settings, and the default constructors copy the result. Text a
 * parser here cannot use ends in fail, which throws InputError; setOption works on a copy, so a
 * throw leaves the caller's settings as they were.
 */
#include "settings/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "ameq.h"
#include "errors.h"
#include "input/numbers.h"
#include "target/target_settings.h"

namespace autoeq {

namespace {

// Takes the option name without its dashes and adds them here. Because it never returns, the
// parsers can call it as their failing branch and go on as if the value were good.
[[noreturn]] void fail(const std::string& option, const std::string& problem) {
  throw InputError("--" + option + ": " + problem);
}

double numberArg(const std::string& option, const std::string& text) {
  double v = 0;
  if (!parseDouble(text, v)) fail(option, "'" + text + "' is not a number");
  return v;
}

int intArg(const std::string& option, const std::string& text) {
  int v = 0;
  if (!parseInt(text, v)) fail(option, "'" + text + "' is not a whole number");
  return v;
}

// An octave fraction: a number or a ratio such as 1/6.
double octavesArg(const std::string& option, const std::string& text) {
  // Without a slash the whole text is read as one number, so 0.5 and 1/2 give the same width.
  const auto slash = text.find('/');
  if (slash == std::string::npos) return numberArg(option, text);
  double num = 0, den = 0;
  // The zero test comes after both halves have parsed, so 1/0 is refused here and the division
  // below never sees a zero denominator.
  if (!parseDouble(text.substr(0, slash), num) || !parseDouble(text.substr(slash + 1), den) || den == 0)
    fail(option, "'" + text + "' is not a number or a fraction such as 1/6");
  // For 1/6, num is 1 and den is 6, giving 0.1666... octaves. The range is left to the caller, as
  // each option has its own limits.
  return num / den;
}

// "F,L" (no phase), "F,L,P", or "F,L,auto" (the phase in the third column when it holds a number).
void setColumns(Settings& s, const std::string& option, const std::string& text) {
  const char* shape = "' is not F,L or F,L,P (column numbers, 1 = first)";
  // The phase starts at -1, which stays when only two fields are given and means no phase, while 0
  // means auto. So "1,2" ends as {1, 2, -1}, "1,2,auto" as {1, 2, 0} and "1,2,4" as {1, 2, 4}.
  int cols[3] = {0, 0, -1};
  std::size_t n = 0, start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    // At the last field comma is npos; npos - start is then longer than what is left, and substr
    // cuts it at the end of the text.
    const std::string field = text.substr(start, comma - start);
    // The word auto is taken in the third field only. In the next branch n == 3 must be tested
    // first: a fourth field fails there, before cols[n] could reach past the array.
    if (n == 2 && field == "auto")
      cols[2] = 0;
    else if (n == 3 || !parseInt(field, cols[n]) || cols[n] < 1 || cols[n] > 1000)
      fail(option, "'" + text + shape);
    ++n;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // A text with no comma leaves the loop with n at 1, so a lone "3" is refused here.
  if (n < 2) fail(option, "'" + text + shape);
  // Real column numbers are at least 1, so the markers 0 and -1 in the phase slot can never match
  // another column.
  if (cols[0] == cols[1] || cols[0] == cols[2] || cols[1] == cols[2]) fail(option, "'" + text + "' names a column twice");
  s.columns = Columns{cols[0], cols[1], cols[2]};
  rereadTarget(s.pass, s.columns);  // a target file given before --columns is read with them too
}

void setBand(Settings& s, const std::string& option, const std::string& text) {
  // The split is at the first space, and all that follows it goes to the number parser as the
  // upper edge.
  const auto space = text.find(' ');
  if (space == std::string::npos) fail(option, "'" + text + "' is not two frequencies LO HI");
  const double lo = numberArg(option, text.substr(0, space)), hi = numberArg(option, text.substr(space + 1));
  // Written as a negation so that a NaN edge, for which each comparison is false, would be refused
  // as well. Equal edges are refused too, so the band always has some width.
  if (!(lo < hi)) fail(option, "the lower edge must lie below the upper edge");
  s.pass.bandLo = lo;
  s.pass.bandHi = hi;
}

int firModeArg(const std::string& option, const std::string& text) {
  // The names are tried before the text is read as a number. Several words share a mode, but the
  // getter prints the mode's number, so "min" comes back as "5".
  if (text == "minimum" || text == "min") return AMEQ_FIR_CUT_MIN_PHASE;
  if (text == "linear" || text == "half") return AMEQ_FIR_CUT_HALF;
  if (text == "energy") return AMEQ_FIR_CUT_ENERGY;
  int mode = 0;
  if (!parseInt(text, mode)) fail(option, "'" + text + "' is not a mode (0 to 5, minimum, linear or energy)");
  // The check needs AMEQ_FIR_CUT_LEAD_MS to be the lowest mode and AMEQ_FIR_CUT_MIN_PHASE the
  // highest, with no gaps between them.
  if (mode < AMEQ_FIR_CUT_LEAD_MS || mode > AMEQ_FIR_CUT_MIN_PHASE) fail(option, "mode " + text + " is not one of 0 to 5");
  return mode;
}

using Setter = std::function<void(Settings&, const std::string& option, const std::string& value)>;
using Getter = std::function<std::string(const Settings&)>;

// One row of the table. The getter must print a text that the row's own setter takes, because
// optionText promises callers just that. A setter may throw, and may have changed part of the
// Settings by then.
struct Entry {
  OptionInfo info;
  Setter set;
  Getter get;
};

// The options in the order help lists them. A default is written once, here.
const std::vector<Entry>& entries() {
  // Built on the first call and kept until the program ends, so the pointers findEntry and
  // findOption hand out stay good. Row order counts for more than help: defaults() runs the
  // setters in this order, so columns is set before target, whose setter is handed s.columns.
  static const std::vector<Entry> table = {
      {{"fs", "HZ", "48000", "analysis rate for text input: 48000 or 96000", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const int fs = intArg(o, v);
         if (fs != 48000 && fs != 96000) fail(o, std::to_string(fs) + " Hz is not supported (48000 or 96000)");
         s.fs = fs;
       },
       [](const Settings& s) { return std::to_string(s.fs); }},
      {{"columns", "F,L[,P]", "1,2,auto",
        "text input: the columns of frequency, level and phase; auto: the\n"
        "phase is column 3 when it holds a number that no heading names as\nsomething other than a phase",
        false},
       setColumns,
       [](const Settings& s) {
         // The reverse of setColumns: a negative phase prints two fields and a phase of 0 prints
         // auto, so {1, 2, 0} gives "1,2,auto" and {1, 2, -1} gives "1,2".
         const std::string t = std::to_string(s.columns.freq) + "," + std::to_string(s.columns.level);
         if (s.columns.phase < 0) return t;
         return t + "," + (s.columns.phase == 0 ? std::string("auto") : std::to_string(s.columns.phase));
       }},
      {{"channel", "N", "1", "audio input: the channel to read, 1 = first", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const int c = intArg(o, v);
         if (c < 1) fail(o, "channels are counted from 1");
         s.channel = c;
       },
       [](const Settings& s) { return std::to_string(s.channel); }},
      {{"bells", "N", "10", "largest number of bells", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const int n = intArg(o, v);
         if (n < 0 || n > 60) fail(o, "the number of bells must lie in 0 .. 60");
         s.pass.bells = n;
       },
       [](const Settings& s) { return std::to_string(s.pass.bells); }},
      {{"band", "LO HI", "20 20000",
        "correction band in Hz; a text response narrows it to its first and\n"
        "last points, with a note (no level is extrapolated beyond them)",
        false},
       setBand, [](const Settings& s) { return numberText(s.pass.bandLo) + " " + numberText(s.pass.bandHi); }},
      {{"tilt", "DB", "0", "target tilt over the band in dB per octave, pivoting at the band's centre\non a log scale", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double t = numberArg(o, v);
         if (std::fabs(t) > 6) fail(o, "the tilt must lie in -6 .. 6 dB per octave");
         s.pass.tilt = t;
       },
       [](const Settings& s) { return numberText(s.pass.tilt); }},
      {{"target", "T", "flat",
        "what the correction aims at: flat (the default for every --kind; for a\n"
        "room, room is the usual aim; a headphone wants a target file of its\n"
        "own, and a note says so), room (an in-room house curve: a bass\n"
        "rise, a fall of about 1 dB per octave above 1 kHz) or a file of frequency\n"
        "(Hz) and level (dB) rows in any form a response text takes (--columns\n"
        "applies); read linearly in dB over log frequency, its end values held\n"
        "beyond its points. Only its shape matters: it is levelled to the\n"
        "response, so SPL or relative dB give the same correction",
        false},
       [](Settings& s, const std::string& o, const std::string& v) { setTargetOption(s.pass, o, v, s.columns); },
       [](const Settings& s) { return targetText(s.pass); }},
      {{"bass-boost", "G[,FC[,Q]]", "0",
        "a low shelf on the target: G dB below FC (105 Hz unless given), G/2 at\n"
        "FC, slope Q (0.7 unless given)",
        false},
       [](Settings& s, const std::string& o, const std::string& v) { setShelfOption(s.pass, o, v); },
       [](const Settings& s) { return shelfText(s.pass.target.bass); }},
      {{"treble-boost", "G[,FC[,Q]]", "0",
        "a high shelf on the target: G dB above FC (10000 Hz unless given), Q as\nfor the bass",
        false},
       [](Settings& s, const std::string& o, const std::string& v) { setShelfOption(s.pass, o, v); },
       [](const Settings& s) { return shelfText(s.pass.target.treble); }},
      {{"mic-cal", "FILE", "none",
        "the measurement microphone's calibration: rows of Hz and dB (a phase\n"
        "column is not needed), '*' and '#' comments, an optional first line\n"
        "\"Sens Factor =-1.2dB, ...\" (reported; the levelling removes it);\n"
        "subtracted from every measurement first, its end values held beyond\nits points",
        false},
       [](Settings& s, const std::string& o, const std::string& v) { setMicCalOption(s.pass, o, v); },
       [](const Settings& s) { return micCalText(s.pass); }},
      {{"smoothing", "OCT", "1/6", "smoothing width in octaves, e.g. 1/6, 1/3; 0: no smoothing", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         // Only the quotient is kept, not the fraction as typed. The default 1/6 is therefore
         // printed by the getter as the decimal 0.16666666666666666, which reads back as the same
         // double.
         const double w = octavesArg(o, v);
         if (w < 0 || w > 2) fail(o, "the smoothing width must lie in 0 .. 2 octaves");
         s.pass.smoothing = w;
       },
       [](const Settings& s) { return numberText(s.pass.smoothing); }},
      {{"max-q", "Q", "10", "largest Q written for a bell", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double q = numberArg(o, v);
         // The first half refuses 0 and negative values, and NaN as well, which a plain q <= 0
         // would let through. The two other Q limits further down use the same test.
         if (!(q > 0) || q > 128) fail(o, "the largest Q must lie above 0 and at most 128");
         s.pass.maxQ = q;
       },
       [](const Settings& s) { return numberText(s.pass.maxQ); }},
      {{"max-boost", "DB", "6", "largest boost of all bells together in dB; 0 gives cuts only", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double b = numberArg(o, v);
         if (b < 0 || b > 15) fail(o, "the largest boost must lie in 0 .. 15 dB");
         s.pass.maxBoost = b;
       },
       [](const Settings& s) { return numberText(s.pass.maxBoost); }},
      {{"rolloff", "DB", "20",
        "band ends lying this far below the passband level are a roll-off and\nare not corrected", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double r = numberArg(o, v);
         if (r < 3 || r > 200) fail(o, "the roll-off threshold must lie in 3 .. 200 dB");
         s.pass.rolloffDb = r;
       },
       [](const Settings& s) { return numberText(s.pass.rolloffDb); }},
      {{"kind", "K", "room",
        "what was measured: room (a loudspeaker at the seat: fine detail below\n"
        "the transition, the broad balance above it), nearfield (close or\n"
        "gated: the whole band in detail) or headphone (the whole band in\n"
        "detail, nothing held back)",
        false},
       [](Settings& s, const std::string& o, const std::string& v) {
         // The names are checked before the conversion, so kindFromName is called here with one of
         // these three words and nothing else.
         if (v != "room" && v != "nearfield" && v != "headphone") fail(o, "'" + v + "' is not room, nearfield or headphone");
         s.pass.kind = kindFromName(v);
       },
       [](const Settings& s) { return std::string(kindName(s.pass.kind)); }},
      {{"transition", "HZ", "0",
        "room: the top of the modal range; 0 takes twice the Schroeder frequency\n"
        "of the impulse response's reverberation time in a 50 m3 room, within\n"
        "200 - 500 Hz, or 350 Hz where there is no decay to measure",
        true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double t = numberArg(o, v);
         // 0 is a marker, not a frequency, so it must get past the range test: 0 and 50 are taken,
         // 30 is refused.
         if (t != 0 && (t < 50 || t > 2000)) fail(o, "the transition must be 0 (from the decay) or lie in 50 .. 2000 Hz");
         s.pass.transitionHz = t;
       },
       [](const Settings& s) { return numberText(s.pass.transitionHz); }},
      {{"null-depth", "DB", "6", "room, nearfield: a dip this deep below its surroundings ...", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double d = numberArg(o, v);
         if (d < 1 || d > 60) fail(o, "the depth of a null must lie in 1 .. 60 dB");
         s.pass.nullDepthDb = d;
       },
       [](const Settings& s) { return numberText(s.pass.nullDepthDb); }},
      {{"null-width", "OCT", "1/3", "... and at most this wide at half depth is a null: it gets no boost", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double w = octavesArg(o, v);
         // Unlike the smoothing width, a null's width may not be 0, so the lower end is tested
         // with a strict comparison.
         if (!(w > 0) || w > 2) fail(o, "the width of a null must lie above 0 and at most 2 octaves");
         s.pass.nullWidthOct = w;
       },
       [](const Settings& s) { return numberText(s.pass.nullWidthOct); }},
      {{"wide-max-q", "Q", "2", "room: largest Q of a bell centred above the transition", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double q = numberArg(o, v);
         if (!(q > 0) || q > 128) fail(o, "the largest Q must lie above 0 and at most 128");
         s.pass.wideMaxQ = q;
       },
       [](const Settings& s) { return numberText(s.pass.wideMaxQ); }},
      {{"boost-max-q", "Q", "3", "room: largest Q of a boost (boosts are for broad deficits)", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const double q = numberArg(o, v);
         if (!(q > 0) || q > 128) fail(o, "the largest Q must lie above 0 and at most 128");
         s.pass.boostMaxQ = q;
       },
       [](const Settings& s) { return numberText(s.pass.boostMaxQ); }},
      {{"fir-taps", "N", "4096", "FIR correction length, even, 0 for none", true},
       [](Settings& s, const std::string& o, const std::string& v) {
         const int n = intArg(o, v);
         // 0 means no FIR and skips the range and the evenness test. Otherwise 96 is the shortest
         // length taken, and 4097 is refused for being odd.
         if (n != 0 && (n < 96 || n > 65536 || n % 2 != 0))
           fail(o, "the FIR length must be 0 (no FIR) or an even number of 96 .. 65536 taps");
         s.pass.firTaps = n;
       },
       [](const Settings& s) { return std::to_string(s.pass.firTaps); }},
      {{"fir-mode", "M", "5",
        "minimum (5), linear (4: lead of half the taps), energy (3), 1 or 2\n(energy rule variants), 0 (lead 0)",
        true},
       [](Settings& s, const std::string& o, const std::string& v) { s.pass.firMode = firModeArg(o, v); },
       [](const Settings& s) { return std::to_string(s.pass.firMode); }},
      {{"average", "DOMAIN", "power",
        "several INPUTs (positions) are levelled each and averaged as db,\n"
        "amplitude or power; the bells are fitted to the average, no FIR",
        false},
       [](Settings& s, const std::string& o, const std::string& v) {
         // parseAverageDomain writes its result only when it knows the word, so a refused one
         // leaves s.average alone.
         if (!parseAverageDomain(v, s.average)) fail(o, "'" + v + "' is not db, amplitude or power");
       },
       [](const Settings& s) { return std::string(averageDomainName(s.average)); }},
      {{"formats", "LIST", "default",
        "the files written, by name: bells (bells.txt), fir (fir.wav and\n"
        "fir_RATE.wav per equaliser rate), csv (response.csv), svg\n"
        "(response.svg), apo (EqualizerAPO config.txt), camilla\n"
        "(camilladsp.yml), pipewire (pipewire-ameq.conf, a filter-chain\n"
        "drop-in), graphic (graphic_eq.txt), biquads (biquads.txt), all;\n"
        "default: bells,fir,csv,svg,apo,camilla,pipewire",
        false},
       [](Settings& s, const std::string& o, const std::string& v) {
         std::string problem;
         if (!parseFormats(v, s.eq.formats, problem)) fail(o, problem);
         // The built-in default comes through this line too, so typing "default" clears the
         // formats' own given flag just as a fresh Settings has it. The option's name still enters
         // Settings::given when it is set through setOption without asDefault.
         if (v == "default") s.eq.formats.given = false;
       },
       [](const Settings& s) { return formatsText(s.eq.formats); }},
      {{"eq-rate", "HZ[,HZ]", "auto",
        "the equaliser's sample rates: the filters and the FIR are checked\n"
        "against the limits and written for each; auto: 44100, 48000 and the\n"
        "input's rate (a device's own rates with --eq); a default rate that\n"
        "breaks a limit is left out with a note, one asked for is refused",
        false},
       [](Settings& s, const std::string& o, const std::string& v) {
         std::string problem;
         if (!parseRates(v, s.eq.rates, problem)) fail(o, problem);
       },
       [](const Settings& s) {
         std::string t;
         // A comma goes before each rate but the first, so 44100 and 48000 print as "44100,48000".
         // An empty list is how auto is held, and prints as that word.
         for (int r : s.eq.rates) t += (t.empty() ? "" : ",") + std::to_string(r);
         return t.empty() ? std::string("auto") : t;
       }},
      {{"eq", "NAME|FILE", "none",
        "fit the filters on a device's own values: a profile by name\n"
        "(generic-10, graphic-10, graphic-31, dsp-board) or a profile file;\n"
        "none: the library's bells as they are",
        false},
       [](Settings& s, const std::string&, const std::string& v) {
         // The text is stored before the profile is loaded. If loading throws, setOption drops its
         // changed copy, so the caller's text and device still belong together.
         s.eq.deviceText = v;
         // "none" clears the device. Any other text is loaded now, not when the filters are
         // fitted, and is held as a shared constant object, so copying a Settings does not read
         // the profile again.
         s.eq.device = v == "none" ? nullptr : std::make_shared<const DeviceProfile>(loadProfile(v));
       },
       [](const Settings& s) { return s.eq.deviceText; }},
  };
  return table;
}

// A linear search for the exact name, with nullptr when there is none. The comparison is with a
// std::string, so it compares characters and not pointers.
const Entry* findEntry(const std::string& name) {
  for (const Entry& e : entries())
    if (name == e.info.name) return &e;
  return nullptr;
}

// The defaults, applied once through the setters.
const Settings& defaults() {
  // The start must be Blank: the plain constructor copies defaults() and would enter this
  // initialiser again while it is still running. The setters are called directly and not through
  // setOption, so no name is marked as given. A default text that its own setter refuses would
  // throw from here, at the first Settings or PassConfig made.
  static const Settings d = [] {
    Settings s{Settings::Blank{}};
    for (const Entry& e : entries()) e.set(s, e.info.name, e.info.defaultText);
    return s;
  }();
  return d;
}

}  // namespace

// Hands over to the copy constructor, so each new Settings starts as its own copy of the shared
// defaults.
Settings::Settings() : Settings(defaults()) {}

// A PassConfig made on its own carries the table's values too. Code that runs while the defaults
// are being built must use the Blank form instead, for the same reason as in defaults().
PassConfig::PassConfig() : PassConfig(defaults().pass) {}

// The part of each row that callers may see, copied once in table order. Copying is cheap, as the
// texts are pointers to string literals that live as long as the program.
const std::vector<OptionInfo>& optionTable() {
  static const std::vector<OptionInfo> infos = [] {
    std::vector<OptionInfo> v;
    for (const Entry& e : entries()) v.push_back(e.info);
    return v;
  }();
  return infos;
}

const OptionInfo* findOption(const std::string& name) {
  // The result points into entries() and not into the vector optionTable returns, so compare the
  // two by name, not by address.
  const Entry* e = findEntry(name);
  return e ? &e->info : nullptr;
}

void setOption(Settings& s, const std::string& name, const std::string& value, bool asDefault) {
  const Entry* e = findEntry(name);
  if (!e) fail(name, "unknown option");
  // A setter can throw after changing some fields, so it works on this copy, and s is replaced
  // only once it has returned.
  Settings changed = s;
  e->set(changed, name, value);
  // asDefault only refrains from adding the name; one that an earlier call marked as given stays
  // marked.
  if (!asDefault) changed.given.insert(name);
  s = std::move(changed);
}

std::string optionText(const Settings& s, const std::string& name) {
  const Entry* e = findEntry(name);
  return e ? e->get(s) : std::string();
}

std::string numberText(double v) {
  char buf[40];
  // Tries more digits until the text reads back as the same double: 20000 stops at 6 digits,
  // 1234567 needs 7 and 1/6 needs 17. Seventeen significant digits are enough for any finite IEEE
  // double, so the last round always succeeds for one. The longest such text has 24 characters,
  // well within the buffer.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace autoeq
