// Pieces the engine's built-in room measurements are made of (the single room of input/ and the
// seats of room/), each fully specified so that a room gives the same samples on every machine.
#pragma once

#include <cstdint>
#include <vector>

namespace autoeq {

// splitmix64: a small, fully specified generator.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In (0, 1): the top 53 bits, offset by half a step.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }
};

// Adds a Hann pulse of len samples with unit area, times gain, centred on sample centre; what
// falls outside x is dropped.
void addHannPulse(std::vector<double>& x, long centre, double gain, long len);

}  // namespace autoeq
