#include "io/wav_io.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "errors.h"
#include "input/response_text.h"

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

std::uint32_t le32(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

// The frames a RIFF WAVE header declares (data chunk size over block align), 0 when it is not one
// or when the size is the placeholder of a file written as a stream (0xFFFFFFFF, or from
// 0x7FFF0000 up), whose length is not known when its header goes out. libsndfile itself shortens a
// truncated data chunk to what is there, so this reads the header.
// *emptyDataAt, when given, receives the offset of the data chunk's size field if that size is 0
// (a recording whose header was never completed), else -1.
// *rate, when given, receives the rate its fmt chunk states (-1 when it has none).
std::int64_t declaredRiffFrames(std::istream& in, std::int64_t* emptyDataAt = nullptr, std::int64_t* rate = nullptr) {
  if (emptyDataAt) *emptyDataAt = -1;
  if (rate) *rate = -1;
  char head[12];
  if (!in.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return 0;
  std::uint32_t blockAlign = 0;
  char chunk[8];
  while (in.read(chunk, 8)) {
    const std::uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      char fmt[16];
      if (!in.read(fmt, 16)) return 0;
      blockAlign = static_cast<std::uint32_t>(static_cast<unsigned char>(fmt[12]) | static_cast<unsigned char>(fmt[13]) << 8);
      if (rate) *rate = le32(fmt + 4);
      in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (size == 0 && emptyDataAt) *emptyDataAt = static_cast<std::int64_t>(in.tellg()) - 4;
      return blockAlign && size < 0x7FFF0000u ? size / blockAlign : 0;
    } else {
      in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
    }
  }
  return 0;
}

// A whole file held in memory, for libsndfile's virtual I/O (reading standard input, writing the
// FIR before it joins the output set).
struct MemoryFile {
  std::string data;
  sf_count_t pos = 0;
};

sf_count_t memLength(void* u) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(u)->data.size()); }
sf_count_t memSeek(sf_count_t offset, int whence, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : static_cast<sf_count_t>(m->data.size());
  if (base + offset < 0) return -1;
  m->pos = base + offset;
  return m->pos;
}
sf_count_t memRead(void* out, sf_count_t count, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  const sf_count_t size = static_cast<sf_count_t>(m->data.size());
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->pos));
  if (n > 0) std::memcpy(out, m->data.data() + m->pos, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}
sf_count_t memWrite(const void* in, sf_count_t count, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  const auto end = static_cast<std::size_t>(m->pos + count);
  if (m->data.size() < end) m->data.resize(end);
  std::memcpy(&m->data[static_cast<std::size_t>(m->pos)], in, static_cast<std::size_t>(count));
  m->pos += count;
  return count;
}
sf_count_t memTell(void* u) { return static_cast<MemoryFile*>(u)->pos; }
SF_VIRTUAL_IO memoryIo() { return SF_VIRTUAL_IO{memLength, memSeek, memRead, memWrite, memTell}; }

// A rate outside kMinRate .. kMaxRate, refused by name.
void checkRate(const std::string& name, std::int64_t rate) {
  if (rate < kMinRate || rate > kMaxRate)
    throw InputError(name + ": sample rate " + std::to_string(rate) + " Hz lies outside the rates accepted, " +
                     std::to_string(kMinRate) + " - " + std::to_string(kMaxRate) + " Hz");
}

ImpulseResponse readOpened(SNDFILE* f, const SF_INFO& info, const std::string& name, int channel,
                           std::int64_t riffFrames) {
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{f};
  if (info.channels < 1 || info.frames < 1) throw InputError(name + ": contains no samples");
  checkRate(name, info.samplerate);
  if (channel > info.channels)
    throw InputError(name + ": --channel " + std::to_string(channel) + " asked, but the file has " +
                     std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s"));
  // The frames present decide; a header declaring more than that is only warned about.
  const std::int64_t declared = std::max<std::int64_t>(info.frames, riffFrames);
  // Resampled to the fit rate it must not grow beyond the same length.
  const std::int64_t fit = fitRate(info.samplerate);
  const std::int64_t longest = std::min(kMaxImpulseFrames, kMaxImpulseFrames * info.samplerate / fit);
  if (info.frames > longest) {
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.1f", static_cast<double>(longest) / info.samplerate);
    throw InputError(name + ": too long for an impulse response (" + std::to_string(info.frames) +
                     " frames; the largest accepted length is " + std::to_string(longest) + " frames, " +
                     secs + " s at " + std::to_string(info.samplerate) + " Hz)");
  }

  ImpulseResponse ir;
  ir.fs = info.samplerate;
  ir.channels = info.channels;
  ir.channel = channel;
  ir.declaredFrames = declared;
  const auto ch = static_cast<std::size_t>(info.channels);
  ir.samples.reserve(static_cast<std::size_t>(info.frames));  // one allocation of the bounded length
  std::vector<double> block(4096 * ch);
  for (;;) {
    const sf_count_t got = sf_readf_double(f, block.data(), 4096);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) ir.samples.push_back(block[static_cast<std::size_t>(i) * ch + static_cast<std::size_t>(channel - 1)]);
  }
  if (ir.samples.empty()) throw InputError(name + ": no samples could be read (" + sf_strerror(f) + ")");
  bool silent = true;
  for (double v : ir.samples) {
    if (!std::isfinite(v)) throw InputError(name + ": contains samples that are not finite numbers");
    if (v != 0) silent = false;
  }
  // A response normalised to 0 dBFS has one sample at full scale; a recording that overloaded
  // has several, each a peak cut to the largest value the format holds.
  std::int64_t atFullScale = 0, first = -1;
  for (std::size_t i = 0; i < ir.samples.size(); ++i)
    if (std::fabs(ir.samples[i]) >= kFullScale && atFullScale++ == 0) first = static_cast<std::int64_t>(i);
  if (atFullScale >= 2) {
    ir.clippedSamples = atFullScale;
    ir.firstClipped = first;
  }
  if (silent) {
    if (info.channels > 1)
      throw InputError(name + ": channel " + std::to_string(channel) + " of " + std::to_string(info.channels) +
                       " is silent (all samples zero); pick another with --channel N");
    throw InputError(name + ": the impulse response is silent (all samples zero)");
  }
  double peak = 0;
  for (double v : ir.samples) peak = std::max(peak, std::fabs(v));
  if (peak < kMinPeak) {
    char db[32];
    std::snprintf(db, sizeof db, "%.1f", 20 * std::log10(peak));
    throw InputError(name + ": the impulse response is numerically silent (peak " + db + " dBFS, below " +
                     std::to_string(static_cast<int>(20 * std::log10(kMinPeak))) + " dBFS)");
  }
  return ir;
}

}  // namespace

bool looksLikeAudioBytes(const std::string& head) {
  if (head.size() < 4) return false;
  const std::string m = head.substr(0, 4);
  return m == "RIFF" || m == "RF64" || m == "FORM" || m == "fLaC" || m == "riff" || m == "caff" || m == "OggS";
}

bool looksLikeAudio(const std::string& path) {
  if (hasAudioExtension(path)) return true;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {0, 0, 0, 0};
  if (!in.read(magic, 4)) return false;
  return looksLikeAudioBytes(std::string(magic, 4));
}

ImpulseResponse readImpulseResponse(const std::string& path, int channel) {
  const std::string name = displayName(path);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
    throw InputError(name + ": is a device, not a measurement file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(name + ": cannot open (" + std::strerror(errno) + ")");
  std::int64_t emptyDataAt = -1, riffRate = -1;
  const std::int64_t riffFrames = declaredRiffFrames(in, &emptyDataAt, &riffRate);
  if (riffRate >= 0) checkRate(name, riffRate);  // libsndfile refuses some (0 Hz) with a riddle
  if (emptyDataAt >= 0) {  // the samples after an unfinished header are read from memory
    if (static_cast<std::uint64_t>(st.st_size) > kMaxAudioStreamBytes)
      throw InputError(name + ": too long for an impulse response (an unfinished header over " +
                       std::to_string(st.st_size) + " bytes; the most read whole is " +
                       std::to_string(kMaxAudioStreamBytes >> 20) + " MiB)");
    in.clear();
    in.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readImpulseResponseBytes(bytes, name, channel);
  }
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw InputError(name + ": not an audio file (" + printable(sf_strerror(nullptr)) + ")");
  return readOpened(f, info, name, channel, riffFrames);
}

ImpulseResponse readImpulseResponseBytes(const std::string& bytes, const std::string& name, int channel) {
  std::istringstream in(bytes);
  std::int64_t emptyDataAt = -1, riffRate = -1;
  const std::int64_t riffFrames = declaredRiffFrames(in, &emptyDataAt, &riffRate);
  if (riffRate >= 0) checkRate(name, riffRate);
  MemoryFile mem{bytes, 0};
  // A data chunk of size 0 with bytes after it: a recording whose header was never completed. Its
  // size is taken as everything that follows.
  const auto sizeAt = static_cast<std::size_t>(emptyDataAt);
  const bool unfinished = emptyDataAt >= 0 && bytes.size() > sizeAt + 4;
  if (unfinished) {
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - sizeAt - 4, 0x7FFEFFFFu));
    for (int i = 0; i < 4; ++i) mem.data[sizeAt + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
  }
  SF_VIRTUAL_IO io = memoryIo();
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!f) throw InputError(name + ": not an audio file (" + printable(sf_strerror(nullptr)) + ")");
  ImpulseResponse ir = readOpened(f, info, name, channel, riffFrames);
  ir.unfinishedHeader = unfinished;
  return ir;
}

int fitRate(int fs) { return fs < 88200 ? 48000 : 96000; }



}  // namespace autoeq
