// ameq-autoeq: fits bell filters and an FIR correction to a loudspeaker-in-room measurement with
// libameq, and writes them with the analysed curves and a plot.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "errors.h"
#include "options.h"
#include "output_set.h"
#include "pass/pass.h"
#include "output/render.h"
#include "input/response_text.h"
#include "input/room.h"
#include "several.h"
#include "io/wav_io.h"

using namespace autoeq;

namespace {

// The share of the band below its Nyquist frequency that an input resampled up still holds (the
// resampler's passband reaches beyond it).
constexpr double kContentShare = 0.95;

// A band edge this close to a text response's first or last point (in octaves) is narrowed to it
// with a plain note.
constexpr double kEdgeToleranceOct = 1.0 / 48;

// A measurement ready for the pass, with what the outputs need to know about the input.
using Input = LoadedInput;

std::string fmtHz(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

Input fromImpulseResponse(const Options& o, ImpulseResponse ir, const std::string& name) {
  if (o.fsGiven && o.fs != ir.fs)
    throw InputError("--fs: " + std::to_string(o.fs) + " Hz given, but " + name + " is at " + std::to_string(ir.fs) +
                     " Hz (--fs is for frequency-response text files)");
  Input in;
  in.name = name;
  in.inputFs = ir.fs;
  if (o.columnsGiven)
    in.notes.push_back("note: --columns is for frequency-response text; " + name + " is an impulse response, so it is not used");
  if (ir.declaredFrames > static_cast<std::int64_t>(ir.samples.size()))
    in.notes.push_back("warning: " + name + " holds " + std::to_string(ir.samples.size()) + " frames of the " +
                       std::to_string(ir.declaredFrames) + " its header declares; the frames present are used");
  if (ir.unfinishedHeader)
    in.notes.push_back("warning: " + name + ": its header declares no samples, as a recording that was never closed "
                       "leaves it; the " + std::to_string(ir.samples.size()) + " frames that follow it are used");
  if (ir.clippedSamples > 0)
    in.notes.push_back("warning: " + name + (ir.channels > 1 ? ", channel " + std::to_string(ir.channel) : std::string()) +
                       ": " + std::to_string(ir.clippedSamples) + " samples at full scale, the first at sample " +
                       std::to_string(ir.firstClipped) + ": the measurement looks clipped, so its response is not "
                       "the system's; measure again at a lower level");
  in.m.fs = fitRate(ir.fs);
  in.m.description = name + " (impulse response, " + std::to_string(ir.samples.size()) + " samples" +
                     (ir.fs != in.m.fs ? " at " + std::to_string(ir.fs) + " Hz" : std::string()) +
                     (ir.channels > 1 ? ", channel " + std::to_string(ir.channel) + " of " + std::to_string(ir.channels)
                                      : std::string()) +
                     ")";
  if (ir.fs != in.m.fs) {
    in.m.ir = resampleWhole(ir.samples, ir.fs, in.m.fs);
    in.m.writtenFs = ir.fs;
    if (ir.fs < in.m.fs) in.m.contentHiHz = kContentShare * (ir.fs / 2);
    in.notes.push_back("note: " + name + " is at " + std::to_string(ir.fs) + " Hz; it is resampled to " +
                       std::to_string(in.m.fs) + " Hz, the rate the library's bells are designed for. The bells are " +
                       "written in standard form (Fc, gain, Q), which applies at " + std::to_string(ir.fs) +
                       " Hz; the FIR is resampled back to " + std::to_string(ir.fs) + " Hz before it is written.");
  } else {
    in.m.ir = std::move(ir.samples);
  }
  return in;
}

Input fromResponseText(const Options& o, FrequencyResponse fr, const std::string& name) {
  Input in;
  in.name = name;
  in.inputFs = o.fs;
  in.notes = std::move(fr.notes);
  for (auto& n : in.notes) n = "note: " + n;
  if (o.channelGiven)
    in.notes.push_back("note: --channel is for audio input; " + name + " is a frequency response, so it is not used");
  in.m.description = name + " (frequency response, " + std::to_string(fr.freqHz.size()) + " points" +
                     (fr.hasPhase ? " with phase" : ", no phase") + ")";
  in.m.fs = o.fs;
  in.m.freqHz = std::move(fr.freqHz);
  in.m.levelDb = std::move(fr.levelDb);
  in.m.phaseDeg = std::move(fr.phaseDeg);
  return in;
}

// Loads the measurement the options name: the built-in room, a file, or standard input ("-").
Input loadMeasurement(const Options& o) {
  const Columns cols{o.columns[0], o.columns[1], o.columns[2]};
  if (o.input.empty()) {
    if (o.fsGiven && o.fs != 48000) throw InputError("--fs: the built-in measurement is at 48000 Hz");
    const RoomLayout room = roomLayout(0);
    Input in;
    in.name = room.name;
    in.m.description = room.name + " (generated)";
    in.m.fs = 48000;
    in.m.ir = synthesizeRoom(room, in.m.fs, analysisSize(in.m.fs));
    return in;
  }
  const std::string name = displayName(o.input);
  if (o.input == "-") {
    std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) throw InputError(name + ": read error");
    if (looksLikeAudioBytes(bytes)) return fromImpulseResponse(o, readImpulseResponseBytes(bytes, name, o.channel), name);
    return fromResponseText(o, parseResponseBytes(bytes, name, cols), name);
  }
  struct stat st;
  if (stat(o.input.c_str(), &st) != 0) throw InputError(name + ": cannot open (" + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) throw InputError(name + ": is a directory, not a measurement file");
  if (looksLikeAudio(o.input)) return fromImpulseResponse(o, readImpulseResponse(o.input, o.channel), name);
  return fromResponseText(o, readResponseText(o.input, cols), name);
}

// The pass settings for a measurement; the band is checked against the rates and what the
// measurement covers (narrowed, with a note, where it reaches beyond).
PassConfig configure(const Options& o, Input& in) {
  const Measurement& m = in.m;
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
  c.kind = kindFromName(o.kind);
  c.transitionHz = o.transitionHz;
  c.nullDepthDb = o.nullDepthDb;
  c.nullWidthOct = o.nullWidthOct;
  checkQLimit(c);
  const int nyquist = std::min(m.fs, in.inputFs) / 2;
  if (in.inputFs < m.fs && !o.bandGiven) {
    // An input below the fit rate holds nothing near its own Nyquist frequency after resampling.
    const double top = std::floor(kContentShare * nyquist);
    if (c.bandHi > top) {
      in.notes.push_back("note: the band is narrowed to " + fmtHz(c.bandLo) + " - " + fmtHz(top) + " Hz, below half of " +
                         std::to_string(in.inputFs) + " Hz");
      c.bandHi = top;
    }
  }
  if (c.bandLo < 10 || c.bandHi > nyquist)
    throw InputError("--band: " + fmtHz(c.bandLo) + " - " + fmtHz(c.bandHi) + " Hz lies outside 10 Hz - " +
                     std::to_string(nyquist) + " Hz (half the sample rate)");
  if (!m.ir.empty() && static_cast<double>(m.fs) / m.ir.size() > c.bandLo) {
    // Details finer than one over its length cannot be in a response this short.
    char what[160];
    std::snprintf(what, sizeof what, " lasts %.1f ms: below about %.0f Hz (one over its length) it cannot resolve the "
                  "response, and bells there follow where it was cut off rather than the room",
                  1000.0 * m.ir.size() / m.fs, static_cast<double>(m.fs) / m.ir.size());
    in.notes.push_back("warning: " + in.name + what);
  }
  if (c.firTaps > analysisSize(m.fs))
    throw InputError("--fir-taps: at most " + std::to_string(analysisSize(m.fs)) + " taps at " + std::to_string(m.fs) +
                     " Hz");
  if (!m.freqHz.empty()) {
    // A response known only over part of the band is corrected only there.
    const double first = m.freqHz.front(), last = m.freqHz.back();
    if (last > m.fs / 2)
      in.notes.push_back("note: " + in.name + " reaches " + fmtHz(last) + " Hz; the analysis at " + std::to_string(m.fs) +
                         " Hz ends at " + std::to_string(m.fs / 2) + " Hz" +
                         (m.fs == 48000 ? std::string(" (--fs 96000 reaches 48000 Hz)") : std::string()));
    const double lo = std::max(c.bandLo, first), hi = std::min(c.bandHi, last);
    if (!(lo < hi))
      throw InputError(in.name + ": covers " + fmtHz(first) + " - " + fmtHz(last) + " Hz, outside the band " +
                       fmtHz(c.bandLo) + " - " + fmtHz(c.bandHi) + " Hz");
    // Nothing is extrapolated: the band ends at the points measured. An export on a fixed grid
    // (1/24 octave ending at 19897 Hz) misses 20 kHz by a hair; that is said plainly.
    const double gapOct = std::max(std::log2(lo / c.bandLo), std::log2(c.bandHi / hi));
    if (gapOct > 0 && gapOct <= kEdgeToleranceOct)
      in.notes.push_back("note: the band is narrowed to " + fmtHz(lo) + " - " + fmtHz(hi) + " Hz, the range of " +
                         in.name + "'s points (within 1/48 octave of the band; no level is extrapolated beyond them)");
    else if (gapOct > 0)
      in.notes.push_back("note: the measurement covers " + fmtHz(first) + " - " + fmtHz(last) +
                         " Hz; the band is narrowed to " + fmtHz(lo) + " - " + fmtHz(hi) + " Hz");
    c.bandLo = lo;
    c.bandHi = hi;
  }
  return c;
}

// Runs the pass, reporting progress on standard output and its notes on standard error.
PassResult runMeasurement(const Input& in, const PassConfig& cfg) {
  std::printf("ameq-autoeq: %s, %d Hz, %d-point analysis (%.2f Hz bins)\n", in.m.description.c_str(), in.m.fs,
              analysisSize(in.m.fs), static_cast<double>(in.m.fs) / analysisSize(in.m.fs));
  std::fflush(stdout);
  PassResult r = runPass(in.m, cfg, [](const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  });
  for (const auto& n : r.notes) std::fprintf(stderr, "ameq-autoeq: note: %s\n", n.c_str());
  return r;
}

// The files of a set, as fillSet writes them.
constexpr const char* kSetFiles[] = {"bells.txt", "fir.wav", "response.csv", "response.svg"};

// Fills the set: the bells, the FIR at the input's rate (or the removal of an old one), the curves
// and the plot. Returns the FIR as written (empty when none).
std::vector<double> fillSet(OutputSet& set, const Input& in, const PassResult& r) {
  const double preamp = preampFor(r.bellPeakDb);
  set.write("bells.txt", formatBellFile(r.bells, r.fs, preamp, in.inputFs));
  std::vector<double> fir;
  if (!r.fir.empty()) {
    fir = r.firWritten;  // the pass checks the limits on it, resampled to the input's rate if need be
    set.write("fir.wav", renderFloatWav(fir, r.firWrittenFs));
  } else {
    set.remove("fir.wav");  // an FIR of an earlier run does not belong to these bells
  }
  set.write("response.csv", renderCsv(r));
  // The headline figure by its name: flat RMS from the target over the band corrected, mean removed.
  char figures[256];
  std::snprintf(figures, sizeof figures, " bells, preamp %.1f dB; flat band RMS over %s, mean removed: %.2f dB before, "
                "%.2f dB with the bells", preamp, bandText(r.bandLo, r.bandHi).c_str(), r.rmsBefore, r.rmsAfter);
  std::string second = std::to_string(r.bells.size()) + figures;
  if (!r.fir.empty()) {
    std::snprintf(figures, sizeof figures, ", %.2f dB with bells + FIR", r.rmsWithFir);
    second += figures;
  }
  set.write("response.svg", renderSvg(r, "ameq-autoeq: " + in.name + "\n" + second));
  return fir;
}

int run(const Options& o) {
  Input in = loadMeasurement(o);
  const PassConfig cfg = configure(o, in);
  OutputSet set(o.outDir);
  const std::size_t jsonSlash = o.jsonPath.rfind('/');
  OutputSet json(jsonSlash == std::string::npos ? std::string(".") : o.jsonPath.substr(0, jsonSlash + 1));
  json.describeAs("the folder of the --json file", "the --json file");
  const std::string jsonName = displayName(o.jsonPath);
  if (!o.jsonPath.empty() && jsonSlash + 1 == o.jsonPath.size())
    throw InputError("--json: " + jsonName + " names a folder, not a file");
  set.prepare();
  if (!o.jsonPath.empty()) {
    try {
      json.prepare();
      // Checked before the analysis: the summary must neither stand in a folder's place nor
      // take the place of a file of the set.
      struct stat js, sd, jd;
      if (stat(o.jsonPath.c_str(), &js) == 0 && S_ISDIR(js.st_mode))
        throw InputError("--json: " + jsonName + " is a folder, not a file");
      const std::string base = jsonSlash == std::string::npos ? o.jsonPath : o.jsonPath.substr(jsonSlash + 1);
      const bool sameFolder = stat(set.dir().c_str(), &sd) == 0 && stat(json.dir().c_str(), &jd) == 0 &&
                              sd.st_dev == jd.st_dev && sd.st_ino == jd.st_ino;
      for (const char* file : kSetFiles)
        if (sameFolder && base == file) throw InputError("--json: " + jsonName + " is one of the output files");
    } catch (...) {
      set.abandon();  // no empty output folder left behind
      throw;
    }
  }
  for (const auto& n : in.notes) std::fprintf(stderr, "ameq-autoeq: %s\n", n.c_str());
  try {
    const PassResult r = runMeasurement(in, cfg);
    const std::vector<double> fir = fillSet(set, in, r);
    const std::vector<std::string> files = set.commit();
    for (const auto& gone : set.removed())
      std::fprintf(stderr, "ameq-autoeq: note: %s of an earlier run removed: this run wrote no FIR\n",
                   displayName(gone).c_str());
    if (!fir.empty() && fir.size() != r.fir.size())
      std::fprintf(stderr, "ameq-autoeq: note: %s holds the FIR resampled to %d Hz: %zu taps\n",
                   displayName(set.path("fir.wav")).c_str(), in.inputFs, fir.size());
    std::vector<std::string> shown;  // the terminal sees printable names; the JSON the paths themselves
    for (const auto& f : files) shown.push_back(displayName(f));
    std::fputs(renderSummary(r, cfg, shown).c_str(), stdout);
    if (!o.jsonPath.empty()) {
      const std::string base = jsonSlash == std::string::npos ? o.jsonPath : o.jsonPath.substr(jsonSlash + 1);
      json.write(base, renderJson(r, cfg, files, in.inputFs));
      json.commit();
    }
  } catch (...) {
    set.abandon();
    json.abandon();
    throw;
  }
  return 0;
}

// The single-input steps that the commands for several measurements take.
SingleInputSteps singleInputSteps() {
  SingleInputSteps s;
  s.load = loadMeasurement;
  s.configure = configure;
  s.fitInto = [](const Options& o) {
    Input in = loadMeasurement(o);
    const PassConfig cfg = configure(o, in);
    OutputSet set(o.outDir);
    set.prepare();
    try {
      const PassResult r = runPass(in.m, cfg, nullptr);
      fillSet(set, in, r);
      set.commit();
      FitSummary f{static_cast<int>(r.bells.size()), r.rmsBefore, r.rmsAfter, std::move(in.notes)};
      for (const auto& n : r.notes) f.notes.push_back("note: " + n);
      return f;
    } catch (...) {
      set.abandon();
      throw;
    }
  };
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parseOptions(argc, argv);
    if (o.help) {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
    if (o.version) {
      std::fputs(versionText().c_str(), stdout);
      return 0;
    }
    if (!o.batch.empty()) return runBatchCommand(o, singleInputSteps());
    if (o.inputs.size() > 1) return runAverageCommand(o, singleInputSteps());
    return run(o);
  } catch (const InputError& e) {
    // Messages may quote options and file contents: printable characters only.
    std::fprintf(stderr, "ameq-autoeq: %s\n", printable(e.what(), 4000).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ameq-autoeq: %s\n", printable(e.what(), 4000).c_str());
    return 1;
  }
}
