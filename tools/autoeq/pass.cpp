#include "pass.h"

#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "errors.h"
#include "fit.h"

namespace autoeq {

namespace {

constexpr int kMixingWindowMs = 20;
// The mixing time is judged against the last tenth of the segment analysed, which must still be
// diffuse tail well above the noise floor: 150 ms after the direct sound.
constexpr int kMixingSegmentMs = 150;
constexpr double kPreRollMs = 5.0;        // of the analysis window, before the direct sound

// Outputs start as NaN, so that a library call that returned without writing (it could not get
// its memory) shows.
std::vector<double> unwritten(std::size_t n) { return std::vector<double>(n, std::nan("")); }

void requireWritten(const std::vector<double>& v, std::size_t n, const char* what) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(v[i])) throw RunError(std::string(what) + " could not get its memory");
}

// The frequency axis of the half spectrum.
struct Axis {
  int fs = 0, nfft = 0, bins = 0;
  std::vector<double> freq;
};

Axis makeAxis(int fs, int nfft) {
  Axis a;
  a.fs = fs;
  a.nfft = nfft;
  a.bins = nfft / 2 + 1;
  a.freq.resize(static_cast<std::size_t>(a.bins));
  for (std::size_t k = 0; k < a.freq.size(); ++k) a.freq[k] = static_cast<double>(k) * fs / nfft;
  return a;
}

// Level in dB per bin of the first nfft samples of x (fewer are padded with zeros).
std::vector<double> levelsOf(const Axis& a, const double* x, std::size_t len) {
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(len, static_cast<std::size_t>(a.nfft)) & ~std::size_t{1});
  std::vector<double> spectrum = unwritten(2 * static_cast<std::size_t>(a.nfft));
  rFFT(x, n, spectrum.data(), a.nfft, 1);
  requireWritten(spectrum, static_cast<std::size_t>(a.nfft) + 2, "rFFT");
  std::vector<double> db = unwritten(static_cast<std::size_t>(a.bins));
  fdMagndB(spectrum.data(), db.data(), a.bins);
  return db;
}

// Fractional-octave smoothing of the whole half spectrum in its nine pieces, on nine threads.
std::vector<double> smoothed(const Axis& a, const std::vector<double>& in, double octaves) {
  std::vector<double> out = unwritten(in.size());
  std::vector<std::thread> pieces;
  for (std::int32_t part = 0; part <= 8; ++part)
    pieces.emplace_back([&, part] { fdpHannSmoothing(in.data(), out.data(), octaves, 1, 0.0, 0.0, a.fs, part, a.nfft); });
  for (auto& t : pieces) t.join();
  requireWritten(out, out.size(), "fdpHannSmoothing");
  return out;
}

}  // namespace

int analysisSize(int fs) { return fs > 48000 ? 65536 : 32768; }

PassResult runPass(const Measurement& m, const PassConfig& cfg, const ProgressFn& progress) {
  PassResult r;
  r.fs = m.fs;
  r.nfft = analysisSize(m.fs);
  const Axis a = makeAxis(r.fs, r.nfft);
  const auto bins = static_cast<std::size_t>(a.bins);
  r.freqHz = a.freq;
  r.bandLo = cfg.bandLo;
  r.bandHi = cfg.bandHi;

  // The impulse response analysed: a measured one from a little before its direct sound, or the
  // one the library interpolates from a frequency response (time zero at sample 0, circular).
  const bool fromText = m.ir.empty();
  std::vector<double> ir;
  if (fromText) {
    if (m.freqHz.empty()) throw InputError(m.description + ": no measurement");
    ir = unwritten(static_cast<std::size_t>(r.nfft));
    fdInterpolateMeasure(m.freqHz.data(), m.levelDb.data(), m.phaseDeg.data(), static_cast<std::int32_t>(m.freqHz.size()),
                         ir.data(), r.nfft, r.fs);
    requireWritten(ir, ir.size(), "fdInterpolateMeasure");
  } else {
    const auto len = static_cast<std::int32_t>(m.ir.size());
    const std::int32_t peak = FindPeakIdx(m.ir.data(), len);
    const auto preRoll = static_cast<std::int32_t>(std::lround(kPreRollMs * r.fs / 1000.0));
    const std::int32_t start = std::max<std::int32_t>(0, peak - preRoll);
    ir.assign(m.ir.begin() + start, m.ir.end());
    const std::int32_t window = kMixingWindowMs * r.fs / 1000;
    const std::int32_t segment = std::min<std::int32_t>(len, peak + kMixingSegmentMs * (r.fs / 1000));
    r.mixingTimeMs = segment - peak >= window ? MixingTimeMs(m.ir.data(), kMixingWindowMs, r.fs, segment) : -2;
  }

  // Levels and smoothed levels; the band, target, correction and bells from the smoothed ones.
  std::vector<double> measured = levelsOf(a, ir.data(), ir.size());
  std::vector<double> smooth = smoothed(a, measured, cfg.smoothing);
  const double dataLo = fromText ? m.freqHz.front() : 0.0;
  const double dataHi = fromText ? m.freqHz.back() : m.contentHiHz > 0 ? m.contentHiHz : 0.5 * r.fs;
  BellDesign d = designBells(r.fs, a.freq, smooth, cfg, dataLo, dataHi);
  requireWritten(d.weight, bins, "fdAeqCorrUpdateCurve");
  requireWritten(d.correctionDb, bins, "fdMagnInvWithTarget");
  r.notes = d.notes;
  r.bandLo = d.bandLo;
  r.bandHi = d.bandHi;
  r.passbandDb = d.passbandDb;
  r.weight = d.weight;
  r.targetDb = d.targetDb;
  r.greedyBells = d.greedyBells;
  r.bells = d.bells;
  r.stopReason = d.stopReason;
  r.rmsCorrStart = d.rmsCorrStart;
  r.rmsGreedy = d.rmsGreedy;
  r.rmsRefined = d.rmsRefined;
  r.greedySeconds = d.greedySeconds;
  r.refineSeconds = d.refineSeconds;
  r.measuredDb = std::move(measured);
  r.smoothedDb = std::move(smooth);
  for (std::size_t k = 0; k < bins; ++k) {
    r.measuredDb[k] -= r.passbandDb;
    r.smoothedDb[k] -= r.passbandDb;
  }
  if (progress) {
    char line[200];
    std::snprintf(line, sizeof line, "greedy loop: %zu bells in %.2f s (%s); refinement: %.2f s", r.greedyBells.size(),
                  r.greedySeconds, r.stopReason.c_str(), r.refineSeconds);
    progress(line);
  }

  // Verification: the response filtered through the bells, analysed as before.
  auto measuredThrough = [&](const std::vector<Bell>& bells) {
    std::vector<std::int32_t> fq, gi, qi;
    for (const Bell& b : bells) {
      fq.push_back(b.freqHz);
      gi.push_back(b.gainIdx);
      qi.push_back(b.qIdx);
    }
    std::vector<double> filtered;
    if (fromText) {
      // Two periods of the circular response, so that the second is filtered in steady state.
      filtered.resize(2 * ir.size());
      std::copy(ir.begin(), ir.end(), filtered.begin());
      std::copy(ir.begin(), ir.end(), filtered.begin() + static_cast<std::ptrdiff_t>(ir.size()));
    } else {
      filtered = ir;
    }
    tdIirBellFiltering(fq.data(), gi.data(), qi.data(), static_cast<std::int32_t>(bells.size()), filtered.data(),
                       static_cast<std::int32_t>(filtered.size()), r.fs);
    const double* afterIr = fromText ? filtered.data() + ir.size() : filtered.data();
    std::vector<double> db = smoothed(a, levelsOf(a, afterIr, ir.size()), cfg.smoothing);
    for (double& v : db) v -= r.passbandDb;
    return db;
  };
  auto headline = [&](const std::vector<double>& curve) {
    return flatBandRmsDb(a.freq, curve, r.targetDb, r.bandLo, r.bandHi);
  };
  r.rmsBefore = headline(r.smoothedDb);
  r.rmsAfterGreedy = r.greedyBells.empty() ? r.rmsBefore : headline(measuredThrough(r.greedyBells));
  r.correctedDb = r.bells.empty() ? r.smoothedDb : measuredThrough(r.bells);
  r.rmsAfter = headline(r.correctedDb);
  if (!r.bells.empty() && !(r.rmsAfter < r.rmsBefore)) {
    char note[240];
    std::snprintf(note, sizeof note,
                  "bells dropped: through them the deviation would be %.2f dB, without them it is %.2f dB; no bells "
                  "are written",
                  r.rmsAfter, r.rmsBefore);
    r.notes.push_back(note);
    r.bells.clear();
    r.correctedDb = r.smoothedDb;
    r.rmsAfter = r.rmsBefore;
  }
  r.bellsEqDb = bellsResponseDb(r.bells, a.freq, r.fs);
  r.bellPeakDb = std::max(0.0, summedBoostDb(r.bells, r.fs));
  r.totalEqDb = r.bellsEqDb;
  r.firCorrectedDb = r.correctedDb;
  r.headroomDb = 0;
  for (std::size_t k = 1; k < bins; ++k) r.headroomDb = std::max(r.headroomDb, r.totalEqDb[k]);

  // FIR correction of what the bells leave, over the window; bells and FIR together boost by at
  // most the largest boost.
  r.rmsWithFir = r.rmsAfter;
  if (cfg.firTaps > 0) {
    if (cfg.firTaps > r.nfft)
      throw InputError("--fir-taps: at most " + std::to_string(r.nfft) + " taps at " + std::to_string(r.fs) + " Hz");
    const std::vector<double> zeros(bins, 0.0);
    std::vector<double> desired = unwritten(bins);
    fdMagnInvWithTarget(r.correctedDb.data(), r.targetDb.data(), zeros.data(), kInversionRegularisation, cfg.maxBoost,
                        r.weight.data(), desired.data(), a.bins);
    requireWritten(desired, bins, "fdMagnInvWithTarget");
    for (std::size_t k = 0; k < bins; ++k) desired[k] = std::min(desired[k], cfg.maxBoost - r.bellsEqDb[k]);
    r.fir = unwritten(static_cast<std::size_t>(cfg.firTaps));
    r.firDb = unwritten(bins);
    std::vector<double> firPhase = unwritten(bins);
    r.firLead = fdAeqFirCut(desired.data(), zeros.data(), r.fir.data(), r.firDb.data(), firPhase.data(), cfg.firTaps,
                            cfg.firMode, 0.0, r.nfft);
    requireWritten(r.firDb, bins, "fdAeqFirCut");
    std::vector<double> withFir(bins);
    for (std::size_t k = 0; k < bins; ++k) withFir[k] = r.correctedDb[k] + r.firDb[k];
    const double rms = headline(withFir);
    if (rms < r.rmsAfter) {
      r.rmsWithFir = rms;
      r.firCorrectedDb = withFir;
      r.headroomDb = 0;
      for (std::size_t k = 0; k < bins; ++k) {
        r.totalEqDb[k] = r.bellsEqDb[k] + r.firDb[k];
        if (k > 0) r.headroomDb = std::max(r.headroomDb, r.totalEqDb[k]);
      }
    } else {
      char note[240];
      std::snprintf(note, sizeof note,
                    "FIR dropped: with it the deviation would be %.2f dB, without it %.2f dB; no FIR is written", rms,
                    r.rmsAfter);
      r.notes.push_back(note);
      r.fir.clear();
      r.firDb.clear();
      r.firLead = 0;
    }
  }
  return r;
}

}  // namespace autoeq
