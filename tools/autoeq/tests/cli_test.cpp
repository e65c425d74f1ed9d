// The program as a user runs it: its files, their formats, and bad input refused with status 2,
// one message and no output.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "output/bell_text.h"
#include "program_run.h"
#include "temp_dir.h"
#include "io/wav_io.h"
#include "input/numbers.h"
#include "options.h"
#include "input/room.h"

using namespace autoeq;

namespace {

const std::string kProgram = AUTOEQ_PROGRAM;
const std::string kFixtures = AUTOEQ_FIXTURES;


// Runs the program in dir with the given (shell-quoted) arguments, after a shell prefix (limits,
// environment) if given.
RunResult run(const TempDir& dir, const std::string& args, const std::string& prefix = "",
              const std::string& program = kProgram) {
  return runIn(dir, program, args, prefix);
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

void writeWav(const std::string& path, int fs, const std::vector<double>& interleaved, int channels = 1) {
  SF_INFO info{};
  info.samplerate = fs;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_write_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()));
  sf_close(f);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// A CSV row of n numbers, each with four decimals.
bool csvRowOfNumbers(const std::string& line, std::size_t columns) {
  std::istringstream fields(line);
  std::string f;
  int n = 0;
  while (std::getline(fields, f, ',')) {
    double v = 0;
    const auto dot = f.find('.');
    if (!parseDouble(f, v) || dot == std::string::npos || f.size() - dot - 1 != 4) return false;
    ++n;
  }
  return static_cast<std::size_t>(n) == columns;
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

  // CSV: a header and one row of numbers per bin, as many as the header names.
  std::istringstream csv(slurp(out + "response.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line.rfind("frequency_hz,measured_db,smoothed_db,target_db,corrected_db", 0), 0u) << line;
  const std::size_t columns = count(line, ",") + 1;
  std::size_t rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    if (!csvRowOfNumbers(line, columns)) ADD_FAILURE() << "row " << rows << ": " << line;
  }
  EXPECT_EQ(rows, 32768u / 2 + 1);

  // The bell file: one preamp line, the first; the fit rate and the meaning of Q in comments.
  const std::string bellText = slurp(out + "bells.txt");
  EXPECT_EQ(bellText.rfind("Preamp: ", 0), 0u) << bellText;
  EXPECT_NE(bellText.find("\n# Bells fitted at 48000 Hz;"), std::string::npos) << bellText;
  EXPECT_NE(bellText.find("\n# Q is the standard peaking-filter Q"), std::string::npos);
  EXPECT_EQ(count(bellText, "Preamp:"), 1u);
  EXPECT_NE(r.out.find("it runs after the bells"), std::string::npos) << r.out;

  // SVG: well formed, one polyline per curve, each with vertices, the raw trace first (under the
  // others); a marker per bell; the preamp in the title.
  const std::string svgPath = out + "response.svg";
  EXPECT_EQ(std::system(("'" AUTOEQ_XMLLINT "' --noout '" + svgPath + "'").c_str()), 0);
  const std::string svg = slurp(svgPath);
  EXPECT_GE(count(svg, "<polyline"), 4u);
  EXPECT_LT(svg.find("<polyline id=\"measured\""), svg.find("<polyline id=\"smoothed\""));
  EXPECT_EQ(count(svg, "<circle cx="), bells.filters.size() + 1);  // and one in the legend
  char preamp[64];
  std::snprintf(preamp, sizeof preamp, "preamp %.1f dB", bells.preampDb);
  EXPECT_NE(svg.substr(0, svg.find("</title>")).find(preamp), std::string::npos);
  for (const char* id : {"measured", "smoothed", "target", "corrected"}) {
    const std::size_t at = svg.find(std::string("<polyline id=\"") + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    const std::size_t p = svg.find("points=\"", at) + 8;
    EXPECT_GT(vertexCount(svg.substr(p, svg.find('"', p) - p)), 10) << id;
  }

  // Nothing else in the directory: no temporaries left.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + out + "' | tr '\\n' ' ')\" = 'bells.txt camilladsp.yml config.txt fir.wav "
                          "fir_44100.wav fir_48000.wav pipewire-ameq.conf response.csv response.svg '").c_str()), 0);
}

TEST(Program, HelpNamesEveryFileOfTheSet) {
  // Every file a run with all formats, several inputs and --json writes is named in --help (the
  // FIR per rate as fir_RATE.wav).
  TempDir dir;
  const RunResult help = run(dir, "--help");
  ASSERT_EQ(help.status, 0);
  std::vector<std::string> names;
  const RunResult one = run(dir, "--formats all --eq-rate 44100,48000 --json one/summary.json --out one");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(std::system(("cd '" + dir.path + "' && ls one > list.txt").c_str()), 0);
  std::istringstream list(slurp(dir.file("list.txt")));
  for (std::string f; std::getline(list, f);)
    if (f != "summary.json") names.push_back(f.rfind("fir_", 0) == 0 ? "fir_RATE.wav" : f);
  names.push_back("positions.csv");
  ASSERT_GE(names.size(), 12u);
  for (const std::string& f : names) EXPECT_NE(help.out.find(f), std::string::npos) << f;
}

// The summary's one preamp is the one written; the bells' own figure is labelled as theirs.
TEST(Program, TheSummaryNamesOnlyThePreampWritten) {
  TempDir dir;
  const RunResult r = run(dir, "--bells 0 --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.out, "\n  preamp"), 1u) << r.out;
  EXPECT_NE(r.out.find("\n  preamp written "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  bells alone      0.0 dB (the bells boost by up to 0.00 dB; bells and FIR by up to "),
            std::string::npos) << r.out;
}

// --smoothing 0, as --help says, smooths nothing: the smoothed curve is the measured one.
TEST(Program, SmoothingZeroMeansNone) {
  TempDir dir;
  const RunResult help = run(dir, "--help");
  ASSERT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("0: no smoothing"), std::string::npos) << help.out;
  const RunResult r = run(dir, "--smoothing 0 --bells 2 --fir-taps 0 --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("flat, no smoothing\n"), std::string::npos) << r.out;
  std::istringstream csv(slurp(dir.file("o/response.csv")));
  std::string row;
  std::getline(csv, row);
  ASSERT_EQ(row.rfind("frequency_hz,measured_db,smoothed_db,", 0), 0u) << row;
  std::size_t rows = 0;
  while (std::getline(csv, row)) {
    std::istringstream cells(row);
    std::string f, measured, smoothed;
    std::getline(cells, f, ',');
    std::getline(cells, measured, ',');
    std::getline(cells, smoothed, ',');
    ASSERT_EQ(measured, smoothed) << row;
    ++rows;
  }
  EXPECT_GT(rows, 1000u);
}

TEST(Program, ABandWithNothingToCorrectGetsNoBellsAndSucceeds) {
  // Flat within 100 - 10000 Hz, a mode at 70 Hz below the band: the search finds nothing to correct
  // in the band, so no bell is fitted to the mode's skirt in the taper (one would lower the fit's
  // own error but raise the deviation within the band); the bell file holds no filter, exit 0.
  TempDir dir;
  {
    std::ofstream csv(dir.file("flat.csv"));
    csv << "frequency,level\n";
    char line[64];
    for (double f = 10; f <= 24000; f *= std::pow(2.0, 1.0 / 48)) {
      std::snprintf(line, sizeof line, "%.2f,%.3f\n", f, 85 + peakingLevelDb({70, 8, 8}, f, 1e7));
      csv << line;
    }
  }
  const RunResult r = run(dir, "flat.csv --band 100 10000 --out o");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  bells            0 (written Q"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no stretch of the correction curve is left to correct"), std::string::npos) << r.out;
  const std::string bells = slurp(dir.file("o/bells.txt"));
  EXPECT_EQ(bells.rfind("Preamp: ", 0), 0u) << bells;
  // No bells, and (a room's FIR leaves the dead band above the transition alone) no FIR either.
  EXPECT_NE(bells.find("boost by up to 0.00 dB"), std::string::npos) << bells;
  EXPECT_EQ(bells.find("Filter"), std::string::npos) << bells;
}

TEST(Program, ReadsAnImpulseResponseWavAndAResponseText) {
  TempDir dir;
  writeWav(dir.file("room.wav"), 96000, synthesizeRoom(roomLayout(1), 96000, 96000));
  const RunResult wav = run(dir, "room.wav --bells 6 --fir-taps 0 --columns 2,3 --out w");
  ASSERT_EQ(wav.status, 0) << wav.err;
  EXPECT_EQ(wav.err, "ameq-autoeq: note: --columns is for frequency-response text; room.wav is an impulse response, "
                     "so it is not used\n");
  EXPECT_NE(wav.out.find("room.wav (impulse response, 96000 samples)"), std::string::npos) << wav.out;
  EXPECT_TRUE(exists(dir.file("w/bells.txt")));
  EXPECT_FALSE(exists(dir.file("w/fir.wav")));

  std::ofstream text(dir.file("response.txt"));
  text << "* a measured response\nFreq(Hz) SPL(dB)\n";
  for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 12))
    text << f << ", " << 80 + peakingLevelDb({60, 7, 5}, f, 1e6) << "\n";
  text.close();
  const RunResult txt = run(dir, "response.txt --band 20 20000 --channel 2 --out t");
  ASSERT_EQ(txt.status, 0) << txt.err;
  EXPECT_NE(txt.err.find("ameq-autoeq: note: --channel is for audio input; response.txt is a frequency response, so it "
                         "is not used\n"), std::string::npos) << txt.err;
  EXPECT_NE(txt.out.find("n/a (no measured impulse response)"), std::string::npos) << txt.out;
  EXPECT_TRUE(exists(dir.file("t/response.svg")));

  // Rows beyond half the analysis rate are not used, and the note says so.
  std::ofstream(dir.file("wide.txt")) << "20 80\n1000 80\n40000 70\n";
  const RunResult wide = run(dir, "wide.txt --bells 2 --fir-taps 0 --out wide");
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_NE(wide.err.find("ameq-autoeq: note: wide.txt reaches 40000 Hz; the analysis at 48000 Hz ends at 24000 Hz "
                          "(--fs 96000 reaches 48000 Hz)\n"),
            std::string::npos)
      << wide.err;
}

// A text response ends the band at its last point, extrapolating nothing; an edge within 1/48
// octave of the band (a 1/24-octave export ending at 19897 Hz) gets a plain note.
TEST(Program, ATextResponseEndsTheBandAtItsLastPoint) {
  TempDir dir;
  struct Case {
    double last;
    const char* note;
  };
  for (const Case& c : {Case{19897, "ameq-autoeq: note: the band is narrowed to 20 - 19897 Hz, the range of r.txt's "
                                    "points (within 1/48 octave of the band; no level is extrapolated beyond them)\n"},
                        Case{19000, "ameq-autoeq: note: the measurement covers 20 - 19000 Hz; the band is narrowed "
                                    "to 20 - 19000 Hz\n"}}) {
    std::ofstream text(dir.file("r.txt"));
    for (double f = 20; f < c.last; f *= std::pow(2.0, 1.0 / 24)) text << f << " " << 80 + peakingLevelDb({3000, 6, 2}, f, 1e6) << "\n";
    text << c.last << " 80\n";
    text.close();
    const RunResult r = run(dir, "r.txt --bells 2 --fir-taps 0 --out o");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("20 - " + std::to_string(static_cast<int>(c.last)) + " Hz"), std::string::npos) << r.out;
  }
}

TEST(Program, BadInputIsRefusedWithStatus2AMessageAndNoFiles) {
  TempDir dir;
  writeWav(dir.file("cd.wav"), 44100, std::vector<double>(4800, 0.0));
  std::vector<double> cd44(4800, 0.0), stereo(2 * 4800, 0.0);
  cd44[10] = stereo[21] = 0.5;
  writeWav(dir.file("cd44.wav"), 44100, cd44);
  writeWav(dir.file("stereo.wav"), 48000, stereo, 2);
  mkdir(dir.file("adir").c_str(), 0777);
  std::ofstream(dir.file("afile")) << "x";
  const std::string fx = "'" + kFixtures + "/";
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"missing.wav", "ameq-autoeq: missing.wav: cannot open (No such file or directory)"},
      {"adir", "ameq-autoeq: adir: is a directory"},
      {fx + "not_audio.wav'", "not_audio.wav: not an audio file"},
      {fx + "response_no_rows.txt'", "response_no_rows.txt: no data rows"},
      {fx + "response_nan.txt'", "response_nan.txt, line 4: 'nan' (frequency) is not a finite number"},
      {"- < " + fx + "response_text_after_data.txt'",
       "ameq-autoeq: standard input, line 5: 'end of data' is not a data row (data rows begin at line 2)"},
      {"cd.wav", "ameq-autoeq: cd.wav: the impulse response is silent (all samples zero)"},
      {"stereo.wav --channel 3", "ameq-autoeq: stereo.wav: --channel 3 asked, but the file has 2 channels"},
      {"stereo.wav", "ameq-autoeq: stereo.wav: channel 1 of 2 is silent (all samples zero); pick another with --channel N"},
      {"cd44.wav --band 20 22100", "ameq-autoeq: --band: 20 - 22100 Hz lies outside 10 Hz - 22050 Hz"},
      {"--out afile/sub", "ameq-autoeq: afile: is not a folder, cannot hold the output files"},
      {"--json afile/run.json", "ameq-autoeq: afile: is not a folder, cannot hold the --json file"},
      {"--out jx --json ./jx/bells.txt", "ameq-autoeq: --json: ./jx/bells.txt is one of the output files"},
      {"--json adir", "ameq-autoeq: --json: adir is a folder, not a file"},
      {"--json adir/", "ameq-autoeq: --json: adir/ names a folder, not a file"},
      {fx + "response_ok.txt' --fs 44100", "ameq-autoeq: --fs: 44100 Hz is not supported"},
      {"--band 5 20000", "ameq-autoeq: --band: 5 - 20000 Hz lies outside 10 Hz - 24000 Hz"},
      {"--band 20 30000", "ameq-autoeq: --band: 20 - 30000 Hz lies outside 10 Hz - 24000 Hz"},
      {"--bells 1O", "ameq-autoeq: --bells: '1O' is not a whole number"},
      {"--max-q 1e", "ameq-autoeq: --max-q: '1e' is not a number"},
      {"--max-q 0.1", "ameq-autoeq: --max-q 0.1: no bell on the grid has a written Q this low"},
      {"--bells \"$(printf '1\\033[2J')\"", "ameq-autoeq: --bells: '1\\x1B[2J' is not a whole number"},
      {"--fir-taps 65536", "ameq-autoeq: --fir-taps: at most 32768 taps at 48000 Hz"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string outDir = "out" + std::to_string(i++);
    const RunResult r = run(dir, c.args.find("--out") == std::string::npos ? c.args + " --out " + outDir : c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << " gave: " << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << "one message: " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_FALSE(exists(dir.file(outDir))) << c.args << " left output";
    EXPECT_FALSE(exists(dir.file("jx"))) << c.args << " left output";
  }
}

namespace {

// The filters of a bell file.
std::vector<PeakingFilter> filtersOf(const std::string& path) {
  std::istringstream in(slurp(path));
  return parseBellFile(in, path).filters;
}

// The folder's entries and their bytes, "name=size:hash;" in name order.
std::string snapshot(const std::string& dir) {
  std::string out;
  FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
  char name[256];
  while (ls && std::fgets(name, sizeof name, ls)) {
    std::string n(name);
    n.pop_back();
    struct stat st{};
    stat((dir + "/" + n).c_str(), &st);
    const std::string bytes = S_ISDIR(st.st_mode) ? std::string("(folder)") : slurp(dir + "/" + n);
    out += n + "=" + std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes)) + ";";
  }
  if (ls) pclose(ls);
  return out;
}

}  // namespace

// Every text format, from a file or standard input, gives the bells its plain twin gives.
TEST(Program, EveryTextFormatGivesTheBellsOfItsPlainTwin) {
  TempDir dir;
  const std::string fx = "'" + kFixtures + "/formats/";
  const RunResult plain = run(dir, fx + "plain.txt' --bells 4 --fir-taps 0 --out plain");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string want = slurp(dir.file("plain/bells.txt"));
  ASSERT_NE(want.find("Filter 1:"), std::string::npos);
  // The readers give every format the plain file's rows (ResponseText tests); here a few, end to end.
  const struct {
    std::string args;
    std::string err;  // what standard error holds before the plain twin's own notes
  } cases[] = {
      {fx + "utf16le.txt'", ""},
      {"- < " + fx + "semicolon.csv'", ""},
      {fx + "five_columns.txt' --columns 2,4,5", ""},
      {fx + "descending.txt'", "ameq-autoeq: note: " + kFixtures + "/formats/descending.txt: rows not in ascending order of "
                                                      "frequency; sorted (they were descending)\n"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string out = "f" + std::to_string(i++);
    const RunResult r = run(dir, c.args + " --bells 4 --fir-taps 0 --out " + out);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.err, c.err + plain.err) << c.args;
    EXPECT_EQ(slurp(dir.file(out + "/bells.txt")), want) << c.args;
  }
}

// An impulse response at 44.1 kHz is fitted at 48 kHz; the bells it gives sum, at 44.1 kHz, to
// the response that the same room's bells fitted at 48 kHz sum to there.
TEST(Program, A44100HzImpulseResponseGivesTheBellsOfTheRoomAt48000Hz) {
  TempDir dir;
  // The room without its noise tail and floor, whose samples differ from rate to rate.
  RoomLayout room = roomLayout(1);
  room.tailEnergy = 0;
  room.noiseFloorDb = -300;
  writeWav(dir.file("room44.wav"), 44100, synthesizeRoom(room, 44100, 44100));
  writeWav(dir.file("room48.wav"), 48000, synthesizeRoom(room, 48000, 48000));
  const RunResult r44 = run(dir, "room44.wav --out o44");
  ASSERT_EQ(r44.status, 0) << r44.err;
  EXPECT_NE(r44.err.find("ameq-autoeq: note: room44.wav is at 44100 Hz; it is resampled to 48000 Hz"), std::string::npos) << r44.err;
  EXPECT_NE(r44.err.find("the FIR is resampled back to 44100 Hz"), std::string::npos);
  ASSERT_EQ(run(dir, "room48.wav --out o48").status, 0);
  EXPECT_NE(slurp(dir.file("o44/bells.txt")).find("\n# Bells fitted at 48000 Hz (the measurement is at 44100 Hz)"),
            std::string::npos);

  const auto f44 = filtersOf(dir.file("o44/bells.txt")), f48 = filtersOf(dir.file("o48/bells.txt"));
  ASSERT_FALSE(f44.empty());
  double sq = 0;
  int n = 0;
  for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 48), ++n) {
    double a = 0, b = 0;
    for (const auto& p : f44) a += peakingLevelDb(p, f, 44100);
    for (const auto& p : f48) b += peakingLevelDb(p, f, 48000);
    sq += (a - b) * (a - b);
  }
  EXPECT_LT(std::sqrt(sq / n), 0.5);
  RecordProperty("summed_bells_rms_db", std::to_string(std::sqrt(sq / n)));

  // The same with the direct sound at sample 0, where the resampler's kernel reaches before the
  // file's start (bells only: the FIR is not compared).
  room.directMs = 0;
  writeWav(dir.file("first44.wav"), 44100, synthesizeRoom(room, 44100, 44100));
  writeWav(dir.file("first48.wav"), 48000, synthesizeRoom(room, 48000, 48000));
  ASSERT_EQ(run(dir, "first44.wav --fir-taps 0 --out f44").status, 0);
  ASSERT_EQ(run(dir, "first48.wav --fir-taps 0 --out f48").status, 0);
  const auto g44 = filtersOf(dir.file("f44/bells.txt")), g48 = filtersOf(dir.file("f48/bells.txt"));
  double sqFirst = 0;
  for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 48)) {
    double a = 0, b = 0;
    for (const auto& p : g44) a += peakingLevelDb(p, f, 44100);
    for (const auto& p : g48) b += peakingLevelDb(p, f, 48000);
    sqFirst += (a - b) * (a - b);
  }
  // Where the direct sound sits does not change the fit (losing the kernel's lead made 0.29 dB;
  // the two rates' greedy loops may part over a bell of a decibel or two, which moves the
  // difference by a few hundredths).
  EXPECT_NEAR(std::sqrt(sqFirst / n), std::sqrt(sq / n), 0.1);
  RecordProperty("summed_bells_rms_db_direct_at_0", std::to_string(std::sqrt(sqFirst / n)));

  // The FIR is written at the input's rate.
  SF_INFO info{};
  SNDFILE* fir = sf_open(dir.file("o44/fir.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(fir, nullptr);
  sf_close(fir);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_NEAR(static_cast<double>(info.frames), 4096.0 * 44100 / 48000, 1.0);
}

TEST(Program, ChannelAndStandardInputPickTheSameImpulseResponse) {
  TempDir dir;
  const std::vector<double> ir = synthesizeRoom(roomLayout(2), 48000, 24000);
  std::vector<double> stereo(2 * ir.size(), 0.0);
  for (std::size_t i = 0; i < ir.size(); ++i) stereo[2 * i + 1] = ir[i];
  writeWav(dir.file("mono.wav"), 48000, ir);
  writeWav(dir.file("stereo.wav"), 48000, stereo, 2);
  ASSERT_EQ(run(dir, "mono.wav --bells 4 --fir-taps 0 --out mono").status, 0);
  const RunResult second = run(dir, "stereo.wav --channel 2 --bells 4 --fir-taps 0 --out second");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("stereo.wav (impulse response, 24000 samples, channel 2 of 2)"), std::string::npos);
  const RunResult piped = run(dir, "- < mono.wav --bells 4 --fir-taps 0 --out piped");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("standard input (impulse response"), std::string::npos) << piped.out;
  const std::string want = slurp(dir.file("mono/bells.txt"));
  EXPECT_EQ(slurp(dir.file("second/bells.txt")), want);
  EXPECT_EQ(slurp(dir.file("piped/bells.txt")), want);

  // Cut short: warned about on standard error, the frames present used.
  const std::string bytes = slurp(dir.file("mono.wav"));
  std::ofstream(dir.file("short.wav"), std::ios::binary) << bytes.substr(0, bytes.size() - 3 * 12000);
  const RunResult cut = run(dir, "short.wav --bells 4 --fir-taps 0 --out cut");
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(cut.err, "ameq-autoeq: warning: short.wav holds 12000 frames of the 24000 its header declares; the frames present are used\n");

  // Too short to resolve the bass: warned about.
  writeWav(dir.file("brief.wav"), 48000, std::vector<double>(ir.begin(), ir.begin() + 256));
  const RunResult brief = run(dir, "brief.wav --bells 2 --fir-taps 0 --out brief");
  ASSERT_EQ(brief.status, 0) << brief.err;
  EXPECT_NE(brief.err.find("ameq-autoeq: warning: brief.wav lasts 5.3 ms: below about 188 Hz (one over its length)"),
            std::string::npos)
      << brief.err;

  // Recorded too hot: its peaks cut at full scale, warned about, fitted all the same.
  for (double& v : stereo) v = std::max(-1.0, std::min(1.0, 40 * v));
  writeWav(dir.file("hot.wav"), 48000, stereo, 2);
  const RunResult hot = run(dir, "hot.wav --channel 2 --bells 4 --fir-taps 0 --out hot");
  ASSERT_EQ(hot.status, 0) << hot.err;
  EXPECT_EQ(hot.err.rfind("ameq-autoeq: warning: hot.wav, channel 2: ", 0), 0u) << hot.err;
  EXPECT_NE(hot.err.find(" samples at full scale, the first at sample "), std::string::npos) << hot.err;
}

// A run that cannot replace its set leaves every file as it was and no temporary behind.
TEST(Program, AFailingOutputFolderLeavesTheOldSetUnchanged) {
  TempDir dir;
  ASSERT_EQ(run(dir, "--bells 4 --out out").status, 0);
  // fir.wav made a folder (with a file in it) that no rename can replace.
  ASSERT_EQ(std::rename(dir.file("out/fir.wav").c_str(), dir.file("keep.wav").c_str()), 0);
  mkdir(dir.file("out/fir.wav").c_str(), 0777);
  std::ofstream(dir.file("out/fir.wav/x")) << "x";
  const std::string before = snapshot(dir.file("out"));
  const RunResult blocked = run(dir, "--bells 6 --out out");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "ameq-autoeq: out/fir.wav: cannot be replaced (Is a directory); no file of the set was changed\n");
  EXPECT_EQ(snapshot(dir.file("out")), before);

  // A file larger than the process may write (the kernel refuses the write, as on a full disk).
  ASSERT_EQ(std::system(("rm -r '" + dir.file("out/fir.wav") + "'").c_str()), 0);
  ASSERT_EQ(std::rename(dir.file("keep.wav").c_str(), dir.file("out/fir.wav").c_str()), 0);
  const std::string old = snapshot(dir.file("out"));
  const RunResult big = run(dir, "--bells 6 --out out", "trap '' XFSZ; ulimit -f 200; ");
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.err, "ameq-autoeq: out/response.csv: cannot write (File too large); no file of the set was changed\n");
  EXPECT_EQ(snapshot(dir.file("out")), old);

  // A run without an FIR takes the old one away with the rest of the old set.
  const RunResult noFir = run(dir, "--bells 6 --fir-taps 0 --out out");
  ASSERT_EQ(noFir.status, 0) << noFir.err;
  EXPECT_EQ(noFir.err, "ameq-autoeq: note: out/fir.wav of an earlier run removed: this run wrote no FIR\n"
                       "ameq-autoeq: note: out/fir_44100.wav of an earlier run removed: this run wrote no FIR at its rate\n"
                       "ameq-autoeq: note: out/fir_48000.wav of an earlier run removed: this run wrote no FIR at its rate\n");
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir.file("out") + "' | tr '\\n' ' ')\" = 'bells.txt camilladsp.yml config.txt "
                         "pipewire-ameq.conf response.csv response.svg '").c_str()), 0);
}

// A full small file system: a tmpfs with room for one set but not for two (needs the right to
// mount; skipped without it).
TEST(Program, AFullFileSystemLeavesTheOldSetUnchanged) {
  TempDir dir;
  ASSERT_EQ(run(dir, "--bells 6 --out probe").status, 0);  // how large a set is
  std::size_t setBytes = 0;
  for (const char* f : {"bells.txt", "fir.wav", "response.csv", "response.svg"}) setBytes += slurp(dir.file("probe/") + f).size();
  const std::string size = std::to_string(setBytes * 3 / 2 / 1024) + "k";
  mkdir(dir.file("small").c_str(), 0777);
  if (std::system(("mount -t tmpfs -o size=" + size + " tmpfs '" + dir.file("small") + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
  } unmount{dir.file("small")};
  ASSERT_EQ(run(dir, "--bells 4 --out small/out").status, 0);
  const std::string before = snapshot(dir.file("small/out"));
  const RunResult full = run(dir, "--bells 6 --out small/out");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("(No space left on device); no file of the set was changed"), std::string::npos) << full.err;
  EXPECT_EQ(snapshot(dir.file("small/out")), before);
}

TEST(Program, JsonSummaryAndVersion) {
  TempDir dir;
  const RunResult r = run(dir, "--bells 3 --json meta/run.json --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = slurp(dir.file("meta/run.json"));
  if (std::string(AUTOEQ_PYTHON) != "") {
    EXPECT_EQ(std::system(("'" AUTOEQ_PYTHON "' -m json.tool '" + dir.file("meta/run.json") + "' >/dev/null").c_str()), 0)
        << json;
  }
  EXPECT_EQ(count(json, "{\"fc_hz\": "), filtersOf(dir.file("o/bells.txt")).size());
  for (const char* key : {"\"fit_rate_hz\": 48000", "\"band_hz\": [20, 20000]", "\"preamp_db\": ", "\"headroom_db\": ",
                          "\"rms_deviation_db\": {\"before\": ", "\"files\": [\"o/bells.txt\", \"o/fir.wav\", "
                          "\"o/fir_44100.wav\", \"o/fir_48000.wav\", \"o/response.csv\", \"o/response.svg\", "
                          "\"o/config.txt\", \"o/camilladsp.yml\", \"o/pipewire-ameq.conf\"]"})
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;

  ASSERT_EQ(run(dir, "--bells 2 --fir-taps 0 --json here.json --out o2").status, 0);  // in the working folder
  EXPECT_NE(slurp(dir.file("here.json")).find("\"files\": [\"o2/bells.txt\", \"o2/response.csv\", \"o2/response.svg\", "
                                              "\"o2/config.txt\""),
            std::string::npos);

  // A folder name with a terminal control sequence: printable on the terminal, exact in the JSON.
  const RunResult esc = run(dir, "--bells 2 --fir-taps 0 --json esc.json --out \"$(printf 'o\\033[2J')\"");
  ASSERT_EQ(esc.status, 0) << esc.err;
  EXPECT_EQ(esc.out.find('\x1B'), std::string::npos);
  EXPECT_NE(esc.out.find("o\\x1B[2J/bells.txt"), std::string::npos) << esc.out;
  EXPECT_NE(slurp(dir.file("esc.json")).find("\"files\": [\"o\\u001b[2J/bells.txt\""), std::string::npos);

  const RunResult v = run(dir, "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "ameq-autoeq " AUTOEQ_VERSION "\n");
}

// Installed into a fresh prefix, and that prefix moved, the tool runs from there on its own.
TEST(Install, TheInstalledToolRunsFromAnyPrefix) {
  TempDir dir;
  ASSERT_EQ(std::system(("'" AUTOEQ_CMAKE "' --install '" AUTOEQ_BUILD_DIR "' --prefix '" + dir.file("prefix") +
                         "' >/dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(std::rename(dir.file("prefix").c_str(), dir.file("moved").c_str()), 0);
  const std::string tool = dir.file("moved/bin/ameq-autoeq");
  std::string libs;
  if (FILE* ldd = popen(("env -u LD_LIBRARY_PATH ldd '" + tool + "'").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, ldd)) libs += buf;
    pclose(ldd);
  }
  EXPECT_NE(libs.find("libameq.so.0 => " + dir.path + "/moved/bin/../"), std::string::npos) << libs;
  const RunResult v = run(dir, "--version", "env -u LD_LIBRARY_PATH ", tool);
  EXPECT_EQ(v.out, "ameq-autoeq " AUTOEQ_VERSION "\n") << v.err;
  const RunResult room = run(dir, "--bells 2 --fir-taps 0", "env -u LD_LIBRARY_PATH ", tool);
  EXPECT_EQ(room.status, 0) << room.err;
  EXPECT_NE(slurp(dir.file("ameq-out/bells.txt")).find("Filter 2:"), std::string::npos);
}
