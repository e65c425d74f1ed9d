/*
 * Runs the two commands for several inputs, each turning loaded measurements into a plan, a Run
 * and a committed OutputSet. runAverageCommand merges the inputs into one plan and one set;
 * runBatchCommand gives each job its own set inside the lambda it hands to runBatch, then writes a
 * summary set. An exception while a fit runs or its set is committed abandons that set and is
 * thrown on.
 */
#include "several.h"

#include <cstdio>
#include <mutex>

#include "batch.h"
#include "errors.h"
#include "files.h"
#include "output_paths.h"
#include "output/outputs.h"

namespace autoeq {

int runAverageCommand(const Options& o) {
  // Loading, planning and the output checks come before the set exists, so an error in them has
  // nothing to abandon.
  std::vector<LoadedInput> loaded;
  for (const auto& path : o.inputs) loaded.push_back(loadInput(path, o.engine));
  AveragePlan plan = planAverage(std::move(loaded), o.weights, o.engine);
  checkOutputs(o.outDir, "", o.inputs);
  OutputSet set(o.outDir);
  set.prepare();
  try {
    printNotes(set.notes());
    for (const auto& in : plan.inputs) printNotes(in.notes);
    // The plan is moved away here, so the notes of its inputs have to be printed first.
    const Run run = runAverage(std::move(plan));
    printNotes(run.passNotes);
    fillSet(set, run);
    std::vector<std::string> files;
    for (const auto& f : set.commit()) files.push_back(displayName(f));
    noteCommitted(set, run);
    std::string text;
    renderOutput(run, "report.txt", files, text);
    std::fputs(text.c_str(), stdout);
  } catch (...) {
    set.abandon();
    throw;
  }
  return 0;
}

int runBatchCommand(const Options& o) {
  const std::vector<BatchJob> jobs = planBatch(batchInputs(o.batch), o.outDir);
  checkBatchPlan(o.batch, o.outDir, jobs);
  OutputSet summary(o.outDir);
  summary.prepare();
  printNotes(summary.notes());
  // libsndfile keeps the reason a file could not be opened in one global, so two workers failing
  // at once could each report the other's: every input is read under a lock, where a bad one fails
  // with its own reason.
  std::mutex readLock;
  const BatchReport report = runBatch(
      jobs,
      [&](const BatchJob& job) {
        LoadedInput in;
        {
          // The lock ends with this block, so the fits themselves can run side by side.
          std::lock_guard<std::mutex> g(readLock);
          in = loadInput(job.input, o.engine);
        }
        // Each job gets a copy: erasing "fs" in o.engine itself would change the settings the
        // other jobs read.
        Settings one = o.engine;
        if (!in.m.ir.empty()) one.given.erase("fs");  // --fs is the rate of the text responses among them
        SinglePlan plan = planSingle(std::move(in), one);
        OutputSet set(job.outDir);
        set.prepare();
        try {
          const Run run = runSingle(std::move(plan));
          fillSet(set, run);
          set.commit();
          FitSummary f{static_cast<int>(run.single.bells.size()), run.single.rmsBefore, run.single.rmsAfter,
                       run.planNotes};
          f.notes.insert(f.notes.end(), set.notes().begin(), set.notes().end());
          f.notes.insert(f.notes.end(), run.passNotes.begin(), run.passNotes.end());
          return f;
        } catch (...) {
          set.abandon();
          throw;
        }
      },
      o.jobs, stderr, largestPassTransformLog2(o.engine.pass.firTaps));
  summary.write(kBatchSummaryName, renderBatchCsv(report));
  summary.commit();
  // The rate counts failed jobs too: 12 jobs in 4.0 s give 3.00 measurements/s whatever failed. A
  // time of zero prints 0.00 and avoids the division.
  std::printf("batch: %zu measurements, %d failed, %.1f s on %d workers (%.2f measurements/s); summary in %s\n",
              jobs.size(), report.failed, report.seconds, report.workers,
              report.seconds > 0 ? static_cast<double>(jobs.size()) / report.seconds : 0.0,
              summary.path(kBatchSummaryName).c_str());
  return report.failed ? 1 : 0;
}

}  // namespace autoeq
