#include "options.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ameq_version.h>

#include "several/average.h"
#include "errors.h"

namespace autoeq {

namespace {

[[noreturn]] void fail(const std::string& option, const std::string& problem) {
  throw InputError(option + ": " + problem);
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
  const auto slash = text.find('/');
  if (slash == std::string::npos) return numberArg(option, text);
  double num = 0, den = 0;
  if (!parseDouble(text.substr(0, slash), num) || !parseDouble(text.substr(slash + 1), den) || den == 0)
    fail(option, "'" + text + "' is not a number or a fraction such as 1/6");
  return num / den;
}

int firModeArg(const std::string& option, const std::string& text) {
  if (text == "minimum" || text == "min") return AMEQ_FIR_CUT_MIN_PHASE;
  if (text == "linear" || text == "half") return AMEQ_FIR_CUT_HALF;
  if (text == "energy") return AMEQ_FIR_CUT_ENERGY;
  int mode = 0;
  if (!parseInt(text, mode)) fail(option, "'" + text + "' is not a mode (0 to 5, minimum, linear or energy)");
  if (mode < AMEQ_FIR_CUT_LEAD_MS || mode > AMEQ_FIR_CUT_MIN_PHASE) fail(option, "mode " + text + " is not one of 0 to 5");
  return mode;
}

// The options of several inputs and of batch runs, against the inputs given.
void checkSeveralInputs(const Options& o) {
  if (!o.batch.empty() && !o.inputs.empty())
    fail("--batch", "takes its inputs from the folder or list; no input file may be given beside it");
  if (o.jobs != 0 && o.batch.empty()) fail("--jobs", "is for --batch runs");
  if (!o.jsonPath.empty() && (!o.batch.empty() || o.inputs.size() > 1))
    fail("--json", "is for a single input (an average or a batch writes its figures as CSV)");
  int stdinCount = 0;
  for (const auto& in : o.inputs) stdinCount += in == "-";
  if (stdinCount > 1) fail("-", "standard input can be read once only");
  if (o.inputs.size() < 2) {
    if (o.averageGiven) fail("--average", "needs two or more inputs");
    if (!o.weights.empty()) fail("--weights", "needs two or more inputs");
  } else if (!o.weights.empty() && o.weights.size() != o.inputs.size()) {
    fail("--weights", std::to_string(o.weights.size()) + " weights for " + std::to_string(o.inputs.size()) + " inputs");
  }
}

}  // namespace

Options parseOptions(int argc, const char* const* argv) {
  Options o;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string inlineValue;
    bool hasInline = false;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    // The next value of an option: inline after '=' or the following argument.
    auto value = [&]() -> std::string {
      if (hasInline) {
        hasInline = false;
        return inlineValue;
      }
      if (i + 1 >= argc) fail(arg, "needs a value");
      return argv[++i];
    };
    auto noInline = [&]() {
      if (hasInline) fail(arg, "takes two values, given as separate arguments");
    };

    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--columns") {
      const std::string text = value();
      int cols[3] = {0, 0, -1};
      std::size_t n = 0, start = 0;
      for (;;) {
        const auto comma = text.find(',', start);
        if (n == 3 || !parseInt(text.substr(start, comma - start), cols[n]) || cols[n] < 1 || cols[n] > 1000)
          fail(arg, "'" + text + "' is not F,L or F,L,P (column numbers, 1 = first)");
        ++n;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (n < 2) fail(arg, "'" + text + "' is not F,L or F,L,P (column numbers, 1 = first)");
      if (cols[0] == cols[1] || cols[0] == cols[2] || cols[1] == cols[2])
        fail(arg, "'" + text + "' names a column twice");
      for (int k = 0; k < 3; ++k) o.columns[k] = cols[k];
      o.columnsGiven = true;
    } else if (arg == "--channel") {
      o.channel = intArg(arg, value());
      if (o.channel < 1) fail(arg, "channels are counted from 1");
      o.channelGiven = true;
    } else if (arg == "--json") {
      o.jsonPath = value();
      if (o.jsonPath.empty()) fail(arg, "the file name is empty");
    } else if (arg == "--fs") {
      o.fs = intArg(arg, value());
      o.fsGiven = true;
      if (o.fs != 48000 && o.fs != 96000)
        fail(arg, std::to_string(o.fs) + " Hz is not supported (48000 or 96000)");
    } else if (arg == "--bells") {
      o.bells = intArg(arg, value());
      if (o.bells < 0 || o.bells > 60) fail(arg, "the number of bells must lie in 0 .. 60");
    } else if (arg == "--band") {
      noInline();
      o.bandLo = numberArg(arg, value());
      o.bandHi = numberArg(arg, value());
      if (!(o.bandLo < o.bandHi)) fail(arg, "the lower edge must lie below the upper edge");
      o.bandGiven = true;
    } else if (arg == "--tilt") {
      o.tilt = numberArg(arg, value());
      if (std::fabs(o.tilt) > 6) fail(arg, "the tilt must lie in -6 .. 6 dB per octave");
    } else if (arg == "--smoothing") {
      o.smoothing = octavesArg(arg, value());
      if (o.smoothing < 0 || o.smoothing > 2) fail(arg, "the smoothing width must lie in 0 .. 2 octaves");
    } else if (arg == "--fir-taps") {
      o.firTaps = intArg(arg, value());
      if (o.firTaps != 0 && (o.firTaps < 96 || o.firTaps % 2 != 0))
        fail(arg, "the FIR length must be 0 (no FIR) or an even number of at least 96 taps");
    } else if (arg == "--fir-mode") {
      o.firMode = firModeArg(arg, value());
    } else if (arg == "--out") {
      o.outDir = value();
      if (o.outDir.empty()) fail(arg, "the output directory name is empty");
    } else if (arg == "--max-q") {
      o.maxQ = numberArg(arg, value());
      if (!(o.maxQ > 0) || o.maxQ > 128) fail(arg, "the largest Q must lie above 0 and at most 128");
    } else if (arg == "--max-boost") {
      o.maxBoost = numberArg(arg, value());
      if (o.maxBoost < 0 || o.maxBoost > 15) fail(arg, "the largest boost must lie in 0 .. 15 dB");
    } else if (arg == "--rolloff") {
      o.rolloffDb = numberArg(arg, value());
      if (o.rolloffDb < 3 || o.rolloffDb > 200) fail(arg, "the roll-off threshold must lie in 3 .. 200 dB");
    } else if (arg == "--kind") {
      o.kind = value();
      if (o.kind != "room" && o.kind != "nearfield" && o.kind != "headphone")
        fail(arg, "'" + o.kind + "' is not room, nearfield or headphone");
    } else if (arg == "--transition") {
      o.transitionHz = numberArg(arg, value());
      if (o.transitionHz < 50 || o.transitionHz > 2000) fail(arg, "the transition must lie in 50 .. 2000 Hz");
    } else if (arg == "--null-depth") {
      o.nullDepthDb = numberArg(arg, value());
      if (o.nullDepthDb < 1 || o.nullDepthDb > 60) fail(arg, "the depth of a null must lie in 1 .. 60 dB");
    } else if (arg == "--null-width") {
      o.nullWidthOct = octavesArg(arg, value());
      if (!(o.nullWidthOct > 0) || o.nullWidthOct > 2) fail(arg, "the width of a null must lie above 0 and at most 2 octaves");
    } else if (arg == "--average") {
      o.average = value();
      AverageDomain d;
      if (!parseAverageDomain(o.average, d)) fail(arg, "'" + o.average + "' is not db, amplitude or power");
      o.averageGiven = true;
    } else if (arg == "--weights") {
      o.weights = parseWeights(value());
    } else if (arg == "--batch") {
      o.batch = value();
      if (o.batch.empty()) fail(arg, "the folder or list name is empty");
    } else if (arg == "--jobs") {
      o.jobs = intArg(arg, value());
      if (o.jobs < 1 || o.jobs > 1024) fail(arg, "the number of workers must lie in 1 .. 1024");
    } else if (arg.size() > 1 && arg[0] == '-') {  // "-" alone is standard input
      fail(arg, "unknown option (see --help)");
    } else {
      if (!haveInput) o.input = arg;
      o.inputs.push_back(arg);
      haveInput = true;
    }
    if (hasInline) fail(arg, "takes no value");
  }
  checkSeveralInputs(o);
  return o;
}

std::string usageText() {
  return
      "usage: ameq-autoeq [options] [INPUT...]\n"
      "       ameq-autoeq [options] --batch DIR_OR_LIST --out OUTDIR\n"
      "\n"
      "Fits bell filters and an FIR correction to a loudspeaker-in-room measurement.\n"
      "INPUT is an impulse response (WAV, FLAC, AIFF or another file libsndfile reads, at any\n"
      "sample rate; below 88200 Hz it is fitted at 48000 Hz, else at 96000 Hz) or a\n"
      "frequency-response text file (frequency Hz, level dB, optional phase degrees per row;\n"
      "separated by spaces, tabs, commas or semicolons, with decimal points, or decimal commas\n"
      "between semicolons, tabs or spaces; UTF-8 or UTF-16). '-' reads standard input.\n"
      "Without INPUT a built-in room measurement at 48000 Hz is used.\n"
      "\n"
      "options:\n"
      "  --fs HZ            analysis rate for text input: 48000 (default) or 96000\n"
      "  --columns F,L[,P]  text input: the columns of frequency, level and phase\n"
      "                     (default 1,2 and 3 when the third is a number that\n"
      "                     no heading names as something other than a phase)\n"
      "  --channel N        audio input: the channel to read, 1 = first (default 1)\n"
      "  --bells N          largest number of bells (default 10)\n"
      "  --band LO HI       correction band in Hz (default 20 20000); a text response\n"
      "                     narrows it to its first and last points, with a note\n"
      "                     (no level is extrapolated beyond them)\n"
      "  --tilt DB          target tilt over the band in dB per octave (default 0)\n"
      "  --smoothing OCT    smoothing width in octaves, e.g. 1/6 (default), 1/3\n"
      "  --max-q Q          largest Q written for a bell (default 10)\n"
      "  --max-boost DB     largest boost of all bells together in dB; 0 gives cuts\n"
      "                     only (default 6)\n"
      "  --rolloff DB       band ends lying this far below the passband level are a\n"
      "                     roll-off and are not corrected (default 20)\n"
      "  --kind K           what was measured: room (default: a loudspeaker at the seat;\n"
      "                     fine detail below the transition, the broad balance above\n"
      "                     it), nearfield (close or gated: the whole band in detail)\n"
      "                     or headphone (the whole band in detail, nothing held back)\n"
      "  --transition HZ    room: the top of the modal range (default: twice the\n"
      "                     Schroeder frequency of the impulse response's reverberation\n"
      "                     time in a 50 m3 room, within 200 - 500 Hz; 350 without one)\n"
      "  --null-depth DB    room, nearfield: a dip this deep below its surroundings ...\n"
      "  --null-width OCT   ... and at most this wide at half depth is a null and gets\n"
      "                     no boost (default 6 dB, 1/3 octave)\n"
      "  --fir-taps N       FIR correction length, even, 0 for none (default 4096)\n"
      "  --fir-mode M       minimum (5, default), linear (4: lead of half the taps),\n"
      "                     energy (3), 1 or 2 (energy rule variants), 0 (lead 0)\n"
      "  --out DIR          output directory (default ameq-out)\n"
      "  --json FILE        also write the summary as JSON to FILE\n"
      "  --average DOMAIN   several INPUTs (positions) are levelled each and averaged\n"
      "                     as db, amplitude or power (default power); the bells are\n"
      "                     fitted to the average, no FIR\n"
      "  --weights W,...    one weight per INPUT for the average (default equal)\n"
      "  --batch DIR|LIST   fit every measurement of a folder (or named in a list, one\n"
      "                     a line) on its own, into OUTDIR/NAME, with OUTDIR/summary.csv;\n"
      "                     exit status 1 if any of them failed\n"
      "  --jobs N           batch workers (default one per core)\n"
      "  --help             this text\n"
      "  --version          the program's version\n"
      "\n"
      "Writes DIR/bells.txt, DIR/fir.wav, DIR/response.csv and DIR/response.svg as one set:\n"
      "all of them, or on failure none (the files there before are left unchanged).\n"
      "Results go to standard output, notes and warnings to standard error.\n"
      "Exit status: 0 done, 2 bad input (nothing written), 1 other failure.\n";
}

std::string versionText() { return std::string("ameq-autoeq ") + AMEQ_VERSION_STRING + "\n"; }

}  // namespace autoeq
