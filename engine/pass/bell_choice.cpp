// The steps a single measurement and an average share after the correction design: the analysis
// of a measurement, the choice of the bells written and the finished EQ of the bells.
#include <ameq.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "errors.h"
#include "fit/fit.h"
#include "pass/analysis_steps.h"
#include "pass/pass.h"

namespace autoeq {

// Turns either kind of measurement into an impulse response and its levels. A text measurement is
// calibrated on a copy of its levels before the response is built from them; a recorded one is
// calibrated on its spectrum afterwards.
AnalysedResponse analyseResponse(const Measurement& m, int nfft, double smoothing, std::int32_t directSound,
                                 const std::string& name, const MicCalibration* micCal) {
  AnalysedResponse a;
  a.fromText = m.ir.empty();
  if (a.fromText) {
    if (m.freqHz.empty()) throw InputError(name + ": no measurement");
    a.ir = unwritten(static_cast<std::size_t>(nfft));
    std::vector<double> level = m.levelDb;
    if (micCal) applyCalibration(*micCal, m.freqHz, level);
    fdInterpolateMeasure(m.freqHz.data(), level.data(), m.phaseDeg.data(), static_cast<std::int32_t>(m.freqHz.size()),
                         a.ir.data(), nfft, m.fs);
    requireWritten(a.ir, a.ir.size(), "fdInterpolateMeasure");
    a.dataLo = m.freqHz.front();
    a.dataHi = m.freqHz.back();
  } else {
    const auto preRoll = static_cast<std::int32_t>(std::lround(kPreRollMs * m.fs / 1000.0));
    // The start is clamped to the first sample: at 48000 Hz the pre-roll is 240 samples, so direct
    // sound at 1000 starts at 760, and at 100 starts at 0.
    const std::int32_t start = std::max<std::int32_t>(0, directSound - preRoll);
    a.ir.assign(m.ir.begin() + start, m.ir.end());
    // Uses the uncut response, since the peak index counts from its first sample.
    a.mixingTimeMs = mixingTimeAfter(m.ir, FindPeakIdx(m.ir.data(), static_cast<std::int32_t>(m.ir.size())), m.fs);
    a.dataLo = 0;
    a.dataHi = m.contentHiHz > 0 ? std::min(m.contentHiHz, 0.5 * m.fs) : 0.5 * m.fs;
  }
  a.measuredDb = levelsDb(nfft, a.ir.data(), a.ir.size());
  // The curve is kept because a.ir stays uncalibrated, so levels measured again through bells need
  // the same subtraction. For a text measurement it stays empty, which prevents subtracting twice.
  if (micCal && !a.fromText) {
    std::vector<double> bin(a.measuredDb.size());
    for (std::size_t k = 0; k < bin.size(); ++k) bin[k] = static_cast<double>(k) * m.fs / nfft;
    a.calibrationDb = levelsAt(micCal->curve, bin);
    for (std::size_t k = 0; k < bin.size(); ++k) a.measuredDb[k] -= a.calibrationDb[k];
  }
  a.smoothedDb = smoothLevels(m.fs, nfft, a.measuredDb, smoothing);
  return a;
}

// Needs the target, band and smoothed levels already in r. Both bell sets are judged by the
// deviation measured through the filters, not by the fit's own figures.
void chooseBells(PassResult& r, const ThroughBells& through, const std::string& whose) {
  auto headline = [&](const std::vector<double>& curve) {
    return flatBandRmsDb(r.freqHz, curve, r.targetDb, r.bandLo, r.bandHi);
  };
  r.rmsBefore = headline(r.smoothedDb);
  std::vector<double> throughGreedy = r.greedyBells.empty() ? r.smoothedDb : through(r.greedyBells);
  r.rmsAfterGreedy = headline(throughGreedy);
  r.correctedDb = through(r.bells);
  r.rmsAfter = headline(r.correctedDb);
  char note[240];
  // A tie keeps the refined bells; greedy 1.20 dB against refined 1.35 dB switches to the greedy
  // ones.
  if (!r.greedyBells.empty() && r.rmsAfterGreedy < r.rmsAfter) {
    std::snprintf(note, sizeof note,
                  "the greedy loop's bells are written: through them %s deviation is %.2f dB, through the refined "
                  "bells %.2f dB",
                  whose.c_str(), r.rmsAfterGreedy, r.rmsAfter);
    r.notes.push_back(note);
    r.bells = r.greedyBells;
    std::sort(r.bells.begin(), r.bells.end(), [](const Bell& x, const Bell& y) { return x.freqHz < y.freqHz; });
    r.greedyWritten = true;
    r.correctedDb = std::move(throughGreedy);
    r.rmsAfter = r.rmsAfterGreedy;
  }
  // Comes after the switch, so it tests the set that would be written. An equal deviation, or a
  // NaN, also drops the bells.
  if (!r.bells.empty() && !(r.rmsAfter < r.rmsBefore)) {
    std::snprintf(note, sizeof note,
                  "bells dropped: through them %s deviation would be %.2f dB, without them it is %.2f dB; no bells "
                  "are written",
                  whose.c_str(), r.rmsAfter, r.rmsBefore);
    r.notes.push_back(note);
    r.bells.clear();
    r.bellsDropped = true;
    r.correctedDb = r.smoothedDb;
    r.rmsAfter = r.rmsBefore;
  }
}

// Call after chooseBells, as it reads the final bells and their deviation. Headroom and the
// deviation with FIR start at the values for bells alone, which stand unless an FIR is kept.
void finishBells(PassResult& r) {
  r.bellsEqDb = bellsResponseDb(r.bells, r.freqHz, r.fs);
  r.bellPeakDb = std::max(0.0, summedBoostDb(r.bells, r.fs));
  r.headroomDb = r.bellPeakDb;
  r.rmsWithFir = r.rmsAfter;
}

}  // namespace autoeq
