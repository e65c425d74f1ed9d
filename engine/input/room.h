// Deterministic room measurements: the impulse response of a loudspeaker in a room as a
// measurement would show it, built from a direct sound, a few early reflections, low-frequency
// room modes and a diffuse, exponentially decaying tail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace autoeq {

struct Reflection {
  double delayMs;  // after the direct sound
  double gain;     // relative to the direct sound at low frequencies (negative: inverted)
  double spreadMs; // duration of the reflected pulse: absorbing or diffusing surfaces return the
                   // treble weaker (a Hann pulse of this length, first null at 2/spreadMs kHz)
};

struct RoomMode {
  double freqHz;
  double levelDb;  // peak (positive) or dip (negative) it makes against the direct sound
  double q;        // resonance quality; decay time constant q/(pi f)
};

struct RoomLayout {
  std::string name;
  std::uint64_t seed;          // of the diffuse tail
  double directMs;             // arrival of the direct sound
  std::vector<Reflection> reflections;
  std::vector<RoomMode> modes;
  double tailStartMs;          // onset of the diffuse tail after the direct sound
  double rt60Ms;               // reverberation time of the tail
  double tailEnergy;           // energy of the tail relative to the direct sound
  double schroederHz;          // below it the room is modal, not diffuse: the tail is high-passed there
  double noiseFloorDb;         // background noise of the measurement, RMS re the direct sound's peak
};

// Layout 0 is the program's built-in measurement; 1 and 2 are other rooms (other seeds and mode
// layouts) used to check the pass.
RoomLayout roomLayout(int which);

// The impulse response of a layout: n samples at fs.
std::vector<double> synthesizeRoom(const RoomLayout& room, int fs, int n);

}  // namespace autoeq
