// The commands for several measurements: one correction for the average of several positions,
// and batch runs that fit each measurement on its own. Every input is read as a single input is
// and takes the engine's one path.
#pragma once

#include "options.h"

namespace autoeq {

// ameq-autoeq A B C ...: the average of the positions. Returns the exit status.
int runAverageCommand(const Options& o);

// ameq-autoeq --batch DIR_OR_LIST --out OUTDIR: 0 when every input was fitted, 1 when any failed.
int runBatchCommand(const Options& o);

}  // namespace autoeq
