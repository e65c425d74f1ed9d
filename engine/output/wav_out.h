// A mono 32-bit float WAV file in memory, as the equaliser programs that take an FIR read it.
#pragma once

#include <string>
#include <vector>

namespace autoeq {

// RIFF/WAVE with a fmt chunk (IEEE float, one channel), a fact chunk (the frames) and a PEAK chunk
// (version 1, the largest magnitude and its frame, time stamp 0 so that the same FIR gives the same
// bytes), then the samples as floats, rounded from the doubles, otherwise as they are.
std::string floatWavBytes(const std::vector<double>& samples, int fs);

}  // namespace autoeq
