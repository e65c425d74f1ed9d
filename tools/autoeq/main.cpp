// ameq-autoeq: fits bell filters and an FIR correction to a loudspeaker-in-room measurement with
// libameq, and writes them with the analysed curves and a plot.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "errors.h"
#include "options.h"
#include "outputs.h"
#include "pass.h"
#include "response_text.h"
#include "room.h"
#include "wav_io.h"

using namespace autoeq;

namespace {

Measurement loadMeasurement(const Options& o) {
  Measurement m;
  if (o.input.empty()) {
    if (o.fsGiven && o.fs != 48000) throw InputError("--fs: the built-in measurement is at 48000 Hz");
    const RoomLayout room = roomLayout(0);
    m.description = room.name + " (generated)";
    m.fs = 48000;
    m.ir = synthesizeRoom(room, m.fs, analysisSize(m.fs));
    return m;
  }
  struct stat st;
  if (stat(o.input.c_str(), &st) != 0) throw InputError(o.input + ": cannot open (" + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) throw InputError(o.input + ": is a directory, not a measurement file");
  if (looksLikeAudio(o.input)) {
    ImpulseResponse ir = readImpulseResponse(o.input);
    if (o.fsGiven && o.fs != ir.fs)
      throw InputError("--fs: " + std::to_string(o.fs) + " Hz given, but " + o.input + " is at " +
                       std::to_string(ir.fs) + " Hz (--fs is for frequency-response text files)");
    m.description = o.input + " (impulse response, " + std::to_string(ir.samples.size()) + " samples" +
                    (ir.channels > 1 ? ", first of " + std::to_string(ir.channels) + " channels" : std::string()) + ")";
    m.fs = ir.fs;
    m.ir = std::move(ir.samples);
  } else {
    FrequencyResponse fr = readResponseText(o.input);
    m.description = o.input + " (frequency response, " + std::to_string(fr.freqHz.size()) + " points" +
                    (fr.hasPhase ? " with phase" : ", no phase") + ")";
    m.fs = o.fs;
    m.freqHz = std::move(fr.freqHz);
    m.levelDb = std::move(fr.levelDb);
    m.phaseDeg = std::move(fr.phaseDeg);
  }
  return m;
}

std::string fmtHz(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

PassConfig configure(const Options& o, const Measurement& m) {
  PassConfig c;
  c.bells = o.bells;
  c.bandLo = o.bandLo;
  c.bandHi = o.bandHi;
  c.tilt = o.tilt;
  c.smoothing = o.smoothing;
  c.firTaps = o.firTaps;
  c.firMode = o.firMode;
  c.maxQ = o.maxQ;
  c.maxBoost = o.maxBoost;
  c.rolloffDb = o.rolloffDb;
  if (c.bandLo < 10 || c.bandHi > m.fs / 2)
    throw InputError("--band: " + fmtHz(c.bandLo) + " - " + fmtHz(c.bandHi) + " Hz lies outside 10 Hz - " +
                     std::to_string(m.fs / 2) + " Hz (half the sample rate)");
  if (c.firTaps > analysisSize(m.fs))
    throw InputError("--fir-taps: at most " + std::to_string(analysisSize(m.fs)) + " taps at " + std::to_string(m.fs) +
                     " Hz");
  if (!m.freqHz.empty()) {
    // A response known only over part of the band is corrected only there.
    const double first = m.freqHz.front(), last = m.freqHz.back();
    const double lo = std::max(c.bandLo, first), hi = std::min(c.bandHi, last);
    if (!(lo < hi))
      throw InputError(m.description.substr(0, m.description.find(" (")) + ": covers " + fmtHz(first) + " - " +
                       fmtHz(last) + " Hz, outside the band " + fmtHz(c.bandLo) + " - " + fmtHz(c.bandHi) + " Hz");
    if (lo != c.bandLo || hi != c.bandHi)
      std::printf("note: the measurement covers %g - %g Hz; the band is narrowed to %g - %g Hz\n", first, last, lo, hi);
    c.bandLo = lo;
    c.bandHi = hi;
  }
  return c;
}

void makeDirectories(const std::string& dir) {
  std::string path;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    path = dir.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
      throw RunError(path + ": cannot create the output directory (" + std::strerror(errno) + ")");
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw RunError(dir + ": is not a directory");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parseOptions(argc, argv);
    if (o.help) {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
    const Measurement m = loadMeasurement(o);
    const PassConfig cfg = configure(o, m);
    std::printf("ameq-autoeq: %s, %d Hz, %d-point analysis (%.2f Hz bins)\n", m.description.c_str(), m.fs,
                analysisSize(m.fs), static_cast<double>(m.fs) / analysisSize(m.fs));
    std::fflush(stdout);
    const PassResult r = runPass(m, cfg, [](const std::string& text) {
      std::printf("%s\n", text.c_str());
      std::fflush(stdout);
    });

    for (const std::string& note : r.notes) std::fprintf(stderr, "ameq-autoeq: note: %s\n", note.c_str());

    // Everything is computed; now the files, each whole or not at all.
    makeDirectories(o.outDir);
    const std::string dir = o.outDir.back() == '/' ? o.outDir : o.outDir + "/";
    std::vector<std::string> files;
    char rms[96];
    std::snprintf(rms, sizeof rms, " bells, RMS deviation %.2f -> %.2f dB (%g - %g Hz)", r.rmsBefore, r.rmsAfter,
                  r.bandLo, r.bandHi);
    const std::string title = "ameq-autoeq: " + m.description.substr(0, m.description.find(" (")) + ", " +
                              std::to_string(r.bells.size()) + rms;
    writeTextAtomically(dir + "bells.txt", formatBellFile(r.bells, r.fs, preampFor(r.bellPeakDb)));
    files.push_back(dir + "bells.txt");
    if (!r.fir.empty()) {
      writeFloatWav(dir + "fir.wav", r.fir, r.fs);
      files.push_back(dir + "fir.wav");
    }
    writeTextAtomically(dir + "response.csv", renderCsv(r));
    files.push_back(dir + "response.csv");
    writeTextAtomically(dir + "response.svg", renderSvg(r, title));
    files.push_back(dir + "response.svg");
    std::fputs(renderSummary(r, cfg, files).c_str(), stdout);
    return 0;
  } catch (const InputError& e) {
    std::fprintf(stderr, "ameq-autoeq: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ameq-autoeq: %s\n", e.what());
    return 1;
  }
}
