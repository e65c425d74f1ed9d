#include "several.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "average.h"
#include "bell_text.h"
#include "errors.h"
#include "outputs.h"
#include "positions.h"

namespace autoeq {

namespace {

void makeDirectories(const std::string& dir) {
  std::string path;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    path = dir.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
      throw RunError(path + ": cannot create the output directory (" + std::strerror(errno) + ")");
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw RunError(dir + ": is not a directory");
}

Options forInput(const Options& o, const std::string& input) {
  Options one = o;
  one.input = input;
  one.inputs = {input};
  one.batch.clear();
  one.jobs = 0;
  one.weights.clear();
  one.averageGiven = false;
  return one;
}

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string renderPositionsCsv(const AverageRun& run) {
  std::string s = "position,weight,level_db,arrival_ms,rms_before_db,rms_after_db,made_worse\n";
  char b[200];
  for (const auto& p : run.positions) {
    s += csvField(p.name);
    if (p.impulse)
      std::snprintf(b, sizeof b, ",%.6f,%.3f,%.3f,%.3f,%.3f,%s\n", p.weight, p.passbandDb, p.arrivalMs, p.rmsBefore,
                    p.rmsAfter, p.madeWorse() ? "yes" : "no");
    else
      std::snprintf(b, sizeof b, ",%.6f,%.3f,,%.3f,%.3f,%s\n", p.weight, p.passbandDb, p.rmsBefore, p.rmsAfter,
                    p.madeWorse() ? "yes" : "no");
    s += b;
  }
  return s;
}

int runAverageCommand(const Options& o, const SingleInputSteps& steps) {
  AverageDomain domain = AverageDomain::Power;
  parseAverageDomain(o.average, domain);
  const std::vector<double> weights = positionWeights(o.weights, o.inputs.size());

  // Every input read and checked as a single one would be.
  std::vector<LoadedInput> loaded;
  PassConfig cfg;
  bool first = true;
  for (const auto& path : o.inputs) {
    const Options one = forInput(o, path);
    LoadedInput in = steps.load(one);
    Options check = one;
    check.firTaps = 0;
    const PassConfig c = steps.configure(check, in);
    if (first) {
      cfg = c;
      cfg.bandLo = o.bandLo;
      cfg.bandHi = o.bandHi;
      first = false;
    }
    // A text response's range is the average's business (it names what does not cover the band);
    // an impulse response's band follows from its rate, as for a single input.
    if (!in.m.ir.empty()) {
      cfg.bandLo = std::max(cfg.bandLo, c.bandLo);
      cfg.bandHi = std::min(cfg.bandHi, c.bandHi);
    }
    loaded.push_back(std::move(in));
  }
  cfg.firTaps = 0;
  for (const auto& in : loaded)
    if (in.m.fs != loaded.front().m.fs)
      throw InputError(in.name + " is analysed at " + std::to_string(in.m.fs) + " Hz, " + loaded.front().name + " at " +
                       std::to_string(loaded.front().m.fs) + " Hz: the positions of an average must share a rate");

  for (const auto& in : loaded)
    for (const auto& n : in.notes) std::fprintf(stderr, "%s\n", n.c_str());
  std::printf("ameq-autoeq: %zu positions averaged in %s, %d Hz, %d-point analysis (%.2f Hz bins)\n", loaded.size(),
              averageDomainName(domain), loaded.front().m.fs, analysisSize(loaded.front().m.fs),
              static_cast<double>(loaded.front().m.fs) / analysisSize(loaded.front().m.fs));
  for (std::size_t i = 0; i < loaded.size(); ++i)
    std::printf("  %s, weight %.3f\n", loaded[i].m.description.c_str(), weights[i]);
  std::fflush(stdout);

  std::vector<PositionInput> positions;
  for (auto& in : loaded) positions.push_back({in.name, std::move(in.m)});
  const AverageRun run = runAveragePass(positions, weights, domain, cfg, [](const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  });
  const PassResult& r = run.result;
  for (const auto& n : r.notes) std::fprintf(stderr, "note: %s\n", n.c_str());
  for (const auto& p : run.positions)
    if (p.madeWorse())
      std::fprintf(stderr, "warning: %s deviates more through the bells: %.2f dB -> %.2f dB\n", p.name.c_str(),
                   p.rmsBefore, p.rmsAfter);

  // Everything is computed; now the files, each whole or not at all.
  makeDirectories(o.outDir);
  const std::string dir = o.outDir.back() == '/' ? o.outDir : o.outDir + "/";
  std::vector<std::vector<double>> faint;
  for (const auto& p : run.positions) faint.push_back(p.smoothedDb);
  char rms[160];
  std::snprintf(rms, sizeof rms, " bells, RMS deviation of the %s average %.2f -> %.2f dB (%g - %g Hz)",
                averageDomainName(domain), r.rmsBefore, r.rmsAfter, r.bandLo, r.bandHi);
  const std::string title = "ameq-autoeq: " + std::to_string(run.positions.size()) + " positions, " +
                            std::to_string(r.bells.size()) + rms;
  std::vector<std::string> files;
  writeTextAtomically(dir + "bells.txt", formatBellFile(r.bells, r.fs, preampFor(r.bellPeakDb)));
  files.push_back(dir + "bells.txt");
  writeTextAtomically(dir + "response.csv", renderCsv(r));
  files.push_back(dir + "response.csv");
  writeTextAtomically(dir + "positions.csv", renderPositionsCsv(run));
  files.push_back(dir + "positions.csv");
  writeTextAtomically(dir + "response.svg", renderSvg(r, title, faint));
  files.push_back(dir + "response.svg");
  std::remove((dir + "fir.wav").c_str());  // an FIR of an earlier single run does not belong to these bells
  std::fputs(renderSummary(r, cfg, files).c_str(), stdout);
  std::fputs(renderPositionReport(run).c_str(), stdout);
  return 0;
}

int runBatchCommand(const Options& o, const SingleInputSteps& steps) {
  const std::vector<BatchJob> jobs = planBatch(batchInputs(o.batch), o.outDir);
  makeDirectories(o.outDir);
  const BatchReport report =
      runBatch(jobs,
               [&](const BatchJob& job) {
                 Options one = forInput(o, job.input);
                 one.outDir = job.outDir;
                 return steps.fitInto(one);
               },
               o.jobs, stderr);
  const std::string dir = o.outDir.back() == '/' ? o.outDir : o.outDir + "/";
  writeTextAtomically(dir + "summary.csv", renderBatchCsv(report));
  std::printf("batch: %zu measurements, %d failed, %.1f s on %d workers (%.2f measurements/s); summary in %s\n",
              jobs.size(), report.failed, report.seconds, report.workers,
              report.seconds > 0 ? static_cast<double>(jobs.size()) / report.seconds : 0.0,
              (dir + "summary.csv").c_str());
  return report.failed ? 1 : 0;
}

}  // namespace autoeq
