// The auto-EQ pass end to end, through the library: generated rooms and a frequency-response
// measurement, and the bell file against the library's bells.
#include <ameq.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "output/bell_text.h"
#include "pass/pass.h"
#include "input/room.h"

using namespace autoeq;

namespace {



Measurement roomMeasurement(int layout) {
  Measurement m;
  m.description = roomLayout(layout).name;
  m.fs = 48000;
  m.ir = synthesizeRoom(roomLayout(layout), m.fs, analysisSize(m.fs));
  return m;
}

void expectOnGrid(const std::vector<Bell>& bells, const PassConfig& cfg) {
  const int maxGain = kGainIdxFlat + static_cast<int>(2 * cfg.maxBoost);
  for (const Bell& b : bells) {
    EXPECT_GE(b.freqHz, 10);
    EXPECT_LE(b.freqHz, 24000);
    EXPECT_GE(b.gainIdx, 0);
    EXPECT_LE(b.gainIdx, maxGain);
    EXPECT_NE(b.gainIdx, kGainIdxFlat);
    EXPECT_GE(b.qIdx, 0);
    EXPECT_LE(b.qIdx, kQIdxMax);
  }
}

// The library's level of a bell at arbitrary frequencies: what it subtracts from a zero
// correction curve.
std::vector<double> libraryBellDb(const Bell& b, const std::vector<double>& freq, int fs) {
  const auto n = freq.size();
  std::vector<double> corr(n, 0.0), phase(n, 0.0), phi(n), trig(4 * n);
  for (std::size_t k = 0; k < n; ++k) {
    const double w = 2 * kPi * freq[k] / fs;
    phi[k] = std::sin(w / 2) * std::sin(w / 2);
    trig[4 * k] = std::cos(w);
    trig[4 * k + 1] = std::cos(2 * w);
    trig[4 * k + 2] = std::sin(w);
    trig[4 * k + 3] = std::sin(2 * w);
  }
  fdAeqIirApplyBell(corr.data(), phi.data(), trig.data(), b.freqHz, b.gainIdx, b.qIdx, phase.data(), fs,
                    static_cast<std::int32_t>(n));
  for (double& c : corr) c = -c;
  return corr;
}

}  // namespace

class GeneratedRoom : public ::testing::TestWithParam<int> {};

// The fit itself on a room's curve at fine resolution over the whole band (what --kind room does
// is in room_test.cpp).
TEST_P(GeneratedRoom, BellsHalveTheDeviationAndRefinementNeverLoses) {
  PassConfig cfg;
  cfg.kind = MeasurementKind::headphone;
  const PassResult r = runPass(roomMeasurement(GetParam()), cfg, nullptr);
  ASSERT_FALSE(r.bells.empty());
  EXPECT_LE(r.bells.size(), static_cast<std::size_t>(cfg.bells));
  expectOnGrid(r.bells, cfg);
  EXPECT_GT(r.rmsBefore, 1.0);
  EXPECT_LE(r.rmsAfter, 0.5 * r.rmsBefore) << "before " << r.rmsBefore << " after " << r.rmsAfter;
  EXPECT_LE(r.rmsRefined, r.rmsGreedy);  // on the correction curve, by construction
  EXPECT_LE(r.rmsAfter, r.rmsAfterGreedy) << "measured through the bells";
  EXPECT_LT(r.rmsGreedy, r.rmsCorrStart);
  // The response measured through the bells agrees with what the correction curve predicts.
  EXPECT_NEAR(r.rmsAfter, r.rmsRefined, 0.25 * r.rmsBefore);
  EXPECT_GT(r.mixingTimeMs, 0);
  ASSERT_EQ(r.fir.size(), 4096u);
  EXPECT_LT(r.rmsWithFir, r.rmsAfter);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeneratedRoom, ::testing::Values(0, 1, 2));

TEST(Pass, CutOnlyWithNoBoostAllowed) {
  PassConfig cfg;
  cfg.maxBoost = 0;
  cfg.firTaps = 0;
  const PassResult r = runPass(roomMeasurement(0), cfg, nullptr);
  ASSERT_FALSE(r.bells.empty());
  for (const Bell& b : r.bells) EXPECT_LT(b.gainIdx, kGainIdxFlat);
  EXPECT_LT(r.rmsAfter, r.rmsBefore);
  EXPECT_TRUE(r.fir.empty());
}

TEST(Pass, FrequencyResponseInputThroughTheInterpolatedImpulseResponse) {
  // A response with two room peaks, a dip and a broad presence bump, as a list of points every
  // 1/24 octave from 10 Hz to 24 kHz, at 96 kHz.
  const PeakingFilter features[] = {{45, 8, 4}, {130, -5, 3}, {300, 6, 5}, {2500, 3, 1.5}};
  Measurement m;
  m.description = "response";
  m.fs = 96000;
  for (double f = 10; f <= 24000; f *= std::pow(2.0, 1.0 / 24)) {
    double level = 82;
    for (const auto& p : features) level += peakingLevelDb(p, f, 1e6);
    m.freqHz.push_back(f);
    m.levelDb.push_back(level);
    m.phaseDeg.push_back(0);
  }
  const PassResult r = runPass(m, PassConfig(), nullptr);
  EXPECT_EQ(r.nfft, 65536);
  EXPECT_EQ(r.mixingTimeMs, -1);
  ASSERT_FALSE(r.bells.empty());
  EXPECT_LE(r.rmsAfter, 0.5 * r.rmsBefore) << "before " << r.rmsBefore << " after " << r.rmsAfter;
  EXPECT_LE(r.rmsRefined, r.rmsGreedy);
  EXPECT_LE(r.rmsAfter, r.rmsAfterGreedy);
  // The biggest feature, the 45 Hz peak, gets a cut near it.
  bool cutAt45 = false;
  for (const Bell& b : r.bells) cutAt45 |= b.gainIdx < kGainIdxFlat && b.freqHz > 38 && b.freqHz < 53;
  EXPECT_TRUE(cutAt45);
}

TEST(BellFileAgainstLibrary, TheStandardSectionOfEachLineIsTheLibrarysBell) {
  // The bells of the built-in run, and the corners of the grid.
  std::vector<Bell> bells = runPass(roomMeasurement(0), PassConfig(), nullptr).bells;
  const std::vector<Bell> corners{{20, 60, 0}, {20, 0, 0},   {20, 29, 55},  {20, 31, 55}, {1000, 60, 100},
                                  {1000, 0, 100}, {1000, 31, 0}, {19000, 60, 0}, {19000, 0, 40}, {63, 18, 43},
                                  {5000, 45, 20}, {250, 10, 70}};
  bells.insert(bells.end(), corners.begin(), corners.end());
  std::vector<double> freq;
  for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 96)) freq.push_back(f);
  std::istringstream text(formatBellFile(bells, 48000, 0));
  const BellFile file = parseBellFile(text, "bells.txt");
  ASSERT_EQ(file.filters.size(), bells.size());
  for (std::size_t i = 0; i < bells.size(); ++i) {
    const std::vector<double> lib = libraryBellDb(bells[i], freq, 48000);
    double worst = 0, at = 0;
    for (std::size_t k = 0; k < freq.size(); ++k) {
      const double d = std::fabs(peakingLevelDb(file.filters[i], freq[k], 48000) - lib[k]);
      if (d > worst) {
        worst = d;
        at = freq[k];
      }
    }
    EXPECT_LE(worst, 0.05) << "bell " << bells[i].freqHz << " Hz, gain index " << bells[i].gainIdx << ", Q index "
                           << bells[i].qIdx << ": " << worst << " dB off at " << at << " Hz";
  }
}

TEST(Pass, AShortImpulseResponseIsMeasuredThroughTheBellsWithTheirRinging) {
  // A gated measurement of 43 ms: the bells' low-frequency ringing lasts well beyond its end, and
  // the response measured through them must keep it, as the analysis pads the response with zeros.
  PassConfig cfg;
  cfg.firTaps = 0;
  Measurement m = roomMeasurement(0);
  m.ir.resize(2048);
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_FALSE(r.bells.empty());
  std::vector<double> predicted(r.freqHz.size());
  for (std::size_t k = 0; k < predicted.size(); ++k) predicted[k] = r.smoothedDb[k] + r.bellsEqDb[k];
  const double rmsPredicted = flatBandRmsDb(r.freqHz, predicted, r.targetDb, r.bandLo, r.bandHi);
  EXPECT_NEAR(r.rmsAfter, rmsPredicted, 0.1) << "before " << r.rmsBefore;
  double worst = 0;
  for (std::size_t k = 0; k < predicted.size(); ++k)
    if (r.freqHz[k] >= r.bandLo && r.freqHz[k] <= 1000) worst = std::max(worst, std::fabs(r.correctedDb[k] - predicted[k]));
  // Smoothing levels through the bells is not the smoothed levels plus the bells near sharp modes
  // (about 1 dB here); cut off at its end, the ringing took 2.4 dB more.
  EXPECT_LT(worst, 1.5);
}
