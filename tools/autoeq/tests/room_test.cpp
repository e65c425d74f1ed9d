// Room correction: the generated seats, the transition, nulls, the wide curve above the
// transition, fighting pairs, and the pass with --kind room judged where a listener sits: at the
// seat it was fitted at and at seats 10 - 50 cm away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/fit.h"
#include "output/render.h"
#include "pass/analysis_steps.h"
#include "pass/pass.h"
#include "room/broad_deficits.h"
#include "room/carry.h"
#include "room/fighting.h"
#include "room/nulls.h"
#include "room/seats.h"
#include "room/transition.h"
#include "room/wide_curve.h"
#include "several/positions.h"

using namespace autoeq;

namespace {

constexpr int kFs = 48000;

std::vector<double> binFreq(int nfft) {
  std::vector<double> f(static_cast<std::size_t>(nfft / 2 + 1));
  for (std::size_t k = 0; k < f.size(); ++k) f[k] = static_cast<double>(k) * kFs / nfft;
  return f;
}

double peakingDb(double f, double fc, double gainDb, double q) {
  return peakingLevelDb(PeakingFilter{fc, gainDb, q}, f, kFs);
}

}  // namespace

TEST(Seats, SameSeatSameSamplesAndArrivalsFollowThePosition) {
  const RoomModel room = standardRoom();
  const std::vector<Seat> seats = seatsAround(mainSeat(room));
  ASSERT_EQ(seats.size(), 6u);
  const int n = 16384;
  const std::vector<double> a = seatResponse(room, seats[1].at, 1, kFs, n);
  EXPECT_EQ(a, seatResponse(room, seats[1].at, 1, kFs, n));
  // The direct sound arrives when the distance says, and a seat further away hears it later.
  for (const Seat& s : seats) {
    const std::vector<double> x = seatResponse(room, s.at, 0, kFs, n);
    const double d = std::sqrt(std::pow(s.at.x - room.source.x, 2) + std::pow(s.at.y - room.source.y, 2) +
                               std::pow(s.at.z - room.source.z, 2));
    const double expected = (0.002 + d / 343.0) * kFs;
    const auto peak = static_cast<double>(std::max_element(x.begin(), x.end(), [](double p, double q) {
                                            return std::fabs(p) < std::fabs(q);
                                          }) - x.begin());
    EXPECT_NEAR(peak, expected, 3.0) << s.name;
  }
  // Neighbours hear a different room: their levels differ by more than a decibel somewhere below
  // 300 Hz (modes) and above 1 kHz (reflections), though the main seat's noise is shared.
  const std::vector<double> l0 = seatLevelsDb(seatResponse(room, seats[0].at, 0, kFs, 32768), kFs, 1.0 / 6);
  const std::vector<double> l5 = seatLevelsDb(seatResponse(room, seats[5].at, 5, kFs, 32768), kFs, 1.0 / 6);
  const std::vector<double> f = binFreq(32768);
  double lowDiff = 0, highDiff = 0;
  for (std::size_t k = 1; k < f.size(); ++k) {
    if (f[k] > 30 && f[k] < 300) lowDiff = std::max(lowDiff, std::fabs(l0[k] - l5[k]));
    if (f[k] > 1000 && f[k] < 10000) highDiff = std::max(highDiff, std::fabs(l0[k] - l5[k]));
  }
  EXPECT_GT(lowDiff, 3.0);
  EXPECT_GT(highDiff, 1.0);
}

TEST(Transition, DecayOfAKnownReverberationTime) {
  // Noise under an exponential decay of a known T60, with a floor 70 dB down.
  for (double t60 : {0.3, 0.6}) {
    std::vector<double> ir(48000, 0.0);
    std::uint32_t seed = 7;
    for (std::size_t i = 100; i < ir.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double u = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
      ir[i] = u * std::exp(-6.907755 * static_cast<double>(i - 100) / (t60 * kFs)) + 1e-4 * u;
    }
    ir[100] = 1.0;
    const DecayEstimate e = decayTime(ir, 100, kFs);
    ASSERT_TRUE(e.found) << t60;
    EXPECT_NEAR(e.t20Seconds, t60, 0.1 * t60);  // the transition goes as its square root
    const Transition tr = transitionFrequency(e, 0);
    EXPECT_NEAR(tr.hz, std::clamp(4000 * std::sqrt(e.t20Seconds / kGuessVolume), 200.0, 500.0), 1e-9);
  }
  // Too short to decay, or given: the default and the value given.
  EXPECT_FALSE(decayTime(std::vector<double>(2000, 0.0), 0, kFs).found);
  EXPECT_EQ(transitionFrequency(DecayEstimate{}, 0).hz, kTransitionDefaultHz);
  EXPECT_EQ(transitionFrequency(DecayEstimate{true, 0.4, 40}, 280).hz, 280);
}

TEST(Nulls, NarrowDeepDipsOnlyAndNotAtTheBandsEnds) {
  const int nfft = 32768;
  const std::vector<double> f = binFreq(nfft);
  struct Case {
    const char* name;
    double fc, gainDb, q;  // the dip, as a peaking section
    double depthDb;        // the option
    bool isNull;
  };
  const Case cases[] = {
      {"narrow and deep", 120, -12, 8, kNullDepthDb, true},
      {"narrow, deep, Q 4", 500, -9, 4, kNullDepthDb, true},
      {"an octave wide", 120, -12, 1.2, kNullDepthDb, false},
      {"shallow", 120, -4, 8, kNullDepthDb, false},
      {"shallow, depth option 3 dB", 120, -4, 8, 3, true},
      {"at the band's lower end", 21, -15, 8, kNullDepthDb, false},
  };
  for (const Case& c : cases) {
    std::vector<double> level(f.size());
    for (std::size_t k = 1; k < f.size(); ++k) level[k] = 80 + peakingDb(f[k], c.fc, c.gainDb, c.q);
    level[0] = level[1];
    const std::vector<Null> nulls = findNulls(f, level, 20, 20000, c.depthDb);
    ASSERT_EQ(nulls.size(), c.isNull ? 1u : 0u) << c.name;
    if (!c.isNull) continue;
    EXPECT_NEAR(std::log2(nulls[0].centreHz / c.fc), 0, 1.0 / 48) << c.name;
    EXPECT_NEAR(nulls[0].depthDb, -c.gainDb, -0.15 * c.gainDb) << c.name;  // against its skirts, on 1/48-octave points
    EXPECT_TRUE(inNull(nulls, c.fc) && !inNull(nulls, 2 * c.fc)) << c.name;
    EXPECT_NE(describeNull(nulls[0]).find("left alone"), std::string::npos);
  }
}

// A curve smoothed only low down has, at every bin it smooths, the whole smoothing's bits, and NaN
// beyond the bin after its top; a top at or above half the rate smooths every bin.
TEST(SmoothLevelsUpTo, TheWholeSmoothingsBitsUpToItsTop) {
  const int nfft = 32768;
  const std::vector<double> f = binFreq(nfft);
  std::vector<double> raw(f.size());
  for (std::size_t k = 0; k < f.size(); ++k) raw[k] = 60 + 4 * std::sin(0.37 * static_cast<double>(k)) - 0.001 * f[k];
  struct Case { double octaves, topHz; };
  for (const Case c : {Case{0.5, 420.0}, Case{1.0, 35.0}, Case{0.2, 0.0}, Case{0.3, 24000.0}, Case{1.0, 30000.0}}) {
    const std::vector<double> whole = smoothLevels(kFs, nfft, raw, c.octaves);
    const std::vector<double> low = smoothLevelsUpTo(kFs, nfft, raw, c.octaves, c.topHz);
    ASSERT_EQ(low.size(), whole.size());
    const double bin = static_cast<double>(kFs) / nfft;
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (f[k] <= c.topHz + bin) {
        EXPECT_EQ(std::memcmp(&low[k], &whole[k], sizeof(double)), 0) << c.octaves << " " << c.topHz << " bin " << k;
      } else if (f[k] > c.topHz + 2 * bin) {
        EXPECT_TRUE(std::isnan(low[k])) << c.octaves << " " << c.topHz << " bin " << k;
      }
    }
  }
}

TEST(WideCurve, FineBelowTheTransitionBroadAboveIt) {
  const int nfft = 32768;
  const std::vector<double> f = binFreq(nfft);
  // A comb of +-3 dB (a reflection 2 ms late) on a gentle tilt.
  std::vector<double> raw(f.size());
  for (std::size_t k = 0; k < f.size(); ++k) raw[k] = 70 - 0.5 * std::log2(1 + f[k] / 100) + 3 * std::cos(2 * M_PI * f[k] * 0.002);
  const std::vector<double> fine = smoothLevels(kFs, nfft, raw, 1.0 / 6);
  const std::vector<double> wide = wideResolutionCurve(kFs, nfft, raw, fine, 1.0 / 6, 350);
  double rippleFine = 0, rippleWide = 0;
  for (std::size_t k = 1; k < f.size(); ++k) {
    if (f[k] <= 350 * std::pow(2.0, -kWidenHalfOctaves)) {
      EXPECT_EQ(wide[k], fine[k]) << f[k];
    }
    if (f[k] > 1000 && f[k] < 4000) {
      const double trend = 70 - 0.5 * std::log2(1 + f[k] / 100);
      rippleFine = std::max(rippleFine, std::fabs(fine[k] - trend));
      rippleWide = std::max(rippleWide, std::fabs(wide[k] - trend));
    }
  }
  EXPECT_GT(rippleFine, 2.0);
  EXPECT_LT(rippleWide, 0.3 * rippleFine);
  EXPECT_EQ(wideWidthAt(300, 350, 1.0 / 6), 1.0 / 6);
  EXPECT_NEAR(wideWidthAt(350, 350, 1.0 / 6), std::sqrt(kWideOctaves / 6), 1e-12);
  EXPECT_EQ(wideWidthAt(2000, 350, 1.0 / 6), kWideOctaves);
  // What lies within the dead band above the transition is left alone; more is moved in by it.
  std::vector<double> corr(f.size(), 0.5);
  corr[static_cast<std::size_t>(4000.0 * nfft / kFs)] = 3;
  leaveSmallDeviations(corr, kFs, nfft, 350);
  EXPECT_EQ(corr[static_cast<std::size_t>(100.0 * nfft / kFs)], 0.5);
  EXPECT_EQ(corr[static_cast<std::size_t>(2000.0 * nfft / kFs)], 0.0);
  EXPECT_EQ(corr[static_cast<std::size_t>(4000.0 * nfft / kFs)], 3 - kAboveDeadBandDb);
}

// Below the transition a dip that is no null is raised to the margin under the half-octave curve;
// a null, a peak, a smooth bend and everything above the transition's widening stay as they were.
TEST(BroadDeficits, DipsBetweenModesRaisedNullsAndPeaksLeft) {
  const int nfft = 32768;
  const std::vector<double> f = binFreq(nfft);
  struct Case {
    const char* name;
    double fc, gainDb, q;  // the feature, as a peaking section on a flat 80 dB
    bool raised;           // the fine curve is raised somewhere within a sixth of an octave of fc
  };
  const Case cases[] = {
      {"a narrow dip between modes (-7 dB, Q 12)", 90, -7, 12, true},
      {"a broad deficit (-8 dB, Q 1.5): boosted as it is", 90, -8, 1.5, false},
      {"a null (-12 dB, Q 8)", 90, -12, 8, false},
      {"a mode's peak (+10 dB, Q 8)", 90, 10, 8, false},
      {"a smooth bend (+6 dB, Q 0.5)", 90, 6, 0.5, false},
      {"a dip above the transition", 2000, -5, 5, false},
  };
  PassConfig cfg;
  for (const Case& c : cases) {
    std::vector<double> raw(f.size());
    for (std::size_t k = 1; k < f.size(); ++k) raw[k] = 80 + peakingDb(f[k], c.fc, c.gainDb, c.q);
    raw[0] = raw[1];
    const std::vector<double> fine = smoothLevels(kFs, nfft, raw, cfg.smoothing);
    const std::vector<double> broad = smoothLevels(kFs, nfft, raw, kBroadDeficitOctaves);
    const std::vector<double> out = keepBoostsBroad(kFs, nfft, raw, fine, cfg, 20, 20000, 350);
    double most = 0;
    for (std::size_t k = 1; k < f.size(); ++k) {
      ASSERT_GE(out[k], fine[k]) << c.name << " at " << f[k];
      if (out[k] > fine[k]) {
        EXPECT_NEAR(out[k], broad[k] - kDipMarginDb, 1e-9) << c.name << " at " << f[k];
        EXPECT_LT(std::fabs(std::log2(f[k] / c.fc)), 1.0 / 6) << c.name << " at " << f[k];
      }
      most = std::max(most, out[k] - fine[k]);
    }
    EXPECT_EQ(most > 0.25, c.raised) << c.name << ": raised by up to " << most << " dB";
  }
  // The room's curve: the raised fine curve below the transition, the wide one above.
  std::vector<double> raw(f.size());
  for (std::size_t k = 0; k < f.size(); ++k) raw[k] = 80 + (k ? peakingDb(f[k], 90, -7, 12) : 0);
  const std::vector<double> fine = smoothLevels(kFs, nfft, raw, cfg.smoothing);
  EXPECT_EQ(roomCurve(kFs, nfft, raw, fine, cfg, 20, 20000, 350),
            wideResolutionCurve(kFs, nfft, raw, keepBoostsBroad(kFs, nfft, raw, fine, cfg, 20, 20000, 350),
                                cfg.smoothing, 350));
}

TEST(FightingPairs, APairIsWrittenOnlyWhereItEarnsItsPlace) {
  EXPECT_TRUE(fighting(Bell{100, kGainIdxFlat + 10, 20}, Bell{115, kGainIdxFlat - 10, 20}));
  EXPECT_FALSE(fighting(Bell{100, kGainIdxFlat + 10, 20}, Bell{125, kGainIdxFlat - 10, 20}));  // 0.32 octave apart
  EXPECT_FALSE(fighting(Bell{100, kGainIdxFlat + 6, 20}, Bell{110, kGainIdxFlat - 10, 20}));   // +3 dB only
  EXPECT_FALSE(fighting(Bell{100, kGainIdxFlat + 10, 20}, Bell{110, kGainIdxFlat + 10, 20}));  // both boosts
  const int nfft = 32768;
  const std::vector<double> f = binFreq(nfft);
  const std::vector<Bell> pair{{100, kGainIdxFlat + 10, 30}, {112, kGainIdxFlat - 12, 60}};
  const std::vector<double> pairDb = bellsLevelDb(pair, f, kFs);
  struct Case {
    const char* name;
    bool correctionIsThePair;
    std::size_t left;
  };
  for (const Case& c : {Case{"flat: the pair fits nothing", false, 0}, Case{"the pair is the answer", true, 2}}) {
    std::vector<double> corr(f.size(), 0.0);
    if (c.correctionIsThePair) corr = pairDb;
    const FitPoints p = makeFitPoints(kFs, f, corr, 20, 20000, 1.0 / 3, 1.0 / 3);
    std::vector<std::string> notes;
    const std::vector<Bell> out = settleFightingPairs(p, pair, notes);
    EXPECT_EQ(out.size(), c.left) << c.name;
    ASSERT_EQ(notes.size(), 1u) << c.name;
  }
  // Two boosts at one centre, each fighting the same cut, that the fit needs: one decision whose
  // line would read the same twice is noted once.
  const std::vector<Bell> three{{100, kGainIdxFlat + 10, 30}, {100, kGainIdxFlat + 10, 31}, {112, kGainIdxFlat - 12, 60}};
  const FitPoints p = makeFitPoints(kFs, f, bellsLevelDb(three, f, kFs), 20, 20000, 1.0 / 3, 1.0 / 3);
  std::vector<std::string> notes;
  EXPECT_EQ(settleFightingPairs(p, three, notes).size(), 3u);
  ASSERT_FALSE(notes.empty());
  for (std::size_t i = 0; i < notes.size(); ++i)
    for (std::size_t j = i + 1; j < notes.size(); ++j) EXPECT_NE(notes[i], notes[j]);
}

// The pass with --kind room, fitted at the main seat of each generated room and judged at every
// seat: the seat-to-seat table of bench_room_seats, asserted.
class RoomSeats : public ::testing::TestWithParam<int> {};

TEST_P(RoomSeats, CorrectionCarriesToNeighboursAndHoldsItsRules) {
  const RoomModel room = GetParam() == 0 ? standardRoom() : liveRoom();
  const std::vector<Seat> seats = seatsAround(mainSeat(room));
  const int n = analysisSize(kFs);
  Measurement m;
  m.description = room.name;
  m.fs = kFs;
  m.ir = seatResponse(room, seats[0].at, 0, kFs, n);
  const PassConfig cfg;
  ASSERT_EQ(cfg.kind, MeasurementKind::room);
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_FALSE(r.bells.empty());
  EXPECT_GE(r.transitionHz, kTransitionMinHz);
  EXPECT_LE(r.transitionHz, kTransitionMaxHz);
  EXPECT_NE(r.transitionSource.find("Schroeder"), std::string::npos) << r.transitionSource;

  // Where the listener sits: above the transition never worse than no correction; in the modal
  // range at least half of the own seat's improvement at the neighbours up to 30 cm away.
  double ownGain = 0;
  for (std::size_t i = 0; i < seats.size(); ++i) {
    const std::vector<double> ir = i == 0 ? m.ir : seatResponse(room, seats[i].at, static_cast<int>(i), kFs, n);
    const RangeFigures f = figuresAtSeat(r, ir, cfg.smoothing, r.transitionHz);
    if (i == 0) {
      ownGain = f.modalBefore - f.modalAfter;
      ASSERT_GT(ownGain, 1.0);
      EXPECT_NEAR(f.modalAfter, r.fir.empty() ? r.rmsModalAfter : r.rmsModalWithFir, 1e-6);
    }
    EXPECT_LE(f.aboveAfter, f.aboveBefore) << seats[i].name;
    if (seats[i].offsetCm <= 30) {
      EXPECT_GE(f.modalBefore - f.modalAfter, 0.5 * ownGain) << seats[i].name;
    }
  }
  // Eight seats 50 cm away in every direction: none worse above the transition, each still helped
  // in the modal range (the least, toward the room's centre where the first length mode has its
  // node, by about a quarter of the own seat's improvement), and on average by close to half of it.
  double ringGain = 0;
  const std::vector<Seat> ring = seatsOnRing(seats[0].at, 0.5, 8);
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const std::vector<double> ir = seatResponse(room, ring[i].at, static_cast<int>(seats.size() + i), kFs, n);
    const RangeFigures f = figuresAtSeat(r, ir, cfg.smoothing, r.transitionHz);
    EXPECT_LE(f.aboveAfter, f.aboveBefore) << ring[i].name;
    EXPECT_GE(f.modalBefore - f.modalAfter, 0.15 * ownGain) << ring[i].name;
    ringGain += (f.modalBefore - f.modalAfter) / static_cast<double>(ring.size());
  }
  EXPECT_GE(ringGain, 0.45 * ownGain);

  // Its rules, on what is written: no boost into a null from bells and FIR together; boosts broad,
  // bells above the transition broad; no fighting pair but one that earned its place.
  ASSERT_FALSE(r.nulls.empty());
  for (const Null& z : r.nulls) {
    const auto k = static_cast<std::size_t>(std::lround(z.centreHz / r.freqHz[1]));
    EXPECT_LE(r.totalEqDb[k], 0.6) << "null at " << z.centreHz << " Hz";
  }
  for (const Bell& b : r.bells) {
    if (b.gainIdx > kGainIdxFlat) {
      EXPECT_LE(writtenQ(b), cfg.boostMaxQ) << b.freqHz;
    }
    if (b.freqHz > r.transitionHz) {
      EXPECT_LE(writtenQ(b), cfg.wideMaxQ) << b.freqHz;
    }
  }
  for (std::size_t i = 0; i < r.bells.size(); ++i)
    for (std::size_t j = i + 1; j < r.bells.size(); ++j) {
      if (!fighting(r.bells[i], r.bells[j])) continue;
      const std::string at = " at " + std::to_string(r.bells[i].freqHz) + " Hz (";
      EXPECT_TRUE(std::any_of(r.decisions.begin(), r.decisions.end(), [&](const std::string& d) {
        return d.find(at) != std::string::npos && d.find("are kept") != std::string::npos;
      })) << "fighting pair at " << r.bells[i].freqHz << " and " << r.bells[j].freqHz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomSeats, ::testing::Values(0, 1));

namespace {

// A text export of an impulse response as another program would write it: the response cut at
// windowSeconds with a 40 ms half-Hann fade, its level on 1/48-octave points from 10 Hz to 23 kHz
// (from a 65536-point transform), no phase.
Measurement textExport(const std::vector<double>& ir, double windowSeconds) {
  std::vector<double> w(ir.begin(), ir.begin() + static_cast<std::ptrdiff_t>(windowSeconds * kFs));
  const int fade = kFs / 25;
  for (int i = 0; i < fade; ++i) w[w.size() - static_cast<std::size_t>(fade - i)] *= 0.5 + 0.5 * std::cos(M_PI * (i + 1) / fade);
  const int big = 65536;
  const std::vector<double> level = levelsDb(big, w.data(), w.size());
  Measurement m;
  m.description = "text export";
  m.fs = kFs;
  for (int j = 0;; ++j) {
    const double f = 10 * std::pow(2.0, j / 48.0);
    if (f > 23000) break;
    const double x = f * big / kFs;
    const auto i = static_cast<std::size_t>(x);
    m.freqHz.push_back(f);
    m.levelDb.push_back(level[i] + (x - static_cast<double>(i)) * (level[i + 1] - level[i]));
    m.phaseDeg.push_back(0);
  }
  return m;
}

// RMS and largest difference of two results' bell curves on 1/48-octave points from lo to hi.
std::pair<double, double> eqDifference(const PassResult& a, const PassResult& b, double lo, double hi, bool whole = false) {
  double s = 0, worst = 0;
  int n = 0;
  for (double f = lo; f <= hi; f *= std::pow(2.0, 1.0 / 48)) {
    const auto k = static_cast<std::size_t>(std::lround(f / a.freqHz[1]));
    const double d = whole ? a.totalEqDb[k] - b.totalEqDb[k] : a.bellsEqDb[k] - b.bellsEqDb[k];
    s += d * d;
    worst = std::max(worst, std::fabs(d));
    ++n;
  }
  return {std::sqrt(s / n), worst};
}

}  // namespace

// Two exports of one measurement (the impulse response, and a text export of a shorter window)
// get the same correction within the tolerance: their bell curves differ by at most 0.8 dB RMS
// over the band, less than the whole band at fine resolution (--kind headphone, what the tool did
// for every measurement) lets them differ; above the transition the whole EQ (bells and FIR,
// which fills what the bells leave of the same wide curve) by at most 0.6 dB RMS and 2 dB anywhere.
TEST(TwoExports, TheSameBellsWithinTheTolerance) {
  for (const RoomModel& room : {standardRoom(), liveRoom()}) {
    Measurement ir;
    ir.description = "impulse response";
    ir.fs = kFs;
    ir.ir = seatResponse(room, mainSeat(room), 0, kFs, analysisSize(kFs));
    const Measurement text = textExport(ir.ir, 0.45);
    PassConfig roomCfg, fineCfg;
    fineCfg.kind = MeasurementKind::headphone;
    const PassResult a = runPass(ir, roomCfg, nullptr), b = runPass(text, roomCfg, nullptr);
    EXPECT_EQ(b.transitionHz, kTransitionDefaultHz);
    const auto whole = eqDifference(a, b, 20, 20000);
    const auto above = eqDifference(a, b, std::max(a.transitionHz, b.transitionHz), 20000, true);
    EXPECT_LE(whole.first, 0.8) << room.name;
    EXPECT_LE(above.first, 0.6) << room.name;
    EXPECT_LE(above.second, 2.0) << room.name;
    const auto fine = eqDifference(runPass(ir, fineCfg, nullptr), runPass(text, fineCfg, nullptr), 20, 20000);
    EXPECT_LT(whole.first, fine.first) << room.name;
    std::printf("%s: bell curves of the two exports differ by %.2f dB RMS; above the transition the whole EQ by %.2f dB RMS, "
                "%.2f dB at worst; "
                "at fine resolution everywhere %.2f dB RMS\n",
                room.name.c_str(), whole.first, above.first, above.second, fine.first);
  }
}

namespace {

// A loudspeaker measured as a text response (1/48-octave points from 10 Hz to 24 kHz): a 40 Hz
// second-order high-pass (8 - 9 dB down at 20 Hz), a mode of +8 dB at 90 Hz, and a treble droop
// of droopDb from 7 kHz to 20 kHz.
Measurement droopingLoudspeaker(double droopDb) {
  Measurement m;
  m.description = "drooping loudspeaker";
  m.fs = kFs;
  for (int j = 0;; ++j) {
    const double f = 10 * std::pow(2.0, j / 48.0);
    if (f > 24000) break;
    const double x = std::clamp(std::log2(f / 7000) / std::log2(20000.0 / 7000), 0.0, 1.2);
    const double highPass = -10 * std::log10(1 + std::pow(40 / f, 4));
    m.freqHz.push_back(f);
    m.levelDb.push_back(80 + highPass + peakingDb(f, 90, 8, 5) - droopDb * x * x);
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

}  // namespace

// No boost on a roll-off's knee or slope beyond what the guard allows, and no cliff between a
// droop the roll-off threshold trims (21 dB) and one it does not (17 dB); the level the target
// sits at is taken from what is corrected, so the passband is not cut to meet the droop.
TEST(Rolloff, KneesAndDroopsGetNoBoostAndNoCliff) {
  PassConfig cfg;
  std::vector<PassResult> r;
  for (double droop : {17.0, 21.0}) r.push_back(runPass(droopingLoudspeaker(droop), cfg, nullptr));
  for (const PassResult& p : r) {
    EXPECT_LE(largestEqDb(p, 19, 21), 0.5) << "at the high-pass, 8 - 9 dB down";
    EXPECT_LE(largestEqDb(p, 30, 40), 3.0) << "on the knee";
    EXPECT_LE(largestEqDb(p, 14000, 20000), 0.5) << "on the droop, over 6 dB down";
    // The 90 Hz mode is cut.
    EXPECT_LT(largestEqDb(p, 85, 95), -4.0);
  }
  EXPECT_NEAR(largestEqDb(r[0], 7000, 20000), largestEqDb(r[1], 7000, 20000), 1.0);
  // The level: the flat band between the mode and the droop is left as it is, not cut to meet the ends.
  for (const PassResult& p : r) {
    EXPECT_LE(largestEqDb(p, 300, 5000), 0.5);
    double lowest = HUGE_VAL;
    for (std::size_t k = 1; k < p.freqHz.size(); ++k)
      if (p.freqHz[k] >= 300 && p.freqHz[k] <= 5000) lowest = std::min(lowest, p.totalEqDb[k]);
    EXPECT_GE(lowest, -0.5);
  }
}

// No curve from where nothing was measured: a text response from 500 Hz to 10 kHz gets rows and
// curves from its first point to its last, not from 0 Hz and not beyond.
TEST(Measured, CurvesOnlyWhereTheResponseWasMeasured) {
  Measurement m;
  m.description = "a midrange";
  m.fs = kFs;
  for (int j = 0; j <= 4 * 48; ++j) {
    const double f = 500 * std::pow(20.0, j / 192.0);
    m.freqHz.push_back(f);
    m.levelDb.push_back(85 + peakingDb(f, 2000, 4, 2));
    m.phaseDeg.push_back(0);
  }
  const PassResult r = runPass(m, PassConfig{}, nullptr);
  const MeasuredBins b = measuredBins(r);
  EXPECT_GE(r.freqHz[b.first], 500.0);
  EXPECT_LT(r.freqHz[b.first - 1], 500.0);
  EXPECT_LE(r.freqHz[b.last], 10000.0);
  EXPECT_GT(r.freqHz[b.last + 1], 10000.0);
  const std::string csv = renderCsv(r);
  const std::size_t second = csv.find('\n') + 1;
  EXPECT_NEAR(std::stod(csv.substr(second)), r.freqHz[b.first], 1e-3);
  const std::size_t lastRow = csv.rfind('\n', csv.size() - 2) + 1;
  EXPECT_NEAR(std::stod(csv.substr(lastRow)), r.freqHz[b.last], 1e-3);
  // An impulse response was measured everywhere.
  PassResult all = r;
  all.dataLoHz = 0;
  all.dataHiHz = 0.5 * kFs;
  EXPECT_EQ(measuredBins(all).first, 0u);
  EXPECT_EQ(measuredBins(all).last, r.freqHz.size() - 1);
}

TEST(Measured, ABandThatEndsBelowTheTransitionIsAllModalRange) {
  // A subwoofer measured from 20 to 200 Hz: the modal range is the band, and no figure is given
  // for above the transition, where nothing was measured.
  Measurement m;
  m.description = "a subwoofer";
  m.fs = kFs;
  for (int j = 0; j <= 160; ++j) {
    const double f = 20 * std::pow(10.0, j / 160.0);
    m.freqHz.push_back(f);
    m.levelDb.push_back(95 + peakingDb(f, 42, 8, 6) + peakingDb(f, 63, -6, 5));
    m.phaseDeg.push_back(0);
  }
  PassConfig cfg;
  cfg.bandHi = 200;
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_GT(r.transitionHz, r.bandHi);
  const std::string summary = renderSummary(r, cfg, {});
  EXPECT_NE(summary.find("modal range      20 - 200 Hz, flat RMS"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("\n  above it"), std::string::npos) << summary;
  EXPECT_NE(renderJson(r, cfg, {}, kFs).find("\"rms_above_transition_db\": null,"), std::string::npos);
}

// Several positions of one room: each left out in turn, the bells fitted to the average of the rest
// and measured on it. Above the transition no left-out seat is made worse; in the modal range the
// seats the fit did not see are still helped.
TEST(SeveralSeats, EachLeftOutIsHelpedByTheBellsOfTheRest) {
  const RoomModel room = standardRoom();
  const std::vector<Seat> seats = seatsAround(mainSeat(room));
  std::vector<PositionInput> in;
  for (std::size_t i = 0; i < 5; ++i) {
    PositionInput p;
    p.name = seats[i].name;
    p.m.description = seats[i].name;
    p.m.fs = kFs;
    p.m.ir = seatResponse(room, seats[i].at, static_cast<int>(i), kFs, analysisSize(kFs));
    in.push_back(p);
  }
  const std::vector<double> weights(in.size(), 1.0 / static_cast<double>(in.size()));
  const AverageRun run = runAveragePass(in, weights, AverageDomain::Power, PassConfig{}, nullptr);
  EXPECT_GT(run.result.transitionHz, 0);
  ASSERT_FALSE(run.result.bells.empty());
  for (const PositionReport& p : run.positions) {
    ASSERT_TRUE(p.leftOut) << p.name;
    EXPECT_LE(p.leftOutSplit.aboveAfter, p.leftOutSplit.aboveBefore) << p.name;
    EXPECT_LT(p.leftOutSplit.modalAfter, p.leftOutSplit.modalBefore) << p.name;
    std::printf("%s left out: modal %.2f -> %.2f dB, above %.2f -> %.2f dB\n", p.name.c_str(), p.leftOutSplit.modalBefore,
                p.leftOutSplit.modalAfter, p.leftOutSplit.aboveBefore, p.leftOutSplit.aboveAfter);
  }
  EXPECT_NE(renderPositionReport(run).find("left out, fitted to the rest"), std::string::npos);
}

namespace {

// A text response on 1/48 octave to 20 kHz, as measurement programs export it.
Measurement textResponse(const std::string& what, double (*levelDb)(double)) {
  Measurement m;
  m.description = what;
  m.fs = kFs;
  for (int j = 0; j <= 10 * 48; ++j) {
    const double f = 20 * std::pow(2.0, j / 48.0);
    if (f > 20000.5) break;
    m.freqHz.push_back(f);
    m.levelDb.push_back(levelDb(f));
    m.phaseDeg.push_back(0);
  }
  return m;
}

double highPassDb(double f, double fc, int order) { return -10 * std::log10(1 + std::pow(fc / f, 2 * order)); }

double headphoneDb(double f) {
  return 100 + peakingDb(f, 3000, 10, 1.2) + peakingDb(f, 6200, 6, 6) + peakingDb(f, 8800, -9, 8) +
         peakingDb(f, 12500, 5, 5) + peakingDb(f, 80, 3, 0.7) + highPassDb(25000, f, 2);
}

}  // namespace

// Above a band measured to 20 kHz nothing was measured: the FIR tapers to nothing at the band's top
// and adds nothing above it, whatever the kind (the bells' skirts are theirs).
TEST(Measured, NoFirBoostAboveTheBandMeasuredForAnyKind) {
  for (MeasurementKind kind : {MeasurementKind::room, MeasurementKind::nearfield, MeasurementKind::headphone}) {
    PassConfig cfg;
    cfg.kind = kind;
    const PassResult r = runPass(textResponse("a headphone", headphoneDb), cfg, nullptr);
    if (r.firDb.empty()) {  // dropped (a note says why): nothing to hold
      EXPECT_NE(kind, MeasurementKind::headphone);
      continue;
    }
    double firTop = -HUGE_VAL, bellsTop = -HUGE_VAL;
    for (std::size_t k = 1; k < r.freqHz.size(); ++k)
      if (r.freqHz[k] >= 19800 && r.freqHz[k] <= 24000) {
        firTop = std::max(firTop, r.firDb[k]);
        bellsTop = std::max(bellsTop, r.bellsEqDb[k]);
      }
    std::printf("kind %d: FIR up to %.2f dB, bells up to %.2f dB, both %.2f dB at 19.8 - 24 kHz\n", static_cast<int>(kind), firTop, bellsTop, largestEqDb(r, 19800, 24000));
    EXPECT_LE(firTop, 0.1) << static_cast<int>(kind);
  }
}
