// The program as a user runs it: its files, their formats, and bad input refused with status 2,
// one message and no output.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bell_text.h"
#include "temp_dir.h"
#include "options.h"
#include "room.h"

using namespace autoeq;

namespace {

const std::string kProgram = AUTOEQ_PROGRAM;
const std::string kFixtures = AUTOEQ_FIXTURES;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs the program in dir with the given (shell-quoted) arguments.
RunResult run(const TempDir& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.path + "' && '" + kProgram + "' " + args + " >stdout.txt 2>stderr.txt";
  const int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir.file("stdout.txt"));
  r.err = slurp(dir.file("stderr.txt"));
  return r;
}

std::uint32_t le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
std::uint16_t le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

void writeWav(const std::string& path, int fs, const std::vector<double>& x) {
  SF_INFO info{};
  info.samplerate = fs;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_write_double(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// A CSV row of five numbers, each with four decimals.
bool csvRowOfFiveNumbers(const std::string& line) {
  std::istringstream fields(line);
  std::string f;
  int n = 0;
  while (std::getline(fields, f, ',')) {
    double v = 0;
    const auto dot = f.find('.');
    if (!parseDouble(f, v) || dot == std::string::npos || f.size() - dot - 1 != 4) return false;
    ++n;
  }
  return n == 5;
}

// Vertices of a polyline's points attribute, "x,y x,y ..." with integer pixels; -1 if malformed.
int vertexCount(const std::string& points) {
  std::istringstream in(points);
  std::string vertex;
  int n = 0;
  while (in >> vertex) {
    const auto comma = vertex.find(',');
    int x = 0, y = 0;
    if (comma == std::string::npos || !parseInt(vertex.substr(0, comma), x) || !parseInt(vertex.substr(comma + 1), y))
      return -1;
    ++n;
  }
  return n;
}

}  // namespace

TEST(Program, WithoutArgumentsRunsTheBuiltInRoomAndWritesEveryFile) {
  TempDir dir;
  const RunResult r = run(dir, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string out = dir.file("ameq-out/");
  EXPECT_NE(r.out.find("final bells, in order of frequency"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("summary"), std::string::npos);
  EXPECT_NE(r.out.find("mixing time"), std::string::npos);

  // Bell file: the preamp, then as many filters as the summary lists, all parsing.
  std::istringstream bellsText(slurp(out + "bells.txt"));
  const BellFile bells = parseBellFile(bellsText, "bells.txt");
  ASSERT_FALSE(bells.filters.empty());
  EXPECT_LE(bells.preampDb, 0);
  EXPECT_NE(r.out.find("bells            " + std::to_string(bells.filters.size()) + " "), std::string::npos) << r.out;

  // FIR: a valid 32-bit float mono WAV at 48 kHz, read field by field.
  const std::string wav = slurp(out + "fir.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  std::size_t at = 12, dataSize = 0;
  bool fmtSeen = false, dataSeen = false;
  while (at + 8 <= wav.size()) {
    const std::string id = wav.substr(at, 4);
    const std::uint32_t size = le32(wav, at + 4);
    if (id == "fmt ") {
      fmtSeen = true;
      const std::uint16_t tag = le16(wav, at + 8);
      EXPECT_TRUE(tag == 3 || tag == 0xFFFE) << "format tag " << tag;
      EXPECT_EQ(le16(wav, at + 10), 1);             // channels
      EXPECT_EQ(le32(wav, at + 12), 48000u);        // sample rate
      EXPECT_EQ(le32(wav, at + 16), 48000u * 4);    // byte rate
      EXPECT_EQ(le16(wav, at + 20), 4);             // block align
      EXPECT_EQ(le16(wav, at + 22), 32);            // bits per sample
    } else if (id == "data") {
      dataSeen = true;
      dataSize = size;
      EXPECT_LE(at + 8 + size, wav.size());
    }
    at += 8 + size + (size & 1);
  }
  EXPECT_TRUE(fmtSeen);
  EXPECT_TRUE(dataSeen);
  EXPECT_EQ(dataSize, 4096u * 4);

  // CSV: a header and one row of five numbers per bin.
  std::istringstream csv(slurp(out + "response.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "frequency_hz,measured_db,smoothed_db,target_db,corrected_db");
  std::size_t rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    if (!csvRowOfFiveNumbers(line)) ADD_FAILURE() << "row " << rows << ": " << line;
  }
  EXPECT_EQ(rows, 32768u / 2 + 1);

  // SVG: well formed, one polyline per curve, each with vertices.
  const std::string svgPath = out + "response.svg";
  EXPECT_EQ(std::system(("'" AUTOEQ_XMLLINT "' --noout '" + svgPath + "'").c_str()), 0);
  const std::string svg = slurp(svgPath);
  EXPECT_EQ(count(svg, "<polyline"), 4u);
  for (const char* id : {"measured", "smoothed", "target", "corrected"}) {
    const std::size_t at = svg.find(std::string("<polyline id=\"") + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    const std::size_t p = svg.find("points=\"", at) + 8;
    EXPECT_GT(vertexCount(svg.substr(p, svg.find('"', p) - p)), 10) << id;
  }

  // Nothing else in the directory: no temporaries left.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + out + "' | tr '\\n' ' ')\" = 'bells.txt fir.wav response.csv response.svg '").c_str()), 0);
}

TEST(Program, ReadsAnImpulseResponseWavAndAResponseText) {
  TempDir dir;
  writeWav(dir.file("room.wav"), 96000, synthesizeRoom(roomLayout(1), 96000, 96000));
  const RunResult wav = run(dir, "room.wav --bells 6 --fir-taps 0 --out w");
  ASSERT_EQ(wav.status, 0) << wav.err;
  EXPECT_NE(wav.out.find("room.wav (impulse response, 96000 samples)"), std::string::npos) << wav.out;
  EXPECT_TRUE(exists(dir.file("w/bells.txt")));
  EXPECT_FALSE(exists(dir.file("w/fir.wav")));

  std::ofstream text(dir.file("response.txt"));
  text << "* a measured response\nFreq(Hz) SPL(dB)\n";
  for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 12))
    text << f << ", " << 80 + peakingLevelDb({60, 7, 5}, f, 1e6) << "\n";
  text.close();
  const RunResult txt = run(dir, "response.txt --band 20 20000 --out t");
  ASSERT_EQ(txt.status, 0) << txt.err;
  EXPECT_NE(txt.out.find("n/a (no measured impulse response)"), std::string::npos) << txt.out;
  EXPECT_TRUE(exists(dir.file("t/response.svg")));
}

TEST(Program, BadInputIsRefusedWithStatus2AMessageAndNoFiles) {
  TempDir dir;
  writeWav(dir.file("cd.wav"), 44100, std::vector<double>(4800, 0.0));
  mkdir(dir.file("adir").c_str(), 0777);
  const std::string fx = "'" + kFixtures + "/";
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"missing.wav", "ameq-autoeq: missing.wav: cannot open (No such file or directory)"},
      {"adir", "ameq-autoeq: adir: is a directory"},
      {fx + "not_audio.wav'", "not_audio.wav: not an audio file"},
      {fx + "response_no_rows.txt'", "response_no_rows.txt: no numeric rows"},
      {fx + "response_descending.txt'", "response_descending.txt, line 3: frequencies not ascending"},
      {"cd.wav", "ameq-autoeq: cd.wav: sample rate 44100 Hz is not supported"},
      {fx + "response_ok.txt' --fs 44100", "ameq-autoeq: --fs: 44100 Hz is not supported"},
      {"--band 5 20000", "ameq-autoeq: --band: 5 - 20000 Hz lies outside 10 Hz - 24000 Hz"},
      {"--band 20 30000", "ameq-autoeq: --band: 20 - 30000 Hz lies outside 10 Hz - 24000 Hz"},
      {"--bells 1O", "ameq-autoeq: --bells: '1O' is not a whole number"},
      {"--max-q 1e", "ameq-autoeq: --max-q: '1e' is not a number"},
      {"--fir-taps 65536", "ameq-autoeq: --fir-taps: at most 32768 taps at 48000 Hz"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string outDir = "out" + std::to_string(i++);
    const RunResult r = run(dir, c.args + " --out " + outDir);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << " gave: " << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << "one message: " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_FALSE(exists(dir.file(outDir))) << c.args << " left output";
  }
}
