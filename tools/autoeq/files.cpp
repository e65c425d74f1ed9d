#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "errors.h"
#include "io/inputs.h"
#include "output/outputs.h"

namespace autoeq {

LoadedInput loadInput(const std::string& path, const Settings& s) {
  if (path.empty()) return builtInRoom();
  const std::string name = displayName(path);
  if (path == "-") {
    std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) throw InputError(name + ": read error");
    if (looksLikeAudioBytes(bytes)) return impulseFileInput(readImpulseResponseBytes(bytes, name, s.channel), name);
    return responseInput(parseResponseBytes(bytes, name, s.columns), name);
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw InputError(name + ": cannot open (" + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) throw InputError(name + ": is a directory, not a measurement file");
  if (looksLikeAudio(path)) return impulseFileInput(readImpulseResponse(path, s.channel), name);
  return responseInput(readResponseText(path, s.columns), name);
}

void fillSet(OutputSet& set, const Run& run) {
  for (const std::string& format : outputFormats()) {
    if (format == "summary.json" || format == "report.txt") continue;
    std::string bytes;
    if (renderOutput(run, format, {}, bytes))
      set.write(format, std::move(bytes));
    else if (format == "fir.wav")
      set.remove(format);  // an FIR of an earlier run does not belong to these bells
  }
}

void noteCommitted(const OutputSet& set, const Run& run) {
  const char* why = run.average ? "an average is corrected by bells only" : "this run wrote no FIR";
  for (const auto& gone : set.removed())
    std::fprintf(stderr, "ameq-autoeq: note: %s of an earlier run removed: %s\n", displayName(gone).c_str(), why);
  const PassResult& r = run.result();
  if (!r.fir.empty() && r.firWritten.size() != r.fir.size())
    std::fprintf(stderr, "ameq-autoeq: note: %s holds the FIR resampled to %d Hz: %zu taps\n",
                 displayName(set.path("fir.wav")).c_str(), r.firWrittenFs, r.firWritten.size());
}

void printNotes(const std::vector<std::string>& notes) {
  for (const auto& n : notes) std::fprintf(stderr, "ameq-autoeq: %s\n", n.c_str());
}

}  // namespace autoeq
