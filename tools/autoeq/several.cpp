#include "several.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "several/average.h"
#include "output/bell_text.h"
#include "errors.h"
#include "output_paths.h"
#include "output_set.h"
#include "several/positions.h"
#include "output/render.h"
#include "io/wav_io.h"

namespace autoeq {

namespace {

Options forInput(const Options& o, const std::string& input) {
  Options one = o;
  one.input = input;
  one.inputs = {input};
  one.batch.clear();
  one.jobs = 0;
  one.weights.clear();
  one.averageGiven = false;
  one.jsonPath.clear();
  // --fs is the rate of the text responses among the inputs; an impulse response has its own.
  if (input != "-" && looksLikeAudio(input)) one.fsGiven = false;
  return one;
}

std::string fmtHz(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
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
  for (const auto& path : o.inputs) {
    const Options one = forInput(o, path);
    LoadedInput in = steps.load(one);
    Options check = one;
    check.firTaps = 0;
    // Its own notes on the band are replaced by the ones below, which name the input.
    const std::size_t notesBefore = in.notes.size();
    const PassConfig c = steps.configure(check, in);
    in.notes.resize(notesBefore);
    if (loaded.empty()) {
      cfg = c;
      cfg.bandLo = o.bandLo;
      cfg.bandHi = o.bandHi;
    }
    // A text response's range is the average's business (it names what does not cover the band);
    // an impulse response's band follows from its rate, as for a single input.
    if (!in.m.ir.empty()) {
      if (c.bandLo > cfg.bandLo || c.bandHi < cfg.bandHi)
        in.notes.push_back("note: " + in.name + " narrows the band to " + fmtHz(c.bandLo) + " - " + fmtHz(c.bandHi) +
                           " Hz");
      cfg.bandLo = std::max(cfg.bandLo, c.bandLo);
      cfg.bandHi = std::min(cfg.bandHi, c.bandHi);
    }
    loaded.push_back(std::move(in));
  }
  cfg.firTaps = 0;
  if (!(cfg.bandLo < cfg.bandHi)) throw InputError("the inputs' rates leave no common band");

  // One rate for all: the lowest the inputs are fitted at; impulse responses fitted higher are
  // resampled to it as a single input is resampled to its fit rate.
  int fs = loaded.front().m.fs;
  for (const auto& in : loaded) fs = std::min(fs, in.m.fs);
  for (auto& in : loaded) {
    if (in.m.fs == fs) continue;
    if (in.m.ir.empty())
      throw InputError(in.name + ": a frequency response at " + std::to_string(in.m.fs) + " Hz (--fs) among inputs at " +
                       std::to_string(fs) + " Hz; the positions of an average share one rate");
    in.notes.push_back("note: " + in.name + " is resampled to " + std::to_string(fs) + " Hz, the lowest rate among the inputs");
    in.m.ir = resample(in.m.ir, in.m.fs, fs);
    in.m.fs = fs;
    // What it holds near the new Nyquist frequency is the resampler's transition band.
    const double top = 0.95 * (fs / 2);
    in.m.contentHiHz = in.m.contentHiHz > 0 ? std::min(in.m.contentHiHz, top) : top;
  }
  int inputFs = loaded.front().inputFs;
  for (const auto& in : loaded)
    if (in.inputFs != inputFs) inputFs = 0;

  checkSetFolder(o.outDir, {"bells.txt", "fir.wav", "response.csv", "response.svg", "positions.csv"}, o.inputs);
  OutputSet set(o.outDir);
  set.prepare();
  try {
    for (const auto& n : set.notes()) std::fprintf(stderr, "ameq-autoeq: note: %s\n", n.c_str());
    for (const auto& in : loaded)
      for (const auto& n : in.notes) std::fprintf(stderr, "ameq-autoeq: %s\n", n.c_str());
    std::printf("ameq-autoeq: %zu positions averaged in %s, %d Hz, %d-point analysis (%.2f Hz bins)\n", loaded.size(),
                averageDomainName(domain), fs, analysisSize(fs), static_cast<double>(fs) / analysisSize(fs));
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
    for (const auto& n : r.notes) std::fprintf(stderr, "ameq-autoeq: note: %s\n", n.c_str());
    for (const auto& p : run.positions)
      if (p.madeWorse())
        std::fprintf(stderr, "ameq-autoeq: warning: %s deviates more through the bells: %.2f dB -> %.2f dB\n",
                     p.name.c_str(), p.rmsBefore, p.rmsAfter);

    // The set: bells, curves, the positions' table and the plot with the positions behind.
    const double preamp = preampFor(r.bellPeakDb);
    set.write("bells.txt", formatBellFile(r.bells, r.fs, preamp, inputFs));
    set.remove("fir.wav");  // an FIR of an earlier single run does not belong to these bells
    set.write("response.csv", renderCsv(r));
    set.write("positions.csv", renderPositionsCsv(run));
    std::vector<std::vector<double>> faint;
    for (const auto& p : run.positions) faint.push_back(p.smoothedDb);
    char figures[256];
    std::snprintf(figures, sizeof figures,
                  " bells, preamp %.1f dB; flat RMS deviation of the %s average over %s: %.2f dB before, %.2f dB "
                  "with the bells",
                  preamp, averageDomainName(domain), bandText(r.bandLo, r.bandHi).c_str(), r.rmsBefore, r.rmsAfter);
    set.write("response.svg",
              renderSvg(r,
                        "ameq-autoeq: " + std::to_string(run.positions.size()) + " positions\n" +
                            std::to_string(r.bells.size()) + figures,
                        faint));
    const std::vector<std::string> files = set.commit();
    for (const auto& gone : set.removed())
      std::fprintf(stderr, "ameq-autoeq: note: %s of an earlier run removed: an average is corrected by bells only\n",
                   gone.c_str());
    // An average is no impulse response: its mixing time line points to the positions'.
    std::string text = renderSummary(r, cfg, files);
    const std::size_t at = text.find("\n  mixing time");
    if (at != std::string::npos && run.impulseCount > 0)
      text.replace(at + 1, text.find('\n', at + 1) - at, "  mixing time      per impulse response, under positions\n");
    std::fputs(text.c_str(), stdout);
    std::fputs(renderPositionReport(run).c_str(), stdout);
  } catch (...) {
    set.abandon();
    throw;
  }
  return 0;
}

int runBatchCommand(const Options& o, const SingleInputSteps& steps) {
  const std::vector<BatchJob> jobs = planBatch(batchInputs(o.batch), o.outDir);
  checkBatchPlan(o.batch, o.outDir, jobs);
  OutputSet summary(o.outDir);
  summary.prepare();
  for (const auto& n : summary.notes()) std::fprintf(stderr, "ameq-autoeq: note: %s\n", n.c_str());
  // libsndfile keeps the reason a file could not be opened in one global, so two workers failing
  // at once could each report the other's: every input is read once under a lock first, where a
  // bad one fails with its own reason (the read again inside the fit then succeeds).
  std::mutex readLock;
  const BatchReport report =
      runBatch(jobs,
               [&](const BatchJob& job) {
                 Options one = forInput(o, job.input);
                 one.outDir = job.outDir;
                 {
                   std::lock_guard<std::mutex> g(readLock);
                   steps.load(one);
                 }
                 return steps.fitInto(one);
               },
               o.jobs, stderr, largestPassTransformLog2(o.firTaps));
  summary.write(kBatchSummaryName, renderBatchCsv(report));
  summary.commit();
  std::printf("batch: %zu measurements, %d failed, %.1f s on %d workers (%.2f measurements/s); summary in %s\n",
              jobs.size(), report.failed, report.seconds, report.workers,
              report.seconds > 0 ? static_cast<double>(jobs.size()) / report.seconds : 0.0,
              summary.path(kBatchSummaryName).c_str());
  return report.failed ? 1 : 0;
}

}  // namespace autoeq
