// The tool's outputs pinned byte for byte on a few inputs: the built-in room, a text response, a
// 44.1 kHz impulse response (resampled for the fit, its FIR resampled back) and an average of three
// positions. The expected files were written by the tool before the engine became a library; a
// change here is a change of behaviour and needs its own reason.
//
// Compared in full: bells.txt, positions.csv, the --json summary, standard error, and standard
// output with the fitting times (the only figures that vary from run to run) replaced by "T".
// Compared by SHA-256 (pin/expected/CASE/SHA256SUMS): response.csv, response.svg and fir.wav, the
// last with the time stamp of its PEAK chunk (the second it was written) set to zero.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <cctype>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = AUTOEQ_PROGRAM;
const std::string kPin = PIN_DIR;

struct PinCase {
  const char* name;
  const char* args;
  std::vector<std::string> fullFiles;  // compared in full, from the run folder
};

// The default is --kind room; the *_headphone cases ask for the whole band at fine resolution, which
// is what the tool did for every measurement before the kinds, and write the bells it wrote then
// (with the flat target given, which they aimed at, so no note asks a headphone for its own).
const PinCase kCases[] = {
    {"room", "--out out --json summary.json", {"out/bells.txt", "summary.json"}},
    {"text", "response.txt --out out --json summary.json", {"out/bells.txt", "summary.json"}},
    {"wav44k1", "room_44k1.wav --out out --json summary.json", {"out/bells.txt", "summary.json"}},
    {"average", "pos1.wav pos2.wav pos3.wav --weights 2,1,1 --out out", {"out/bells.txt", "out/positions.csv"}},
    {"room_headphone", "--kind headphone --target flat --out out --json summary.json", {"out/bells.txt", "summary.json"}},
    {"text_headphone", "response.txt --kind headphone --target flat --out out --json summary.json", {"out/bells.txt", "summary.json"}},
    {"wav44k1_headphone", "room_44k1.wav --kind headphone --target flat --out out --json summary.json",
     {"out/bells.txt", "summary.json"}},
    {"average_headphone", "pos1.wav pos2.wav pos3.wav --weights 2,1,1 --kind headphone --target flat --out out",
     {"out/bells.txt", "out/positions.csv"}},
};

// Every "<digits>.<digits> s" followed by a non-word character becomes "T s".
std::string withoutTimes(const std::string& text) {
  auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i;
    while (digit(j)) ++j;
    if (j > i && (i == 0 || !digit(i - 1)) && j < text.size() && text[j] == '.' && digit(j + 1)) {
      std::size_t k = j + 1;
      while (digit(k)) ++k;
      const bool word = k + 2 < text.size() && (std::isalnum(static_cast<unsigned char>(text[k + 2])) || text[k + 2] == '_');
      if (text.compare(k, 2, " s") == 0 && !word) {
        out += "T s";
        i = k + 2;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Sets the time stamp of a WAV file's PEAK chunk to zero (the chunk: id, size, version, stamp).
void zeroPeakStamp(const std::string& path) {
  std::string bytes = slurp(path);
  const std::size_t at = bytes.find("PEAK");
  if (at == std::string::npos || at + 16 > bytes.size()) return;
  bytes.replace(at + 12, 4, std::string(4, '\0'));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class Pin : public ::testing::TestWithParam<PinCase> {};

TEST_P(Pin, OutputsAreByteIdentical) {
  const PinCase& c = GetParam();
  const std::string expected = kPin + "/expected/" + c.name + "/";
  TempDir dir("ameq-pin");
  ASSERT_EQ(std::system(("cp '" + kPin + "'/inputs/*.wav '" + kPin + "'/inputs/*.txt '" + dir.path + "'").c_str()), 0);
  const RunResult r = runIn(dir, kProgram, c.args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutTimes(r.out), slurp(expected + "stdout.txt"));
  EXPECT_EQ(r.err, slurp(expected + "stderr.txt"));
  for (const std::string& f : c.fullFiles) {
    ASSERT_TRUE(exists(dir.file(f))) << f;
    EXPECT_EQ(slurp(dir.file(f)), slurp(expected + baseName(f))) << f;
  }
  if (exists(dir.file("out/fir.wav"))) zeroPeakStamp(dir.file("out/fir.wav"));
  const std::string check = "cd '" + dir.path + "/out' && sha256sum --quiet -c '" + expected + "SHA256SUMS'";
  EXPECT_EQ(std::system(check.c_str()), 0) << "response.csv, response.svg or fir.wav differ";
}

INSTANTIATE_TEST_SUITE_P(Inputs, Pin, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PinCase>& i) { return std::string(i.param.name); });

}  // namespace
