// The tool against hostile input (each case a row: its status, its message, what was written) and
// killed or interrupted at every step of its commits (a copy of the tool that the environment
// stops at one step; see crash_hook.cpp).
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = AUTOEQ_PROGRAM;
const std::string kCrashpoints = AUTOEQ_CRASHPOINTS;
const std::string kQuick = " --bells 3 --fir-taps 0";
// Every step of a run is a crash point in the release build; under the sanitizers, which make each
// run many times slower, every second one.
constexpr int kStride = AUTOEQ_CRASH_STRIDE;

int sh(const TempDir& dir, const std::string& command) {
  return std::system(("cd '" + dir.path + "' && " + command).c_str());
}

// A frequency response with one peak, 20 Hz to 20 kHz.
void writeResponse(const std::string& path, double peakDb = 6) {
  std::ofstream out(path);
  for (double f = 20; f <= 20000 * 1.0001; f *= std::pow(2.0, 1.0 / 24)) {
    const double x = std::log2(f / 300) / 0.3;
    out << f << " " << peakDb * std::exp(-0.5 * x * x) << "\n";
  }
}

// A mono impulse response: an impulse of `peak` at sample 10, then a decaying tail.
void writeImpulse(const std::string& path, int format, std::int64_t frames, double peak = 0.5, int fs = 48000) {
  SF_INFO info{};
  info.samplerate = fs;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<double> x(static_cast<std::size_t>(frames), 0.0);
  for (std::size_t i = 10; i < x.size() && i < 2000; ++i) x[i] = peak * std::exp(-0.01 * static_cast<double>(i - 10)) * (i % 2 ? -0.3 : 1);
  sf_write_double(f, x.data(), frames);
  sf_close(f);
}

// Overwrites bytes of a file at an offset (a header field).
void patch(const std::string& path, std::size_t at, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string le32(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A 16-bit WAV whose header states `rate` (the byte rate with it).
void wavAtRate(const std::string& path, std::uint32_t rate, std::int64_t frames = 4800) {
  writeImpulse(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, frames);
  patch(path, 24, le32(rate) + le32(rate * 2));
}

// A 16-bit AIFF whose COMM chunk states the 80-bit rate given (sign and exponent, then mantissa).
void aiffAtRate(const std::string& path, const std::string& extended) {
  writeImpulse(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4800);
  const std::string bytes = slurp(path);
  patch(path, bytes.find("COMM") + 16, extended);
}

struct Hostile {
  const char* what;
  std::function<void(const TempDir&)> setup;
  std::string args;     // shell words after the program; may redirect or pipe
  int status;
  std::string message;  // in standard error
  std::string written;  // a shell test, in the run's folder, of what was written and kept
  std::string prefix = "";
};

void batchInput(const TempDir& d, const std::string& name) {
  sh(d, "mkdir -p in");
  writeResponse(d.file("in/" + name));
}

const std::string kNothing = "test ! -e out && cmp -s m.txt m.keep";

}  // namespace

TEST(Hostile, EachCaseRefusedOrHandledAsStated) {
  const std::string zeroRate(10, '\0');
  const std::string nanRate = std::string("\x7F\xFF\xC0\0\0\0\0\0\0\0", 10), infRate = std::string("\x7F\xFF\x80\0\0\0\0\0\0\0", 10);
  const Hostile cases[] = {
      {"--json names the input", nullptr, "m.txt --json m.txt --out out", 2,
       "ameq-autoeq: --json: m.txt is the input m.txt; it would be written over", kNothing},
      {"--json names the input read from standard input", nullptr, "- --json m.txt --out out < m.txt", 2,
       "--json: m.txt is the input standard input; it would be written over", kNothing},
      {"--json names a character device", nullptr, "m.txt --json /dev/null --out out", 2,
       "--json: /dev/null is a device, not a file to write", "test -c /dev/null && " + kNothing},
      {"--json names a pipe", [](const TempDir& d) { sh(d, "mkfifo p"); }, "m.txt --json p --out out", 2,
       "--json: p is a pipe or socket, not a file to write", "test -p p && " + kNothing},
      {"--out names a device", nullptr, "m.txt --out /dev/null", 2,
       "ameq-autoeq: /dev/null: is not a folder, cannot hold the output files", "test -c /dev/null"},
      {"--json cannot be written at the commit",
       [](const TempDir& d) {
         runIn(d, kProgram, "m.txt --bells 2 --out out --json j/run.json");
         sh(d, "cp -a out out.keep && cp -a j j.keep");
       },
       "m.txt" + kQuick + " --out out --json j/run.json", 1,
       "ameq-autoeq: j/run.json: cannot stage the file (Input/output error); no file of the set was changed",
       "diff -r out out.keep && diff -r j j.keep", "AUTOEQ_CRASH_AT='mkdir staging:2' AUTOEQ_CRASH_WITH=EIO "},
      {"--out holds the input as a file of the set", [](const TempDir& d) { sh(d, "mkdir o && cp m.txt o/response.csv"); },
       "o/response.csv --out o", 2, "--out: o holds the input o/response.csv as its response.csv",
       "cmp -s o/response.csv m.txt && test \"$(ls o)\" = response.csv"},
      {"batch: a list entry whose name is dots only",
       [](const TempDir& d) {
         batchInput(d, "...txt");
         std::ofstream(d.file("in/list")) << "...txt\n";
       },
       "--batch in/list --out b/out" + kQuick, 0, "batch: 1 of 1 done, 0 failed",
       "test -f b/out/input/bells.txt && test \"$(ls b)\" = out"},
      {"batch: an input named like the summary", [](const TempDir& d) { batchInput(d, "summary.csv.txt"); },
       "--batch in --out bo" + kQuick, 0, "batch: 1 of 1 done, 0 failed",
       "test -f bo/summary.csv-2/bells.txt && grep -q '^in/summary.csv.txt,bo/summary.csv-2,' bo/summary.csv"},
      {"batch: control characters in an input's name", [](const TempDir& d) { batchInput(d, "e\x1B[2J.txt"); },
       "--batch in --out bo" + kQuick, 0, "batch: 1 of 1 done, 0 failed", "test -f 'bo/e_[2J/bells.txt'"},
      {"batch: --out is the folder it reads", [](const TempDir& d) { batchInput(d, "m.txt"); }, "--batch in --out in", 2,
       "ameq-autoeq: --out: in is the folder the batch reads", "test \"$(ls in)\" = m.txt"},
      {"batch: an output folder is a link leading outside",
       [](const TempDir& d) {
         batchInput(d, "m.txt");
         sh(d, "mkdir bo elsewhere && ln -s ../elsewhere bo/m");
       },
       "--batch in --out bo", 2, "bo/m: the output folder of in/m.txt lies outside bo",
       "test -z \"$(ls -A elsewhere)\" && test \"$(ls bo)\" = m"},
      {"batch: --fir-taps 2^30", [](const TempDir& d) { batchInput(d, "m.txt"); }, "--batch in --out bo --fir-taps 1073741824",
       2, "--fir-taps: the FIR length must be 0 (no FIR) or an even number of 96 .. 65536 taps", "test ! -e bo"},
      {"--weights that overflow", nullptr, "m.txt m.txt --weights 1e308,1e308 --out out", 2,
       "--weights: the weights add up beyond the largest number; scale them down", kNothing},
      {"2^22 frames at 188 Hz", [](const TempDir& d) { wavAtRate(d.file("w.wav"), 188, std::int64_t{1} << 22); },
       "w.wav --out out", 2, "ameq-autoeq: w.wav: sample rate 188 Hz lies outside the rates accepted, 8000 - 768000 Hz",
       kNothing},
      {"a WAV at 0 Hz", [](const TempDir& d) { wavAtRate(d.file("w.wav"), 0); }, "w.wav --out out", 2,
       "ameq-autoeq: w.wav: sample rate 0 Hz lies outside the rates accepted, 8000 - 768000 Hz", kNothing},
      {"a WAV at 1 Hz", [](const TempDir& d) { wavAtRate(d.file("w.wav"), 1); }, "w.wav --out out", 2,
       "w.wav: sample rate 1 Hz lies outside the rates accepted, 8000 - 768000 Hz", kNothing},
      {"a WAV at 100 Hz", [](const TempDir& d) { wavAtRate(d.file("w.wav"), 100); }, "w.wav --out out", 2,
       "w.wav: sample rate 100 Hz lies outside", kNothing},
      {"a WAV at 2^31 - 1 Hz", [](const TempDir& d) { wavAtRate(d.file("w.wav"), 2147483647u); }, "w.wav --out out", 2,
       "w.wav: sample rate 2147483647 Hz lies outside", kNothing},
      {"a WAV at 1e9 Hz", [](const TempDir& d) { wavAtRate(d.file("w.wav"), 1000000000u); }, "w.wav --out out", 2,
       "w.wav: sample rate 1000000000 Hz lies outside", kNothing},
      // libsndfile reads an AIFF rate of 0 as 1 Hz, NaN and infinity as 2^26 Hz.
      {"an AIFF at 0 Hz", [&](const TempDir& d) { aiffAtRate(d.file("a.aiff"), zeroRate); }, "a.aiff --out out", 2,
       "ameq-autoeq: a.aiff: sample rate 1 Hz lies outside the rates accepted, 8000 - 768000 Hz", kNothing},
      {"an AIFF at NaN Hz", [&](const TempDir& d) { aiffAtRate(d.file("a.aiff"), nanRate); }, "a.aiff --out out", 2,
       "ameq-autoeq: a.aiff: sample rate 67108864 Hz lies outside", kNothing},
      {"an AIFF at +inf Hz", [&](const TempDir& d) { aiffAtRate(d.file("a.aiff"), infRate); }, "a.aiff --out out", 2,
       "ameq-autoeq: a.aiff: sample rate 67108864 Hz lies outside", kNothing},
      {"a level of 1e300 dB", [](const TempDir& d) { std::ofstream(d.file("l.txt")) << "20 0\n1000 1e300\n20000 0\n"; },
       "l.txt --out out", 2, "ameq-autoeq: l.txt, line 2: level 1e+300 dB lies outside -400 .. 400 dB", kNothing},
      {"a level of -1e300 dB", [](const TempDir& d) { std::ofstream(d.file("l.txt")) << "20 -1e300\n20000 0\n"; },
       "l.txt --out out", 2, "l.txt, line 1: level -1e+300 dB lies outside -400 .. 400 dB", kNothing},
      {"float samples of 1e-40",
       [](const TempDir& d) { writeImpulse(d.file("t.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 4800, 1e-40); },
       "t.wav --out out", 2, "ameq-autoeq: t.wav: the impulse response is numerically silent (peak -800.0 dBFS, below -300 dBFS)",
       kNothing},
      {"a pipe by name", [](const TempDir& d) { runIn(d, kProgram, "-" + kQuick + " --out q < m.txt"); },
       "/dev/stdin" + kQuick + " --out out", 0, "", "cmp -s out/bells.txt q/bells.txt", "cat m.txt | "},
      {"/dev/zero", nullptr, "/dev/zero --out out", 2, "ameq-autoeq: /dev/zero: is a device, not a measurement file",
       kNothing},
      {"/dev/urandom", nullptr, "/dev/urandom --out out", 2, "ameq-autoeq: /dev/urandom: is a device, not a measurement file",
       kNothing},
      {"a text file of 17 MiB", [](const TempDir& d) { sh(d, "truncate -s 17M big.txt"); }, "big.txt --out out", 2,
       "ameq-autoeq: big.txt: larger than 16 MiB, the most accepted for a text response", kNothing},
      {"17 MiB of text on standard input", nullptr, "- --out out", 2,
       "ameq-autoeq: standard input: larger than 16 MiB, the most accepted for a text response", kNothing,
       "yes '20 0' | head -c 17825800 | "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeResponse(dir.file("m.txt"));
    sh(dir, "cp m.txt m.keep");
    if (c.setup) c.setup(dir);
    const bool hooked = c.prefix.find("AUTOEQ_CRASH") != std::string::npos;
    const RunResult r = runIn(dir, hooked ? kCrashpoints : kProgram, c.args, c.prefix);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one message: " << r.err;
    }
    EXPECT_EQ(sh(dir, c.written + " 2>/dev/null"), 0) << "written: " << c.written << "\n" << r.err;
  }
}

// ---- Killed and interrupted at every step of a commit ------------------------------------------

namespace {

// The entries of the folders, hidden ones included, with a hash of each file's bytes.
std::string snapshot(const TempDir& dir, const std::string& folders) {
  const std::string cmd = "cd '" + dir.path + "' && for d in " + folders +
                          "; do echo \"[$d]\"; [ -d \"$d\" ] && (cd \"$d\" && ls -A | while read -r f; do "
                          "if [ -d \"$f\" ]; then echo \"$f/\"; else echo \"$f $(cksum < \"$f\")\"; fi; done); done";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char line[512];
  while (p && std::fgets(line, sizeof line, p)) out += line;
  if (p) pclose(p);
  return out;
}

// A single run with the --json file in a folder of its own: the old set has an FIR, the new one
// takes it away.
const std::string kOldRun = "m.txt --bells 2 --fir-taps 96 --out out --json j/run.json";
const std::string kNewRun = "m.txt --bells 3 --fir-taps 0 --out out --json j/run.json";
const std::string kFolders = "out j";

struct Sets {
  std::string oldSet, newSet;
};

// Makes both sets once, keeps a copy of the old one, and leaves the old one in place.
Sets makeSets(const TempDir& dir) {
  writeResponse(dir.file("m.txt"));
  Sets s;
  EXPECT_EQ(runIn(dir, kProgram, kNewRun).status, 0);
  s.newSet = snapshot(dir, kFolders);
  sh(dir, "rm -r out j");
  EXPECT_EQ(runIn(dir, kProgram, kOldRun).status, 0);
  s.oldSet = snapshot(dir, kFolders);
  sh(dir, "mkdir keep && cp -a out j keep/");
  return s;
}

void restoreOld(const TempDir& dir) { sh(dir, "rm -rf out j && cp -a keep/out keep/j ."); }

std::string crashAt(const std::string& at, const std::string& with) {
  return "AUTOEQ_CRASH_AT='" + at + "' AUTOEQ_CRASH_WITH=" + with + " ";
}

}  // namespace

// SIGKILL before each step: what is left is the old set, the new one, or a commit in progress;
// the next run (here interrupted once it has prepared both folders, so that it writes nothing of
// its own) leaves one whole set and nothing else.
TEST(CrashPoints, KilledAtEveryStepTheNextRunLeavesOneWholeSet) {
  TempDir dir;
  const Sets sets = makeSets(dir);
  ASSERT_NE(sets.oldSet, sets.newSet);
  int step = 1, olds = 0, news = 0;
  for (; step < 200; step += kStride) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    restoreOld(dir);
    const RunResult killed = runIn(dir, kCrashpoints, kNewRun, crashAt(std::to_string(step), "KILL"));
    const std::string left = snapshot(dir, kFolders);
    if (killed.status == 0) {
      EXPECT_EQ(left, sets.newSet);
      break;
    }
    EXPECT_TRUE(killed.status == 137 || killed.status == -1) << "killed: " << killed.status << killed.err;
    EXPECT_TRUE(left == sets.oldSet || left == sets.newSet || left.find(".ameq-commit.") != std::string::npos) << left;
    const RunResult next = runIn(dir, kCrashpoints, kOldRun, crashAt("mkdir probe:2", "INT"));
    EXPECT_EQ(next.status, 130) << next.err;
    const std::string after = snapshot(dir, kFolders);
    EXPECT_TRUE(after == sets.oldSet || after == sets.newSet) << after;
    olds += after == sets.oldSet;
    news += after == sets.newSet;
  }
  EXPECT_GT(step, 30) << "steps of a run";
  EXPECT_GT(olds, 5);
  EXPECT_GT(news, 5);
}

// SIGINT or SIGTERM before each step: the run finishes its commit or writes nothing, removes
// what it made and exits 130 or 143; never a temporary left.
class Interrupted : public testing::TestWithParam<std::pair<std::string, int>> {};

TEST_P(Interrupted, AtEveryStepOneWholeSetAndTheStatusOfTheSignal) {
  const std::string signal = GetParam().first;
  const int status = GetParam().second;
  TempDir dir;
  const Sets sets = makeSets(dir);
  int step = 1;
  for (; step < 200; step += kStride) {
    SCOPED_TRACE(signal + " before step " + std::to_string(step));
    restoreOld(dir);
    const RunResult r = runIn(dir, kCrashpoints, kNewRun, crashAt(std::to_string(step), signal));
    const std::string left = snapshot(dir, kFolders);
    if (r.status == 0) {
      EXPECT_EQ(left, sets.newSet);
      break;
    }
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_NE(r.err.find(std::string("ameq-autoeq: interrupted by SIG") + signal), std::string::npos) << r.err;
    EXPECT_TRUE(left == sets.oldSet || left == sets.newSet) << left;
  }
  EXPECT_GT(step, 30);
  // Folders made for a set: gone when the run ends before its commit, holding the set once it
  // has begun (the steps after that are those above).
  for (step = 1; step < 200; ++step) {
    SCOPED_TRACE(signal + " before step " + std::to_string(step) + " of a run into new folders");
    const RunResult r = runIn(dir, kCrashpoints, "m.txt" + kQuick + " --out made/a/b --json madej/x/run.json",
                              crashAt(std::to_string(step), signal));
    const std::string left = snapshot(dir, "made made/a made/a/b madej madej/x");
    const bool none = left == "[made]\n[made/a]\n[made/a/b]\n[madej]\n[madej/x]\n";
    EXPECT_TRUE(none || left.find("bells.txt") != std::string::npos) << left;
    EXPECT_EQ(left.find(".ameq-commit."), std::string::npos) << left;
    sh(dir, "rm -rf made madej");
    if (r.status == 0 || !none) break;
    EXPECT_EQ(r.status, status) << r.err;
  }
  EXPECT_GT(step, 6) << "the steps before the commit";
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         testing::Values(std::make_pair(std::string("INT"), 130), std::make_pair(std::string("TERM"), 143)),
                         [](const auto& info) { return info.param.first; });

// A batch on three workers killed at every fourth step: each input's folder holds one whole set
// or a commit in progress, and the next batch completes every folder with nothing left over.
TEST(CrashPoints, ABatchKilledOnThreeWorkersIsWholeAfterTheNextRun) {
  TempDir dir;
  sh(dir, "mkdir in");
  for (const char* name : {"a", "b", "c"}) writeResponse(dir.file(std::string("in/") + name + ".txt"), name[0] - 'a' + 3);
  const std::string newRun = "--batch in --out bo --jobs 3 --bells 3 --fir-taps 0";
  const std::string folders = "bo bo/a bo/b bo/c";
  const std::string oldRun = "--batch in --out bo --jobs 3 --bells 2 --fir-taps 96";
  const char* const names[] = {"bo/a", "bo/b", "bo/c"};
  std::vector<std::string> oldSets, newSets;
  ASSERT_EQ(runIn(dir, kProgram, newRun).status, 0);
  const std::string newSet = snapshot(dir, folders);
  for (const char* n : names) newSets.push_back(snapshot(dir, n));
  sh(dir, "rm -r bo");
  ASSERT_EQ(runIn(dir, kProgram, oldRun).status, 0);
  for (const char* n : names) oldSets.push_back(snapshot(dir, n));
  sh(dir, "cp -a bo keep");
  int step = 1;
  for (; step < 400; step += 4 * kStride) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    sh(dir, "rm -rf bo && cp -a keep bo");
    const RunResult killed = runIn(dir, kCrashpoints, newRun, crashAt(std::to_string(step), "KILL"));
    if (killed.status == 0) break;
    EXPECT_TRUE(killed.status == 137 || killed.status == -1) << killed.status;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string one = snapshot(dir, names[i]);
      EXPECT_TRUE(one == oldSets[i] || one == newSets[i] || one.find(".ameq-commit.") != std::string::npos)
          << one << "old:\n" << oldSets[i] << "new:\n" << newSets[i];
    }
    const RunResult next = runIn(dir, kProgram, newRun);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(snapshot(dir, folders), newSet);
  }
  EXPECT_GT(step, 60) << "steps of a batch";
}
