/*
 * Turns samples, text points or the generated room into a LoadedInput, then fits the pass settings
 * to it. The builders fill either m.ir or the point vectors of m, and later steps tell the two
 * kinds apart by which is empty. applyInputKind has to run before configurePass for a frequency
 * response, because it sets the rates the band limits are worked out from. Settings the
 * measurement cannot meet throw InputError, while narrowing and unused options only add to
 * in.notes.
 */
#include "pass/prepare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "errors.h"
#include "input/room.h"
#include "number_text.h"
#include "settings/settings.h"

namespace autoeq {

namespace {

// A band edge this close to a text response's first or last point (in octaves) is narrowed to it
// with a plain note.
constexpr double kEdgeToleranceOct = 1.0 / 48;

}  // namespace

// A non-empty m.ir marks an impulse response, whose rate is fixed by its samples, so --fs may only
// confirm it. An empty one is taken as a frequency response, which gets its rate here.
void applyInputKind(const Settings& s, LoadedInput& in) {
  if (!in.m.ir.empty()) {
    if (in.builtIn && s.isGiven("fs") && s.fs != 48000) throw InputError("--fs: the built-in measurement is at 48000 Hz");
    if (!in.builtIn && s.isGiven("fs") && s.fs != in.inputFs)
      throw InputError("--fs: " + std::to_string(s.fs) + " Hz given, but " + in.name + " is at " +
                       std::to_string(in.inputFs) + " Hz (--fs is for frequency-response text files)");
    if (!in.builtIn && s.isGiven("columns") && !s.pass.target.curve.fromFile)
      in.notes.insert(in.notes.begin(), "note: --columns is for frequency-response text; " + in.name +
                                            " is an impulse response, so it is not used");
    return;
  }
  // Points carry no sample rate, so the analysis rate comes from the settings. With both rates
  // equal, narrowForLowRate leaves a frequency response alone.
  in.m.fs = s.fs;
  in.inputFs = s.fs;
  if (s.isGiven("channel"))
    in.notes.push_back("note: --channel is for audio input; " + in.name + " is a frequency response, so it is not used");
}

namespace {

// An input below the fit rate holds nothing near its own Nyquist frequency after resampling.
void narrowForLowRate(const Settings& s, LoadedInput& in, PassConfig& c) {
  // A band given by the user is not narrowed here; if it reaches too high, the range check in
  // configurePass rejects it.
  if (!(in.inputFs < in.m.fs) || s.isGiven("band")) return;
  // For an input at 22050 Hz fitted at 48000 Hz: half the lower rate is 11025, 0.95 of it is
  // 10473.75, and the floor gives 10473 Hz. A band up to 20000 Hz would then end at 10473 Hz.
  const double top = std::floor(kContentShare * (std::min(in.m.fs, in.inputFs) / 2));
  if (c.bandHi > top) {
    in.notes.push_back("note: the band is narrowed to " + formatNumber(c.bandLo) + " - " + formatNumber(top) + " Hz, below half of " +
                       std::to_string(in.inputFs) + " Hz");
    c.bandHi = top;
  }
}

// A response known only over part of the band is corrected only there.
void narrowToPoints(LoadedInput& in, PassConfig& c) {
  // front() and back() need at least one point, which configurePass makes sure of before calling.
  const Measurement& m = in.m;
  const double first = m.freqHz.front(), last = m.freqHz.back();
  if (last > m.fs / 2)
    in.notes.push_back("note: " + in.name + " reaches " + formatNumber(last) + " Hz; the analysis at " + std::to_string(m.fs) +
                       " Hz ends at " + std::to_string(m.fs / 2) + " Hz" +
                       (m.fs == 48000 ? std::string(" (--fs 96000 reaches 48000 Hz)") : std::string()));
  // The part shared by the band and the points. A single point always fails the test below, since
  // first equals last and lo cannot be under hi.
  const double lo = std::max(c.bandLo, first), hi = std::min(c.bandHi, last);
  if (!(lo < hi))
    throw InputError(in.name + ": covers " + formatNumber(first) + " - " + formatNumber(last) + " Hz, outside the band " +
                     formatNumber(c.bandLo) + " - " + formatNumber(c.bandHi) + " Hz");
  // Nothing is extrapolated: the band ends at the points measured. An export on a fixed grid
  // (1/24 octave ending at 19897 Hz) misses 20 kHz by a hair; that is said plainly.
  const double gapOct = std::max(std::log2(lo / c.bandLo), std::log2(c.bandHi / hi));
  // A gap of 0 means the points span the whole band and no note is due. Points ending at 19897 Hz
  // under a band to 20000 Hz leave about 0.0074 octave, well within 1/48 (0.0208), so they get the
  // milder note.
  if (gapOct > 0 && gapOct <= kEdgeToleranceOct)
    in.notes.push_back("note: the band is narrowed to " + formatNumber(lo) + " - " + formatNumber(hi) + " Hz, the range of " + in.name +
                       "'s points (within 1/48 octave of the band; no level is extrapolated beyond them)");
  else if (gapOct > 0)
    in.notes.push_back("note: the measurement covers " + formatNumber(first) + " - " + formatNumber(last) +
                       " Hz; the band is narrowed to " + formatNumber(lo) + " - " + formatNumber(hi) + " Hz");
  c.bandLo = lo;
  c.bandHi = hi;
}

}  // namespace

// inputFs keeps its default of 48000, which has to stay equal to the m.fs set here.
LoadedInput builtInRoom() {
  const RoomLayout room = roomLayout(0);
  LoadedInput in;
  in.name = room.name;
  in.builtIn = true;
  in.m.description = room.name + " (generated)";
  in.m.fs = 48000;
  in.m.ir = synthesizeRoom(room, in.m.fs, analysisSize(in.m.fs));
  return in;
}

LoadedInput impulseInput(std::vector<double> samples, int fs, const std::string& name) {
  if (fs != 48000 && fs != 96000)
    throw InputError(name + ": an impulse response at " + std::to_string(fs) + " Hz; the engine fits at 48000 or 96000 Hz, "
                     "the rates the library's bells are designed for: resample it first "
                     "(ameq_aeq_measurement_impulse_resampled does, and keeps its rate for what is written)");
  if (samples.empty()) throw InputError(name + ": no samples");
  LoadedInput in;
  in.name = name;
  // Both rates start out equal. narrowForLowRate acts on an impulse response only if inputFs is
  // afterwards set to a lower rate than m.fs.
  in.inputFs = fs;
  in.m.fs = fs;
  // Built before the move below, which takes the samples out of the vector whose size is read
  // here.
  in.m.description = name + " (impulse response, " + std::to_string(samples.size()) + " samples)";
  in.m.ir = std::move(samples);
  return in;
}

// Reads levelDb and phaseDeg at each index of freqHz, so both must be at least as long. Points are
// numbered from 1 in the messages, and a first point at 0 Hz is accepted.
void checkResponsePoints(const FrequencyResponse& fr, const std::string& name) {
  if (fr.freqHz.empty()) throw InputError(name + ": no points");
  for (std::size_t i = 0; i < fr.freqHz.size(); ++i) {
    if (!std::isfinite(fr.freqHz[i]) || !std::isfinite(fr.levelDb[i]) || !std::isfinite(fr.phaseDeg[i]) ||
        fr.freqHz[i] < 0)
      throw InputError(name + ", point " + std::to_string(i + 1) + ": a negative or non-finite value");
    // Equal neighbours fail as well as falling ones, so a repeated frequency is rejected.
    if (i > 0 && !(fr.freqHz[i] > fr.freqHz[i - 1]))
      throw InputError(name + ", point " + std::to_string(i + 1) + ": the frequencies must rise strictly");
  }
}

// Does not check the points itself; points from arrays go through checkResponsePoints for that.
// m.ir stays empty, which marks the input as a frequency response.
LoadedInput responseInput(FrequencyResponse fr, const std::string& name) {
  LoadedInput in;
  in.name = name;
  in.notes = std::move(fr.notes);
  for (auto& n : in.notes) n = "note: " + n;
  in.m.description = name + " (frequency response, " + std::to_string(fr.freqHz.size()) + " points" +
                     (fr.hasPhase ? " with phase" : ", no phase") + ")";
  in.m.freqHz = std::move(fr.freqHz);
  in.m.levelDb = std::move(fr.levelDb);
  in.m.phaseDeg = std::move(fr.phaseDeg);
  return in;
}

// Works on a copy of s.pass, so the settings keep the band as asked; only in.notes changes in the
// input. The order matters: narrowing for a low rate comes before the range check so that a
// default band can pass it, and narrowing to the points comes last, on a band already known to be
// valid.
PassConfig configurePass(const Settings& s, LoadedInput& in) {
  const Measurement& m = in.m;
  PassConfig c = s.pass;
  c.target.curve.defaulted = !s.isGiven("target");
  checkQLimit(c);
  narrowForLowRate(s, in, c);
  // The lower of the two rates sets the limit: an input at 44100 Hz fitted at 48000 Hz allows a
  // band up to 22050 Hz.
  const int nyquist = std::min(m.fs, in.inputFs) / 2;
  if (c.bandLo < 10 || c.bandHi > nyquist)
    throw InputError("--band: " + formatNumber(c.bandLo) + " - " + formatNumber(c.bandHi) + " Hz lies outside 10 Hz - " +
                     std::to_string(nyquist) + " Hz (half the sample rate)");
  // The rate over the sample count is one over the duration. 1200 samples at 48000 Hz last 25 ms
  // and resolve down to 40 Hz, so a band from 20 Hz raises the warning; 4800 samples reach 10 Hz
  // and do not.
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
  if (!m.freqHz.empty()) narrowToPoints(in, c);
  return c;
}

}  // namespace autoeq
