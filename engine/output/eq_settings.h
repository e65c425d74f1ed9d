// What the equaliser files are written for: which files, the equaliser's rates and, when given, the
// device whose values the filters take. Part of the engine's settings (settings/settings.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/profile.h"

namespace autoeq {

// The files a run writes, by the names --formats takes.
struct Formats {
  bool bells = true, fir = true, csv = true, svg = true;  // bells.txt, fir.wav (+ one per rate), response.*
  bool apo = true, camilla = true, pipewire = true;        // config.txt, camilladsp.yml, pipewire-ameq.conf
  bool graphic = false, biquads = false;                   // graphic_eq.txt, biquads.txt
  bool given = false;                                      // chosen by the user (not the default set)
  bool pipewireNamed = false;  // pipewire named in the list itself, not only through all or default
};

struct EqSettings {
  Formats formats;
  std::vector<int> rates;                         // empty: 44100, 48000 and the input's (or the device's)
  std::shared_ptr<const DeviceProfile> device;    // --eq; null: the library's bells as they are
  std::string deviceText;                         // as given ("none" when not)
};

// "bells,fir,apo" or "all"; false with problem set for an unknown name or an empty list.
bool parseFormats(const std::string& text, Formats& out, std::string& problem);
std::string formatsText(const Formats& f);
// The names --formats takes, for the help text.
const char* formatNamesHelp();

// "44100,48000" or "auto": false with problem set for a rate that is not a whole number in
// 8000 .. 768000.
bool parseRates(const std::string& text, std::vector<int>& out, std::string& problem);

}  // namespace autoeq
