#include "output/eq_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "errors.h"
#include "input/numbers.h"
#include "device/device_fit.h"
#include "output/wav_out.h"

namespace autoeq {

namespace {

struct FormatName {
  const char* name;
  bool Formats::*flag;
};
constexpr FormatName kFormatNames[] = {
    {"bells", &Formats::bells},       {"fir", &Formats::fir},         {"csv", &Formats::csv},
    {"svg", &Formats::svg},           {"apo", &Formats::apo},         {"camilla", &Formats::camilla},
    {"pipewire", &Formats::pipewire}, {"graphic", &Formats::graphic}, {"biquads", &Formats::biquads},
};

// Silence put ahead of an FIR resampled to an equaliser's rate, in samples at the lower rate: the
// I/O layer's kernel reaches about 143 of them before time zero.
constexpr int kFirResampleLead = 160;

// Rates an earlier run may have written FIR files for.
constexpr int kCommonRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

std::string firName(int fs) { return "fir_" + std::to_string(fs) + ".wav"; }

bool hasShelfOfOtherQ(const std::vector<EqFilter>& filters) {
  return !std::all_of(filters.begin(), filters.end(), pipewireTakes);
}

std::vector<double> scaled(std::vector<double> x, double db) {
  const double g = std::pow(10.0, db / 20);
  for (double& v : x) v *= g;
  return x;
}

// The check at one rate; where bells and FIR together break the boost limit by a little, the FIR
// lowered by the excess (and a little more) and checked again.
RateCheck checkAtRate(const EqOutput& out, const PassResult& r, const PassConfig& cfg, const std::vector<double>& fittedEqDb,
                      int fs, const std::vector<double>& fir) {
  RateCheck c = checkRate(out.chain.filters, fir, fs, cfg.maxQ, cfg.maxBoost, r.freqHz, fittedEqDb, r.bandLo, r.bandHi);
  const double excess = c.chainPeakDb - cfg.maxBoost;
  if (c.problem.empty() || fir.empty() || c.filtersPeakDb > cfg.maxBoost + kRateLimitToleranceDb ||
      excess > kFirLoweringMaxDb || c.largestQ > cfg.maxQ * (1 + 1e-9))
    return c;
  const double gainDb = -std::ceil((excess + 0.005) * 100) / 100;
  RateCheck lowered = checkRate(out.chain.filters, scaled(fir, gainDb), fs, cfg.maxQ, cfg.maxBoost, r.freqHz, fittedEqDb,
                                r.bandLo, r.bandHi);
  lowered.firGainDb = gainDb;
  return lowered.problem.empty() ? lowered : c;
}

// The rates that pass the limits; the others refused or left out.
void checkRates(EqOutput& out, const PassResult& r, const PassConfig& cfg, const std::vector<double>& fittedEqDb,
                const std::vector<int>& rates, bool ratesGiven, Resampler resampler) {
  for (int fs : rates) {
    const std::vector<double> fir = r.fir.empty() ? std::vector<double>() : firAtRate(r, fs, resampler);
    RateCheck c = checkAtRate(out, r, cfg, fittedEqDb, fs, fir);
    if (c.firGainDb != 0) {
      char note[200];
      std::snprintf(note, sizeof note, "the FIR at %d Hz is lowered by %.2f dB: with the bells it would boost by "
                    "%.2f dB there, above --max-boost %g dB", fs, -c.firGainDb, c.chainPeakDb - c.firGainDb, cfg.maxBoost);
      out.notes.push_back(note);
    }
    if (!c.problem.empty()) {
      const std::string what = std::to_string(fs) + " Hz: " + c.problem;
      if (ratesGiven) throw InputError("--eq-rate: at " + what + "; leave " + std::to_string(fs) + " out");
      out.notes.push_back("the files are not written for " + what);
      continue;
    }
    out.rates.push_back(c);
    out.chain.rates.push_back(fs);
  }
  if (out.chain.rates.empty()) throw InputError("--eq-rate: no rate asked for holds the limits");
}

// The device's preamp values: the largest at or below each preamp (more headroom, never less).
void quantisePreamp(EqOutput& out, const std::vector<double>& grid) {
  auto onGrid = [&](double want, const char* what) {
    double best = grid.front();
    for (double v : grid)
      if (v <= want + 1e-9) best = v;
    if (best > want + 1e-9) {
      char note[200];
      std::snprintf(note, sizeof note, "the device's preamp reaches down to %.1f dB; %s needs %.1f dB", grid.front(), what, want);
      out.notes.push_back(note);
    }
    return best;
  };
  PreampInfo& p = out.chain.preamp;
  p.chainDb = onGrid(p.chainDb, "the chain");
  p.filtersDb = onGrid(p.filtersDb, "the filters alone");
}

}  // namespace

bool parseFormats(const std::string& text, Formats& out, std::string& problem) {
  Formats f;
  f.given = true;
  if (text == "default") {
    out = Formats{};
    out.given = true;
    return true;
  }
  for (const FormatName& n : kFormatNames) f.*(n.flag) = text == "all";
  if (text != "all") {
    std::stringstream s(text);
    std::string name;
    int count = 0;
    while (std::getline(s, name, ',')) {
      const FormatName* hit = nullptr;
      for (const FormatName& n : kFormatNames)
        if (name == n.name) hit = &n;
      if (!hit) {
        problem = "'" + name + "' is not a format (" + formatNamesHelp() + ")";
        return false;
      }
      f.*(hit->flag) = true;
      f.pipewireNamed = f.pipewireNamed || hit->flag == &Formats::pipewire;
      ++count;
    }
    if (count == 0) {
      problem = "no format named";
      return false;
    }
  }
  out = f;
  return true;
}

std::string formatsText(const Formats& f) {
  if (!f.given) return "default";
  std::string t;
  for (const FormatName& n : kFormatNames)
    if (f.*(n.flag)) t += (t.empty() ? "" : ",") + std::string(n.name);
  return t;
}

const char* formatNamesHelp() { return "bells, fir, csv, svg, apo, camilla, pipewire, graphic, biquads, all, default"; }

std::vector<int> defaultEqRates(int inputFs) {
  std::vector<int> rates{44100, 48000};
  if (inputFs > 0 && std::find(rates.begin(), rates.end(), inputFs) == rates.end()) rates.push_back(inputFs);
  std::sort(rates.begin(), rates.end());
  return rates;
}

bool parseRates(const std::string& text, std::vector<int>& out, std::string& problem) {
  std::vector<int> rates;
  if (text == "auto") {
    out.clear();
    return true;
  }
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    int v = 0;
    if (!parseInt(item, v) || v < 8000 || v > 768000) {
      problem = "'" + item + "' is not a sample rate in Hz (8000 .. 768000)";
      return false;
    }
    if (std::find(rates.begin(), rates.end(), v) == rates.end()) rates.push_back(v);
  }
  if (rates.empty()) {
    problem = "no rate given";
    return false;
  }
  std::sort(rates.begin(), rates.end());
  out = rates;
  return true;
}

std::vector<double> firAtRate(const PassResult& r, int fs, Resampler resampler) {
  if (fs == r.fs) return r.fir;
  if (fs == r.firWrittenFs && !r.firWritten.empty()) return r.firWritten;
  if (!resampler) return {};
  // A minimum-phase FIR has its largest taps at sample 0, and the resampler's kernel spreads each
  // of them before time zero too: cut there, the FIR loses level over the whole band (-2.6 dB
  // taken from 48 to 96 kHz). Silence ahead of it keeps that part, as a lead of kFirResampleLead
  // samples at the lower of the two rates.
  const int lower = std::min(r.fs, fs);
  const auto pad = static_cast<std::size_t>(std::ceil(static_cast<double>(kFirResampleLead) * r.fs / lower));
  std::vector<double> padded(pad, 0.0);
  padded.insert(padded.end(), r.fir.begin(), r.fir.end());
  return resampler(padded, r.fs, fs);
}

EqOutput renderEqOutput(const PassResult& r, const PassConfig& cfg, const std::vector<EqFilter>& filters,
                        const std::vector<double>& fittedEqDb, const Formats& formats, const std::vector<int>& rates,
                        bool ratesGiven, int inputFs, const std::string& description, Resampler resampler,
                        const std::vector<double>* preampGrid, const std::string& device) {
  EqOutput out;
  out.formats = formats;
  EqChain& c = out.chain;
  c.filters = filters;
  c.fitFs = r.fs;
  c.inputFs = inputFs;
  c.description = description;
  c.device = device;
  checkRates(out, r, cfg, fittedEqDb, rates, ratesGiven, resampler);
  // The preamp covers the chain at every rate written and as the pass checked it.
  double filtersPeak = r.bellPeakDb, chainPeak = r.headroomDb;
  for (const RateCheck& rc : out.rates) {
    filtersPeak = std::max(filtersPeak, rc.filtersPeakDb);
    chainPeak = std::max(chainPeak, rc.chainPeakDb);
  }
  const bool fir = !r.fir.empty() && formats.fir;
  c.preamp = preampInfo(filtersPeak, fir ? chainPeak : filtersPeak, fir);
  if (preampGrid && !preampGrid->empty()) quantisePreamp(out, *preampGrid);
  if (fir)
    for (int fs : c.rates) {
      if (fs == r.fs || fs == r.firWrittenFs || resampler)
        c.firFiles.push_back({fs, firName(fs)});
      else
        out.notes.push_back("no FIR file for " + std::to_string(fs) + " Hz: the measurement came without a resampler");
    }
  for (int fs : kCommonRates)
    if (std::none_of(c.firFiles.begin(), c.firFiles.end(), [fs](const FirFile& f) { return f.fs == fs; }))
      out.removals.push_back(firName(fs));
  if (formats.bells) out.files.emplace_back("bells.txt", renderFilterFile(c));
  if (formats.apo) out.files.emplace_back("config.txt", renderApoConfig(c));
  if (formats.camilla) out.files.emplace_back("camilladsp.yml", renderCamillaConfig(c));
  if (formats.pipewire) {
    // Named on its own, the drop-in is refused (renderPipewireDropIn says why); in the default
    // set or in all, it is left out.
    if (hasShelfOfOtherQ(c.filters) && !formats.pipewireNamed)
      out.notes.push_back("pipewire-ameq.conf is not written: PipeWire's shelves have the fixed slope of Q 0.7071");
    else
      out.files.emplace_back("pipewire-ameq.conf", renderPipewireDropIn(c));
  }
  if (formats.graphic) out.files.emplace_back("graphic_eq.txt", renderGraphicEq(r.freqHz, fittedEqDb));
  if (formats.biquads) out.files.emplace_back("biquads.txt", renderBiquads(c));
  for (const FirFile& f : c.firFiles) {
    double gainDb = 0;
    for (const RateCheck& rc : out.rates)
      if (rc.fs == f.fs) gainDb = rc.firGainDb;
    out.files.emplace_back(f.name, floatWavBytes(scaled(firAtRate(r, f.fs, resampler), gainDb), f.fs));
  }
  return out;
}

EqOutput makeEqOutput(const PassResult& r, const PassConfig& cfg, const EqSettings& eq, int inputFs,
                      const std::string& description, Resampler resampler) {
  std::vector<EqFilter> filters;
  for (const Bell& b : r.bells) filters.push_back(filterFromBell(b, r.fs));
  const bool ratesGiven = !eq.rates.empty();
  std::vector<int> rates = ratesGiven ? eq.rates : defaultEqRates(inputFs);
  const std::vector<double>& fitted = r.totalEqDb.empty() ? r.bellsEqDb : r.totalEqDb;
  if (!eq.device) return renderEqOutput(r, cfg, filters, fitted, eq.formats, rates, ratesGiven, inputFs,
                                        description, resampler);
  // On a device's own values: its filters take the bells' place, alone (the FIR corrects what the
  // library's bells leave), the preamp on its grid.
  const DeviceProfile& p = *eq.device;
  if (!ratesGiven && !p.rates.empty()) rates = p.rates;
  const DeviceFit d = fitToDevice(r, cfg, p, rates);
  PassResult alone = r;
  alone.fir.clear();
  alone.firWritten.clear();
  alone.bellPeakDb = alone.headroomDb = 0;  // the preamp from the device's filters alone
  EqOutput out = renderEqOutput(alone, cfg, d.filters, r.bellsEqDb, eq.formats, rates, ratesGiven, inputFs,
                                description, resampler, &p.preamp.values(), p.name);
  out.device.push_back(DeviceFigures{p.name, d.rmsLibrary, d.rmsDevice, d.maxFromLibraryDb});
  if (!r.fir.empty())
    out.notes.push_back("no FIR is written with --eq: the FIR corrects what the library's bells leave, not what the "
                        "device's filters leave");
  return out;
}

std::string pipewireDropInFor(const EqOutput& eq, const std::string& folder) {
  EqChain c = eq.chain;
  c.folder = folder;
  return renderPipewireDropIn(c);
}

}  // namespace autoeq
