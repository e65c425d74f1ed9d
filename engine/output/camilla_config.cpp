/*
 * Builds a CamillaDSP configuration as YAML text: the devices, then the definitions of the preamp,
 * the filters and an optional FIR, then a pipeline that applies them. A list of names grows with
 * the definitions and is replayed at the end, so its order is the processing order.
 */
#include <cstdio>

#include "output/eq_files.h"

namespace autoeq {

namespace {

const char* camillaType(FilterType t) {
  // Any type that is neither peaking nor low shelf is written as a high shelf.
  return t == FilterType::Peaking ? "Peaking" : t == FilterType::LowShelf ? "Lowshelf" : "Highshelf";
}

// Numbers start at 1 and are padded to two digits: index 0 gives filter_01.
std::string filterName(std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "filter_%02zu", i + 1);
  return name;
}

}  // namespace

std::string renderCamillaConfig(const EqChain& c) {
  // The first listed rate wins; the fit rate serves only when none is listed.
  const int rate = c.rates.empty() ? c.fitFs : c.rates.front();
  std::string y = "# CamillaDSP 2 configuration from ameq-autoeq";
  if (!c.description.empty()) y += ": " + c.description;
  y += ".\n# Two channels from standard input to standard output; set devices for your hardware. The preamp\n"
       "# keeps the filters" + std::string(c.firFiles.empty() ? "" : " and the FIR") + " from clipping.\n";
  y += "devices:\n  samplerate: " + std::to_string(rate) +
       "\n  chunksize: 4096\n  capture:\n    type: Stdin\n    channels: 2\n    format: FLOAT32LE\n"
       "  playback:\n    type: Stdout\n    channels: 2\n    format: FLOAT32LE\n";
  y += "filters:\n  preamp:\n    type: Gain\n    parameters:\n      gain: " + exactNumber(c.preamp.chainDb) + "\n";
  // Each name here must match a key written under "filters:", as the pipeline refers to filters by
  // name.
  std::vector<std::string> names{"preamp"};
  for (std::size_t i = 0; i < c.filters.size(); ++i) {
    const EqFilter& f = c.filters[i];
    names.push_back(filterName(i));
    y += "  " + names.back() + ":\n    type: Biquad\n    parameters:\n      type: " + camillaType(f.type) +
         "\n      freq: " + exactNumber(f.fcHz) + "\n      gain: " + exactNumber(f.gainDb) + "\n      q: " +
         exactNumber(f.q) + "\n";
  }
  if (!c.firFiles.empty()) {
    // CamillaDSP puts the running rate in for $samplerate$; the name is relative to this file.
    const std::string& any = c.firFiles.front().name;
    // Keeps the name up to its last underscore, so room_48000.wav becomes room_$samplerate$.wav;
    // the FIR files must therefore differ only in the rate after it.
    const std::string stem = any.substr(0, any.rfind('_') + 1);
    names.push_back("fir");
    y += "  fir:\n    type: Conv\n    parameters:\n      type: Wav\n      filename: " + stem + "$samplerate$.wav\n";
  }
  y += "pipeline:\n";
  // Both channels run the same list, so they get identical correction.
  for (int channel = 0; channel < 2; ++channel) {
    y += "  - type: Filter\n    channel: " + std::to_string(channel) + "\n    names:\n";
    for (const auto& n : names) y += "      - " + n + "\n";
  }
  return y;
}

}  // namespace autoeq
