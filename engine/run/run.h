// A run of the engine, from measurements to a result: planned (the settings checked against the
// measurements, cheap, every input error it can find before any analysis), then run (the pass, or
// the average of several positions). The tool, the C interface and through it Python take this
// one path.
#pragma once

#include <string>
#include <vector>

#include "output/eq_set.h"
#include "pass/pass.h"
#include "pass/prepare.h"
#include "settings/settings.h"
#include "several/positions.h"

namespace autoeq {

struct SinglePlan {
  LoadedInput input;
  PassConfig cfg;
  EqSettings eq;                    // the equaliser files asked for
};

struct AveragePlan {
  std::vector<LoadedInput> inputs;  // at one rate, each with its notes
  std::vector<double> weights;      // summing to 1
  PassConfig cfg;                   // the band every position covers, no FIR
  AverageDomain domain = AverageDomain::Power;
  int fs = 0;                       // the rate the positions share
  int inputFs = 0;                  // their own rate if they share one, else 0
  EqSettings eq;
};

// Throws InputError for settings the measurement cannot meet.
SinglePlan planSingle(LoadedInput in, const Settings& s);
// Every position checked as a single input is (no FIR); the band narrowed to what their rates
// allow; the positions at higher rates resampled to the lowest. weights: as given (empty: equal).
AveragePlan planAverage(std::vector<LoadedInput> inputs, const std::vector<double>& weights, const Settings& s);

struct Run {
  bool average = false;
  PassConfig cfg;
  std::string name;      // the input's, as messages show it; an average: empty
  std::string header;    // the report's opening lines: the measurement or the positions, the analysis
  int inputFs = 0;       // the rate the bells apply at as written (0: the positions differ)
  std::vector<std::string> planNotes;  // the inputs' notes, each "note: " or "warning: ..."
  std::vector<std::string> passNotes;  // the pass's, the same way
  PassResult single;
  AverageRun avg;
  EqOutput eq;           // the equaliser files (output/eq_set.h)
  const PassResult& result() const { return average ? avg.result : single; }
};

// Throws InputError for a measurement the pass cannot use, RunError when a library call could not
// get its memory.
Run runSingle(SinglePlan plan);
Run runAverage(AveragePlan plan);

}  // namespace autoeq
