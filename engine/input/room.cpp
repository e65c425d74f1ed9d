#include "input/room.h"

#include <algorithm>
#include <cmath>

#include "biquad_section.h"
#include "constants.h"
#include "room_synthesis.h"

namespace autoeq {

namespace {

// The built-in measurement's noise: splitmix64, so it is the same on every machine and run.
struct RoomNoise : SplitMix64 {
  // Box-Muller, one value per call.
  double gaussian() {
    const double u1 = uniform(), u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }
};

}  // namespace

RoomLayout roomLayout(int which) {
  switch (which) {
    case 1:
      return {"room 1", 0x5eed0001ull, 3.0,
              {{2.6, 0.25, 0.15}, {4.4, -0.15, 0.2}, {7.7, 0.15, 0.3}, {10.9, 0.12, 0.3}, {16.0, 0.1, 0.4}},
              {{31.0, 8.0, 6.0}, {49.0, -6.0, 7.0}, {88.0, 10.0, 12.0}, {143.0, 5.0, 8.0}},
              12.0, 380.0, 0.4, 200.0, -82.0};
    case 2:
      return {"room 2", 0x5eed0002ull, 1.5,
              {{4.1, 0.25, 0.2}, {6.3, 0.18, 0.25}, {9.2, -0.15, 0.3}, {14.8, 0.12, 0.4}},
              {{46.0, 11.0, 9.0}, {63.0, 6.0, 6.0}, {97.0, -7.0, 8.0}, {236.0, 4.0, 10.0}},
              9.0, 520.0, 0.6, 160.0, -88.0};
    default:
      return {"built-in room", 0x5eed0000ull, 2.0,
              {{3.4, 0.25, 0.15}, {5.9, 0.18, 0.2}, {8.1, 0.15, 0.3}, {13.5, -0.12, 0.4}},
              {{38.0, 9.0, 8.0}, {71.0, 6.0, 10.0}, {109.0, -7.0, 7.0}, {187.0, 5.0, 9.0}},
              10.0, 450.0, 0.5, 180.0, -85.0};
  }
}

namespace {

// Adds v at sample i when it lies within x.
void addAt(std::vector<double>& x, long i, double v) {
  if (i >= 0 && i < static_cast<long>(x.size())) x[static_cast<std::size_t>(i)] += v;
}

// Each reflection a Hann pulse of its spread with unit area, centred on its arrival.
void addReflections(std::vector<double>& x, const RoomLayout& room, double perMs, long direct) {
  for (const auto& r : room.reflections) {
    const long at = direct + std::lround(r.delayMs * perMs);
    const long len = std::max(1L, std::lround(r.spreadMs * perMs));
    addHannPulse(x, at, r.gain, len);
  }
}

// A mode as a decaying cosine a*exp(-t/tau)*cos(2 pi f t) from the direct sound on: near its
// frequency it adds a*tau/2 (tau in samples) to the direct sound's unit response, so that
// a = 2(10^(L/20) - 1)/tau gives a peak of L dB; a dip takes the cosine inverted with
// a*tau/2 = 1 - 10^(L/20).
void addModes(std::vector<double>& x, const RoomLayout& room, int fs, long direct) {
  const auto n = static_cast<long>(x.size());
  for (const auto& m : room.modes) {
    const double tau = m.q / (kPi * m.freqHz) * fs;
    const double lin = std::pow(10.0, m.levelDb / 20.0);
    const double a = m.levelDb >= 0 ? 2.0 * (lin - 1.0) / tau : -2.0 * (1.0 - lin) / tau;
    const double w = 2.0 * kPi * m.freqHz / fs;
    for (long i = direct; i < n; ++i) {
      const double t = static_cast<double>(i - direct);
      const double env = std::exp(-t / tau);
      if (env < 1e-9) break;
      x[static_cast<std::size_t>(i)] += a * env * std::cos(w * t);
    }
  }
}

// In place: the second-order Butterworth high-pass at fc; returns the energy of the result.
double highPass(std::vector<double>& v, double fc, int fs) {
  butterworth(v, fc, fs, true);
  double energy = 0;
  for (const double y : v) energy += y * y;
  return energy;
}

// The diffuse tail: Gaussian noise under an exponential decay of rt60 (60 dB), faded in over
// 10 ms, high-passed at the Schroeder frequency, scaled to the requested energy.
void addTail(std::vector<double>& x, const RoomLayout& room, int fs, long direct, RoomNoise& rng) {
  const double perMs = fs / 1000.0;
  const long start = direct + std::lround(room.tailStartMs * perMs);
  const double tauE = room.rt60Ms * perMs / std::log(1000.0);  // amplitude time constant
  const double fade = 10.0 * perMs;
  std::vector<double> tail;
  for (long i = start; i < static_cast<long>(x.size()); ++i) {
    const double t = static_cast<double>(i - start);
    const double ramp = t < fade ? 0.5 - 0.5 * std::cos(kPi * t / fade) : 1.0;
    tail.push_back(rng.gaussian() * std::exp(-t / tauE) * ramp);
  }
  const double energy = highPass(tail, room.schroederHz, fs);
  const double scale = energy > 0 ? std::sqrt(room.tailEnergy / energy) : 0.0;
  for (std::size_t j = 0; j < tail.size(); ++j) addAt(x, start + static_cast<long>(j), scale * tail[j]);
}

}  // namespace

std::vector<double> synthesizeRoom(const RoomLayout& room, int fs, int n) {
  std::vector<double> x(static_cast<std::size_t>(n > 0 ? n : 0), 0.0);
  const double perMs = fs / 1000.0;
  const long direct = std::lround(room.directMs * perMs);
  addAt(x, direct, 1.0);
  addReflections(x, room, perMs, direct);
  addModes(x, room, fs, direct);
  RoomNoise rng{{room.seed}};
  addTail(x, room, fs, direct, rng);
  // The measurement's background noise, from the first sample on.
  const double floor = std::pow(10.0, room.noiseFloorDb / 20.0);
  for (double& v : x) v += floor * rng.gaussian();
  return x;
}

}  // namespace autoeq
