// Targets and calibrations through the pass and through the program: a response made of a target
// and bells gives those bells back under that target, only the target's shape matters, a
// calibration moves the response by exactly its curve, and bad files are refused with nothing
// written, for single inputs, averages and batch runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "errors.h"
#include "input/room.h"
#include "output/bell_text.h"
#include "pass/pass.h"
#include "program_run.h"
#include "settings/settings.h"
#include "target/mic_cal.h"
#include "target/target_curve.h"
#include "target/target_shape.h"
#include "temp_dir.h"

using namespace autoeq;

namespace {

const std::string kProgram = AUTOEQ_PROGRAM;
const std::string kFixtures = AUTOEQ_FIXTURES;

// 1/96-octave points from 10 Hz to 24 kHz, zero phase, as a text measurement gives them.
template <class Level>
Measurement textResponse(Level level) {
  Measurement m;
  m.description = "generated";
  for (double f = 10; f <= 24000; f *= std::pow(2.0, 1.0 / 96)) {
    m.freqHz.push_back(f);
    m.levelDb.push_back(level(f));
    m.phaseDeg.push_back(0);
  }
  return m;
}

double bellsDb(const std::vector<PeakingFilter>& bells, double f) {
  double sum = 0;
  for (const PeakingFilter& b : bells) sum += peakingLevelDb(b, f, 1e7);
  return sum;
}

std::string text(const LevelCurve& c, double offsetDb) {
  std::string s = "Frequency,SPL\n";
  char row[64];
  for (std::size_t i = 0; i < c.freqHz.size(); ++i) {
    std::snprintf(row, sizeof row, "%.17g,%.6f\n", c.freqHz[i], c.db[i] + offsetDb);
    s += row;
  }
  return s;
}

// The RMS over 1/12-octave points of 20 Hz - 20 kHz of a - b, the mean removed.
double rmsBetween(const std::vector<double>& freq, const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> d;
  for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 12)) {
    const auto k = static_cast<std::size_t>(std::lround(f / freq[1]));
    d.push_back(a[k] - b[k]);
  }
  double mean = 0, sq = 0;
  for (double v : d) mean += v / static_cast<double>(d.size());
  for (double v : d) sq += (v - mean) * (v - mean);
  return std::sqrt(sq / static_cast<double>(d.size()));
}

// The shaped target (a house curve with both shelves) plus four broad bells: the correction under
// that target is the bells' sum, and the bells written give it back.
TEST(TargetPass, BellsOfAResponseMadeOfTargetAndBellsComeBack) {
  const TargetSpec target{targetCurve("room"), bassShelf(2, 80), trebleShelf(-1.5, 6000, 0.9)};
  const std::vector<PeakingFilter> answer{{90, 4.1, 1.3}, {420, -4.8, 1.7}, {2100, 3.2, 1.0}, {7800, -3.6, 2.0}};
  PassConfig cfg;
  cfg.smoothing = 1.0 / 48;
  cfg.firTaps = 0;
  cfg.target = target;
  // The whole band at fine resolution: a room's correction leaves fine detail above its transition
  // alone, and this asks what the target does, not what a room holds back.
  cfg.kind = MeasurementKind::headphone;
  const Measurement m = textResponse([&](double f) { return 82 + targetShapeDb(target, {f})[0] - bellsDb(answer, f); });
  const PassResult r = runPass(m, cfg, nullptr);
  EXPECT_LT(r.rmsAfter, 0.1) << "before " << r.rmsBefore;
  std::vector<double> answerDb(r.freqHz.size());
  for (std::size_t k = 1; k < answerDb.size(); ++k) answerDb[k] = bellsDb(answer, r.freqHz[k]);
  EXPECT_LT(rmsBetween(r.freqHz, r.bellsEqDb, answerDb), 0.1);
  // The target written is the shape, levelled.
  const std::vector<double> shape = targetShapeDb(target, r.freqHz);
  EXPECT_LT(rmsBetween(r.freqHz, r.targetDb, shape), 1e-9);
  // Under a flat target the bells take the house curve away as well.
  cfg.target = TargetSpec{};
  EXPECT_GT(rmsBetween(r.freqHz, runPass(m, cfg, nullptr).bellsEqDb, answerDb), 1.0);
}

// A target in SPL and the same target in relative dB (shifted by 83.7 dB) give the same correction.
TEST(TargetPass, OnlyTheShapeOfTheTargetMatters) {
  const LevelCurve shape{{20, 100, 1000, 3000, 10000, 20000}, {4.1, 2.35, 0, 3.2, -2.05, -6.3}};  // an ear gain
  PassConfig cfg;
  cfg.firTaps = 0;
  const Measurement m = textResponse([](double f) { return 90 + 5 * std::sin(std::log2(f)); });
  cfg.target.curve = parseTargetBytes(text(shape, 83.7), "spl.csv");
  const PassResult spl = runPass(m, cfg, nullptr);
  cfg.target.curve = parseTargetBytes(text(shape, 0), "relative.csv");
  const PassResult rel = runPass(m, cfg, nullptr);
  ASSERT_FALSE(spl.bells.empty());
  ASSERT_EQ(spl.bells.size(), rel.bells.size());
  for (std::size_t i = 0; i < spl.bells.size(); ++i) {
    EXPECT_EQ(spl.bells[i].freqHz, rel.bells[i].freqHz);
    EXPECT_EQ(spl.bells[i].gainIdx, rel.bells[i].gainIdx);
    EXPECT_EQ(spl.bells[i].qIdx, rel.bells[i].qIdx);
  }
  EXPECT_EQ(spl.targetDb, rel.targetDb);
  EXPECT_EQ(spl.correctedDb, rel.correctedDb);
}

// An impulse response's levels move by the calibration's curve at every bin (the passband level
// moves with them, a constant); the sensitivity line changes nothing.
TEST(Calibration, MovesAnImpulseResponseByExactlyItsCurve) {
  Measurement m;
  m.description = "room";
  m.fs = 48000;
  m.ir = synthesizeRoom(roomLayout(0), m.fs, analysisSize(m.fs));
  PassConfig cfg;
  cfg.bells = 0;
  cfg.firTaps = 0;
  const PassResult plain = runPass(m, cfg, nullptr);
  const std::string rows = "20 -2.5\n100 -0.5\n1000 0\n8000 1.5\n20000 3.0\n";
  cfg.micCal = std::make_shared<const MicCalibration>(parseMicCalibrationBytes(rows, "mic.txt"));
  const PassResult cal = runPass(m, cfg, nullptr);
  const std::vector<double> calDb = levelsAt(cfg.micCal->curve, plain.freqHz);
  const double shift = plain.measuredDb[1] - cal.measuredDb[1] - calDb[1];
  for (std::size_t k = 1; k < plain.freqHz.size(); ++k)
    ASSERT_NEAR(plain.measuredDb[k] - cal.measuredDb[k] - calDb[k], shift, 1e-9) << plain.freqHz[k];
  cfg.micCal = std::make_shared<const MicCalibration>(
      parseMicCalibrationBytes("\"Sens Factor =-1.23dB, AGain =0dB, SERNO: 7001234\"\n" + rows, "mic.txt"));
  const PassResult withSens = runPass(m, cfg, nullptr);
  EXPECT_EQ(withSens.measuredDb, cal.measuredDb);
  EXPECT_EQ(withSens.smoothedDb, cal.smoothedDb);
}

// A frequency response with a calibration is the response with the calibration taken off its
// points beforehand, to the last bit.
TEST(Calibration, MovesAFrequencyResponseByExactlyItsCurve) {
  PassConfig cfg;
  cfg.firTaps = 0;
  const Measurement m = textResponse([](double f) { return 85 + 4 * std::cos(std::log2(f) * 1.3); });
  cfg.micCal = std::make_shared<const MicCalibration>(
      parseMicCalibrationBytes("Sens Factor = -0.7 dB\n* Hz dB\n10 1\n50 -1\n2000 0.5\n16000 2\n", "mic"));
  const PassResult cal = runPass(m, cfg, nullptr);
  Measurement pre = m;
  for (std::size_t i = 0; i < pre.freqHz.size(); ++i) pre.levelDb[i] -= levelAt(cfg.micCal->curve, pre.freqHz[i]);
  cfg.micCal.reset();
  const PassResult expected = runPass(pre, cfg, nullptr);
  EXPECT_EQ(cal.measuredDb, expected.measuredDb);
  ASSERT_EQ(cal.bells.size(), expected.bells.size());
  for (std::size_t i = 0; i < cal.bells.size(); ++i) EXPECT_EQ(cal.bells[i].freqHz, expected.bells[i].freqHz);
  EXPECT_NE(cal.measuredDb, runPass(m, cfg, nullptr).measuredDb);
  // Beyond 16 kHz the calibration's last value holds, with a note.
  ASSERT_FALSE(cal.notes.empty());
  EXPECT_NE(cal.notes.back().find("the calibration mic covers 10 - 16000 Hz"), std::string::npos) << cal.notes.back();
}

// The options as the engine's table sets them: read back in the form they are set in, a target file
// read again when --columns follows it, a refusal leaving the settings as they were.
TEST(TargetOptions, SetFromTextAndReadBack) {
  TempDir dir;
  std::ofstream(dir.file("wide.txt")) << "index freq level\n0 20 3\n1 100 0\n2 300 -5\n";
  std::ofstream(dir.file("mic.txt")) << "20 -1\n20000 1\n";
  Settings s;
  EXPECT_EQ(optionText(s, "target"), "flat");
  EXPECT_EQ(optionText(s, "bass-boost"), "0");
  EXPECT_EQ(optionText(s, "mic-cal"), "none");
  EXPECT_FALSE(s.pass.target.shaped());
  // Columns 1,2 of this file are an index and a frequency: read again as 2,3 once they are given.
  setOption(s, "target", dir.file("wide.txt"));
  EXPECT_EQ(s.pass.target.curve.curve.freqHz, (std::vector<double>{0, 1, 2}));
  setOption(s, "columns", "2,3");
  EXPECT_EQ(s.pass.target.curve.curve.freqHz, (std::vector<double>{20, 100, 300}));
  EXPECT_EQ(s.pass.target.curve.curve.db, (std::vector<double>{0, -3, -8}));
  EXPECT_EQ(optionText(s, "target"), dir.file("wide.txt"));
  setOption(s, "treble-boost", "-2.5,8000");
  EXPECT_EQ(optionText(s, "treble-boost"), "-2.5,8000,0.7");
  setOption(s, "mic-cal", dir.file("mic.txt"));
  ASSERT_TRUE(s.pass.micCal);
  EXPECT_EQ(optionText(s, "mic-cal"), dir.file("mic.txt"));
  const Settings before = s;
  EXPECT_THROW(setOption(s, "target", dir.file("missing.txt")), InputError);
  EXPECT_THROW(setOption(s, "columns", "2,4"), InputError);  // the target file has no column 4
  EXPECT_EQ(optionText(s, "columns"), "2,3");
  EXPECT_EQ(optionText(s, "target"), optionText(before, "target"));
  EXPECT_EQ(s.pass.target.curve.curve.freqHz, before.pass.target.curve.curve.freqHz);
  setOption(s, "mic-cal", "none");
  EXPECT_FALSE(s.pass.micCal);
  // Points in the option's text, as a caller with arrays gives them.
  setOption(s, "target", "points:20 6;1000 0;20000 -4.5");
  EXPECT_EQ(s.pass.target.curve.curve.db, (std::vector<double>{0, -6, -10.5}));
  EXPECT_EQ(describeTarget(s.pass.target, 0), "3 points given, treble shelf -2.5 dB at 8000 Hz Q 0.7");
  EXPECT_EQ(optionText(s, "target"), "points:20 6;1000 0;20000 -4.5");
  setOption(s, "mic-cal", "points:20,-1;20000,1.5");
  EXPECT_EQ(s.pass.micCal->curve.db, (std::vector<double>{-1, 1.5}));
  try {
    setOption(s, "target", "points:1000 0");
    ADD_FAILURE() << "one point taken";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "the target's points: one frequency only (1000 Hz); a target needs at least two points");
  }
}

// ---- The program -------------------------------------------------------------------------------

const std::string kQuick = " --bells 3 --fir-taps 0";

void writeText(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// A frequency response, 20 Hz to 20 kHz, with a peak.
std::string responseText(double peakHz) {
  std::ostringstream out;
  for (double f = 20; f <= 20000 * 1.0001; f *= std::pow(2.0, 1.0 / 24)) {
    const double x = std::log2(f / peakHz) / 0.3;
    out << f << " " << 80 + 6 * std::exp(-0.5 * x * x) << "\n";
  }
  return out.str();
}

// The target_db column of a response.csv at the rows nearest the given frequencies.
std::vector<double> targetColumn(const std::string& csv, const std::vector<double>& hz) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.rfind("frequency_hz,measured_db,smoothed_db,target_db,", 0), 0u) << line;
  std::vector<double> out(hz.size(), NAN), best(hz.size(), HUGE_VAL);
  while (std::getline(in, line)) {
    double f = 0, measured = 0, smoothed = 0, target = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &f, &measured, &smoothed, &target) != 4) continue;
    for (std::size_t i = 0; i < hz.size(); ++i)
      if (std::fabs(f - hz[i]) < best[i]) {
        best[i] = std::fabs(f - hz[i]);
        out[i] = target;
      }
  }
  return out;
}

// The room curve's steps between 100 Hz, 1 kHz and 16 kHz, in a response.csv.
void expectRoomShape(const std::string& csv) {
  const std::vector<double> t = targetColumn(csv, {100, 1000, 16000});
  EXPECT_NEAR(t[0] - t[1], 3.0, 0.02);
  EXPECT_NEAR(t[2] - t[1], -4.0, 0.02);
}

TEST(TargetProgram, SingleAverageAndBatchTakeTargetAndCalibration) {
  TempDir dir;
  writeText(dir.file("a.txt"), responseText(150));
  writeText(dir.file("b.txt"), responseText(900));
  writeText(dir.file("mic.txt"), "\"Sens Factor =-1.23dB, SERNO: 1\"\n20 0.5\n1000 0\n20000 -1\n");
  writeText(dir.file("list.txt"), "a.txt\nb.txt\n");
  const std::string both = " --target room --mic-cal mic.txt" + kQuick;

  RunResult r = runIn(dir, kProgram, "a.txt --out single --json single.json" + both);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("band, target     20 - 19897 Hz, room (house curve), 1/6-octave smoothing"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("calibration      mic.txt, 20 - 20000 Hz, -1.00 .. +0.50 dB, sensitivity factor -1.23 dB"),
            std::string::npos)
      << r.out;
  const std::string json = slurp(dir.file("single.json"));
  EXPECT_NE(json.find("\"target\": {\"curve\": \"room\", \"file\": null, \"bass_shelf\": null, \"treble_shelf\": null}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"mic_calibration\": {\"file\": \"mic.txt\", \"range_hz\": [20, 20000], \"sensitivity_db\": -1.23}"),
            std::string::npos)
      << json;
  expectRoomShape(slurp(dir.file("single/response.csv")));

  r = runIn(dir, kProgram, "a.txt b.txt --out average" + both);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("room (house curve)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("calibration      mic.txt"), std::string::npos) << r.out;
  expectRoomShape(slurp(dir.file("average/response.csv")));

  r = runIn(dir, kProgram, "--batch list.txt --out batch --jobs 2" + both);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    expectRoomShape(slurp(dir.file(std::string("batch/") + name + "/response.csv")));
  }
  // The calibration reaches every input: without it a batch's bells differ.
  r = runIn(dir, kProgram, "--batch list.txt --out plain --jobs 2 --target room" + kQuick);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(dir.file("plain/a/response.csv")), slurp(dir.file("batch/a/response.csv")));
}

// A headphone measured with no target of its own is told that a flat one cuts its ear gain away.
TEST(TargetProgram, AHeadphoneWithoutATargetGetsANote) {
  TempDir dir;
  writeText(dir.file("a.txt"), responseText(3000));
  const std::string note = "note: the target is flat, none being given: a headphone is corrected to its own target";
  RunResult r = runIn(dir, kProgram, "a.txt --kind headphone --out out" + kQuick);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  for (const char* given : {" --target flat", " --target room", ""}) {
    const std::string kind = *given ? " --kind headphone" : " --kind room";
    r = runIn(dir, kProgram, "a.txt --out out" + kind + given + kQuick);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(note), std::string::npos) << given << ": " << r.err;
  }
}

TEST(TargetProgram, ShelvesAndAFileTargetAreWhatIsWritten) {
  TempDir dir;
  writeText(dir.file("a.txt"), responseText(300));
  writeText(dir.file("target.csv"), "\"Hz\";\"dB\"\n20;75\n1000;75\n3000;81\n20000;70,5\n");  // semicolons, decimal comma
  const RunResult r = runIn(dir, kProgram, "a.txt --out out --target target.csv --bass-boost 4,100 --treble-boost=-2" + kQuick);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("file target.csv, bass shelf +4 dB at 100 Hz Q 0.7, treble shelf -2 dB at 10000 Hz Q 0.7"),
            std::string::npos)
      << r.out;
  const TargetSpec spec{parseTargetBytes("20 75\n1000 75\n3000 81\n20000 70.5\n", "t"), bassShelf(4, 100),
                        trebleShelf(-2)};
  const double bin = 48000.0 / 32768;
  const std::vector<double> hz{50 * bin, 683 * bin, 2048 * bin, 8192 * bin};
  const std::vector<double> written = targetColumn(slurp(dir.file("out/response.csv")), hz);
  const std::vector<double> shape = targetShapeDb(spec, hz);
  for (std::size_t i = 0; i < hz.size(); ++i)
    EXPECT_NEAR(written[i] - written[1], shape[i] - shape[1], 2e-4) << hz[i];  // the CSV holds four decimals
}

TEST(TargetProgram, BadTargetsAndCalibrationsAreRefusedWithNothingWritten) {
  TempDir dir;
  writeText(dir.file("a.txt"), responseText(300));
  writeText(dir.file("one.txt"), "1000 0\n");
  writeText(dir.file("twice.txt"), "20 0\n1000 1\n1000 2\n20000 0\n");
  writeText(dir.file("nan.txt"), "20 0\n1000 nan\n");
  writeText(dir.file("sens.txt"), "Sens Factor =x dB\n20 0\n1000 0\n");
  writeText(dir.file("list.txt"), "a.txt\n");
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"a.txt --target one.txt", "ameq-autoeq: one.txt: one frequency only (1000 Hz); a target needs at least two points"},
      {"a.txt --target twice.txt", "ameq-autoeq: twice.txt, line 3: 1000 Hz given again with another level"},
      {"a.txt --target nan.txt", "ameq-autoeq: nan.txt, line 2: 'nan' (level) is not a finite number"},
      {"a.txt --target missing.txt", "ameq-autoeq: missing.txt: cannot open (No such file or directory)"},
      {"a.txt --mic-cal twice.txt", "ameq-autoeq: twice.txt, line 3: 1000 Hz given again with another level"},
      {"a.txt --mic-cal sens.txt", "ameq-autoeq: sens.txt, line 1: sensitivity factor 'x' is not a finite number (dB)"},
      {"a.txt --mic-cal one.txt", "ameq-autoeq: one.txt: one frequency only (1000 Hz); a calibration needs at least two"},
      {"a.txt --bass-boost 3,abc", "ameq-autoeq: --bass-boost: '3,abc' is not G[,FC[,Q]]"},
      {"a.txt --treble-boost 30", "ameq-autoeq: --treble-boost: the gain must lie in -20 .. 20 dB"},
      {"- --target -", "ameq-autoeq: --target: standard input is for the measurement"},
      {"a.txt a.txt --target twice.txt", "ameq-autoeq: twice.txt, line 3:"},
      {"--batch list.txt --mic-cal nan.txt", "ameq-autoeq: nan.txt, line 2:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = runIn(dir, kProgram, std::string(c.args) + " --out out" + kQuick);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_FALSE(exists(dir.file("out"))) << "something was written";
  }
}

}  // namespace

// The README's target runs as they stand (scripts/autoeq.sh is the tool), and the headphone run
// gives the figures its text quotes.
TEST(Readme, TargetCommandsRunAndTheirFiguresHold) {
  const std::string source = AUTOEQ_SOURCE_DIR;
  std::string readme = slurp(source + "/README.md");
  std::vector<std::string> commands;
  std::istringstream lines(readme);
  const std::string script = "    scripts/autoeq.sh ";
  for (std::string l; std::getline(lines, l);)
    if (l.rfind(script, 0) == 0 && l.find("--target") != std::string::npos) commands.push_back(l.substr(script.size()));
  ASSERT_EQ(commands.size(), 2u);
  for (char& c : readme)
    if (c == '\n') c = ' ';
  double before = 0, after = 0;
  const std::size_t quoted = readme.find("(flat band RMS from the target ");
  ASSERT_NE(quoted, std::string::npos);
  ASSERT_EQ(std::sscanf(readme.c_str() + quoted, "(flat band RMS from the target %lf dB before, %lf dB", &before, &after), 2);
  for (std::string args : commands) {
    for (std::size_t at = 0; (at = args.find("examples/", at)) != std::string::npos; at += source.size() + 10)
      args.insert(at, source + "/");
    TempDir dir;
    const RunResult r = runIn(dir, kProgram, args);
    ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
    if (args.find("headphone.txt") == std::string::npos) continue;
    char figures[160];
    std::snprintf(figures, sizeof figures, "mean removed: %.2f dB before, ", before);
    const std::size_t at = r.out.find(figures);
    ASSERT_NE(at, std::string::npos) << r.out;
    std::snprintf(figures, sizeof figures, "%.2f dB through the bells written", after);
    EXPECT_NE(r.out.find(figures, at), std::string::npos) << r.out.substr(at, 200);
  }
}
