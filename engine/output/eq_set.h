// The equaliser files of a run, from its result: which files (formats), at which rates, the limits
// checked at each rate, and the bytes of every file. The tool puts them into its output set; any
// other host can write them where it likes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "output/eq_files.h"
#include "output/eq_rates.h"
#include "pass/pass.h"

namespace autoeq {

// The files a run writes, by the names --formats takes.
struct Formats {
  bool bells = true, fir = true, csv = true, svg = true;  // bells.txt, fir.wav (+ one per rate), response.*
  bool apo = true, camilla = true, pipewire = true;        // config.txt, camilladsp.yml, pipewire-ameq.conf
  bool graphic = false, biquads = false;                   // graphic_eq.txt, biquads.txt
  bool given = false;                                      // chosen by the user (not the default set)
};

// "bells,fir,apo" or "all" or "default"; false with problem set for an unknown name or an empty list.
bool parseFormats(const std::string& text, Formats& out, std::string& problem);
// The names --formats takes, for the help text.
const char* formatNamesHelp();

// The rates asked for: the list given, else 44100 and 48000 and the input's own rate.
std::vector<int> defaultEqRates(int inputFs);
// "44100,48000": false with problem set for a rate that is not a whole number in 8000 .. 768000.
bool parseRates(const std::string& text, std::vector<int>& out, std::string& problem);

// What fitting to a device's values cost, for the summary.
struct DeviceFigures {
  std::string name;
  double rmsLibrary = 0, rmsDevice = 0, maxFromLibraryDb = 0;
};

struct EqOutput {
  EqChain chain;
  std::vector<DeviceFigures> device;                         // one entry when a device profile was used
  std::vector<RateCheck> rates;                              // every rate written
  std::vector<std::pair<std::string, std::string>> files;   // name in the folder, bytes
  std::vector<std::string> removals;                         // files of an earlier set these replace
  std::vector<std::string> notes;                            // rates left out, formats left out, and why
};

// The filters and the FIR of a result written for the rates asked. A rate at which the filters or
// the FIR as written would break --max-q or --max-boost (or a filter lies at or above half of it)
// is refused: InputError naming it when ratesGiven, else left out with a note. fittedEqDb per bin
// of r.freqHz is the EQ as fitted (r.totalEqDb for the library's bells). folder is the output
// folder as an absolute path, for the files that name others by their full path.
// preampGrid, when given, holds the preamp values the device accepts: the preamp written is the
// largest of them that still covers the chain (or the lowest, with a note).
EqOutput renderEqOutput(const PassResult& r, const PassConfig& cfg, const std::vector<EqFilter>& filters,
                        const std::vector<double>& fittedEqDb, const Formats& formats, const std::vector<int>& rates,
                        bool ratesGiven, int inputFs, const std::string& folder, const std::string& description,
                        const std::vector<double>* preampGrid = nullptr);

// The FIR of a result at fs: as cut, as written, or resampled from the rate it was cut at.
std::vector<double> firAtRate(const PassResult& r, int fs);

}  // namespace autoeq
