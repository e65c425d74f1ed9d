// ameq-autoeq: fits bell filters and an FIR correction to a loudspeaker-in-room measurement with
// the auto-EQ engine, and writes them with the analysed curves and a plot. It reads, calls the
// engine, writes the set.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "errors.h"
#include "files.h"
#include "options.h"
#include "output/outputs.h"
#include "several.h"

using namespace autoeq;

namespace {

// The JSON file's folder, prepared beside the set; checked before the analysis: the summary must
// neither stand in a folder's place nor take the place of a file of the set.
struct JsonFile {
  std::string path, base;
  OutputSet folder;
  explicit JsonFile(const std::string& p)
      : path(p), base(p.substr(p.rfind('/') + 1)), folder(p.rfind('/') == std::string::npos ? "." : p.substr(0, p.rfind('/') + 1)) {
    folder.describeAs("the folder of the --json file", "the --json file");
  }
  void prepare(const OutputSet& set) {
    const std::string name = displayName(path);
    folder.prepare();
    struct stat js, sd, jd;
    if (stat(path.c_str(), &js) == 0 && S_ISDIR(js.st_mode)) throw InputError("--json: " + name + " is a folder, not a file");
    const bool sameFolder = stat(set.dir().c_str(), &sd) == 0 && stat(folder.dir().c_str(), &jd) == 0 &&
                            sd.st_dev == jd.st_dev && sd.st_ino == jd.st_ino;
    for (const std::string& file : outputFormats())
      if (sameFolder && base == file) throw InputError("--json: " + name + " is one of the output files");
  }
};

int runSingleInput(const Options& o) {
  SinglePlan plan = planSingle(loadInput(o.input, o.engine), o.engine);
  OutputSet set(o.outDir);
  JsonFile json(o.jsonPath);
  if (!o.jsonPath.empty() && json.base.empty())
    throw InputError("--json: " + displayName(o.jsonPath) + " names a folder, not a file");
  set.prepare();
  try {
    if (!o.jsonPath.empty()) json.prepare(set);
    printNotes(plan.input.notes);
    const Run run = runSingle(std::move(plan));
    printNotes(run.passNotes);
    fillSet(set, run);
    const std::vector<std::string> files = set.commit();
    noteCommitted(set, run);
    std::vector<std::string> shown;  // the terminal sees printable names; the JSON the paths themselves
    for (const auto& f : files) shown.push_back(displayName(f));
    std::string text;
    renderOutput(run, "report.txt", shown, text);
    std::fputs(text.c_str(), stdout);
    if (!o.jsonPath.empty()) {
      renderOutput(run, "summary.json", files, text);
      json.folder.write(json.base, text);
      json.folder.commit();
    }
  } catch (...) {
    set.abandon();  // no empty output folder left behind
    json.folder.abandon();
    throw;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
