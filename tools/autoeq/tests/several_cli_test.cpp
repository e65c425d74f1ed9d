// ameq-autoeq with several inputs and in batch runs, as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pass/pass.h"
#include "input/room.h"
#include "program_run.h"
#include "temp_dir.h"

using namespace autoeq;

namespace {

// The three macros are expanded at compile time, so the paths of the program, the fixtures and
// xmllint are fixed when the test is built.
const std::string kProgram = AUTOEQ_PROGRAM;
const std::string kFixtures = AUTOEQ_FIXTURES;
const std::string kXmllint = AUTOEQ_XMLLINT;
// Short runs: a few bells and no FIR keep each fit quick, also under the sanitizers.
const std::string kQuick = " --bells 3 --fir-taps 0";


// The arguments go through as one string. The tests create files with dir.file("x") and then name
// them plainly as x, so the program has to run with dir as its working folder.
RunResult run(const TempDir& dir, const std::string& args) { return runIn(dir, kProgram, args); }

// Samples are stored as 32-bit float, so values beyond full scale survive and nothing is rounded
// to integer steps. The ASSERT leaves only this helper when the file cannot be created: the
// calling test goes on, and its run then fails for want of the input.
void writeWav(const std::string& path, int fs, const std::vector<double>& x) {
  SF_INFO info{};
  info.samplerate = fs;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_write_double(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
}

// A generated room at 48 kHz, delayed by some samples.
void writeRoom(const std::string& path, int layout, int delay) {
  // The delay is silence put before the response, so 96 samples move the arrival 2 ms later at 48
  // kHz and 0 leaves it as generated.
  std::vector<double> x(static_cast<std::size_t>(delay), 0.0);
  const std::vector<double> ir = synthesizeRoom(roomLayout(layout), 48000, 24000);
  x.insert(x.end(), ir.begin(), ir.end());
  writeWav(path, 48000, x);
}

// A frequency response with one peak, 20 Hz to 20 kHz.
void writeResponse(const std::string& path, double peakHz, double peakDb) {
  std::ofstream out(path);
  // Steps of 1/24 octave from 20 Hz give 240 lines, the last near 19.9 kHz, since 20 kHz lies 9.97
  // octaves up.
  for (double f = 20; f <= 20000 * 1.0001; f *= std::pow(2.0, 1.0 / 24)) {
    // The peak is a Gaussian on the octave axis with a standard deviation of 0.3 octave: a peak of
    // 8 dB has fallen to about 4.9 dB at 0.3 octave from its centre. A negative peakDb makes a
    // dip.
    const double x = std::log2(f / peakHz) / 0.3;
    out << f << " " << peakDb * std::exp(-0.5 * x * x) << "\n";
  }
}

// A newline at the end of the text adds no empty entry, so the sizes the tests expect are the
// header plus one per row. Blank lines further up are kept.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The search resumes one character after each hit, so overlapping occurrences count separately.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(SeveralInputs, ImpulseAndTextResponsesAveraged) {
  TempDir dir;
  writeRoom(dir.file("seat1.wav"), 1, 0);
  writeRoom(dir.file("seat2.wav"), 2, 96);
  writeResponse(dir.file("seat3.txt"), 70, 8);
  // An FIR of an earlier single run does not stay beside bells it does not belong to.
  ASSERT_EQ(std::system(("mkdir -p '" + dir.file("out") + "' && touch '" + dir.file("out/fir.wav") + "'").c_str()), 0);
  // The weights are normalised by their sum of 4: 2,1,1 becomes 0.5, 0.25 and 0.25, which the
  // report and positions.csv are checked for below.
  const RunResult r = run(dir, "seat1.wav seat2.wav seat3.txt --average amplitude --weights 2,1,1 --out out" + kQuick);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 positions averaged in amplitude"), std::string::npos) << r.out;
  for (const char* name : {"seat1.wav", "seat2.wav", "seat3.txt"}) EXPECT_GE(count(r.out, name), 2u) << name << "\n" << r.out;
  EXPECT_NE(r.out.find("weight 0.500"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("arrival spread"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mixing time      per impulse response"), std::string::npos) << r.out;
  EXPECT_TRUE(exists(dir.file("out/bells.txt")));
  EXPECT_TRUE(exists(dir.file("out/response.csv")));
  EXPECT_FALSE(exists(dir.file("out/fir.wav")));
  EXPECT_NE(r.err.find("out/fir.wav of an earlier run removed"), std::string::npos) << r.err;

  const std::vector<std::string> table = lines(slurp(dir.file("out/positions.csv")));
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], "position,weight,level_db,arrival_ms,rms_before_db,rms_after_db,made_worse");
  // rfind with position 0 can match only at the start of the string, so a result of 0 means that
  // the row begins with this text. The same idiom serves for the other rows in these tests.
  EXPECT_EQ(table[1].rfind("seat1.wav,0.500000,", 0), 0u) << table[1];
  EXPECT_EQ(table[3].rfind("seat3.txt,0.250000,", 0), 0u) << table[3];
  // arrival_ms stands between two other columns, so leaving it empty puts two commas side by side.
  EXPECT_NE(table[3].find(",,"), std::string::npos) << "a text response has no arrival: " << table[3];

  const std::string svg = slurp(dir.file("out/response.svg"));
  EXPECT_EQ(count(svg, "<polyline id=\"position-"), 3u);
  // SVG paints elements in document order, so a curve that comes earlier in the file lies under
  // the later ones.
  EXPECT_LT(svg.find("id=\"position-3\""), svg.find("id=\"smoothed\"")) << "positions are drawn behind";
  // With --noout xmllint only parses, and its exit status is 0 when the file is well-formed XML.
  EXPECT_EQ(std::system(("'" + kXmllint + "' --noout '" + dir.file("out/response.svg") + "'").c_str()), 0);
}

TEST(SeveralInputs, RefusedWithOneMessage) {
  TempDir dir;
  writeResponse(dir.file("a.txt"), 100, 6);
  writeResponse(dir.file("b.txt"), 200, 6);
  writeRoom(dir.file("c.wav"), 0, 0);
  writeWav(dir.file("fast.wav"), 96000, synthesizeRoom(roomLayout(0), 96000, 24000));
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"a.txt b.txt --weights 1,2,3", "--weights: 3 weights for 2 inputs"},
      {"a.txt b.txt --weights 1,x", "--weights: 'x' is not a number"},
      {"a.txt b.txt --weights 0,0", "--weights: the weights must not all be 0"},
      {"a.txt b.txt --average rms", "--average: 'rms' is not db, amplitude or power"},
      {"a.txt --average db", "--average: needs two or more inputs"},
      {"a.txt missing.txt", "missing.txt: cannot open"},
      {"c.wav a.txt --fs 96000", "a.txt: a frequency response at 96000 Hz (--fs) among inputs at 48000 Hz"},
      {"a.txt b.txt --json s.json", "--json: is for a single input"},
      {"- a.txt -", "-: standard input can be read once only"},
      {"--batch . a.txt", "--batch: takes its inputs from the folder or list"},
      {"a.txt --jobs 2", "--jobs: is for --batch runs"},
  };
  // The cases share one folder, and a refusal has to come before any output is made. A case that
  // did create out would therefore also fail the existence check of those after it.
  for (const Case& c : cases) {
    const RunResult r = run(dir, std::string(c.args) + " --out out" + kQuick);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_FALSE(exists(dir.file("out"))) << c.args;
  }
}

TEST(SeveralInputs, DifferentRatesMeetAtTheLowest) {
  TempDir dir;
  writeRoom(dir.file("slow.wav"), 0, 0);
  writeWav(dir.file("fast.wav"), 96000, synthesizeRoom(roomLayout(1), 96000, 48000));
  // The same room as slow.wav at 44.1 kHz: its direct sound arrives at the same time, the
  // resampler's lead before it notwithstanding.
  writeWav(dir.file("cd.wav"), 44100, synthesizeRoom(roomLayout(0), 44100, 22050));
  // The average runs at 48000 Hz: the 96 kHz file is brought down to it and the 44.1 kHz file up,
  // although 44100 is the lowest rate given.
  const RunResult r = run(dir, "slow.wav fast.wav cd.wav --out out" + kQuick);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("fast.wav is resampled to 48000 Hz"), std::string::npos) << r.err;
  // cd.wav's resampling note names the bells' standard form only: an average writes no FIR.
  EXPECT_NE(r.err.find("cd.wav is at 44100 Hz; it is resampled to 48000 Hz"), std::string::npos) << r.err;
  // The newline is part of the text searched for, so the note has to end here, with no further
  // clause about another file.
  EXPECT_NE(r.err.find("which applies at 44100 Hz.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("FIR"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("3 positions averaged in power, 48000 Hz"), std::string::npos) << r.out;
  const std::vector<std::string> table = lines(slurp(dir.file("out/positions.csv")));
  ASSERT_EQ(table.size(), 4u);
  // Rows follow the order of the command line. Both are pinned before their arrivals are read, as
  // the comparison holds only for the two files made from layout 0.
  ASSERT_EQ(table[1].rfind("slow.wav,", 0), 0u) << table[1];
  ASSERT_EQ(table[3].rfind("cd.wav,", 0), 0u) << table[3];
  // Four reads leave the fourth column, arrival_ms, in cell. An empty one, as a text response has,
  // would make stod throw, so this is for rows of impulse responses.
  const auto arrivalMs = [](const std::string& line) {
    std::istringstream row(line);
    std::string cell;
    for (int i = 0; i < 4; ++i) std::getline(row, cell, ',');
    return std::stod(cell);
  };
  // 0.05 ms is about 2.4 samples at 48 kHz.
  EXPECT_NEAR(arrivalMs(table[3]), arrivalMs(table[1]), 0.05) << table[1] << "\n" << table[3];
}

TEST(Batch, GeneratedFilesWithOneBadOne) {
  TempDir dir;
  ASSERT_EQ(std::system(("mkdir '" + dir.file("in") + "'").c_str()), 0);
  writeRoom(dir.file("in/room0.wav"), 0, 0);
  writeRoom(dir.file("in/room1.wav"), 1, 0);
  writeRoom(dir.file("in/room2.wav"), 2, 48);
  writeResponse(dir.file("in/speaker.txt"), 300, -5);
  ASSERT_EQ(std::system(("cp '" + kFixtures + "/not_audio.wav' '" + dir.file("in/broken.wav") + "'").c_str()), 0);
  const RunResult r = run(dir, "--batch in --out out --jobs 2" + kQuick);
  // Status 1 means that the batch ran and some input failed; a command line that is refused gives
  // 2.
  EXPECT_EQ(r.status, 1) << "a file failed\n" << r.err;
  EXPECT_NE(r.err.find("in/broken.wav: failed: "), std::string::npos) << r.err;
  // The failed file counts as done, so the progress still reaches 5 of 5.
  EXPECT_NE(r.err.find("batch: 5 of 5 done, 1 failed, 0 s left"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("batch: 5 measurements, 1 failed"), std::string::npos) << r.out;

  const std::vector<std::string> summary = lines(slurp(dir.file("out/summary.csv")));
  ASSERT_EQ(summary.size(), 6u);
  EXPECT_EQ(summary[0], "input,output,bells,rms_before_db,rms_after_db,status");
  // Three empty figures (bells, RMS before and after) make the four commas. The rows stand in name
  // order, whichever of the two workers finishes first, so broken.wav is in the first one.
  EXPECT_EQ(summary[1].rfind("in/broken.wav,out/broken,,,,failed: in/broken.wav: ", 0), 0u) << summary[1];
  EXPECT_FALSE(exists(dir.file("out/broken")));
  const char* good[] = {"room0", "room1", "room2", "speaker"};
  // The offset of 2 skips the header and the row of broken.wav.
  for (int i = 0; i < 4; ++i) {
    const std::string& row = summary[static_cast<std::size_t>(i) + 2];
    std::istringstream fields(row);
    std::string input, out, bells, before, after, status;
    std::getline(fields, input, ',');
    std::getline(fields, out, ',');
    std::getline(fields, bells, ',');
    std::getline(fields, before, ',');
    std::getline(fields, after, ',');
    // Without a delimiter this takes the rest of the row, so anything after ok, commas included,
    // would fail the comparison below.
    std::getline(fields, status);
    EXPECT_EQ(out, std::string("out/") + good[i]) << row;
    EXPECT_EQ(status, "ok") << row;
    EXPECT_GE(std::stoi(bells), 1) << row;
    EXPECT_LE(std::stoi(bells), 3) << row;
    EXPECT_LT(std::stod(after), std::stod(before)) << row;
    for (const char* file : {"bells.txt", "response.csv", "response.svg"})
      EXPECT_TRUE(exists(dir.file(out + "/" + file))) << out << "/" << file;
    // The figures are those of the single run of the same file.
    const RunResult single = run(dir, input + " --out single" + kQuick);
    // The folder single is used again for each input, so going on after a failed run would compare
    // against the bells of the input before it.
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(slurp(dir.file(out + "/bells.txt")), slurp(dir.file("single/bells.txt"))) << input;
  }
}

// Files that fail to open at the same moment on different workers each give their own reason.
TEST(Batch, EachBadFileItsOwnReason) {
  TempDir dir;
  ASSERT_EQ(std::system(("mkdir '" + dir.file("in") + "'").c_str()), 0);
  // Six files of each kind make twelve inputs, as many as the workers asked for below, so that
  // openings can coincide. The junk header is built with an explicit length of 22 because its zero
  // bytes would otherwise end the string early.
  for (int i = 0; i < 6; ++i) {
    std::ofstream(dir.file("in/empty" + std::to_string(i) + ".wav")).flush();
    // A RIFF header whose fmt chunk is cut short.
    std::ofstream(dir.file("in/junk" + std::to_string(i) + ".wav"), std::ios::binary)
        << std::string("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\1\0", 22);
  }
  const std::string junk = "in/junk0.wav";
  const RunResult one = run(dir, "in/empty0.wav --out single" + kQuick);
  const RunResult other = run(dir, junk + " --out single" + kQuick);
  // The reason is taken from the first parenthesis on, which leaves out the file's name, so one
  // sample serves for all files of its kind.
  const std::string emptyReason = one.err.substr(one.err.find("(")), junkReason = other.err.substr(other.err.find("("));
  ASSERT_NE(emptyReason, junkReason) << "the fixture shows nothing";
  // Whether two failures overlap depends on timing, so the run is repeated to give a mix-up more
  // chances to show.
  for (int round = 0; round < 5; ++round) {
    const RunResult r = run(dir, "--batch in --out out --jobs 12" + kQuick);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> summary = lines(slurp(dir.file("out/summary.csv")));
    ASSERT_EQ(summary.size(), 13u);
    for (std::size_t i = 1; i < summary.size(); ++i) {
      // The path in the row tells which kind of file it was, and so which of the two reasons it
      // must carry.
      const std::string& reason = summary[i].rfind("in/empty", 0) == 0 ? emptyReason : junkReason;
      EXPECT_NE(summary[i].find(reason.substr(0, reason.find('\n'))), std::string::npos) << summary[i];
    }
  }
}

TEST(Batch, AListOfFiles) {
  TempDir dir;
  ASSERT_EQ(std::system(("mkdir '" + dir.file("m") + "'").c_str()), 0);
  writeResponse(dir.file("m/a.txt"), 100, 6);
  writeResponse(dir.file("m/b.txt"), 1000, -6);
  // The comment and the blank line yield no input, which leaves two rows under the header. Entries
  // are taken relative to the list's own folder: a.txt becomes m/a.txt, with its results in out/a.
  std::ofstream(dir.file("m/list")) << "# two speakers\na.txt\n\nb.txt\n";
  const RunResult ok = run(dir, "--batch m/list --out out" + kQuick);
  EXPECT_EQ(ok.status, 0) << ok.err;
  const std::vector<std::string> summary = lines(slurp(dir.file("out/summary.csv")));
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[1].rfind("m/a.txt,out/a,", 0), 0u) << summary[1];
  EXPECT_EQ(summary[2].rfind("m/b.txt,out/b,", 0), 0u) << summary[2];

  std::ofstream(dir.file("m/list"), std::ios::app) << "gone.txt\n";
  const RunResult missing = run(dir, "--batch m/list --out out" + kQuick);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("m/gone.txt: failed: "), std::string::npos) << missing.err;

  // A folder that cannot be made fails its input alone, and what stood there stays.
  ASSERT_EQ(std::system(("mkdir -p '" + dir.file("out3") + "'").c_str()), 0);
  // A plain file stands where the output folder of a.txt would go.
  std::ofstream(dir.file("out3/a")) << "not a folder\n";
  const RunResult blocked = run(dir, "--batch m/list --out out3" + kQuick);
  // gone.txt is still in the list and gives status 1 by itself, so it is the message naming
  // m/a.txt that shows the blocked folder was noticed.
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("m/a.txt: failed: "), std::string::npos) << blocked.err;
  EXPECT_EQ(slurp(dir.file("out3/a")), "not a folder\n");
  EXPECT_TRUE(exists(dir.file("out3/b/bells.txt")));

  const RunResult empty = run(dir, "--batch nothing --out out2" + kQuick);
  // When the batch's own source cannot be opened there is nothing to run, so the status is 2 and
  // not the 1 of a failed input.
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("nothing: cannot open"), std::string::npos) << empty.err;
}

}  // namespace
