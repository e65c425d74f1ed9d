// Impulse responses in, as audio files through libsndfile; the change of sample rate between a
// file's rate and the rates the library's bells are designed for is io/resample.h's (the FIR is
// written by output/wav_out.h, which needs no library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/resample.h"

namespace autoeq {

struct ImpulseResponse {
  std::vector<double> samples;  // the channel picked, full scale +-1, at the file's rate
  int fs = 0;                   // of the file
  int channels = 0;             // of the file
  int channel = 1;              // the one read (1 = first)
  std::int64_t declaredFrames = 0;  // as the header states; more than samples.size() for a short file
  bool unfinishedHeader = false;    // its data size was 0 with samples after it, which are read
  // Samples at full scale when there are two or more (a clipped recording), and the first of them.
  std::int64_t clippedSamples = 0, firstClipped = -1;
};

// The smallest magnitude counted as full scale: 16-bit PCM peaks at 32767/32768.
constexpr double kFullScale = 0.9999;

// What an impulse response may be, checked from the header before any sample is read: a rate
// within kMinRate .. kMaxRate, at most kMaxImpulseFrames frames both as read and once resampled to
// its fit rate (349.5 s at 48000 Hz), and a peak of at least kMinPeak (-300 dBFS; less is
// numerically silent). Memory is then bounded by the length: 8 bytes a frame for the channel read,
// and for a resampled one about 4 + 12 x (fit rate / rate) bytes a frame beside it, at most
// 24 x kMaxImpulseFrames bytes in all; an audio stream is held whole besides (at most
// kMaxAudioStreamBytes). A whole run on the longest input accepted peaks at about 400 MB.
constexpr std::int64_t kMaxImpulseFrames = std::int64_t{1} << 24;
constexpr int kMinRate = 8000, kMaxRate = 768000;
constexpr double kMinPeak = 1e-15;

// True when the bytes start like an audio container (RIFF/RF64 WAV and the other containers
// libsndfile reads).
bool looksLikeAudioBytes(const std::string& head);
// True when the file starts like an audio container or is named like an audio file; such a file is
// read as an impulse response.
bool looksLikeAudio(const std::string& path);

// Reads channel `channel` (1 = first) of an audio file at any sample rate, from a path or from the
// bytes of a whole file (standard input). Throws InputError "NAME: problem" for a missing or
// unreadable file, a device, a file that is not audio, no samples, a rate or a length beyond the
// bounds above, a channel it does not have, or a silent channel.
ImpulseResponse readImpulseResponse(const std::string& path, int channel = 1);
ImpulseResponse readImpulseResponseBytes(const std::string& bytes, const std::string& name, int channel = 1);

// The rate the pass runs at for an input at fs: 48000 below 88200 Hz, else 96000.
int fitRate(int fs);

}  // namespace autoeq
