// The equaliser files of a run, from its result: which files (formats), at which rates, the limits
// checked at each rate, and the bytes of every file. The tool puts them into its output set; any
// other host can write them where it likes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "output/eq_files.h"
#include "output/eq_rates.h"
#include "output/eq_settings.h"
#include "pass/pass.h"

namespace autoeq {

// The rates asked for by default: 44100 and 48000 and the input's own rate.
std::vector<int> defaultEqRates(int inputFs);

// What fitting to a device's values cost, for the summary.
struct DeviceFigures {
  std::string name;
  double rmsLibrary = 0, rmsDevice = 0, maxFromLibraryDb = 0;
};

struct EqOutput {
  EqChain chain;
  Formats formats;                                           // the files asked for
  std::vector<DeviceFigures> device;                         // one entry when a device profile was used
  std::vector<RateCheck> rates;                              // every rate written
  std::vector<std::pair<std::string, std::string>> files;   // name in the folder, bytes
  std::vector<std::string> removals;                         // files of an earlier set these replace
  std::vector<std::string> notes;                            // rates left out, formats left out, and why
};

// The filters and the FIR of a result written for the rates asked. Where only filters and FIR
// together break --max-boost at a rate, by at most kFirLoweringMaxDb, the FIR at that rate is
// lowered by the excess (with a note). A rate at which a limit still breaks (or a filter lies at or
// above half of it) is refused: InputError naming it when ratesGiven, else left out with a note. fittedEqDb per bin
// of r.freqHz is the EQ as fitted (r.totalEqDb for the library's bells). The files name each other
// alone (pipewireDropInFor names the FIR files by their full path).
// preampGrid, when given, holds the preamp values the device accepts: the preamp written is the
// largest of them that still covers the chain (or the lowest, with a note); device names it.
EqOutput renderEqOutput(const PassResult& r, const PassConfig& cfg, const std::vector<EqFilter>& filters,
                        const std::vector<double>& fittedEqDb, const Formats& formats, const std::vector<int>& rates,
                        bool ratesGiven, int inputFs, const std::string& description, Resampler resampler,
                        const std::vector<double>* preampGrid = nullptr, const std::string& device = "");

// The FIR of a result at fs: as cut, as written, or resampled from the rate it was cut at with a
// lead of silence that keeps the kernel's part before time zero (about 3.3 ms; empty when that
// needs a resampler and there is none).
std::vector<double> firAtRate(const PassResult& r, int fs, Resampler resampler);

// The equaliser files of a run: the library's bells, or with a device the filters fitted on its
// values (device_fit.h; no FIR then), for the rates of the settings. renderEqOutput's refusals
// hold. resampler makes the FIR at rates other than the pass's (null: those rates get no FIR file).
EqOutput makeEqOutput(const PassResult& r, const PassConfig& cfg, const EqSettings& eq, int inputFs,
                      const std::string& description, Resampler resampler);

// The PipeWire drop-in of a run's files, naming the FIR files in `folder` (an absolute path).
std::string pipewireDropInFor(const EqOutput& eq, const std::string& folder);

}  // namespace autoeq
