#include "pass.h"

#include <ameq.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

#include "errors.h"

namespace autoeq {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRegularisation = 0.01;  // of the inversion: dips are boosted by at most ~14 dB
constexpr double kBandEdgeOctaves = 1.0 / 3;
constexpr int kMixingWindowMs = 20;
// The mixing time is judged against the last tenth of the segment analysed, which must still be
// diffuse tail well above the noise floor: 150 ms after the direct sound.
constexpr int kMixingSegmentMs = 150;
constexpr double kPreRollMs = 5.0;        // of the analysis window, before the direct sound
constexpr int kRefinePassesMax = 5;
constexpr double kRefineMinGain = 0.01;   // a pass that improves the error by less ends refinement

// Outputs start as NaN, so that a library call that returned without writing (it could not get
// its memory) shows.
std::vector<double> unwritten(std::size_t n) { return std::vector<double>(n, std::nan("")); }

void requireWritten(const std::vector<double>& v, std::size_t n, const char* what) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(v[i])) throw RunError(std::string(what) + " could not get its memory");
}

// The frequency axis of the half spectrum and the per-bin tables the bell functions take.
struct Axis {
  int fs = 0, nfft = 0, bins = 0;
  std::vector<double> freq, logFreq, phi, trig, density;
};

Axis makeAxis(int fs, int nfft) {
  Axis a;
  a.fs = fs;
  a.nfft = nfft;
  a.bins = nfft / 2 + 1;
  const auto n = static_cast<std::size_t>(a.bins);
  a.freq.resize(n);
  a.logFreq.resize(n);
  a.phi.resize(n);
  a.trig.resize(4 * n);
  a.density.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double f = static_cast<double>(k) * fs / nfft;
    const double w = 2.0 * kPi * static_cast<double>(k) / nfft;
    const double s = std::sin(0.5 * w);
    a.freq[k] = f;
    a.logFreq[k] = k == 0 ? -HUGE_VAL : std::log10(f);
    a.phi[k] = s * s;
    a.trig[4 * k + 0] = std::cos(w);
    a.trig[4 * k + 1] = std::cos(2 * w);
    a.trig[4 * k + 2] = std::sin(w);
    a.trig[4 * k + 3] = std::sin(2 * w);
    // Bins are spaced linearly; 1/f weighs each octave alike.
    a.density[k] = k == 0 ? 0.0 : 1.0 / f;
  }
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

// Mean and RMS over the band window on a logarithmic frequency axis: bin k weighs
// weight[k]^2 / f, as in the error the bells are fitted to.
double bandMean(const Axis& a, const std::vector<double>& x, const std::vector<double>& weight) {
  double sum = 0, norm = 0;
  for (std::size_t k = 1; k < x.size(); ++k) {
    const double w = a.density[k] * weight[k] * weight[k];
    sum += w * x[k];
    norm += w;
  }
  return norm > 0 ? sum / norm : 0.0;
}

double bandRms(const Axis& a, const std::vector<double>& x, const std::vector<double>& ref,
               const std::vector<double>& weight) {
  double sum = 0, norm = 0;
  for (std::size_t k = 1; k < x.size(); ++k) {
    const double w = a.density[k] * weight[k] * weight[k], d = x[k] - ref[k];
    sum += w * d * d;
    norm += w;
  }
  return norm > 0 ? std::sqrt(sum / norm) : 0.0;
}

std::string bellText(int number, const Bell& b, int fs, double score) {
  const PeakingFilter p = toPeaking(b, fs);
  char line[200];
  std::snprintf(line, sizeof line, "bell %2d: Fc %7.1f Hz  Gain %5.1f dB  Q %6.3f   (grid Q %g, score %.4g)", number,
                p.fcHz, p.gainDb, p.q, gridQ(b.qIdx), score);
  return line;
}

struct Candidate {
  Bell bell;
  std::int32_t bin = 0;
  double score = 0;
};

// The bell fit on the correction curve: the greedy loop and the refinement.
class BellFit {
 public:
  BellFit(const Axis& a, const PassConfig& cfg, std::vector<double> corr, std::vector<double> weight)
      : a_(a), cfg_(cfg), corr_(std::move(corr)), weight_(std::move(weight)),
        phase_(static_cast<std::size_t>(a.bins), 0.0) {
    qMaxIdx_ = largestQIdx(cfg.maxQ);
    maxGainIdx_ = std::min(kGainIdxMax, kGainIdxFlat + static_cast<int>(std::floor(2 * cfg.maxBoost + 1e-9)));
    for (std::size_t k = 1; k < weight_.size(); ++k) norm_ += a_.density[k] * weight_[k] * weight_[k];
  }

  const std::vector<double>& correction() const { return corr_; }
  const std::vector<Bell>& bells() const { return bells_; }

  // Weighted squared error of a correction curve, each octave counting alike, and its RMS.
  double error(const std::vector<double>& corr) const {
    double e = 0;
    for (std::size_t k = 1; k < corr.size(); ++k) {
      const double d = weight_[k] * corr[k];
      e += a_.density[k] * d * d;
    }
    return e;
  }
  double rms(double err) const { return norm_ > 0 ? std::sqrt(err / norm_) : 0.0; }
  double rms() const { return rms(error(corr_)); }

  std::string greedy(const ProgressFn& progress) {
    if (cfg_.bells == 0) return "no bells were asked for";
    for (int round = 0; round < cfg_.bells; ++round) {
      formCurves();
      std::int32_t peakBin = -1, centreBin = -1;
      const std::int32_t runs = fdAeqIirFindBellFreq(a_.freq.data(), find_.data(), &peakBin, &centreBin, a_.bins);
      if (runs <= 0) return "no stretch of the correction curve is left to correct";
      Candidate best;
      bool found = false, anyGain = false;
      std::vector<std::int32_t> bins{peakBin};
      if (centreBin != peakBin) bins.push_back(centreBin);
      for (std::int32_t bin : bins) {
        if (bin < 0 || bin >= a_.bins) continue;
        Candidate c;
        c.bin = bin;
        c.bell.freqHz = static_cast<std::int32_t>(std::lround(a_.freq[static_cast<std::size_t>(bin)]));
        c.bell.gainIdx = gainFor(score_[static_cast<std::size_t>(bin)]);
        if (c.bell.gainIdx == kGainIdxFlat || c.bell.freqHz < 1) continue;
        anyGain = true;
        if (!scoreCandidate(c)) continue;
        if (!found || c.score > best.score) {
          best = c;
          found = true;
        }
      }
      if (!anyGain) return "the next bell's gain rounds to 0 dB";
      if (!found || !(best.score > 0)) return "no bell on the grid reduces the error";
      commit(best.bell);
      bells_.push_back(best.bell);
      if (progress) progress(bellText(static_cast<int>(bells_.size()), best.bell, a_.fs, best.score));
    }
    return "the bell budget is used";
  }

  // Passes over the committed bells: each is taken out and the best bell of its neighbourhood on
  // the grid, or the old one, put back.
  int refine(const ProgressFn& progress) {
    double err = error(corr_);
    int passes = 0;
    for (int pass = 1; pass <= kRefinePassesMax && !bells_.empty(); ++pass) {
      const double before = err;
      int changed = 0;
      for (auto& bell : bells_) {
        remove(bell);
        formCurves();
        std::vector<Candidate> cands = neighbourhood(bell);
        scoreAll(cands);
        std::stable_sort(cands.begin(), cands.end(),
                         [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
        Bell chosen = bell;
        double chosenErr = errorWith(bell);
        // The loop's score ranks the neighbours; the error over the band decides, so a pass never
        // makes the fit worse.
        for (std::size_t i = 0; i < cands.size() && i < kShortlist; ++i) {
          if (!(cands[i].score > 0)) break;
          const double e = errorWith(cands[i].bell);
          if (e < chosenErr * (1 - 1e-9)) {
            chosen = cands[i].bell;
            chosenErr = e;
          }
        }
        if (chosen.freqHz != bell.freqHz || chosen.gainIdx != bell.gainIdx || chosen.qIdx != bell.qIdx) ++changed;
        bell = chosen;
        commit(bell);
      }
      err = error(corr_);
      passes = pass;
      if (progress) {
        char line[160];
        std::snprintf(line, sizeof line, "refinement pass %d: %d of %zu bells changed, RMS %.3f dB", pass, changed,
                      bells_.size(), rms(err));
        progress(line);
      }
      if (!(before - err >= kRefineMinGain * before)) break;
    }
    return passes;
  }

 private:
  static constexpr std::size_t kShortlist = 3;

  // The curves the search reads: the weighted correction, which the bells are scored on, and the
  // same with boosts capped at the largest allowed, in which the stretches are looked for.
  void formCurves() {
    const auto n = corr_.size();
    score_.resize(n);
    find_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      score_[k] = corr_[k] * weight_[k];
      find_[k] = std::min(corr_[k], cfg_.maxBoost) * weight_[k];
    }
  }

  int gainFor(double corrDb) const {
    long g = kGainIdxFlat + std::lround(2 * corrDb);
    if (g < 0) g = 0;
    if (g > maxGainIdx_) g = maxGainIdx_;
    return static_cast<int>(g);
  }

  bool scoreCandidate(Candidate& c) const {
    std::int32_t q = -1;
    c.score = fdAeqIirFindBellQ(c.bin, score_.data(), a_.phi.data(), c.bell.freqHz, c.bell.gainIdx, &q, qMaxIdx_,
                                a_.fs, a_.bins);
    if (q < 0) return false;
    c.bell.qIdx = q;
    return true;
  }

  void scoreAll(std::vector<Candidate>& cands) const {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i; (i = next++) < cands.size();)
        if (!scoreCandidate(cands[i])) cands[i].score = -HUGE_VAL;
    };
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({cands.size(), 8, hw});
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
  }

  // Nearby centres (1/48-octave steps up to 1/12 octave, and whole hertz next to the old centre),
  // nearby gains on the same side of 0 dB (up to 1 dB either way); every Q up to the limit.
  std::vector<Candidate> neighbourhood(const Bell& b) const {
    std::set<std::int32_t> freqs;
    for (int j = -4; j <= 4; ++j) freqs.insert(static_cast<std::int32_t>(std::lround(b.freqHz * std::pow(2.0, j / 48.0))));
    for (int d = -2; d <= 2; ++d) freqs.insert(b.freqHz + d);
    const double fMax = std::min(20000.0, a_.fs * 0.45);
    std::vector<Candidate> out;
    for (std::int32_t f : freqs) {
      if (f < 20 || f > fMax) continue;
      for (int dg = -2; dg <= 2; ++dg) {
        const int g = b.gainIdx + dg;
        if (g < 0 || g > maxGainIdx_ || g == kGainIdxFlat || (g > kGainIdxFlat) != (b.gainIdx > kGainIdxFlat))
          continue;
        Candidate c;
        c.bell.freqHz = f;
        c.bell.gainIdx = g;
        c.bin = static_cast<std::int32_t>(std::lround(static_cast<double>(f) * a_.nfft / a_.fs));
        if (c.bin >= a_.bins) c.bin = a_.bins - 1;
        out.push_back(c);
      }
    }
    return out;
  }

  double errorWith(const Bell& b) const {
    std::vector<double> corr = corr_;
    std::vector<double> phase(corr.size(), 0.0);
    fdAeqIirApplyBell(corr.data(), a_.phi.data(), a_.trig.data(), b.freqHz, b.gainIdx, b.qIdx, phase.data(), a_.fs,
                      a_.bins);
    return error(corr);
  }

  void commit(const Bell& b) {
    fdAeqIirApplyBell(corr_.data(), a_.phi.data(), a_.trig.data(), b.freqHz, b.gainIdx, b.qIdx, phase_.data(), a_.fs,
                      a_.bins);
  }

  // A committed bell comes out by committing its mirrored cut (or boost).
  void remove(const Bell& b) {
    Bell mirrored = b;
    mirrored.gainIdx = 2 * kGainIdxFlat - b.gainIdx;
    commit(mirrored);
  }

  const Axis& a_;
  const PassConfig& cfg_;
  std::vector<double> corr_, weight_, phase_;
  std::vector<double> score_, find_;
  std::vector<Bell> bells_;
  int qMaxIdx_ = 0;
  int maxGainIdx_ = kGainIdxFlat;
  double norm_ = 0;
};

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

  // The band window. Its edges lie inside the band, so nothing outside it (a roll-off beyond the
  // band, the slope to the ends of an interpolated response) draws a bell; a band narrower than
  // two edges gets a flat top of one point at its geometric centre.
  r.weight = unwritten(bins);
  const double edge = std::pow(2.0, kBandEdgeOctaves);
  double top1 = cfg.bandLo * edge, top2 = cfg.bandHi / edge;
  if (top1 > top2) top1 = top2 = std::sqrt(cfg.bandLo * cfg.bandHi);
  const double octLow = std::log2(top1 / cfg.bandLo), octHigh = std::log2(cfg.bandHi / top2);
  fdAeqCorrUpdateCurve(a.logFreq.data(), top1, top2, 0.0, 0.0, octLow, octHigh, 0, r.weight.data(), a.bins);
  requireWritten(r.weight, bins, "fdAeqCorrUpdateCurve");

  // Levels, smoothed, referred to the smoothed response's mean over the band.
  r.measuredDb = levelsOf(a, ir.data(), ir.size());
  r.smoothedDb = smoothed(a, r.measuredDb, cfg.smoothing);
  const double reference = bandMean(a, r.smoothedDb, r.weight);
  for (std::size_t k = 0; k < bins; ++k) {
    r.measuredDb[k] -= reference;
    r.smoothedDb[k] -= reference;
  }

  // Target: flat, or tilted over the band, at the response's mean level.
  r.targetDb = std::vector<double>(bins, 0.0);
  {
    const double lo = cfg.bandLo, hi = cfg.bandHi, slope = cfg.tilt;
    fdSegmentedTarget(&lo, &hi, &slope, 1, a.freq.data(), r.targetDb.data(), a.bins);
    // The target is rewritten in place; a tilted one left flat means the call could not run.
    if (slope != 0 && r.targetDb.back() == 0) throw RunError("fdSegmentedTarget could not get its memory");
    const double mean = bandMean(a, r.targetDb, r.weight);
    for (double& t : r.targetDb) t -= mean;
  }

  // Correction curve: regularised inversion, capped at the largest boost.
  const std::vector<double> zeros(bins, 0.0), ones(bins, 1.0);
  std::vector<double> corr = unwritten(bins);
  fdMagnInvWithTarget(r.smoothedDb.data(), r.targetDb.data(), zeros.data(), kRegularisation, cfg.maxBoost, ones.data(),
                      corr.data(), a.bins);
  requireWritten(corr, bins, "fdMagnInvWithTarget");

  // Bells.
  const std::vector<double> corrStart = corr;
  BellFit fit(a, cfg, corr, r.weight);
  r.rmsCorrStart = fit.rms();
  r.stopReason = fit.greedy(progress);
  r.greedyBells = fit.bells();
  r.rmsGreedy = fit.rms();
  r.refinePasses = fit.refine(progress);
  r.bells = fit.bells();
  r.rmsRefined = fit.rms();
  r.bellPeakDb = 0;
  for (std::size_t k = 1; k < bins; ++k) r.bellPeakDb = std::max(r.bellPeakDb, corrStart[k] - fit.correction()[k]);

  // Verification: the response filtered through the bells, analysed as before; for the bells of
  // the greedy loop and for the refined ones.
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
    for (double& v : db) v -= reference;
    return db;
  };
  r.correctedDb = measuredThrough(r.bells);
  r.rmsBefore = bandRms(a, r.smoothedDb, r.targetDb, r.weight);
  r.rmsAfter = bandRms(a, r.correctedDb, r.targetDb, r.weight);
  r.rmsAfterGreedy = bandRms(a, measuredThrough(r.greedyBells), r.targetDb, r.weight);
  r.bellsEqDb.resize(bins);
  for (std::size_t k = 0; k < bins; ++k) r.bellsEqDb[k] = corrStart[k] - fit.correction()[k];
  r.bellsEqDb[0] = 0;  // every bell passes 0 Hz unchanged
  r.totalEqDb = r.bellsEqDb;
  r.firCorrectedDb = r.correctedDb;
  r.headroomDb = r.bellPeakDb;

  // FIR correction of what the bells leave, over the band.
  r.rmsWithFir = r.rmsAfter;
  if (cfg.firTaps > 0) {
    if (cfg.firTaps > r.nfft)
      throw InputError("--fir-taps: at most " + std::to_string(r.nfft) + " taps at " + std::to_string(r.fs) + " Hz");
    std::vector<double> desired = unwritten(bins);
    fdMagnInvWithTarget(r.correctedDb.data(), r.targetDb.data(), zeros.data(), kRegularisation, cfg.maxBoost,
                        r.weight.data(), desired.data(), a.bins);
    requireWritten(desired, bins, "fdMagnInvWithTarget");
    r.fir = unwritten(static_cast<std::size_t>(cfg.firTaps));
    r.firDb = unwritten(bins);
    std::vector<double> firPhase = unwritten(bins);
    r.firLead = fdAeqFirCut(desired.data(), zeros.data(), r.fir.data(), r.firDb.data(), firPhase.data(), cfg.firTaps,
                            cfg.firMode, 0.0, r.nfft);
    requireWritten(r.firDb, bins, "fdAeqFirCut");
    std::vector<double> withFir(bins);
    for (std::size_t k = 0; k < bins; ++k) withFir[k] = r.correctedDb[k] + r.firDb[k];
    r.rmsWithFir = bandRms(a, withFir, r.targetDb, r.weight);
    if (r.rmsWithFir < r.rmsAfter) {
      r.firCorrectedDb = withFir;
      r.headroomDb = 0;
      for (std::size_t k = 0; k < bins; ++k) {
        r.totalEqDb[k] = r.bellsEqDb[k] + r.firDb[k];
        if (k > 0) r.headroomDb = std::max(r.headroomDb, r.totalEqDb[k]);
      }
    } else {
      char note[200];
      std::snprintf(note, sizeof note, "FIR dropped: with it the deviation would be %.2f dB, without it %.2f dB",
                    r.rmsWithFir, r.rmsAfter);
      r.notes.push_back(note);
      r.fir.clear();
      r.firDb.clear();
      r.firLead = 0;
      r.rmsWithFir = r.rmsAfter;
    }
  }
  return r;
}

}  // namespace autoeq
