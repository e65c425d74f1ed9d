// The C interface built without the I/O layer's audio files (the WebAssembly module): its
// resampler alone, so that a measurement's FIR is written at every equaliser rate as the tool
// writes it.
#include "api/objects.h"
#include "io/resample.h"

autoeq::Resampler autoeq::interfaceResampler() noexcept { return resample; }
