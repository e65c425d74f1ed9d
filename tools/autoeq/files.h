// The tool's files: a measurement read from a path (or standard input, or the built-in room), and
// a run's outputs written as one set.
#pragma once

#include <string>
#include <vector>

#include "output_set.h"
#include "run/run.h"

namespace autoeq {

// The measurement a path names: "" the built-in room, "-" standard input, else a file, read as an
// impulse response when it looks like audio, else as response text. Throws InputError naming it.
LoadedInput loadInput(const std::string& path, const Settings& s);

// Fills the set with the run's files (bells, FIR or the removal of an old one, curves, an
// average's positions, the plot).
void fillSet(OutputSet& set, const Run& run);

// After the set is committed: the notes on what it removed and on an FIR written at another rate.
void noteCommitted(const OutputSet& set, const Run& run);

// Prints notes on standard error, each after the program's name.
void printNotes(const std::vector<std::string>& notes);

}  // namespace autoeq
