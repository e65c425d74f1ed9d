#include "files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "errors.h"
#include "io/inputs.h"
#include "io/wav_io.h"
#include "output/eq_set.h"
#include "output/outputs.h"

namespace autoeq {

namespace {

// Every input the tool reads can have its FIR written at other rates: the I/O layer's resampler.
LoadedInput withResampler(LoadedInput in) {
  if (!in.m.resampler) in.m.resampler = resample;
  return in;
}

LoadedInput loadInputAsRead(const std::string& path, const Settings& s) {
  if (path.empty()) return builtInRoom();
  const std::string name = displayName(path);
  if (path == "-" || isStreamPath(path)) {  // a pipe by name is read once, as standard input is
    std::ifstream named;
    if (path != "-") named.open(path, std::ios::binary);
    const std::string bytes = readStreamBytes(path == "-" ? std::cin : named, name, looksLikeAudioBytes);
    if (looksLikeAudioBytes(bytes)) return impulseFileInput(readImpulseResponseBytes(bytes, name, s.channel), name);
    return responseInput(parseResponseBytes(bytes, name, s.columns), name);
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw InputError(name + ": cannot open (" + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) throw InputError(name + ": is a directory, not a measurement file");
  if (looksLikeAudio(path)) return impulseFileInput(readImpulseResponse(path, s.channel), name);
  return responseInput(readResponseText(path, s.columns), name);
}

}  // namespace

LoadedInput loadInput(const std::string& path, const Settings& s) { return withResampler(loadInputAsRead(path, s)); }

// The output folder as an absolute path (it exists: prepare() made it), for the files that name
// others by their full path.
static std::string absoluteFolder(const OutputSet& set) {
  char* real = realpath(set.dir().c_str(), nullptr);
  if (!real) return set.dir();
  std::string path = real;
  std::free(real);
  return path;
}

void fillSet(OutputSet& set, const Run& run) {
  const std::vector<std::string> files = setFiles(run);
  for (const std::string& name : files) {
    std::string bytes;
    if (name == "pipewire-ameq.conf")
      bytes = pipewireDropInFor(run.eq, absoluteFolder(set));
    else
      renderOutput(run, name, {}, bytes);
    set.write(name, std::move(bytes));
  }
  // An FIR of an earlier run does not belong to these bells.
  if (std::find(files.begin(), files.end(), "fir.wav") == files.end()) set.remove("fir.wav");
  for (const std::string& name : run.eq.removals) set.remove(name);
}

void noteCommitted(const OutputSet& set, const Run& run) {
  const char* why = run.average ? "an average is corrected by bells only" : "this run wrote no FIR";
  for (const auto& gone : set.removed())
    std::fprintf(stderr, "ameq-autoeq: note: %s of an earlier run removed: %s%s\n", displayName(gone).c_str(), why,
                 gone.find("/fir_") != std::string::npos && !run.average ? " at its rate" : "");
  const PassResult& r = run.result();
  std::string unused;
  if (!r.fir.empty() && r.firWritten.size() != r.fir.size() && renderOutput(run, "fir.wav", {}, unused))
    std::fprintf(stderr, "ameq-autoeq: note: %s holds the FIR resampled to %d Hz: %zu taps\n",
                 displayName(set.path("fir.wav")).c_str(), r.firWrittenFs, r.firWritten.size());
}

void printNotes(const std::vector<std::string>& notes) {
  for (const auto& n : notes) std::fprintf(stderr, "ameq-autoeq: %s\n", n.c_str());
}

}  // namespace autoeq
