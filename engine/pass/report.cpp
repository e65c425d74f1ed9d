/*
 * Renders the outcome of a pass as the plain-text summary, one labelled line per topic.
 * renderSummary appends the lines in reading order, and the small helpers above it only format
 * labels, numbers and names. Nearly all figures are taken from PassResult as they are; settings
 * such as the target, smoothing and limits come from PassConfig. An empty FIR or a transition of 0
 * leaves out the figures that depend on it.
 */
#include <cmath>
#include <cstdio>

#include "output/render.h"

namespace autoeq {

namespace {

// Two spaces and a label padded to 17 characters, so the text starts in the same column on each
// line. An empty label gives a continuation line under the one before.
std::string line(const char* label, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "  %-17s", label);
  return head + text + "\n";
}

// Passes three doubles whatever the format uses, so a format may hold at most three conversions
// and all must be for doubles. Results are cut at 255 characters, so text of unknown length is
// joined outside.
std::string f(const char* format, double a, double b = 0, double c = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

// Zero is handled first, as it has no reciprocal. An octave width of 1.0/6 gives n = 6 and reads
// "1/6-octave"; 0.4 gives 2.5, not a whole number, and reads "0.4-octave". The 1e-6 tolerance
// absorbs the rounding of the reciprocal.
std::string smoothingName(double octaves) {
  if (octaves == 0) return ", no smoothing";
  const double n = 1 / octaves;
  if (octaves > 0 && octaves < 1 && std::fabs(n - std::round(n)) < 1e-6) return f(", 1/%.0f-octave smoothing", n);
  return f(", %g-octave smoothing", octaves);
}

// The FIR's phase, before its lead; empty for a lead of 0, which the lead itself says.
std::string firModeName(int mode) {
  switch (mode) {
    case AMEQ_FIR_CUT_MIN_PHASE: return "minimum phase, ";
    case AMEQ_FIR_CUT_HALF: return "linear phase, lead of half the taps, ";
    case AMEQ_FIR_CUT_LEAD_MS: return "";
    default: return "lead by the energy rule, ";
  }
}

// A frequency as given: whole hertz without decimals, else to 0.1 Hz (31.5 stays 31.5).
std::string hzText(double v) {
  std::string t = f("%.1f", v);
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  return t;
}

// What was measured and what is corrected where.
std::string kindLine(const PassResult& r) {
  // Any kind not listed is worded as a room, the only wording that uses the transition frequency.
  switch (r.kind) {
    case MeasurementKind::headphone:
      return "headphone: the whole band at fine resolution";
    case MeasurementKind::nearfield:
      return "nearfield: the whole band at fine resolution, no boost into nulls";
    default:
      return "room: fine resolution below the transition at " + f("%.0f Hz (", r.transitionHz) + r.transitionSource +
             "), the broad balance above it; no boost into nulls";
  }
}

}  // namespace

std::string renderSummary(const PassResult& r, const PassConfig& cfg, const std::vector<std::string>& files) {
  std::string s = "summary\n";
  s += line("band, target", hzText(r.bandLo) + " - " + hzText(r.bandHi) + " Hz, " + describeTarget(cfg.target, cfg.tilt) +
                                smoothingName(cfg.smoothing));
  // An exact comparison of the band used with the one in cfg. If cfg was already narrowed by
  // configurePass, only a further difference shows here.
  if (r.bandLo != cfg.bandLo || r.bandHi != cfg.bandHi)
    s += line("", "(asked for " + hzText(cfg.bandLo) + " - " + hzText(cfg.bandHi) + " Hz; narrowed, see the notes)");
  if (cfg.micCal) s += line("calibration", describeCalibration(*cfg.micCal) + ", subtracted from the response");
  s += line("kind", kindLine(r));
  // The range is split at the transition. With a band of 20 - 20000 Hz and a transition at 200 Hz
  // this line covers 20 - 200 and the next 200 - 20000; with a band ending at 120 Hz this one
  // covers 20 - 120 and the next is left out.
  if (r.transitionHz > 0)
    s += line("modal range", hzText(r.bandLo) + " - " +
                                 // a band that ends below the transition (a subwoofer's) is all modal range
                                 (r.transitionHz < r.bandHi ? f("%.0f", r.transitionHz) : hzText(r.bandHi)) +
                                 f(" Hz, flat RMS, its own mean removed: %.2f dB before, ", r.rmsModalBefore) +
                                 f("%.2f dB through the bells", r.rmsModalAfter) +
                                 (r.fir.empty() ? std::string() : f(", %.2f dB with the FIR too", r.rmsModalWithFir)));
  if (r.transitionHz > 0 && r.transitionHz < r.bandHi)
    s += line("above it", f("%.0f - ", r.transitionHz) + hzText(r.bandHi) + f(" Hz: %.2f dB before, ", r.rmsAboveBefore) +
                              f("%.2f dB through the bells", r.rmsAboveAfter) +
                              (r.fir.empty() ? std::string() : f(", %.2f dB with the FIR too", r.rmsAboveWithFir)));
  for (const std::string& d : r.decisions) s += line("held back", d);
  s += line("deviation", f("flat RMS from the target over the band, mean removed: %.2f dB before, ", r.rmsBefore) +
                             f("%.2f dB through the greedy loop's bells, %.2f dB through the bells written", r.rmsAfterGreedy,
                               r.rmsAfter) +
                             (r.fir.empty() ? std::string() : f(", %.2f dB with the FIR too", r.rmsWithFir)));
  // A different quantity from the deviation above: what remains of the correction curve the bells
  // were fitted to, not the distance from the target, so the two lines need not agree.
  s += line("fit error", f("RMS of the correction curve left over the band and its tapers: %.2f dB with no "
                           "bell, %.2f dB after the greedy loop, %.2f dB after refinement",
                           r.rmsCorrStart, r.rmsGreedy, r.rmsRefined));
  s += line("fitting time", f("greedy loop %.2f s, refinement %.2f s", r.greedySeconds, r.refineSeconds));
  s += line("bells", std::to_string(r.bells.size()) +
                         (r.bellsDropped ? std::string(" (dropped: through them the deviation would be higher)") : "") +
                         (r.greedyWritten ? std::string(" (the greedy loop's: through the refined bells the deviation was higher)")
                                          : "") +
                         f(" (written Q at most %g, summed boost at most %.1f dB); greedy loop stopped: ", cfg.maxQ,
                           cfg.maxBoost) +
                         r.stopReason);
  if (!r.bells.empty()) {
    s += "    final bells, in order of frequency, as written:\n";
    // The bells are picked out of the bell file's own text, so the summary shows its rounding.
    // Only lines starting with "Filter " are kept, which drops everything else the text holds.
    const std::string bellFile = formatBellFile(r.bells, r.fs, preampFor(r.bellPeakDb));
    // The scan relies on every line, the last included, ending in a newline: without one, find
    // returns npos and npos + 1 wraps to 0, the start of the text.
    for (std::size_t pos = 0, end = 0; pos < bellFile.size(); pos = end + 1) {
      end = bellFile.find('\n', pos);
      if (bellFile.compare(pos, 7, "Filter ") == 0) s += "    " + bellFile.substr(pos, end - pos) + "\n";
    }
  }
  // Above 0 the value is a time. 0 means none was found, -2 that the response is too short, and
  // other negative values that there was no measured impulse response.
  if (r.mixingTimeMs > 0)
    s += line("mixing time", std::to_string(r.mixingTimeMs) + " ms after the direct sound");
  else if (r.mixingTimeMs == 0)
    s += line("mixing time", "not found (no diffuse tail)");
  else if (r.mixingTimeMs == -2)
    s += line("mixing time", "n/a (the response ends within 20 ms of its direct sound)");
  else
    s += line("mixing time", "n/a (no measured impulse response)");
  if (!r.fir.empty()) {
    // What fir.wav holds: the taps and the lead at the rate it is written at.
    const int fs = r.firWrittenFs > 0 ? r.firWrittenFs : r.fs;
    const std::size_t taps = r.firWritten.empty() ? r.fir.size() : r.firWritten.size();
    // firLead counts samples at r.fs and is converted to the written rate: 4800 samples at 48000
    // Hz become 4410 at 44100 Hz, 100 ms either way. The product is formed in double so that it
    // cannot overflow an integer.
    const long lead = std::lround(static_cast<double>(r.firLead) * fs / r.fs);
    s += line("FIR", std::to_string(taps) + " taps at " + std::to_string(fs) + " Hz, " + firModeName(cfg.firMode) +
                         "lead " + std::to_string(lead) +
                         f(" samples (%.2f ms); it runs after the bells", 1000.0 * static_cast<double>(lead) / fs));
  } else {
    s += line("FIR", "none");
  }
  // The preamp the bells alone would need; the one written (for the whole chain, on the device's
  // values) is the eq summary's "preamp written", the only line called preamp.
  s += line("bells alone", r.fir.empty() ? f("%.1f dB (the bells boost by up to %.2f dB)", preampFor(r.bellPeakDb), r.bellPeakDb)
                                    : f("%.1f dB (the bells boost by up to %.2f dB; bells and FIR by up to %.2f dB)",
                                        preampFor(r.bellPeakDb), r.bellPeakDb, r.headroomDb));
  // Names are joined with a comma before each but the first; with no files the line still appears,
  // its text empty.
  std::string list;
  for (std::size_t i = 0; i < files.size(); ++i) list += (i ? ", " : "") + files[i];
  s += line("files", list);
  return s;
}

}  // namespace autoeq
