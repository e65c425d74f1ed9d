// ameq-autoeq: fits bell filters and an FIR correction to a loudspeaker-in-room measurement with
// the auto-EQ engine, and writes them with the analysed curves and a plot. It reads, calls the
// engine, writes the set.
#include <cstdio>
#include <string>
#include <vector>

#include "errors.h"
#include "files.h"
#include "output_paths.h"
#include "options.h"
#include "output/outputs.h"
#include "several.h"
#include "signals.h"

using namespace autoeq;

namespace {

int runSingleInput(const Options& o) {
  SinglePlan plan = planSingle(loadInput(o.input, o.engine), o.engine);
  // "--json -": the JSON on standard output and nothing else there; the report goes to standard error.
  const bool jsonToStdout = o.jsonPath == "-";
  const std::string jsonPath = jsonToStdout ? std::string() : o.jsonPath;
  checkOutputs(o.outDir, jsonPath, {o.input});
  OutputSet set(o.outDir);
  set.prepare();
  try {
    if (!jsonPath.empty()) set.prepareFile(jsonPath, "the --json file");  // one of the set
    printNotes(set.notes());
    printNotes(plan.input.notes);
    const Run run = runSingle(std::move(plan));
    printNotes(run.passNotes);
    fillSet(set, run);
    std::string text;
    if (!jsonPath.empty()) {
      renderOutput(run, "summary.json", set.paths(), text);
      set.writePath(jsonPath, std::move(text));
    }
    const std::vector<std::string> files = set.commit();
    noteCommitted(set, run);
    std::vector<std::string> shown;  // the terminal sees printable names; the JSON the paths themselves
    for (const auto& f : files) shown.push_back(displayName(f));
    renderOutput(run, "report.txt", shown, text);
    std::fputs(text.c_str(), jsonToStdout ? stderr : stdout);
    if (jsonToStdout) {
      renderOutput(run, "summary.json", files, text);
      std::fflush(stderr);
      std::fputs(text.c_str(), stdout);
    }
  } catch (...) {
    set.abandon();  // no empty output folder left behind
    throw;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  installInterruptHandling();  // before any other thread
  try {
    const Options o = parseOptions(argc, argv);
    if (o.help) {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
    if (o.version) {
      std::fputs(versionText().c_str(), stdout);
      return 0;
    }
    if (!o.batch.empty()) return runBatchCommand(o);
    if (o.inputs.size() > 1) return runAverageCommand(o);
    return runSingleInput(o);
  } catch (const InputError& e) {
    // Messages may quote options and file contents: printable characters only.
    std::fprintf(stderr, "ameq-autoeq: %s\n", printable(e.what(), 4000).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ameq-autoeq: %s\n", printable(e.what(), 4000).c_str());
    return 1;
  }
}
