// Impulse responses in and FIR corrections out, as WAV files through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace autoeq {

struct ImpulseResponse {
  std::vector<double> samples;  // first channel, full scale +-1
  int fs = 0;
  int channels = 0;             // of the file
};

// True when the file starts like an audio container (RIFF/RF64 WAV and the other containers
// libsndfile reads) or is named like a WAV file; such a file is read as an impulse response.
bool looksLikeAudio(const std::string& path);

// Reads the first channel of an audio file at 48000 or 96000 Hz. Throws InputError "PATH: problem"
// for a missing or unreadable file, a file that is not audio, another sample rate, no samples, or
// a silent response.
ImpulseResponse readImpulseResponse(const std::string& path);

// Writes a mono 32-bit float WAV, whole or not at all (a temporary file renamed into place).
// Throws RunError when it cannot.
void writeFloatWav(const std::string& path, const std::vector<double>& samples, int fs);

}  // namespace autoeq
