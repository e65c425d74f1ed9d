// Batch runs: one fit per measurement over a folder or a list of files, on all cores.
//
// Each input is fitted on its own by a worker (one fit per worker at a time); the fit of one
// input writes its own output folder, whole or not at all, and a fit that fails is reported and
// the others go on. Before the workers start, the transforms of every size a pass can use are
// run once on this thread, so that no table is built while workers transform concurrently.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace autoeq {

// One measurement of a batch and the folder its outputs go to.
struct BatchJob {
  std::string input;   // path as given (a list's relative paths taken from the list's folder)
  std::string outDir;  // OUTDIR/NAME, NAME the file's name without its extension, made unique
};

// The inputs of a batch: the measurement files of a folder (WAV, text and CSV responses by their
// extension, hidden files skipped), in order of name; or the files a list names, one a line
// (blank lines and lines starting with '#' skipped; relative paths from the list's folder).
// Throws InputError naming the folder or the list and the problem (none found, unreadable).
std::vector<std::string> batchInputs(const std::string& dirOrList);

// The batch's summary in OUTDIR.
constexpr const char* kBatchSummaryName = "summary.csv";

// The jobs for those inputs with their output folders under outRoot: NAME is the input's file name
// without its extension, separators and control characters replaced by '_', a leading '.' by
// "_." and a name of dots only by "input"; names that differ from one taken before only in case,
// or that are the summary's, become NAME-2, NAME-3, ...
std::vector<BatchJob> planBatch(const std::vector<std::string>& inputs, const std::string& outRoot);

// Before the fits: refuses (InputError) OUTDIR when it is the folder the batch reads, an output
// folder that leads outside OUTDIR (through a symbolic link), and outputs that are inputs.
void checkBatchPlan(const std::string& dirOrList, const std::string& outRoot, const std::vector<BatchJob>& jobs);

// What a fit reports for the summary.
struct FitSummary {
  int bells = 0;
  double rmsBefore = 0, rmsAfter = 0;  // headline figure without and through the bells, dB
  std::vector<std::string> notes;      // for standard error, after the input's name
};

struct BatchOutcome {
  BatchJob job;
  bool ok = false;
  FitSummary summary;
  std::string message;  // why it failed
};

struct BatchReport {
  std::vector<BatchOutcome> outcomes;  // in the order of the jobs
  int failed = 0;
  int workers = 0;
  double seconds = 0;
};

// Fits one job and writes its folder; throws (anything derived from std::exception) on failure.
using FitJob = std::function<FitSummary(const BatchJob&)>;

// Warms the library's transform tables for every size up to 2^maxLog2 in both directions.
void warmTransforms(int maxLog2);

// Runs the jobs on `workers` threads (0: one per core), at most one fit per worker, after
// warmTransforms(warmLog2) on this thread. After each fit
// its notes or its failure and a progress line go to `progress` (when not null): files done of
// all, failed, time left; on a terminal the progress line is rewritten in place.
BatchReport runBatch(const std::vector<BatchJob>& jobs, const FitJob& fit, int workers, std::FILE* progress,
                     int warmLog2 = 18);

// The log2 of the largest transform a pass with FIR taps `firTaps` runs: 4 times the analysis
// size at 96 kHz (the grid bells and FIR are checked on), or 32 times the FIR as written, which is
// resampled to the input's rate (up to twice the fit rate is covered). At most 23.
int largestPassTransformLog2(int firTaps);

// The summary: input, output folder, bells, flat band RMS before and after, status ("ok" or
// "failed: why"), one line per job in the order of the jobs.
std::string renderBatchCsv(const BatchReport& report);

// Time left as the progress line shows it ("1:05", "12 s").
std::string formatDuration(double seconds);

}  // namespace autoeq
