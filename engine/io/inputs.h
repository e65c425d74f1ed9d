// Impulse responses at any rate made ready for the pass: resampled to the fit rate when they are
// not at it, their own rate kept for what is written (the bells' standard form, the FIR resampled
// back), with the notes a file's header and samples raise.
#pragma once

#include <string>

#include "io/wav_io.h"
#include "pass/prepare.h"

namespace autoeq {

// An impulse response as read from a file (or given at a rate): resampled to fitRate(ir.fs) with
// resampleWhole when it is not at it; notes on a short or unfinished file, clipping and the
// resampling. Throws InputError for a rate outside 8000 .. 768000 Hz.
LoadedInput impulseFileInput(ImpulseResponse ir, const std::string& name);

}  // namespace autoeq
