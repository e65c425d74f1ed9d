/*
 * Turns the command line into one Options value and builds the help and version texts.
 * parseOptions walks the arguments once: names known to the engine's option table go to setOption,
 * the tool's own go to setToolOption, and what remains is an input. Values are drawn through one
 * closure that can move the walk forward. Rules that join several options are tested after the
 * walk, so they hold whatever order the options came in. Problems found here leave as InputError,
 * which main prints before returning status 2.
 */
#include "options.h"

#include <algorithm>
#include <functional>
#include <string>

#include <ameq_version.h>

#include "errors.h"
#include "input/numbers.h"
#include "several/average.h"

namespace autoeq {

namespace {

[[noreturn]] void fail(const std::string& option, const std::string& problem) {
  throw InputError(option + ": " + problem);
}

// The tool's own options, for help: name, value form, text.
struct ToolOption {
  const char* name;
  const char* valueForm;
  const char* help;
};

// Feeds the help text only: a new row here is not parsed until setToolOption or parseOptions
// handles its name too. An empty value form leaves the name alone in the listing.
const ToolOption kToolOptions[] = {
    {"out", "DIR", "output directory (default " AMEQ_DEFAULT_OUT_DIR ")"},
    {"json", "FILE", "also write the summary as JSON to FILE"},
    {"weights", "W,...", "one weight per INPUT for the average (default equal)"},
    {"batch", "DIR|LIST",
     "fit every measurement of a folder (or named in a list, one a line) on\n"
     "its own, into OUTDIR/NAME, with OUTDIR/summary.csv; exit status 1 if\nany of them failed"},
    {"jobs", "N", "batch workers (default one per core)"},
    {"help", "", "this text"},
    {"version", "", "the program's version"},
};

// The options of several inputs and of batch runs, against the inputs given.
void checkSeveralInputs(const Options& o) {
  if (!o.batch.empty() && !o.inputs.empty())
    fail("--batch", "takes its inputs from the folder or list; no input file may be given beside it");
  // Zero can stand for "not given" because setToolOption refuses anything below 1.
  if (o.jobs != 0 && o.batch.empty()) fail("--jobs", "is for --batch runs");
  if (!o.jsonPath.empty() && (!o.batch.empty() || o.inputs.size() > 1))
    fail("--json", "is for a single input (an average or a batch writes its figures as CSV)");
  int stdinCount = 0;
  for (const auto& in : o.inputs) stdinCount += in == "-";
  if (stdinCount > 1) fail("-", "standard input can be read once only");
  // Batch runs land here too, since they have no inputs by now, so --average and --weights are
  // refused beside --batch as well.
  if (o.inputs.size() < 2) {
    if (o.engine.isGiven("average")) fail("--average", "needs two or more inputs");
    if (!o.weights.empty()) fail("--weights", "needs two or more inputs");
  } else if (!o.weights.empty() && o.weights.size() != o.inputs.size()) {
    fail("--weights", std::to_string(o.weights.size()) + " weights for " + std::to_string(o.inputs.size()) + " inputs");
  }
}

// One tool option with its value; false when arg is not one.
bool setToolOption(Options& o, const std::string& arg, const std::function<std::string()>& value) {
  if (arg == "--out") {
    o.outDir = value();
    if (o.outDir.empty()) fail(arg, "the output directory name is empty");
  } else if (arg == "--json") {
    o.jsonPath = value();
    if (o.jsonPath.empty()) fail(arg, "the file name is empty");
  } else if (arg == "--weights") {
    o.weights = parseWeights(value());
  } else if (arg == "--batch") {
    o.batch = value();
    if (o.batch.empty()) fail(arg, "the folder or list name is empty");
  } else if (arg == "--jobs") {
    const std::string text = value();
    if (!parseInt(text, o.jobs)) fail(arg, "'" + text + "' is not a whole number");
    if (o.jobs < 1 || o.jobs > 1024) fail(arg, "the number of workers must lie in 1 .. 1024");
  } else {
    return false;
  }
  return true;
}

// "  --name FORM" and the help text beside it from column 21, its words wrapped at column 79.
std::string helpEntry(const std::string& name, const std::string& form, const std::string& help) {
  constexpr std::size_t kIndent = 21, kWidth = 79;
  std::string out = "  --" + name + (form.empty() ? "" : " " + form);
  // A heading of 20 or more characters gets a line of its own, as no blank would be left before
  // the help column. "  --json FILE" has 13, so its help starts on the same line. The last, still
  // open line is then moved from out to line and padded to the indent.
  if (out.size() >= kIndent - 1) out += "\n";
  std::string line = out.substr(out.rfind('\n') + 1);
  out.resize(out.size() - line.size());
  line.resize(kIndent, ' ');
  std::size_t pos = 0, lineWords = 0;
  while (pos < help.size()) {
    const std::size_t start = help.find_first_not_of(" \n", pos);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(help.find_first_of(" \n", start), help.size());
    const std::string word = help.substr(start, end - start);
    // The 1 is the blank before the word: at 70 characters a word of 8 still fits (79), one of 9
    // wraps. The first word on a line is placed whatever its length, so an overlong word cannot
    // leave an empty line behind.
    if (lineWords > 0 && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = std::string(kIndent, ' ');
      lineWords = 0;
    }
    line += (lineWords++ ? " " : "") + word;
    pos = end;
  }
  return out + line + "\n";
}

}  // namespace

Options parseOptions(int argc, const char* const* argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string inlineValue;
    bool hasInline = false;
    if (arg.rfind("--", 0) == 0) {
      // Splits at the first '=' only, so "--out=a=b" gives the value "a=b". An argument without
      // the leading "--", such as a file named a=b.wav, stays whole.
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    // The next value of an option: inline after '=' or the following argument.
    std::function<std::string()> value = [&]() -> std::string {
      // Clearing the flag marks the inline value as used, which the test at the end of the loop
      // relies on. Otherwise i, captured by reference, moves on so the loop does not see the value
      // again; it is taken even if it starts with '-', which lets "--json -" work.
      if (hasInline) {
        hasInline = false;
        return inlineValue;
      }
      if (i + 1 >= argc) fail(arg, "needs a value");
      return argv[++i];
    };
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2) : std::string();
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (name == "band") {
      if (hasInline) fail(arg, "takes two values, given as separate arguments");
      // Read in a statement of its own: two value() calls within one expression could run in
      // either order and swap the limits. "--band 40 300" reaches setOption as "40 300".
      const std::string lo = value();
      setOption(o.engine, name, lo + " " + value());
    } else if (!name.empty() && findOption(name)) {
      setOption(o.engine, name, value());
    } else if (setToolOption(o, arg, value)) {
    } else if (arg.size() > 1 && arg[0] == '-') {  // "-" alone is standard input
      fail(arg, "unknown option (see --help)");
    } else {
      if (o.inputs.empty()) o.input = arg;
      o.inputs.push_back(arg);
    }
    // An inline value that no branch has drawn belongs to an option without one, such as
    // "--help=1".
    if (hasInline) fail(arg, "takes no value");
  }
  checkSeveralInputs(o);
  return o;
}

std::string usageText() {
  std::string s =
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
      "options:\n";
  // Names, forms and defaults come from the engine's own table, so a change there shows up in the
  // help without an edit here.
  for (const OptionInfo& e : optionTable())
    s += helpEntry(e.name, e.valueForm, std::string(e.help) + " (default " + e.defaultText + ")");
  for (const ToolOption& t : kToolOptions) s += helpEntry(t.name, t.valueForm, t.help);
  s += "\n"
       "Writes into DIR the files --formats names (with several INPUTs also positions.csv,\n"
       "and the --json file) as one set: all of them, or on failure none (the files there\n"
       "before are left unchanged). A run killed while it commits is completed by the next\n"
       "run into DIR.\n"
       "Results go to standard output, notes and warnings to standard error.\n"
       "Exit status: 0 done, 2 bad input (nothing written), 1 other failure,\n"
       "130 / 143 / 129 interrupted by SIGINT / SIGTERM / SIGHUP (no set left half-written).\n";
  return s;
}

std::string versionText() { return std::string("ameq-autoeq ") + AMEQ_VERSION_STRING + "\n"; }

}  // namespace autoeq
