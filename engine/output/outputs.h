// Every output of a run, by the name of its format: the files of a set, the summary for programs
// and the report for a terminal.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace autoeq {

// The formats, in the order a set lists them (besides the FIR at each equaliser rate,
// "fir_RATE.wav", which setFiles lists for a run).
const std::vector<std::string>& outputFormats();

// The files of a run's set, in order: the formats the settings ask for that the run has, and
// "fir_RATE.wav" for every equaliser rate its FIR is written at.
std::vector<std::string> setFiles(const Run& run);

// The output of a run in a format ("bells.txt", "response.csv", "response.svg", "fir.wav",
// "positions.csv", the equaliser files "config.txt", "camilladsp.yml", "pipewire-ameq.conf",
// "graphic_eq.txt", "biquads.txt" and "fir_RATE.wav", "summary.json", "report.txt"); files are the
// paths of a written set, which "summary.json" and "report.txt" list. False for an unknown format,
// one the settings (--formats) leave out, or one the run has none of (fir.wav without an FIR,
// positions.csv for a single input).
bool renderOutput(const Run& run, const std::string& format, const std::vector<std::string>& files, std::string& out);

// The per-position table written beside the average's outputs: name, weight, level, arrival,
// figures before and after, and whether the bells made that position worse.
std::string renderPositionsCsv(const AverageRun& run);

}  // namespace autoeq
