// Targets and microphone calibrations: curves read from every text form, their interpolation, the
// presets, the shelves that shape a target, and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "errors.h"
#include "target/mic_cal.h"
#include "target/shelf.h"
#include "target/target_curve.h"
#include "target/target_shape.h"

using namespace autoeq;

namespace {

const std::string kFixtures = AUTOEQ_FIXTURES;

std::string fixture(const std::string& name) { return kFixtures + "/" + name; }

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const InputError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(LevelCurve, LinearInDbOverLogFrequencyWithEndsHeld) {
  const LevelCurve c{{100, 1000, 4000}, {6, 0, -4}};
  const struct {
    double hz, db;
  } cases[] = {
      {100, 6},   {1000, 0},  {4000, -4},  // the points
      {std::sqrt(100.0 * 1000), 3},        // half way on a log scale
      {2000, -2},                          // one octave of two
      {10, 6},    {0, 6},     {20000, -4}, // beyond the ends: held
  };
  for (const auto& c2 : cases) EXPECT_NEAR(levelAt(c, c2.hz), c2.db, 1e-12) << c2.hz;
  // A point at 0 Hz lies at minus infinity on the log scale: the next point's level holds up to it.
  const LevelCurve dc{{0, 50}, {-10, 2}};
  EXPECT_EQ(levelAt(dc, 0), -10);
  EXPECT_EQ(levelAt(dc, 1e-3), 2);
  EXPECT_EQ(levelAt(dc, 25), 2);
  EXPECT_EQ(heldEndsNote(c, 100, 4000, "the target t"), "");
  EXPECT_EQ(heldEndsNote(c, 20, 20000, "the target t"),
            "the target t covers 100 - 4000 Hz; the band 20 - 20000 Hz reaches beyond it, and there its end level is "
            "held (below 100 Hz, above 4000 Hz)");
}

// Every text form a measurement program exports reads as a target to the plain file's points (the
// phase, where there is one, is not a target's).
TEST(TargetCurve, EveryTextFormReadsAsItsPlainTwin) {
  const TargetCurve plain = targetCurve(fixture("formats/plain.txt"));
  ASSERT_EQ(plain.curve.freqHz.size(), 31u);
  EXPECT_TRUE(plain.fromFile);
  // Levels relative to the first point, to a millionth of a dB: 20 Hz 80 dB, 63 Hz 86 dB.
  EXPECT_EQ(plain.curve.db[0], 0);
  EXPECT_EQ(plain.curve.db[5], 6);
  const struct {
    const char* file;
    Columns columns;
  } cases[] = {
      {"formats/quoted.csv", {}},  {"formats/quoted_decimal_comma.csv", {}}, {"formats/comments.txt", {}},
      {"formats/semicolon.csv", {}}, {"formats/tab_decimal_comma.txt", {}}, {"formats/space_decimal_comma.txt", {}},
      {"formats/crlf.txt", {}},    {"formats/cr.txt", {}},                   {"formats/utf8_bom.txt", {}},
      {"formats/utf16le.txt", {}}, {"formats/utf16be.txt", {}},              {"formats/five_columns.txt", {2, 4, 5}},
      {"formats/descending.txt", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TargetCurve t;
    ASSERT_NO_THROW(t = targetCurve(fixture(c.file), c.columns));
    EXPECT_EQ(t.name, fixture(c.file));
    EXPECT_EQ(t.curve.freqHz, plain.curve.freqHz);
    EXPECT_EQ(t.curve.db, plain.curve.db);
  }
  // A frequency repeated with its own level again is kept once, with a note.
  const TargetCurve twice = parseTargetBytes("20 1\n1000 0\n1000 0\n20000 -3\n", "twice");
  EXPECT_EQ(twice.curve.freqHz, (std::vector<double>{20, 1000, 20000}));
  EXPECT_EQ(twice.notes, (std::vector<std::string>{"twice: 1 row repeating a frequency and its level kept once"}));
}

TEST(TargetCurve, BadTargetsAreRefusedByName) {
  const struct {
    std::function<void()> read;
    std::string message;
  } cases[] = {
      {[] { parseTargetBytes("1000 0\n", "one"); }, "one: one frequency only (1000 Hz); a target needs at least two points"},
      {[] { parseTargetBytes("1000 0\n1000 0\n", "same"); }, "same: one frequency only (1000 Hz)"},
      {[] { targetCurve(fixture("formats/repeated.txt")); },
       fixture("formats/repeated.txt") +
           ", line 19: 1000 Hz given again with another level (81 dB; line 18 gave 79 dB): a target must say one level "
           "per frequency"},
      {[] { parseTargetBytes("20 3\n1000 inf\n", "inf"); }, "inf, line 2: 'inf' (level) is not a finite number"},
      {[] { parseTargetBytes("# nothing\n", "empty"); }, "empty: no data rows"},
      {[] { targetCurve(fixture("no_such_target.txt")); }, fixture("no_such_target.txt") + ": cannot open ("},
  };
  for (const auto& c : cases) {
    const std::string msg = errorOf(c.read);
    EXPECT_EQ(msg.rfind(c.message, 0), 0u) << msg;
  }
}

TEST(TargetCurve, PresetsAreTheDocumentedCurves) {
  EXPECT_TRUE(targetCurve("flat").flat());
  EXPECT_FALSE(targetCurve("flat").fromFile);
  const TargetCurve room = targetCurve("room");
  ASSERT_EQ(room.curve.freqHz.size(), std::size(kRoomHouseCurve));
  for (const CurvePoint& p : kRoomHouseCurve) EXPECT_EQ(levelAt(room.curve, p.hz), p.db) << p.hz;
  // A bass rise and a gentle fall: monotonic down to 400 Hz, flat to 1 kHz, falling above.
  for (std::size_t i = 1; i < room.curve.db.size(); ++i) EXPECT_LE(room.curve.db[i], room.curve.db[i - 1]);
  EXPECT_EQ(roomCurvePoints().rfind("20 +6, 40 +5.5, 63 +4.5,", 0), 0u);
  EXPECT_EQ(describeTarget(TargetSpec{room}, 0), "room (house curve)");
  EXPECT_EQ(describeTarget(TargetSpec{}, -0.5), "tilt -0.50 dB/octave");  // as the summary said before
}

// The standard biquad shelf with its corner pre-warped, as a complex rational function of z, at a
// sample rate: the independent form of the same shelf.
double biquadShelfDb(const Shelf& s, double hz, double fs) {
  const long double pi = 3.14159265358979323846264338327950288L;
  const long double a = std::pow(10.0L, s.gainDb / 40.0L), w0 = 2 * pi * s.cornerHz / fs;
  const long double alpha = std::sin(w0) / (2 * s.q), c = std::cos(w0), r = 2 * std::sqrt(a) * alpha;
  const long double sign = s.kind == ShelfKind::Low ? 1 : -1;
  const long double b0 = a * ((a + 1) - sign * (a - 1) * c + r), b1 = 2 * sign * a * ((a - 1) - sign * (a + 1) * c),
                    b2 = a * ((a + 1) - sign * (a - 1) * c - r), a0 = (a + 1) + sign * (a - 1) * c + r,
                    a1 = -2 * sign * ((a - 1) + sign * (a + 1) * c), a2 = (a + 1) + sign * (a - 1) * c - r;
  const std::complex<long double> z1 = std::polar(1.0L, -2 * pi * hz / fs);
  const std::complex<long double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
  return static_cast<double>(20 * std::log10(std::abs(h)));
}

TEST(Shelf, MatchesTheStandardShelfFormulas) {
  for (const Shelf& s : {bassShelf(6), bassShelf(-4.5, 80, 1.2), trebleShelf(-3), trebleShelf(9, 4000, 0.5),
                         bassShelf(12, 250, 2)}) {
    SCOPED_TRACE(std::to_string(s.gainDb) + " dB at " + std::to_string(s.cornerHz) + " Hz Q " + std::to_string(s.q));
    const bool low = s.kind == ShelfKind::Low;
    // Half the gain at the corner, for the analytic shelf and for the biquad at 48 kHz alike.
    EXPECT_NEAR(shelfLevelDb(s, s.cornerHz), s.gainDb / 2, 1e-12);
    EXPECT_NEAR(biquadShelfDb(s, s.cornerHz, 48000), s.gainDb / 2, 1e-9);
    // The full gain on its side, none on the other.
    EXPECT_NEAR(shelfLevelDb(s, low ? 0 : 1e9), s.gainDb, 1e-9);
    EXPECT_NEAR(shelfLevelDb(s, low ? 1e9 : 0), 0, 1e-9);
    // Everywhere in the audio band, the biquad at a rate far above it.
    for (double f = 10; f <= 20000; f *= 1.1) EXPECT_NEAR(shelfLevelDb(s, f), biquadShelfDb(s, f, 1e7), 2e-3) << f;
  }
  EXPECT_EQ(shelfLevelDb(bassShelf(0), 50), 0);
}

TEST(Shelf, OptionTextAndDefaults) {
  const Shelf one = parseShelf("--bass-boost", "4", bassShelf());
  EXPECT_EQ(one.kind, ShelfKind::Low);
  EXPECT_EQ(one.gainDb, 4);
  EXPECT_EQ(one.cornerHz, kBassShelfHz);
  EXPECT_EQ(one.q, kShelfQ);
  const Shelf all = parseShelf("--treble-boost", "-2.5,8000,1", trebleShelf());
  EXPECT_EQ(all.kind, ShelfKind::High);
  EXPECT_EQ(all.gainDb, -2.5);
  EXPECT_EQ(all.cornerHz, 8000);
  EXPECT_EQ(all.q, 1);
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"", "--bass-boost: '' is not G[,FC[,Q]] (gain dB, corner Hz, Q)"},
      {"3,", "--bass-boost: '3,' is not G[,FC[,Q]] (gain dB, corner Hz, Q)"},
      {"3,100,0.7,1", "--bass-boost: '3,100,0.7,1' is not G[,FC[,Q]] (gain dB, corner Hz, Q)"},
      {"nan", "--bass-boost: 'nan' is not G[,FC[,Q]] (gain dB, corner Hz, Q)"},
      {"21", "--bass-boost: the gain must lie in -20 .. 20 dB"},
      {"3,5", "--bass-boost: the corner must lie in 10 .. 40000 Hz"},
      {"3,100,0", "--bass-boost: the Q must lie in 0.1 .. 10"},
  };
  for (const auto& b : bad) EXPECT_EQ(errorOf([&] { parseShelf("--bass-boost", b.text, bassShelf()); }), b.message);
}

TEST(TargetSpec, ShapeIsTheCurvePlusTheShelves) {
  TargetSpec t{targetCurve("room"), bassShelf(3), trebleShelf(-2, 8000, 1)};
  EXPECT_TRUE(t.shaped());
  EXPECT_FALSE(TargetSpec{}.shaped());
  const std::vector<double> hz{0, 20, 105, 1000, 8000, 24000};
  const std::vector<double> db = targetShapeDb(t, hz);
  for (std::size_t k = 0; k < hz.size(); ++k)
    EXPECT_DOUBLE_EQ(db[k], levelAt(t.curve.curve, hz[k]) + shelfLevelDb(t.bass, hz[k]) + shelfLevelDb(t.treble, hz[k]));
  EXPECT_EQ(targetShapeDb(TargetSpec{}, hz), std::vector<double>(hz.size(), 0.0));
  EXPECT_EQ(describeTarget(t, 0.5),
            "room (house curve), bass shelf +3 dB at 105 Hz Q 0.7, treble shelf -2 dB at 8000 Hz Q 1, tilt +0.50 "
            "dB/octave");
  EXPECT_EQ(targetRangeNote(t, 20, 20000), "");
  EXPECT_NE(targetRangeNote(t, 20, 24000).find("(above 20000 Hz)"), std::string::npos);
}

// ---- Microphone calibration --------------------------------------------------------------------

TEST(MicCalibration, ReadsTheCommonFormsWithAndWithoutSensitivity) {
  const std::string rows = "20 -1.5\n1000 0\n10000 +0.8\n20000 2.5\n";
  const struct {
    std::string text;
    bool sensitivity;
    double db;
  } cases[] = {
      {rows, false, 0},
      {"\"Sens Factor =-1.23dB, AGain =0dB, SERNO: 7001234\"\n" + rows, true, -1.23},
      {"Sens Factor = -.7 dB, SERNO: 88\r\n* a comment\r\n# another\r\nHz dB\r\n" + rows, true, -0.7},
      {"*Frequency response of microphone 1234\n" + rows, false, 0},
      {"sens factor =2.0dB\n20 -1.5 10\n1000 0 0\n10000 0.8 -5\n20000 2.5 -9\n", true, 2.0},  // with a phase
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const MicCalibration cal = parseMicCalibrationBytes(c.text, "mic.txt");
    EXPECT_EQ(cal.hasSensitivity, c.sensitivity);
    EXPECT_EQ(cal.sensitivityDb, c.db);
    EXPECT_EQ(cal.curve.freqHz, (std::vector<double>{20, 1000, 10000, 20000}));
    EXPECT_EQ(cal.curve.db, (std::vector<double>{-1.5, 0, 0.8, 2.5}));
  }
  const MicCalibration cal = parseMicCalibrationBytes(cases[1].text, "mic.txt");
  EXPECT_EQ(describeCalibration(cal), "mic.txt, 20 - 20000 Hz, -1.50 .. +2.50 dB, sensitivity factor -1.23 dB");
  EXPECT_EQ(calibrationRangeNote(cal, 20, 20000), "");
  EXPECT_EQ(calibrationRangeNote(cal, 10, 20000),
            "the calibration mic.txt covers 20 - 20000 Hz; the band 10 - 20000 Hz reaches beyond it, and there its end "
            "level is held (below 20 Hz)");
}

// The levels move by exactly the calibration's curve: at its points by their values, between them
// as the curve reads, beyond them by the end values.
TEST(MicCalibration, MovesTheLevelsByExactlyItsCurve) {
  const MicCalibration cal = parseMicCalibrationBytes("Sens Factor =-3dB\n20 -1.5\n1000 0\n20000 2.5\n", "mic");
  const std::vector<double> hz{0, 10, 20, std::sqrt(20.0 * 1000), 1000, 20000, 24000};
  const std::vector<double> expected{-1.5, -1.5, -1.5, -0.75, 0, 2.5, 2.5};
  std::vector<double> levels(hz.size(), 80.0);
  applyCalibration(cal, hz, levels);
  for (std::size_t k = 0; k < hz.size(); ++k) EXPECT_NEAR(80.0 - levels[k], expected[k], 1e-12) << hz[k];
}

TEST(MicCalibration, BadCalibrationsAreRefusedByName) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"Sens Factor =abc dB\n20 0\n1000 0\n", "mic, line 1: sensitivity factor 'abc' is not a finite number (dB)"},
      {"\"Sens Factor\"\n20 0\n1000 0\n", "mic, line 1: a sensitivity line without '=' and a factor"},
      {"20 0\n", "mic: one frequency only (20 Hz); a calibration needs at least two points"},
      {"20 0\n1000 1\n1000 2\n", "mic, line 3: 1000 Hz given again with another level (2 dB; line 2 gave 1 dB): a "
                                  "calibration must say one level per frequency"},
      {"20 0\n1000 nan\n", "mic, line 2: 'nan' (level) is not a finite number"},
      {"Sens Factor =-1dB\n", "mic: no data rows"},
  };
  for (const auto& c : cases) {
    const std::string msg = errorOf([&] { parseMicCalibrationBytes(c.text, "mic"); });
    EXPECT_EQ(msg.rfind(c.message, 0), 0u) << msg;
  }
  const std::string missing = errorOf([] { readMicCalibration(fixture("no_such_cal.txt")); });
  EXPECT_EQ(missing.rfind(fixture("no_such_cal.txt") + ": cannot open (", 0), 0u) << missing;
}

}  // namespace
