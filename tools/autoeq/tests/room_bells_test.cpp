// The bells a room-correction engineer would still refuse, each on a small generated response:
// a boost on a high-pass knee, bells that buy nothing beside the ones a few modal peaks need, two
// bells at one centre and a narrow boost between modal peaks, and bells whose skirts lift what lies
// above the band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fit/fit.h"
#include "pass/pass.h"
#include "room/broad_deficits.h"
#include "room/fighting.h"

using namespace autoeq;

namespace {

constexpr int kFs = 48000;

double peakingDb(double f, double fc, double gainDb, double q) {
  return peakingLevelDb(PeakingFilter{fc, gainDb, q}, f, kFs);
}

// A text response on perOctave points per octave from 20 Hz to topHz, no phase.
template <class Level>
Measurement textResponse(const std::string& what, int perOctave, double topHz, Level level) {
  Measurement m;
  m.description = what;
  m.fs = kFs;
  for (int j = 0;; ++j) {
    const double f = 20 * std::pow(2.0, static_cast<double>(j) / perOctave);
    if (f > topHz * 1.0001) break;
    m.freqHz.push_back(f);
    m.levelDb.push_back(level(f));
    m.phaseDeg.push_back(0);
  }
  return m;
}

double largestEqDb(const PassResult& r, double lo, double hi) {
  double top = -HUGE_VAL;
  for (std::size_t k = 1; k < r.freqHz.size(); ++k)
    if (r.freqHz[k] >= lo && r.freqHz[k] <= hi) top = std::max(top, r.totalEqDb[k]);
  return top;
}

std::string bellsText(const std::vector<Bell>& bells) {
  std::string s;
  for (const Bell& b : bells)
    s += std::to_string(b.freqHz) + " Hz " + std::to_string(gridGainDb(b.gainIdx)) + " dB Q " +
         std::to_string(writtenQ(b)) + "; ";
  return s;
}

}  // namespace

// A tweeter measured close (--kind nearfield): a fourth-order 2 kHz high-pass and a broad +2 dB at
// 9 kHz. The knee (the -3 dB point) and the slope below it get no boost; the first decibel of the
// slope is levelled at most by what lies that far down.
TEST(RoomBells, NoBoostOnAHighPassKnee) {
  const Measurement m = textResponse("a tweeter", 48, 20000, [](double f) {
    return 88 - 10 * std::log10(1 + std::pow(2000 / f, 8)) + peakingDb(f, 9000, 2, 2);
  });
  PassConfig cfg;
  cfg.kind = MeasurementKind::nearfield;
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_FALSE(r.bells.empty());
  // From the band's start up to where the response first comes within 1 dB of the target: the knee.
  double kneeTop = r.bandLo;
  for (std::size_t k = 1; k < r.freqHz.size(); ++k)
    if (r.freqHz[k] >= r.bandLo && r.smoothedDb[k] - r.targetDb[k] >= -1) {
      kneeTop = r.freqHz[k];
      break;
    }
  EXPECT_GT(kneeTop, 2000);
  for (std::size_t k = 1; k < r.freqHz.size(); ++k) {
    if (r.freqHz[k] < r.bandLo || r.freqHz[k] > kneeTop) continue;
    const double depth = r.targetDb[k] - r.smoothedDb[k];
    // What the guard allows (2 dB less the depth, none from 2 dB down), with a skirt's tolerance.
    EXPECT_LE(r.totalEqDb[k], std::max(0.0, 2 - depth) + 0.25) << r.freqHz[k] << " Hz: " << bellsText(r.bells);
  }
  EXPECT_LE(largestEqDb(r, r.bandLo, kneeTop), 1.0) << bellsText(r.bells);
  // The 9 kHz bump is still cut.
  EXPECT_LT(largestEqDb(r, 8500, 9500), -1.0) << bellsText(r.bells);
}

// A clean room whose only faults are four modal peaks (a text response, --kind room): one cut per
// peak and nothing else, no bell that buys less than the margin near the transition or at the top.
TEST(RoomBells, FewerBellsWhereFewerDoAsWell) {
  const double peaks[4][3] = {{45, 8, 6}, {90, 6, 5}, {140, 5, 8}, {230, 4, 6}};
  const Measurement m = textResponse("four modal peaks", 96, 24000, [&](double f) {
    double l = 80;
    for (const auto& p : peaks) l += peakingDb(f, p[0], p[1], p[2]);
    return l;
  });
  const PassResult r = runPass(m, PassConfig{}, nullptr);
  ASSERT_EQ(r.bells.size(), 4u) << bellsText(r.bells);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_LT(std::fabs(std::log2(r.bells[i].freqHz / peaks[i][0])), 1.0 / 24) << bellsText(r.bells);
    EXPECT_NEAR(gridGainDb(r.bells[i].gainIdx), -peaks[i][1], 1.0) << bellsText(r.bells);
  }
  EXPECT_LT(r.rmsModalAfter, 0.2);
  EXPECT_LT(r.rmsAboveAfter, 0.1);
}

// Fewer bells, the rule itself: on a correction that one cut is, a cut and a small pair beside it
// (+-0.5 dB, which buy nothing) are reduced to the cut, and each drop is noted.
TEST(RoomBells, BellsThatBuyLessThanTheMarginAreDropped) {
  const int nfft = 32768;
  std::vector<double> f(nfft / 2 + 1);
  for (std::size_t k = 0; k < f.size(); ++k) f[k] = static_cast<double>(k) * kFs / nfft;
  const Bell cut{120, kGainIdxFlat - 12, 40};
  const std::vector<double> corr = bellsLevelDb({cut}, f, kFs);
  const FitPoints p = makeFitPoints(kFs, f, corr, 20, 20000, 1.0 / 3, 1.0 / 3);
  std::vector<std::string> notes;
  const std::vector<Bell> out =
      dropBellsThatBuyLittle(p, {cut, {400, kGainIdxFlat + 1, 10}, {430, kGainIdxFlat - 1, 10}}, notes);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].freqHz, 120);
  EXPECT_EQ(notes.size(), 1u);  // the opposite pair, dropped together
  notes.clear();
  EXPECT_EQ(dropBellsThatBuyLittle(p, {cut}, notes).size(), 1u);
  EXPECT_TRUE(notes.empty());
}

// Two bells at one centre become one: the two halves of a +4 dB bell, at 1000 and 1040 Hz with
// different Q, are one bell at the stronger's centre, and the fit's error is no worse than the
// margin; bells of opposite sign, or a third of an octave apart, are left to the other rules.
TEST(RoomBells, TwoBellsAtOneCentreAreOne) {
  const int nfft = 32768;
  std::vector<double> f(nfft / 2 + 1);
  for (std::size_t k = 0; k < f.size(); ++k) f[k] = static_cast<double>(k) * kFs / nfft;
  const std::vector<double> corr = bellsLevelDb({{1000, kGainIdxFlat + 8, 20}}, f, kFs);
  const FitPoints p = makeFitPoints(kFs, f, corr, 20, 20000, 1.0 / 3, 1.0 / 3);
  FitLimits lim;
  struct Case {
    const char* name;
    std::vector<Bell> bells;
    std::size_t left;
  };
  const Case cases[] = {
      {"one centre", {{1000, kGainIdxFlat + 5, 10}, {1040, kGainIdxFlat + 3, 40}}, 1},
      {"opposite signs", {{1000, kGainIdxFlat + 8, 20}, {1040, kGainIdxFlat - 1, 40}}, 2},
      {"a third of an octave apart", {{1000, kGainIdxFlat + 5, 20}, {1260, kGainIdxFlat + 3, 20}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    const std::vector<Bell> out = mergeBellsAtOneCentre(p, lim, c.bells, notes);
    ASSERT_EQ(out.size(), c.left) << c.name;
    EXPECT_EQ(notes.size(), c.bells.size() - c.left) << c.name;
  }
  std::vector<std::string> notes;
  const std::vector<Bell> pair = cases[0].bells;
  const std::vector<Bell> one = mergeBellsAtOneCentre(p, lim, pair, notes);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].freqHz, 1000);
  EXPECT_GT(one[0].gainIdx, kGainIdxFlat);
  EXPECT_LE(fitRms(p, bellsLevelDb(one, p.freq, kFs)), fitRms(p, bellsLevelDb(pair, p.freq, kFs)) + kOneCentreMarginDb);
}

// A room's modal range with a narrow dip beside a strong peak, too shallow against its other side
// to be a null (a text export at 1/48 octave, --kind room): it is no broad deficit, so neither the
// bells nor the FIR boost it by more than the broad curve's margin (a +5 dB bell at Q 3 sat in it),
// while a deficit half an octave wide is still boosted; no two boosts share a centre.
TEST(RoomBells, NoNarrowBoostBetweenModalPeaks) {
  const Measurement m = textResponse("a narrow dip beside a modal peak", 48, 20000, [](double f) {
    return 80 + peakingDb(f, 66, 14, 6) + peakingDb(f, 54, -4.5, 8) + peakingDb(f, 140, -4, 1.2);
  });
  const PassResult r = runPass(m, PassConfig{}, nullptr);
  ASSERT_FALSE(r.bells.empty());
  // The broad curve's margin (1 dB) and a gain step of the grid; it was +1.7 dB.
  EXPECT_LE(largestEqDb(r, 52, 56), kDipMarginDb + 0.5) << bellsText(r.bells);
  EXPECT_GT(largestEqDb(r, 130, 150), 2.0) << bellsText(r.bells);  // the broad deficit
  for (std::size_t i = 0; i < r.bells.size(); ++i)
    for (std::size_t j = i + 1; j < r.bells.size(); ++j) {
      const bool boosts = r.bells[i].gainIdx > kGainIdxFlat && r.bells[j].gainIdx > kGainIdxFlat;
      EXPECT_FALSE(boosts && std::fabs(std::log2(static_cast<double>(r.bells[i].freqHz) / r.bells[j].freqHz)) <=
                                 kOneCentreOctaves)
          << bellsText(r.bells);
    }
}

// A headphone (--kind headphone) drooping by 1.5 dB at 20 kHz, measured to 20 kHz: the bells' summed
// level a sixth of an octave above the band's top (the FIR's taper) stays within kCapToleranceDb of
// 0 dB (it was +0.71 dB), as the FIR does there, for every kind.
TEST(RoomBells, BellsAddNothingAboveTheBand) {
  const Measurement m = textResponse("a headphone", 48, 20000, [](double f) {
    return 100 + peakingDb(f, 3000, 10, 1.2) + peakingDb(f, 6200, 6, 6) + peakingDb(f, 8800, -9, 8) +
           peakingDb(f, 12500, 5, 5) + peakingDb(f, 80, 3, 0.7) - 10 * std::log10(1 + std::pow(f / 25000, 4));
  });
  for (MeasurementKind kind : {MeasurementKind::room, MeasurementKind::nearfield, MeasurementKind::headphone}) {
    PassConfig cfg;
    cfg.kind = kind;
    const PassResult r = runPass(m, cfg, nullptr);
    double top = 0;
    for (std::size_t k = 1; k < r.freqHz.size(); ++k)
      if (r.freqHz[k] >= r.bandHi * std::pow(2.0, 1.0 / 6)) top = std::max(top, r.bellsEqDb[k]);
    EXPECT_LE(top, kCapToleranceDb + 0.01) << static_cast<int>(kind) << ": " << bellsText(r.bells);
  }
}

// The cap held by the bells' skirts: a +3 dB boost at 800 Hz beside a stretch capped at 0 dB from
// 1 kHz (a roll-off's slope) is lowered until its skirt there is within the tolerance; a cut there,
// and a boost whose skirt does not reach, are left as they are.
TEST(RoomBells, BoostSkirtsHoldTheCap) {
  const int nfft = 32768;
  std::vector<double> f(nfft / 2 + 1), cap(f.size());
  for (std::size_t k = 0; k < f.size(); ++k) {
    f[k] = static_cast<double>(k) * kFs / nfft;
    cap[k] = f[k] >= 1000 ? 0.0 : 6.0;
  }
  const FitPoints p = makeFitPoints(kFs, f, std::vector<double>(f.size(), 0.0), 20, 20000, 1.0 / 3, 1.0 / 3);
  const std::vector<double> capOnPoints = makeFitPoints(kFs, f, cap, 20, 20000, 1.0 / 3, 1.0 / 3).corr;
  const Bell boost{800, kGainIdxFlat + 6, 20}, cut{2000, kGainIdxFlat - 8, 20}, far{100, kGainIdxFlat + 6, 20};
  std::vector<std::string> notes;
  const std::vector<Bell> out = holdBoostsUnderTheCap(p, capOnPoints, {far, boost, cut}, notes, "a slope");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.front().freqHz, 100);
  EXPECT_EQ(out.front().gainIdx, far.gainIdx);
  EXPECT_EQ(out.back().gainIdx, cut.gainIdx);
  double above = -HUGE_VAL;
  const std::vector<double> level = bellsLevelDb(out, p.freq, kFs);
  for (std::size_t k = p.first; k < p.last; ++k)
    if (p.freq[k] >= 1010) above = std::max(above, level[k]);
  EXPECT_LE(above, kCapToleranceDb);
  EXPECT_EQ(notes.size(), 1u);
  // Before: the boost's skirt added more than a decibel above 1 kHz.
  const std::vector<double> before = bellsLevelDb({boost}, {1010.0}, kFs);
  EXPECT_GT(before[0], 1.0);
}
