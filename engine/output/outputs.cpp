#include "output/outputs.h"

#include <cstdio>

#include "output/bell_text.h"
#include "output/render.h"
#include "output/wav_out.h"

namespace autoeq {

namespace {

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The plot's title: the input (or the positions), then the bells, the preamp and the figures.
std::string plotTitle(const Run& run) {
  const PassResult& r = run.result();
  const double preamp = run.eq.chain.preamp.chainDb;
  char figures[256];
  if (run.average) {
    std::snprintf(figures, sizeof figures,
                  " bells, preamp %.1f dB; flat RMS deviation of the %s average over %s: %.2f dB before, %.2f dB "
                  "with the bells",
                  preamp, averageDomainName(run.avg.domain), bandText(r.bandLo, r.bandHi).c_str(), r.rmsBefore,
                  r.rmsAfter);
    return "ameq-autoeq: " + std::to_string(run.avg.positions.size()) + " positions\n" + std::to_string(r.bells.size()) +
           figures;
  }
  // The headline figure by its name: flat RMS from the target over the band corrected, mean removed.
  std::snprintf(figures, sizeof figures, " bells, preamp %.1f dB; flat band RMS over %s, mean removed: %.2f dB before, "
                "%.2f dB with the bells", preamp, bandText(r.bandLo, r.bandHi).c_str(), r.rmsBefore, r.rmsAfter);
  std::string second = std::to_string(r.bells.size()) + figures;
  if (!r.fir.empty()) {
    std::snprintf(figures, sizeof figures, ", %.2f dB with bells + FIR", r.rmsWithFir);
    second += figures;
  }
  return "ameq-autoeq: " + run.name + "\n" + second;
}

std::string plot(const Run& run) {
  if (!run.average) return renderSvg(run.single, plotTitle(run));
  std::vector<std::vector<double>> faint;
  for (const auto& p : run.avg.positions) faint.push_back(p.smoothedDb);
  return renderSvg(run.avg.result, plotTitle(run), faint);
}

// What a terminal shows: the opening lines, the greedy loop's line, the summary (an average's with
// its positions, and its mixing-time line pointing to theirs).
std::string report(const Run& run, const std::vector<std::string>& files) {
  const PassResult& r = run.result();
  char line[200];
  std::snprintf(line, sizeof line, "greedy loop: %zu bells in %.2f s (%s); refinement: %.2f s\n", r.greedyBells.size(),
                r.greedySeconds, r.stopReason.c_str(), r.refineSeconds);
  std::string text = renderSummary(r, run.cfg, files);
  if (run.average) {
    const std::size_t at = text.find("\n  mixing time");
    if (at != std::string::npos && run.avg.impulseCount > 0)
      text.replace(at + 1, text.find('\n', at + 1) - at, "  mixing time      per impulse response, under positions\n");
    text += renderPositionReport(run.avg);
  }
  return run.header + line + text + renderEqSummary(run.eq);
}

// The bytes of an equaliser file of the run, by name; nullptr when the run has none of that name.
const std::string* eqFile(const Run& run, const std::string& name) {
  for (const auto& f : run.eq.files)
    if (f.first == name) return &f.second;
  return nullptr;
}

// Which of the formats of outputFormats() the settings ask for (summary and report always).
bool asked(const Run& run, const std::string& format) {
  const Formats& f = run.eq.formats;
  if (format == "fir.wav") return f.fir && run.eq.device.empty();
  if (format == "response.csv") return f.csv;
  if (format == "response.svg") return f.svg;
  return true;
}

}  // namespace

const std::vector<std::string>& outputFormats() {
  static const std::vector<std::string> formats = {
      "bells.txt",          "fir.wav",        "response.csv", "positions.csv", "response.svg", "config.txt",
      "camilladsp.yml",     "pipewire-ameq.conf", "graphic_eq.txt", "biquads.txt", "summary.json", "report.txt"};
  return formats;
}

std::vector<std::string> setFiles(const Run& run) {
  std::vector<std::string> names;
  for (const std::string& format : outputFormats()) {
    if (format == "summary.json" || format == "report.txt") continue;
    std::string bytes;
    if (renderOutput(run, format, {}, bytes)) names.push_back(format);
    if (format == "fir.wav")  // the FIR at each equaliser rate beside the one at the input's rate
      for (const FirFile& f : run.eq.chain.firFiles) names.push_back(f.name);
  }
  return names;
}

std::string renderPositionsCsv(const AverageRun& run) {
  std::string s = "position,weight,level_db,arrival_ms,rms_before_db,rms_after_db,made_worse\n";
  char b[200];
  for (const auto& p : run.positions) {
    s += csvField(p.name);
    if (p.impulse)
      std::snprintf(b, sizeof b, ",%.6f,%.3f,%.3f,%.3f,%.3f,%s\n", p.weight, p.passbandDb, p.arrivalMs, p.rmsBefore,
                    p.rmsAfter, p.madeWorse() ? "yes" : "no");
    else
      std::snprintf(b, sizeof b, ",%.6f,%.3f,,%.3f,%.3f,%s\n", p.weight, p.passbandDb, p.rmsBefore, p.rmsAfter,
                    p.madeWorse() ? "yes" : "no");
    s += b;
  }
  return s;
}

bool renderOutput(const Run& run, const std::string& format, const std::vector<std::string>& files, std::string& out) {
  const PassResult& r = run.result();
  if (!asked(run, format)) return false;
  if (const std::string* eq = eqFile(run, format))
    out = *eq;
  else if (format == "response.csv")
    out = renderCsv(r);
  else if (format == "response.svg")
    out = plot(run);
  else if (format == "fir.wav" && !r.fir.empty())
    out = floatWavBytes(r.firWritten, r.firWrittenFs);
  else if (format == "positions.csv" && run.average)
    out = renderPositionsCsv(run.avg);
  else if (format == "summary.json")
    out = renderJson(r, run.cfg, files, run.inputFs, &run.eq);
  else if (format == "report.txt")
    out = report(run, files);
  else
    return false;
  return true;
}

}  // namespace autoeq
