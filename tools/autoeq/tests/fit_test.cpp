// The fit on generated responses with known answers: the band corrected to its edges, the limits
// held on what is written, honest figures, roll-offs left alone, the same bells every run.
#include <ameq.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "output/bell_text.h"
#include "errors.h"
#include "fit/fit.h"
#include "fit/free_section.h"
#include "output/render.h"
#include "pass/pass.h"
#include "pass/written_levels.h"
#include "responses.h"
#include "input/room.h"
#include "io/wav_io.h"

using namespace autoeq;

namespace autoeq {
void PrintTo(const GeneratedResponse& g, std::ostream* os) { *os << g.name; }
}  // namespace autoeq

namespace {

bool hasNote(const PassResult& r, const std::string& text) {
  return std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& n) { return n.find(text) != n.npos; });
}

// Every written Q at most maxQ; the summed level of the bells, as the library has them and as the
// file writes them, at most maxBoost on a 1/768-octave grid with every centre on it.
void expectLimitsHeld(const std::vector<Bell>& bells, const PassConfig& cfg, int fs) {
  std::istringstream text(formatBellFile(bells, fs, 0));
  const BellFile file = parseBellFile(text, "bells.txt");
  ASSERT_EQ(file.filters.size(), bells.size());
  for (const PeakingFilter& f : file.filters) EXPECT_LE(f.q, cfg.maxQ) << "bell at " << f.fcHz << " Hz";
  std::vector<double> freq;
  for (double f = 5; f < fs / 2; f *= std::pow(2.0, 1.0 / 768)) freq.push_back(f);
  for (const Bell& b : bells) freq.push_back(b.freqHz);
  const std::vector<double> library = bellsResponseDb(bells, freq, fs);
  double libMax = -HUGE_VAL, fileMax = -HUGE_VAL;
  for (std::size_t k = 0; k < freq.size(); ++k) {
    double written = 0;
    for (const PeakingFilter& f : file.filters) written += peakingLevelDb(f, freq[k], fs);
    libMax = std::max(libMax, library[k]);
    fileMax = std::max(fileMax, written);
  }
  EXPECT_LE(libMax, cfg.maxBoost + 1e-9);
  EXPECT_LE(fileMax, cfg.maxBoost + 1e-9);
}

// The largest level above 0 Hz of the bells as the file writes them (applied at fs) plus an FIR at
// fs: every bin of a 2^19-point transform, 0.09 Hz apart at 48 kHz, fine enough for a Q 10 bell at
// 20 Hz.
double peakWithFirDb(const std::vector<Bell>& bells, int fitFs, std::vector<double> fir, int fs) {
  const int n = 1 << 19;
  if (fir.size() % 2) fir.push_back(0);
  std::vector<double> spectrum(2 * static_cast<std::size_t>(n)), db(n / 2 + 1);
  rFFT(fir.data(), static_cast<std::int32_t>(fir.size()), spectrum.data(), n, 1);
  fdMagndB(spectrum.data(), db.data(), n / 2 + 1);
  std::istringstream text(formatBellFile(bells, fitFs, 0, fs));
  const BellFile file = parseBellFile(text, "bells.txt");
  double peak = -HUGE_VAL;
  for (int k = 1; k <= n / 2; ++k) {
    double level = db[static_cast<std::size_t>(k)];
    for (const PeakingFilter& f : file.filters) level += peakingLevelDb(f, static_cast<double>(k) * fs / n, fs);
    peak = std::max(peak, level);
  }
  return peak;
}

// The largest deviation from the target over lo .. hi, against the mean over the whole band.
double edgeDeviation(const PassResult& r, double lo, double hi) {
  std::vector<double> f;
  for (double v = r.bandLo; v <= r.bandHi; v *= std::pow(2.0, 1.0 / 48)) f.push_back(v);
  auto at = [&](const std::vector<double>& c, double x) {
    const double t = x / r.freqHz[1];
    const auto i = static_cast<std::size_t>(t);
    return c[i] + (t - static_cast<double>(i)) * (c[i + 1] - c[i]);
  };
  double mean = 0;
  for (double v : f) mean += at(r.correctedDb, v) - at(r.targetDb, v);
  mean /= static_cast<double>(f.size());
  double worst = 0;
  for (double v : f)
    if (v >= lo && v <= hi) worst = std::max(worst, std::fabs(at(r.correctedDb, v) - at(r.targetDb, v) - mean));
  return worst;
}

}  // namespace

class KnownResponse : public ::testing::TestWithParam<GeneratedResponse> {};

TEST_P(KnownResponse, FitsWithinTheLimitsAndReportsHonestly) {
  const GeneratedResponse& g = GetParam();
  const PassResult r = runPass(g.measurement, g.config, nullptr);
  ASSERT_FALSE(r.bells.empty());

  // The band: the one asked for, unless a roll-off lies in it, which is left out with a note.
  if (g.rolloffLow) {
    EXPECT_GT(r.bandLo, 500);
    EXPECT_TRUE(hasNote(r, "roll-off"));
  } else {
    EXPECT_EQ(r.bandLo, g.config.bandLo);
  }
  if (g.rolloffHigh) {
    EXPECT_LT(r.bandHi, 300);
    EXPECT_TRUE(hasNote(r, "roll-off"));
  } else {
    EXPECT_EQ(r.bandHi, g.config.bandHi);
  }
  // Every bell is centred within the band corrected, none in the tapers outside it.
  for (const Bell& b : r.bells) {
    EXPECT_GE(b.freqHz, r.bandLo);
    EXPECT_LE(b.freqHz, r.bandHi);
  }

  expectLimitsHeld(r.bells, g.config, r.fs);
  EXPECT_TRUE(std::is_sorted(r.bells.begin(), r.bells.end(),
                             [](const Bell& a, const Bell& b) { return a.freqHz < b.freqHz; }));

  // On the roll-off's slope inside the band, from the trimmed edge while the response lies more than
  // 6 dB under the target, the EQ written does not boost (bells piled at the edge did).
  auto expectNoBoostOnSlope = [&](std::size_t k, int step) {
    for (; k > 0 && k < r.freqHz.size() && r.freqHz[k] >= r.bandLo && r.freqHz[k] <= r.bandHi; k += step) {
      if (r.smoothedDb[k] - r.targetDb[k] > -6) break;
      EXPECT_LE(r.totalEqDb[k], 0.5) << "EQ on the slope at " << r.freqHz[k] << " Hz";
    }
  };
  const double bin = r.freqHz[1];
  if (g.rolloffLow) expectNoBoostOnSlope(static_cast<std::size_t>(std::ceil(r.bandLo / bin)), 1);
  if (g.rolloffHigh) expectNoBoostOnSlope(static_cast<std::size_t>(r.bandHi / bin), -1);

  // Refinement never loses against the greedy loop on the fit's own error, and the bells lower the
  // headline deviation; an FIR is kept only where it lowers it further.
  EXPECT_LE(r.rmsRefined, r.rmsGreedy);
  EXPECT_LT(r.rmsRefined, r.rmsCorrStart);
  EXPECT_LT(r.rmsAfter, r.rmsBefore);
  EXPECT_LE(r.rmsAfter, r.rmsAfterGreedy);
  if (r.fir.empty()) {
    EXPECT_TRUE(hasNote(r, "FIR dropped"));
  } else {
    EXPECT_LT(r.rmsWithFir, r.rmsAfter);
    EXPECT_LE(peakWithFirDb(r.bells, r.fs, r.firWritten, r.fs), g.config.maxBoost);
  }

  // The curves for the outputs: the bells' summed level and the whole EQ.
  ASSERT_EQ(r.bellsEqDb.size(), r.freqHz.size());
  EXPECT_GE(r.bellPeakDb, *std::max_element(r.bellsEqDb.begin() + 1, r.bellsEqDb.end()) - 1e-9);
  for (std::size_t k = 1; k < r.freqHz.size(); k += 97)
    EXPECT_NEAR(r.totalEqDb[k], r.bellsEqDb[k] + (r.fir.empty() ? 0.0 : r.firDb[k]), 1e-9);

  // The summary names the headline for what it is and lists the bells written.
  const std::string summary = renderSummary(r, g.config, {});
  EXPECT_NE(summary.find("flat RMS from the target over the band, mean removed"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Filter " + std::to_string(r.bells.size()) + ":"), std::string::npos);

  // The same bells on a second run.
  const PassResult again = runPass(g.measurement, g.config, nullptr);
  ASSERT_EQ(again.bells.size(), r.bells.size());
  for (std::size_t i = 0; i < r.bells.size(); ++i) {
    EXPECT_EQ(again.bells[i].freqHz, r.bells[i].freqHz);
    EXPECT_EQ(again.bells[i].gainIdx, r.bells[i].gainIdx);
    EXPECT_EQ(again.bells[i].qIdx, r.bells[i].qIdx);
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, KnownResponse, ::testing::ValuesIn(generatedResponses()),
                         [](const ::testing::TestParamInfo<GeneratedResponse>& info) {
                           std::string name;
                           for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(Headline, TheBellsWrittenAreNeverWorseThanTheGreedyBells) {
  // Garbled levels (0 - 999 dB, scattered): the refinement lowers the fit's error, yet through the
  // filters the greedy bells leave the lower deviation; those are written, and the note says so.
  Measurement m;
  m.description = "garbled";
  std::uint32_t seed = 3;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1664525u + 1013904223u;
    m.freqHz.push_back(20 * std::pow(10.0, 3.0 * i / 399));
    m.levelDb.push_back(static_cast<double>(seed >> 8) / (1u << 24) * 999);
    m.phaseDeg.push_back(0);
  }
  PassConfig cfg;
  cfg.firTaps = 0;
  cfg.kind = MeasurementKind::headphone;  // the whole band at fine resolution, nothing held back
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_FALSE(r.greedyBells.empty());
  EXPECT_LE(r.rmsAfter, r.rmsAfterGreedy);
  ASSERT_TRUE(r.greedyWritten) << "greedy " << r.rmsAfterGreedy << " dB, written " << r.rmsAfter << " dB";
  EXPECT_TRUE(hasNote(r, "the greedy loop's bells are written"));
  EXPECT_EQ(r.bells.size(), r.greedyBells.size());
  EXPECT_NE(renderSummary(r, cfg, {}).find("(the greedy loop's"), std::string::npos);
}

TEST(FewerBells, NoDuplicatesNoCancellingPairsNoBellsForNothing) {
  // Bells a careful engineer would not write: two that do the same (both boosts or both cuts,
  // centres within 1/12 octave, Q within a factor of 1.5), a pair of small opposite bells side by
  // side that cancel, and bells for a ripple of a tenth of a decibel.
  const std::vector<GeneratedResponse> all = generatedResponses();
  const GeneratedResponse& headphone = all[2];
  const GeneratedResponse& subwoofer = all[4];
  ASSERT_EQ(headphone.name, "headphone");
  ASSERT_EQ(subwoofer.name, "subwoofer");
  struct Case {
    const char* name;
    const GeneratedResponse& g;
    double bandLo, bandHi, maxQ;
    std::size_t maxBells;
  };
  const Case cases[] = {
      {"narrow band, within 0.1 dB already", headphone, 500, 600, 10, 0},
      {"low Q limit", headphone, 20, 20000, 0.5, 10},
      {"subwoofer", subwoofer, 20, 20000, 10, 10},
  };
  for (const Case& c : cases) {
    PassConfig cfg = c.g.config;
    cfg.bandLo = c.bandLo;
    cfg.bandHi = c.bandHi;
    cfg.maxQ = c.maxQ;
    cfg.firTaps = 0;
    const PassResult r = runPass(c.g.measurement, cfg, nullptr);
    EXPECT_LE(r.bells.size(), c.maxBells) << c.name;
    EXPECT_LE(r.rmsRefined, r.rmsGreedy) << c.name;
    for (std::size_t i = 0; i < r.bells.size(); ++i)
      for (std::size_t j = i + 1; j < r.bells.size(); ++j) {
        const Bell& a = r.bells[i];
        const Bell& b = r.bells[j];
        const double octaves = std::fabs(std::log2(static_cast<double>(a.freqHz) / b.freqHz));
        const bool sameSign = (a.gainIdx > kGainIdxFlat) == (b.gainIdx > kGainIdxFlat);
        const std::string what = std::string(c.name) + ": bells at " + std::to_string(a.freqHz) + " and " +
                                 std::to_string(b.freqHz) + " Hz";
        if (sameSign && octaves <= 1.0 / 12) {
          EXPECT_GT(std::fabs(std::log(writtenQ(a) / writtenQ(b))), std::log(1.5)) << what << " duplicate";
        }
        // Small, side by side and alike in width: their sum is a ripple of a few tenths. (A small cut
        // beside a broad small boost shapes a roll-off's knee and is no such pair.)
        if (!sameSign && octaves <= 1.0 / 6 && std::fabs(std::log(writtenQ(a) / writtenQ(b))) <= std::log(2.0)) {
          EXPECT_FALSE(std::abs(a.gainIdx - kGainIdxFlat) <= 2 && std::abs(b.gainIdx - kGainIdxFlat) <= 2)
              << what << " cancel";
        }
      }
  }
}

TEST(KnownAnswer, BroadBellsAreMatchedToTheBandEdges) {
  const GeneratedResponse g = generatedResponses()[0];
  const PassResult r = runPass(g.measurement, g.config, nullptr);
  EXPECT_LT(r.rmsAfter, 0.1) << "before " << r.rmsBefore;
  EXPECT_LE(r.bells.size(), static_cast<std::size_t>(g.config.bells));
  // The last third of an octave at each end is corrected like the rest.
  EXPECT_LT(edgeDeviation(r, 20, 25.2), 0.3);
  EXPECT_LT(edgeDeviation(r, 15874, 20000), 0.3);
}

TEST(KnownAnswer, BellsForAGivenSmoothedCurveReproduceIt) {
  // The entry point for a response that is not one measurement (an average, say): the bells for a
  // curve made of broad bells give back that curve. It is fitted as its generated response is, over
  // the whole band at fine resolution: a room's rules give up a few hundredths for fewer bells (a
  // -0.5 dB bell beside a -5.5 dB one, another at the band's top).
  const std::vector<PeakingFilter> answer = generatedResponses()[0].answer;
  const int fs = 48000, nfft = analysisSize(fs);
  std::vector<double> freq(static_cast<std::size_t>(nfft / 2 + 1)), curve(freq.size());
  for (std::size_t k = 0; k < freq.size(); ++k) {
    freq[k] = static_cast<double>(k) * fs / nfft;
    curve[k] = -3;
    for (const PeakingFilter& b : answer) curve[k] -= k == 0 ? 0.0 : peakingLevelDb(b, freq[k], 1e7);
  }
  PassConfig cfg;
  cfg.kind = generatedResponses()[0].config.kind;
  const CorrectionDesign d = designCorrection(fs, freq, curve, cfg, 0, fs / 2);
  ASSERT_FALSE(d.bells.empty());
  std::vector<double> through = bellsResponseDb(d.bells, freq, fs);
  for (std::size_t k = 0; k < freq.size(); ++k) through[k] += curve[k] - d.passbandDb;
  EXPECT_LT(flatBandRmsDb(freq, through, d.targetDb, 20, 20000), 0.1);
  EXPECT_LE(d.rmsRefined, d.rmsGreedy);
}

TEST(Headline, FlatOverTheBandEachOctaveAlikeMeanRemoved) {
  const std::vector<double> freq = [] {
    std::vector<double> f(16385);
    for (std::size_t k = 0; k < f.size(); ++k) f[k] = 1.46484375 * static_cast<double>(k);
    return f;
  }();
  const std::vector<double> target(freq.size(), 0.0);
  // A constant offset is the preamp's job.
  EXPECT_NEAR(flatBandRmsDb(freq, std::vector<double>(freq.size(), 3.0), target, 20, 20000), 0.0, 1e-12);
  // +1 dB below 200 Hz and -1 dB above: a third of the octaves of 20 - 20000 Hz lie below, so the
  // RMS about the mean is 2 sqrt(1/3 * 2/3); counted per linear bin it would be about 0.19 dB.
  std::vector<double> step(freq.size());
  for (std::size_t k = 0; k < freq.size(); ++k) step[k] = freq[k] < 200 ? 1.0 : -1.0;
  EXPECT_NEAR(flatBandRmsDb(freq, step, target, 20, 20000), 2 * std::sqrt(2.0 / 9), 0.01);
}

struct LimitCase {
  double maxQ, maxBoost;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << "max Q " << c.maxQ << ", max boost " << c.maxBoost; }

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, HoldOnTheBellsWritten) {
  PassConfig cfg;
  cfg.maxQ = GetParam().maxQ;
  cfg.maxBoost = GetParam().maxBoost;
  cfg.firTaps = 0;
  Measurement m;
  m.description = "room";
  m.fs = 48000;
  m.ir = synthesizeRoom(roomLayout(0), m.fs, analysisSize(m.fs));
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_FALSE(r.bells.empty()) << r.stopReason;
  expectLimitsHeld(r.bells, cfg, r.fs);
  if (cfg.maxBoost == 0) {
    for (const Bell& b : r.bells) EXPECT_LT(b.gainIdx, kGainIdxFlat);
  }
  EXPECT_LT(r.rmsAfter, r.rmsBefore);
  EXPECT_LE(r.rmsRefined, r.rmsGreedy);
}

// Low Q limits are met by larger gains (a written Q falls with the gain); 0.5 needs about 6 dB.
INSTANTIATE_TEST_SUITE_P(Pass, Limits,
                         ::testing::Values(LimitCase{10, 6}, LimitCase{3, 6}, LimitCase{1, 6}, LimitCase{0.5, 6},
                                           LimitCase{10, 3}, LimitCase{10, 0}, LimitCase{2, 1.5}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                           char text[64];
                           std::snprintf(text, sizeof text, "q%g_boost%g", info.param.maxQ, info.param.maxBoost);
                           std::string name = text;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

TEST(Limits, AQLimitNoBellCanMeetIsRefusedByName) {
  PassConfig cfg;
  cfg.maxQ = 0.1;
  Measurement m;
  m.description = "room";
  m.fs = 48000;
  m.ir = synthesizeRoom(roomLayout(0), m.fs, analysisSize(m.fs));
  try {
    runPass(m, cfg, nullptr);
    FAIL() << "a Q limit of 0.1 was accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("--max-q"), std::string::npos) << e.what();
  }
}

TEST(RolloffGuard, TrimsTheEndsOnlyAtTheThresholdAndKeepsDipsInside) {
  const int fs = 48000, nfft = analysisSize(fs);
  std::vector<double> freq(static_cast<std::size_t>(nfft / 2 + 1));
  for (std::size_t k = 0; k < freq.size(); ++k) freq[k] = static_cast<double>(k) * fs / nfft;
  auto butterworth = [](double ratio) { return -10 * std::log10(1 + std::pow(ratio, 8)); };
  const struct {
    const char* name;
    double (*level)(double f, double (*bw)(double));
    double rolloffDb, lo, hi;
  } cases[] = {
      // A 30 dB notch inside the band is a dip to correct (or not), never a band edge.
      {"notch", [](double f, double (*)(double)) { return f > 990 && f < 1010 ? -30.0 : 0.0; }, 20, 20, 20000},
      // Fourth-order Butterworth: -20 dB at fc / 99^(1/8), -40 dB at fc / 9999^(1/8).
      {"high-pass", [](double f, double (*bw)(double)) { return bw(2000 / f); }, 20, 2000 / std::pow(99.0, 0.125), 20000},
      {"high-pass, 40 dB", [](double f, double (*bw)(double)) { return bw(2000 / f); }, 40,
       2000 / std::pow(9999.0, 0.125), 20000},
      {"low-pass", [](double f, double (*bw)(double)) { return bw(f / 80); }, 20, 20, 80 * std::pow(99.0, 0.125)},
      // A room's bass hump 14 dB above the rest: no roll-off, and the rest of the band is the level.
      {"bass hump", [](double f, double (*)(double)) { return 14 / (1 + std::pow(f / 100, 4)); }, 20, 20, 20000},
  };
  for (const auto& c : cases) {
    std::vector<double> curve(freq.size());
    for (std::size_t k = 1; k < freq.size(); ++k) curve[k] = 70 + c.level(freq[k], butterworth);
    curve[0] = curve[1];
    PassConfig cfg;
    cfg.bells = 0;
    cfg.rolloffDb = c.rolloffDb;
    const CorrectionDesign d = designCorrection(fs, freq, curve, cfg, 0, fs / 2);
    const double step = std::pow(2.0, 1.0 / 48);  // the guard walks 1/48-octave points
    EXPECT_GE(d.bandLo, c.lo / step) << c.name;
    EXPECT_LE(d.bandLo, c.lo * step) << c.name;
    EXPECT_GE(d.bandHi, c.hi / step) << c.name;
    EXPECT_LE(d.bandHi, c.hi * step) << c.name;
    // The median over the band corrected, each octave alike: the slope left inside the band (0.8
    // octave of the low-pass's) and a hump over a quarter of the octaves hardly move it.
    EXPECT_NEAR(d.passbandDb, 70, 0.2) << c.name;
    // A trimmed end also limits the boosts on the slope left inside the band, with a note.
    EXPECT_EQ(d.notes.size(), c.lo == 20 && c.hi == 20000 ? 0u : 2u) << c.name;
  }
}

TEST(Limits, HoldAt96kHzWhereLowBellsHaveTheirOwnDesignRate) {
  // A subwoofer-like response at 96 kHz: the bells at 60 Hz and below are designed for a lowered
  // rate, and the file writes their real centres.
  GeneratedResponse g = generatedResponses()[4];
  g.measurement.fs = 96000;
  g.config.firTaps = 0;
  g.config.maxQ = 4;
  g.config.maxBoost = 3;
  const PassResult r = runPass(g.measurement, g.config, nullptr);
  ASSERT_EQ(r.fs, 96000);
  ASSERT_FALSE(r.bells.empty());
  expectLimitsHeld(r.bells, g.config, r.fs);
  EXPECT_LT(r.rmsAfter, r.rmsBefore);
}

struct FirCase {
  const char* name;
  int inputFs;  // the room is generated at this rate and resampled to 48 kHz, as an input file would be
  double maxBoost;
  int firMode;
  bool capAloneOvershoots;  // a desired response capped by the limit gives an FIR that exceeds it
};

void PrintTo(const FirCase& c, std::ostream* os) { *os << c.name; }

class FirLimit : public ::testing::TestWithParam<FirCase> {};

TEST_P(FirLimit, BellsPlusTheFirAsWrittenHoldTheLargestBoost) {
  const FirCase& c = GetParam();
  PassConfig cfg;
  cfg.kind = MeasurementKind::headphone;  // an FIR over the whole band at fine resolution asks for the most boost
  cfg.maxBoost = c.maxBoost;
  cfg.firMode = c.firMode;
  Measurement m;
  m.description = c.name;
  m.fs = 48000;
  m.ir = synthesizeRoom(roomLayout(0), c.inputFs, analysisSize(48000) * c.inputFs / 48000);
  if (c.inputFs != m.fs) {
    m.ir = resample(m.ir, c.inputFs, m.fs);
    m.contentHiHz = 0.95 * (c.inputFs / 2);
    m.writtenFs = c.inputFs;
    m.resampler = resample;
  }
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_FALSE(r.fir.empty()) << (r.notes.empty() ? "" : r.notes.back());
  EXPECT_LT(r.rmsWithFir, r.rmsAfter);
  ASSERT_EQ(r.firWrittenFs, c.inputFs);
  if (c.inputFs == m.fs) EXPECT_EQ(r.firWritten, r.fir);
  else EXPECT_NEAR(static_cast<double>(r.firWritten.size()), 4096.0 * c.inputFs / m.fs, 2);
  const double peak = peakWithFirDb(r.bells, r.fs, r.firWritten, r.firWrittenFs);
  EXPECT_LE(peak, c.maxBoost);
  EXPECT_NEAR(r.headroomDb, std::max(0.0, peak), 0.01);  // the figure printed for bells and FIR together
  if (!c.capAloneOvershoots) return;

  // Capping the desired response alone (one round) overshoots the limit; the rounds bring it back.
  const std::vector<double> zeros(r.freqHz.size(), 0.0);
  std::vector<double> desired(r.freqHz.size());
  fdMagnInvWithTarget(r.correctedDb.data(), r.targetDb.data(), zeros.data(), kInversionRegularisation, cfg.maxBoost,
                      r.weight.data(), desired.data(), static_cast<std::int32_t>(desired.size()));
  const FirHold once = holdFir(r.bells, r.fs, cfg, desired, m.writtenFs, m.resampler, 1);
  EXPECT_FALSE(once.holds);
  EXPECT_GT(peakWithFirDb(r.bells, r.fs, once.written, r.firWrittenFs), c.maxBoost + 0.05);
}

INSTANTIATE_TEST_SUITE_P(Room, FirLimit,
                         // The resampler's ripple near 20.9 kHz lifts a cut-only FIR above 0 dB.
                         ::testing::Values(FirCase{"minimum_phase", 48000, 6, AMEQ_FIR_CUT_MIN_PHASE, true},
                                           FirCase{"linear_phase", 48000, 6, AMEQ_FIR_CUT_HALF, true},
                                           FirCase{"linear_phase_cuts_only", 48000, 0, AMEQ_FIR_CUT_HALF, false},
                                           FirCase{"resampled_from_44100", 44100, 6, AMEQ_FIR_CUT_MIN_PHASE, true},
                                           FirCase{"resampled_from_44100_cuts_only", 44100, 0, AMEQ_FIR_CUT_MIN_PHASE,
                                                   true}),
                         [](const ::testing::TestParamInfo<FirCase>& info) { return std::string(info.param.name); });

namespace {

// The bell levels the fit scores with are the library's, bit for bit: what fdAeqIirApplyBell takes
// out of a curve of zeros, on the fit's points, for cuts and boosts of every size, low and high
// centres (at 44.1 kHz the lowered design rates at 60 Hz and below), the Q grid's ends, and bells
// the library rejects (the curve left as it is).
TEST(BellLevels, AreTheLibrarysBitForBit) {
  for (int fs : {48000, 44100, 96000}) {
    const std::vector<double> bins{0.0, 0.5 * fs}, flat{0.0, 0.0};
    const FitPoints p = makeFitPoints(fs, bins, flat, 20, 20000, 0, 0);
    const std::size_t n = p.freq.size();
    for (const Bell& b : {Bell{20, 0, 0}, Bell{33, 29, 100}, Bell{60, 45, 37}, Bell{61, 60, 7}, Bell{1000, 30, 50},
                          Bell{2500, 12, 99}, Bell{23999, 55, 3}, Bell{30000, 40, 10}, Bell{0, 40, 10},
                          Bell{100, 61, 10}, Bell{100, 35, 101}}) {
      std::vector<double> mine(n, 1.0), library(n, 0.0), phase(n, 0.0);
      bellLevels(b, fs, p.phi.data(), p.trig.data(), 1, n, mine.data());
      fdAeqIirApplyBell(library.data() + 1, p.phi.data() + 1, p.trig.data() + 4, b.freqHz, b.gainIdx, b.qIdx,
                        phase.data(), fs, static_cast<std::int32_t>(n - 1));
      for (std::size_t k = 1; k < n; ++k) {
        const double want = -library[k];
        ASSERT_EQ(std::memcmp(&mine[k], &want, sizeof want), 0)
            << fs << " Hz, bell " << b.freqHz << "/" << b.gainIdx << "/" << b.qIdx << " at " << p.freq[k] << " Hz: "
            << mine[k] << " against " << want;
      }
      EXPECT_EQ(mine[0], 1.0);  // outside the range asked for: untouched
    }
  }
}

// The written bells' level at one frequency is the larger of the bell file's sections summed and the
// library's, bit for bit; its estimate lies within the stated error of it. Boosts and cuts of the
// whole gain range (a rejected bell among them), at the fit rate and at another applied rate.
TEST(WrittenLevels, ExactAreTheSummedSectionsAndTheEstimateIsWithinItsError) {
  const std::vector<Bell> bells{Bell{20, 60, 0}, Bell{57, 0, 100}, Bell{400, 45, 60}, Bell{401, 15, 60},
                                Bell{3000, 60, 101}, Bell{9000, 5, 80}, Bell{19000, 50, 20}};
  std::vector<double> freq{0.0, 1.0, 19.99, 57.0, 400.5, 2999.0, 21000.0, 22049.0};
  for (int j = 0; j < 300; ++j) freq.push_back(std::pow(2.0, j / 21.0));
  struct Case { int fitFs, appliedFs; };
  for (const Case c : {Case{48000, 48000}, Case{48000, 44100}, Case{44100, 44100}}) {
    const WrittenLevels levels(bells, c.fitFs, c.appliedFs);
    std::istringstream text(formatBellFile(bells, c.fitFs, 0.0, c.appliedFs));
    const std::vector<PeakingFilter> filters = parseBellFile(text, "bells").filters;
    ASSERT_EQ(levels.filters().size(), filters.size());
    std::vector<double> want = peakingLevelsDb(filters, freq, c.appliedFs);
    if (c.fitFs == c.appliedFs) {
      const std::vector<double> library = bellsLevelDb(bells, freq, c.fitFs);
      for (std::size_t k = 0; k < freq.size(); ++k) want[k] = std::max(want[k], library[k]);
    }
    for (std::size_t k = 0; k < freq.size(); ++k) {
      if (freq[k] > 0.5 * c.appliedFs) continue;
      const double exact = levels.exactDb(freq[k]);
      EXPECT_EQ(std::memcmp(&exact, &want[k], sizeof exact), 0) << c.appliedFs << " Hz at " << freq[k];
      EXPECT_LE(std::fabs(levels.estimateDb(freq[k]) - exact), 1e-3 * kEstimateErrorDb) << freq[k];
    }
  }
  EXPECT_EQ(WrittenLevels({}, 48000, 48000).exactDb(1000.0), 0.0);
}

}  // namespace

namespace {

// A free bell's level in long double, the design written out again: the reference for the
// derivatives (in double, the low bells' level sums cancel to a few digits and differences of the
// level are off by 1e-4 of the derivative).
long double referenceLevelDb(long double lnF, long double gainDb, long double lnQ, int fs, long double f) {
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double fc = std::exp(lnF), g = std::fabs(gainDb);
  const long double rate = fs == 48000 ? 48000.0L : ameq_bell_design_rate(static_cast<std::int32_t>(std::lround(fc)));
  const long double k = std::tan(pi * fc / rate), s = 1 + k * k;
  const long double v = std::pow(10.0L, g / 20), a = k / (std::exp(lnQ) * std::pow(10.0L, g / 40));
  const long double d = gainDb >= 0 ? s + a : s + v * a;
  const long double a1 = 2 * (s - 2) / d, a2 = (gainDb >= 0 ? s - a : s - v * a) / d;
  const long double b0 = (gainDb >= 0 ? s + v * a : s + a) / d, b2 = (gainDb >= 0 ? s - v * a : s - a) / d;
  const long double phi = std::pow(std::sin(pi * f / fs), 2.0L);
  const long double num = (b0 + a1 + b2) * (b0 + a1 + b2) / 4 - phi * (a1 * (b0 + b2) + 4 * b0 * b2 * (1 - phi));
  const long double den = (1 + a1 + a2) * (1 + a1 + a2) / 4 - phi * (a1 * (1 + a2) + 4 * a2 * (1 - phi));
  return 10 * std::log10(num / den);
}

// The joint fit's derivatives of a free bell's level are those of the level itself: against
// five-point differences of the long double level by log centre, gain and log Q, for boosts, cuts and gains
// near 0 dB, at 48 kHz and at 44.1 kHz (the lowered design rate), across the band.
TEST(FreeSection, DerivativesMatchTheLevelsDifferences) {
  const double toDb = 10 / std::log(10.0);
  for (int fs : {48000, 44100})
    for (const FreeBell& b : {FreeBell{35, 6, 4}, FreeBell{1000, -9.5, 0.7}, FreeBell{250, 0.2, 2}, FreeBell{8000, -0.3, 8},
                              FreeBell{17000, 3, 1.2}}) {
      const FreeSection c = freeSection(b, fs);
      FreeSection d[3];
      freeSectionDerivatives(b, fs, d);
      for (double f : {20.0, 37.0, 300.0, 990.0, 5000.0, 16000.0}) {
        const double s = std::sin(3.141592653589793 * f / fs), phi = s * s;
        const double num = sectionNumerator(c, phi, 1 - phi), den = sectionDenominator(c, phi, 1 - phi);
        EXPECT_NEAR(toDb * std::log(num / den), freeBellLevelDb(b, fs, phi), 1e-12);
        const long double x[3] = {std::log(b.fHz), b.gainDb, std::log(b.q)}, h = 1e-3L;
        for (int t = 0; t < 3; ++t) {
          auto at = [&](long double by) {
            long double m[3] = {x[0], x[1], x[2]};
            m[t] += by;
            return referenceLevelDb(m[0], m[1], m[2], fs, f);
          };
          const auto want = static_cast<double>((8 * (at(h) - at(-h)) - (at(2 * h) - at(-2 * h))) / (12 * h));
          const double got = toDb * (sectionNumerator(d[t], phi, 1 - phi) * den - sectionDenominator(d[t], phi, 1 - phi) * num) /
                             (num * den);
          EXPECT_NEAR(got, want, 1e-7 * (1 + std::fabs(want)))
              << fs << " Hz, bell " << b.fHz << " Hz " << b.gainDb << " dB Q " << b.q << " at " << f << " Hz, parameter " << t;
        }
      }
    }
}

}  // namespace

namespace {

// The largest Q index within a Q limit is the last one whose written Q is at most the limit, at
// every gain: the written Q never falls as the index rises, and limits on, between and beyond the
// grid's values find what a scan of every index finds.
TEST(QLimit, LargestAllowedIndexIsTheLastWithinTheLimit) {
  for (int g = 0; g <= AMEQ_GAIN_IDX_MAX; ++g) {
    for (int i = 1; i <= AMEQ_Q_IDX_MAX; ++i) ASSERT_LE(writtenQ(Bell{1000, g, i - 1}), writtenQ(Bell{1000, g, i}));
    for (double maxQ : {0.1, writtenQ(Bell{1000, g, 0}), 0.7, 1.0, writtenQ(Bell{1000, g, 37}), 10.0, 1e9}) {
      int last = -1;
      for (int i = 0; i <= AMEQ_Q_IDX_MAX; ++i)
        if (writtenQ(Bell{1000, g, i}) <= maxQ) last = i;
      EXPECT_EQ(largestAllowedQIdx(g, maxQ), last) << "gain index " << g << ", Q limit " << maxQ;
    }
  }
}

}  // namespace
