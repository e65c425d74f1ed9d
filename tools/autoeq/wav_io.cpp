/*
 * Decides whether a path holds audio, loads one channel of it as doubles, and stores a sample
 * vector as a WAV. Reading reports rejected input as an InputError that starts with the path, so a
 * returned response is non-empty, finite and not all zero. Writing runs libsndfile on a descriptor
 * lent by writeAtomically, and the callback's bool tells it whether the data went out whole.
 */
#include "wav_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "atomic_file.h"
#include "errors.h"

namespace autoeq {

namespace {

bool hasAudioExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "wav" || ext == "wave" || ext == "w64" || ext == "rf64" || ext == "flac" || ext == "aif" ||
         ext == "aiff" || ext == "caf";
}

}  // namespace

// The name is tested before the content, so a missing "x.wav" still yields true and fails later in
// readImpulseResponse with the open error.
bool looksLikeAudio(const std::string& path) {
  if (hasAudioExtension(path)) return true;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {0, 0, 0, 0};
  if (!in.read(magic, 4)) return false;
  const std::string m(magic, 4);
  return m == "RIFF" || m == "RF64" || m == "FORM" || m == "fLaC" || m == "riff" || m == "caff";
}

ImpulseResponse readImpulseResponse(const std::string& path) {
  {
    // Opening with stdio first gives a missing or forbidden file its errno text; a failure in
    // sf_open then points to the content.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) throw InputError(path + ": cannot open (" + std::strerror(errno) + ")");
    std::fclose(probe);
  }
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw InputError(path + ": not an audio file (" + sf_strerror(nullptr) + ")");
  // Closes the handle on each throw below as well as on return.
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{f};

  if (info.samplerate != 48000 && info.samplerate != 96000)
    throw InputError(path + ": sample rate " + std::to_string(info.samplerate) +
                     " Hz is not supported (48000 or 96000 Hz; resample the response first)");
  if (info.channels < 1 || info.frames < 1) throw InputError(path + ": contains no samples");
  // The limit is 67108864 frames, checked before the buffer of frames times channels is allocated.
  if (info.frames > (sf_count_t{1} << 26))
    throw InputError(path + ": too long for an impulse response (" + std::to_string(info.frames) + " samples)");

  ImpulseResponse ir;
  ir.fs = info.samplerate;
  ir.channels = info.channels;
  std::vector<double> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_double(f, frames.data(), info.frames);
  if (got < 1) throw InputError(path + ": no samples could be read (" + sf_strerror(f) + ")");
  // The header may promise more frames than could be read, so the length follows the actual count.
  ir.samples.resize(static_cast<std::size_t>(got));
  // Frames are interleaved: with 2 channels, sample 3 of the first channel is at index 6.
  for (sf_count_t i = 0; i < got; ++i)
    ir.samples[static_cast<std::size_t>(i)] = frames[static_cast<std::size_t>(i) * static_cast<std::size_t>(info.channels)];
  bool silent = true;
  for (double v : ir.samples) {
    if (!std::isfinite(v)) throw InputError(path + ": contains samples that are not finite numbers");
    if (v != 0) silent = false;
  }
  if (silent) throw InputError(path + ": the impulse response is silent (all samples zero)");
  return ir;
}

void writeFloatWav(const std::string& path, const std::vector<double>& samples, int fs) {
  writeAtomically(path, [&](int fd) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = fs;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // SF_FALSE keeps sf_close from closing fd, which belongs to the caller.
    SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!f) return false;
    // Keep the samples as they are: no clipping, no normalisation, no PEAK chunk rescaling.
    sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const bool wrote = sf_writef_double(f, samples.data(), n) == n;
    // Closed even after a short write, since closing also finishes the file and can itself fail.
    const bool closed = sf_close(f) == 0;
    return wrote && closed;
  });
}

}  // namespace autoeq
