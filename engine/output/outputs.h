// Every output of a run, by the name of its format: the files of a set, the summary for programs
// and the report for a terminal.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace autoeq {

// The formats, in the order a set lists them.
const std::vector<std::string>& outputFormats();

// The output of a run in a format ("bells.txt", "response.csv", "response.svg", "fir.wav",
// "positions.csv", "summary.json", "report.txt"); files are the paths of a written set, which
// "summary.json" and "report.txt" list. False for an unknown format, or one the run has none of
// (fir.wav without an FIR, positions.csv for a single input).
bool renderOutput(const Run& run, const std::string& format, const std::vector<std::string>& files, std::string& out);

// The per-position table written beside the average's outputs: name, weight, level, arrival,
// figures before and after, and whether the bells made that position worse.
std::string renderPositionsCsv(const AverageRun& run);

}  // namespace autoeq
