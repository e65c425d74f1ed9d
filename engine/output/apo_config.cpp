#include <cstdio>
#include <cstdlib>

#include "output/eq_files.h"

namespace autoeq {

namespace {

// The FIR file for the rate closest to fs.
const FirFile& closest(const std::vector<FirFile>& files, int fs) {
  const FirFile* best = &files.front();
  for (const FirFile& f : files)
    if (std::abs(f.fs - fs) < std::abs(best->fs - fs)) best = &f;
  return *best;
}

}  // namespace

std::string renderApoConfig(const EqChain& c) {
  char line[160];
  std::snprintf(line, sizeof line, "Preamp: %.1f dB\n", c.preamp.chainDb);
  std::string text = line;
  text += "# EqualizerAPO configuration from ameq-autoeq";
  if (!c.description.empty()) text += ": " + c.description;
  text += ".\n# The preamp keeps the filters" + std::string(c.firFiles.empty() ? "" : " and the FIR") +
          " from clipping; the filters are in standard form, designed at the device's rate.\n";
  text += renderFilterLines(c.filters);
  if (c.firFiles.empty()) return text;
  // The FIR made for the device's rate; another rate takes the closest file, which EqualizerAPO
  // resamples.
  text += "# The FIR runs after the filters, one file per sample rate.\n";
  for (std::size_t i = 0; i < c.firFiles.size(); ++i) {
    text += (i == 0 ? "If: sampleRate == " : "ElseIf: sampleRate == ") + std::to_string(c.firFiles[i].fs) + "\n";
    text += "Convolution: " + c.firFiles[i].name + "\n";
  }
  text += "Else:\nConvolution: " + closest(c.firFiles, c.fitFs).name + "\nEndIf:\n";
  return text;
}

}  // namespace autoeq
