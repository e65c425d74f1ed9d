/*
 * Builds the file by appending to one string, each number byte by byte from the lowest, so the
 * output does not depend on the host's byte order. The samples are read twice, because the peak
 * chunk comes before the data.
 */
#include "output/wav_out.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace autoeq {

namespace {

void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
void putFloat(std::string& s, float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  put32(s, bits);
}

}  // namespace

std::string floatWavBytes(const std::vector<double>& samples, int fs) {
  const auto frames = static_cast<std::uint32_t>(samples.size());
  float peak = 0;
  std::uint32_t peakAt = 0;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const float v = std::fabs(static_cast<float>(samples[i]));
    // Strictly greater, so equal peaks keep the first frame; silence or no samples gives 0 at
    // frame 0.
    if (v > peak) {
      peak = v;
      peakAt = i;
    }
  }
  std::string s = "RIFF";
  // Counts everything after this field: with no samples, 4 + 24 + 12 + 24 + 8 = 72.
  put32(s, 4 + (8 + 16) + (8 + 4) + (8 + 16) + 8 + 4 * frames);
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 3);  // IEEE float
  put16(s, 1);
  put32(s, static_cast<std::uint32_t>(fs));
  put32(s, static_cast<std::uint32_t>(fs) * 4);
  put16(s, 4);
  put16(s, 32);
  s += "fact";
  put32(s, 4);
  put32(s, frames);
  s += "PEAK";
  put32(s, 16);
  put32(s, 1);  // version
  put32(s, 0);  // time stamp
  putFloat(s, peak);
  put32(s, peakAt);
  s += "data";
  put32(s, 4 * frames);
  for (double v : samples) putFloat(s, static_cast<float>(v));
  return s;
}

}  // namespace autoeq
