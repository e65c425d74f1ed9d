// Command-line options of ameq-autoeq: the engine's (settings/settings.h, with their defaults and
// help) and the tool's own (inputs, output folder, JSON file, several inputs and batch runs).
#pragma once

#include <string>
#include <vector>

#include "settings/settings.h"

namespace autoeq {

#define AMEQ_DEFAULT_OUT_DIR "ameq-out"  // a macro, so that the help text is built from it at compile time
constexpr const char* kDefaultOutDir = AMEQ_DEFAULT_OUT_DIR;

struct Options {
  bool help = false;
  bool version = false;
  Settings engine;                  // every option of the engine
  std::string input;                // the first input: an impulse response (audio) or response text;
                                    // empty: the built-in room; "-": standard input
  std::vector<std::string> inputs;  // every input given; two or more: their average is corrected
  std::string outDir = kDefaultOutDir;
  std::string jsonPath;             // --json: summary for programs; empty: none
  std::vector<double> weights;      // --weights, one per input (empty: equal)
  std::string batch;                // --batch: a folder or a list of measurements, each fitted alone
  int jobs = 0;                     // --jobs: batch workers (0: one per core)
};

// Parses argv; throws InputError naming the option and the problem. Ranges that depend on the
// sample rate (the band against fs/2, the FIR length against the transform) are checked later.
Options parseOptions(int argc, const char* const* argv);

std::string usageText();
std::string versionText();

}  // namespace autoeq
