/*
 * Turns the result of a pass into two texts: one JSON object for programs, and the equaliser part
 * of the console summary. renderJson appends the fields in a fixed order and takes nested values
 * from small helpers that return a bare JSON value, while eqFields returns whole fields with their
 * closing commas. renderEqSummary reads the same EqOutput, so both texts report the same preamp
 * and rate figures. No state is kept between calls.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "output/eq_set.h"
#include "output/render.h"
#include "settings/settings.h"

namespace autoeq {

namespace {

std::string quoted(const std::string& s) {
  std::string o = "\"";
  for (char ch : s) {
    // Where char is signed, a byte of 0x80 or more is negative and would pass the test for control
    // characters below; the unsigned copy prevents that.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      o += '\\';
      o += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += ch;
    }
  }
  return o + "\"";
}

// A finite number in the shortest form that reads back to the same double; JSON has no NaN.
std::string number(double v) { return std::isfinite(v) ? numberText(v) : "null"; }

std::string shelfJson(const Shelf& sh) {
  // A gain of 0 dB means no shelf, whatever the corner and Q hold.
  if (sh.gainDb == 0) return "null";
  return "{\"gain_db\": " + number(sh.gainDb) + ", \"corner_hz\": " + number(sh.cornerHz) + ", \"q\": " + number(sh.q) + "}";
}

// What the correction aimed at: the curve (a preset's name or the file) and the shelves on it.
std::string targetJson(const TargetSpec& t) {
  // A curve from a file is reported as "file" with its name in the next field; one given as points
  // is just "points", and only the remaining case puts the curve's own name here.
  return std::string("{\"curve\": ") + quoted(t.curve.fromFile ? "file" : t.curve.points ? "points" : t.curve.name) +
         ", \"file\": " + (t.curve.fromFile ? quoted(t.curve.name) : std::string("null")) +
         ", \"bass_shelf\": " + shelfJson(t.bass) + ", \"treble_shelf\": " + shelfJson(t.treble) + "}";
}

// The range is the first and last frequency of the calibration curve, which must therefore have at
// least one point. A missing sensitivity is null, to tell it from a measured 0 dB.
std::string calibrationJson(const MicCalibration& c) {
  return "{\"file\": " + quoted(c.name) + ", \"range_hz\": [" + number(c.curve.freqHz.front()) + ", " +
         number(c.curve.freqHz.back()) + "], \"sensitivity_db\": " +
         (c.hasSensitivity ? number(c.sensitivityDb) : std::string("null")) + "}";
}

}  // namespace

// Splits at line feeds and drops them. A final line feed adds no empty line, so "a\nb\n" gives two
// lines, but an empty line in the middle is kept; empty text gives no lines.
std::vector<std::string> linesOfText(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    // Without a further line feed, end is npos and the count is huge; substr then stops at the end
    // of the text.
    out.push_back(text.substr(pos, end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

// The preamp the files carry and the figures at each equaliser rate.
std::string eqFields(const EqOutput& eq) {
  // The chain figures count the FIR where there is one; the "alone" figures are for a user who
  // loads the filters without it.
  const PreampInfo& p = eq.chain.preamp;
  std::string s = "  \"preamp_written\": {\"db\": " + number(p.chainDb) + ", \"chain_peak_db\": " + number(p.chainPeakDb) +
                  ", \"filters_alone_db\": " + number(p.filtersDb) + ", \"filters_peak_db\": " + number(p.filtersPeakDb) +
                  "},\n  \"eq_rates\": [";
  for (std::size_t i = 0; i < eq.rates.size(); ++i) {
    const RateCheck& c = eq.rates[i];
    s += std::string(i ? "," : "") + "\n    {\"rate_hz\": " + std::to_string(c.fs) + ", \"filters_peak_db\": " +
         number(c.filtersPeakDb) + ", \"chain_peak_db\": " + number(c.chainPeakDb) + ", \"max_deviation_db\": " +
         number(c.maxDeviationDb) + ", \"rms_deviation_db\": " + number(c.rmsDeviationDb) + "}";
  }
  s += eq.rates.empty() ? "],\n" : "\n  ],\n";
  // Without device figures the "device" key is left out, not written as null.
  for (const DeviceFigures& d : eq.device)
    s += "  \"device\": {\"profile\": " + quoted(d.name) + ", \"filters\": " + std::to_string(eq.chain.filters.size()) +
         ", \"rms_with_library_bells_db\": " + number(d.rmsLibrary) + ", \"rms_with_device_filters_db\": " +
         number(d.rmsDevice) + ", \"max_from_library_bells_db\": " + number(d.maxFromLibraryDb) + "},\n";
  return s;
}

// Each field but the last, "files", ends with its own comma, so optional fields can be left out
// without breaking the JSON. A new field must keep to this and go before "files". A value that
// does not apply is mostly written as null, which lets a reader tell it from a real 0.
std::string renderJson(const PassResult& r, const PassConfig& cfg, const std::vector<std::string>& files, int inputFs,
                       const EqOutput* eq) {
  std::string s = "{\n";
  s += "  \"fit_rate_hz\": " + std::to_string(r.fs) + ",\n";
  s += "  \"input_rate_hz\": " + std::to_string(inputFs) + ",\n";
  s += "  \"band_hz\": [" + number(r.bandLo) + ", " + number(r.bandHi) + "],\n";
  s += "  \"tilt_db_per_octave\": " + number(cfg.tilt) + ",\n";
  // Present when given: without them the target is flat (tilted as above) and no calibration applied.
  if (cfg.target.shaped()) s += "  \"target\": " + targetJson(cfg.target) + ",\n";
  if (cfg.micCal) s += "  \"mic_calibration\": " + calibrationJson(*cfg.micCal) + ",\n";
  s += "  \"smoothing_octaves\": " + number(cfg.smoothing) + ",\n";
  // The preamp the files carry (bells and FIR together, at every rate written) where they were made.
  s += "  \"preamp_db\": " + number(eq ? eq->chain.preamp.chainDb : preampFor(r.bellPeakDb)) + ",\n";
  s += "  \"bells_peak_boost_db\": " + number(r.bellPeakDb) + ",\n";
  // The headroom of bells and FIR together, when the pass computed the total EQ.
  s += "  \"headroom_db\": " + (r.totalEqDb.empty() ? std::string("null") : number(r.headroomDb)) + ",\n";
  if (eq) s += eqFields(*eq);
  s += "  \"bells\": [";
  for (std::size_t i = 0; i < r.bells.size(); ++i) {
    const Bell& b = r.bells[i];
    // Each bell is written twice: in standard form, converted for the fit rate, and as its grid
    // indices, which identify it without rounding.
    const PeakingFilter p = toPeaking(b, r.fs);
    s += std::string(i ? "," : "") + "\n    {\"fc_hz\": " + number(p.fcHz) + ", \"gain_db\": " + number(p.gainDb) +
         ", \"q\": " + number(p.q) + ", \"grid\": {\"freq_hz\": " + std::to_string(b.freqHz) +
         ", \"gain_idx\": " + std::to_string(b.gainIdx) + ", \"q_idx\": " + std::to_string(b.qIdx) + "}}";
  }
  s += r.bells.empty() ? "],\n" : "\n  ],\n";
  s += "  \"rms_deviation_db\": {\"before\": " + number(r.rmsBefore) + ", \"after_greedy\": " + number(r.rmsAfterGreedy) +
       ", \"after_bells\": " + number(r.rmsAfter) + ", \"with_fir\": " + (r.fir.empty() ? "null" : number(r.rmsWithFir)) +
       "},\n";
  s += "  \"kind\": " + quoted(kindName(r.kind)) + ",\n";
  s += "  \"transition_hz\": " + (r.transitionHz > 0 ? number(r.transitionHz) : std::string("null")) + ",\n";
  // The split figures exist only with a transition frequency. The part below it is always written
  // then, while the part above also needs the band to reach past it: a transition of 300 Hz with a
  // band ending at 250 Hz gives null.
  if (r.transitionHz > 0) {
    const bool fir = !r.fir.empty();
    s += "  \"rms_modal_db\": {\"before\": " + number(r.rmsModalBefore) + ", \"after_bells\": " + number(r.rmsModalAfter) +
         ", \"with_fir\": " + (fir ? number(r.rmsModalWithFir) : "null") + "},\n";
    // null where the band ends at or below the transition: nothing above it was measured
    s += "  \"rms_above_transition_db\": " +
         (r.transitionHz < r.bandHi ? "{\"before\": " + number(r.rmsAboveBefore) + ", \"after_bells\": " +
                                          number(r.rmsAboveAfter) + ", \"with_fir\": " +
                                          (fir ? number(r.rmsAboveWithFir) : "null") + "}"
                                    : std::string("null")) +
         ",\n";
  }
  s += "  \"nulls\": [";
  for (std::size_t i = 0; i < r.nulls.size(); ++i)
    s += std::string(i ? ", " : "") + "{\"centre_hz\": " + number(r.nulls[i].centreHz) + ", \"depth_db\": " +
         number(r.nulls[i].depthDb) + ", \"width_octaves\": " + number(r.nulls[i].widthOct) + "}";
  s += "],\n";
  s += "  \"held_back\": [";
  for (std::size_t i = 0; i < r.decisions.size(); ++i) s += (i ? ", " : "") + quoted(r.decisions[i]);
  s += "],\n";
  s += "  \"stop_reason\": " + quoted(r.stopReason) + ",\n";
  // A mixing time of 0 or less counts as not known.
  s += "  \"mixing_time_ms\": " + (r.mixingTimeMs > 0 ? std::to_string(r.mixingTimeMs) : std::string("null")) + ",\n";
  // The length is that of r.fir, at the fit rate; fir.wav is made from r.firWritten, which has a
  // rate of its own.
  if (r.fir.empty())
    s += "  \"fir\": null,\n";
  else
    s += "  \"fir\": {\"taps_at_fit_rate\": " + std::to_string(r.fir.size()) + ", \"mode\": " + std::to_string(cfg.firMode) +
         ", \"lead_samples\": " + std::to_string(r.firLead) + "},\n";
  s += "  \"notes\": [";
  for (std::size_t i = 0; i < r.notes.size(); ++i) s += (i ? ", " : "") + quoted(r.notes[i]);
  s += "],\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) s += (i ? ", " : "") + quoted(files[i]);
  s += "]\n}\n";
  return s;
}

std::string renderEqSummary(const EqOutput& eq) {
  const PreampInfo& p = eq.chain.preamp;
  char line[300];
  std::string s;
  // With an FIR the preamp covers both stages, so the line also gives the smaller job of the bells
  // alone; without one a single figure is enough.
  if (p.fir)
    std::snprintf(line, sizeof line, "  %-16s %.1f dB in every file (bells and FIR together boost by up to %.2f dB at the "
                  "rates written); the bells alone: %.1f dB\n", "preamp written", p.chainDb, p.chainPeakDb, p.filtersDb);
  else
    std::snprintf(line, sizeof line, "  %-16s %.1f dB in every file (the filters boost by up to %.2f dB at the rates "
                  "written)\n", "preamp written", p.chainDb, p.filtersPeakDb);
  s += line;
  for (const DeviceFigures& d : eq.device) {
    // The cost of quantising is the device's RMS less the library's, with its sign: 1.30 dB
    // against 1.25 dB shows as +0.05 dB, and a negative figure means the device's filters came out
    // flatter.
    std::snprintf(line, sizeof line, "  %-16s %s: %zu filters on its values; flat band RMS %.2f dB (%.2f dB through the "
                  "library's bells: quantising costs %+.2f dB); at most %.2f dB from the library's bells\n", "device",
                  d.name.c_str(), eq.chain.filters.size(), d.rmsDevice, d.rmsLibrary, d.rmsDevice - d.rmsLibrary,
                  d.maxFromLibraryDb);
    s += line;
    s += "    filters on the device, as written:\n";
    // The same renderer as for the filter file, so the console shows the filters in identical
    // wording; splitting its text allows each line to be indented.
    for (const std::string& l : linesOfText(renderFilterLines(eq.chain.filters))) s += "    " + l + "\n";
  }
  // The deviation is measured from the fit, not from the target, so it shows what changes when the
  // equaliser runs at this rate.
  for (const RateCheck& c : eq.rates) {
    std::snprintf(line, sizeof line, "  %-16s %d Hz: from the fit by at most %.2f dB (RMS %.3f dB) over the band; boost "
                  "%.2f dB%s\n", "equaliser rate", c.fs, c.maxDeviationDb, c.rmsDeviationDb, c.chainPeakDb,
                  p.fir ? " with the FIR" : "");
    s += line;
  }
  return s;
}

}  // namespace autoeq
