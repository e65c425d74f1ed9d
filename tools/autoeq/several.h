// The commands for several measurements: one correction for the average of several positions,
// and batch runs that fit each measurement on its own. They take the single-input program's own
// steps (reading, checking, the whole single run), so that every input follows the single-input
// rules.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch.h"
#include "options.h"
#include "pass/pass.h"

namespace autoeq {

// A measurement read and ready for the pass, as the single-input program loads it.
struct LoadedInput {
  Measurement m;        // at the rate the pass runs at
  std::string name;     // as messages show it
  int inputFs = 48000;  // the input's own rate (an impulse response may be resampled for the pass)
  std::vector<std::string> notes;
};

struct SingleInputSteps {
  // The measurement o.input names. Throws InputError naming it.
  std::function<LoadedInput(const Options& o)> load;
  // The pass settings for it (the band checked against its rate and range). Throws InputError.
  std::function<PassConfig(const Options& o, LoadedInput& in)> configure;
  // The whole single run of o.input into o.outDir, writing nothing to standard output.
  std::function<FitSummary(const Options& o)> fitInto;
};

// ameq-autoeq A B C ...: the average of the positions. Returns the exit status.
int runAverageCommand(const Options& o, const SingleInputSteps& steps);

// ameq-autoeq --batch DIR_OR_LIST --out OUTDIR: 0 when every input was fitted, 1 when any failed.
int runBatchCommand(const Options& o, const SingleInputSteps& steps);

// The per-position table written beside the average's outputs: name, weight, level, arrival,
// figures before and after, and whether the bells made that position worse.
std::string renderPositionsCsv(const struct AverageRun& run);

}  // namespace autoeq
