// Impulse responses and FIRs at another sample rate (libsamplerate); the one part of the I/O layer
// the WebAssembly build carries, to write the FIR at every equaliser rate as the tool does.
#pragma once

#include <cstdint>
#include <vector>

namespace autoeq {

// The same impulse response at another rate (libsamplerate, best-quality sinc), scaled by from/to
// so that its frequency response keeps its level. The kernel spreads every sample over about 143
// samples of the lower rate on either side, so a sample at or near time zero has part of its
// interpolation before time zero. resampleWhole() keeps it: its result starts resampleLead(from, to)
// samples before the input's time zero, covers the input's span (ceil(size * to / from) samples)
// and as many samples as the lead after it, and holds the level of the input (a unit impulse or a
// minimum-phase FIR at sample 0 included) over the band. Time zero falls exactly on sample
// resampleLead() when from / gcd(from, to) is at most 65536 (every common pair of rates), else on
// the nearest sample. from == to returns x unchanged. Throws RunError when the resampler fails.
std::vector<double> resampleWhole(const std::vector<double>& x, int from, int to);

// The sample of resampleWhole()'s result at which the input's time zero lies (0 when from == to).
std::int64_t resampleLead(int from, int to);

// resampleWhole() cut to the input's span: time zero at sample 0, ceil(size * to / from) samples.
// What the kernel puts before time zero is lost, and with it some level where the input has energy
// in its first samples (a unit impulse at sample 0 taken from 48 to 44.1 kHz: -0.15 dB over the
// band, -3.8 dB at 21.5 kHz); a response whose first 160 samples (at the lower rate) are silent
// loses nothing.
std::vector<double> resample(const std::vector<double>& x, int from, int to);

}  // namespace autoeq
