// The C interface built without the I/O layer (the WebAssembly module): no resampler, so a
// measurement's FIR is written at its fit rate alone.
#include "api/objects.h"

autoeq::Resampler autoeq::interfaceResampler() noexcept { return nullptr; }
