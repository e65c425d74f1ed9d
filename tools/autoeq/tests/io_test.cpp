// The host program's readers and writers: options, frequency-response text, WAV input, the bell
// file and the all-or-nothing file writes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "temp_dir.h"
#include "bell_text.h"
#include "errors.h"
#include "options.h"
#include "response_text.h"
#include "room.h"
#include "wav_io.h"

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
  return "";
}

std::vector<const char*> argvOf(const std::vector<std::string>& args) {
  std::vector<const char*> v{"ameq-autoeq"};
  for (const auto& a : args) v.push_back(a.c_str());
  return v;
}

Options parse(const std::vector<std::string>& args) {
  const auto v = argvOf(args);
  return parseOptions(static_cast<int>(v.size()), v.data());
}

void writeWav(const std::string& path, int fs, int channels, int subtype, const std::vector<double>& interleaved) {
  SF_INFO info{};
  info.samplerate = fs;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

}  // namespace

// ---- Options ---------------------------------------------------------------------------------

TEST(Options, DefaultsAndEveryOption) {
  const Options d = parse({});
  EXPECT_EQ(d.input, "");
  EXPECT_EQ(d.fs, 48000);
  EXPECT_EQ(d.bells, 10);
  EXPECT_EQ(d.bandLo, 20);
  EXPECT_EQ(d.bandHi, 20000);
  EXPECT_EQ(d.firTaps, 4096);
  EXPECT_EQ(d.firMode, 5);
  EXPECT_EQ(d.maxBoost, 6);
  EXPECT_EQ(d.outDir, "ameq-out");

  const Options o = parse({"in.txt", "--fs", "96000", "--bells=4", "--band", "30", "16000", "--tilt", "-0.5",
                           "--smoothing", "1/3", "--fir-taps", "2048", "--fir-mode", "linear", "--out", "dir",
                           "--max-q", "6", "--max-boost", "0"});
  EXPECT_EQ(o.input, "in.txt");
  EXPECT_EQ(o.fs, 96000);
  EXPECT_TRUE(o.fsGiven);
  EXPECT_EQ(o.bells, 4);
  EXPECT_EQ(o.bandLo, 30);
  EXPECT_EQ(o.bandHi, 16000);
  EXPECT_EQ(o.tilt, -0.5);
  EXPECT_DOUBLE_EQ(o.smoothing, 1.0 / 3);
  EXPECT_EQ(o.firTaps, 2048);
  EXPECT_EQ(o.firMode, 4);
  EXPECT_EQ(o.outDir, "dir");
  EXPECT_EQ(o.maxQ, 6);
  EXPECT_EQ(o.maxBoost, 0);
  EXPECT_TRUE(parse({"--help"}).help);
}

TEST(Options, BadValuesNameTheOptionAndTheProblem) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--fs", "48k"}, "--fs: '48k' is not a whole number"},
      {{"--fs", "44100"}, "--fs: 44100 Hz is not supported"},
      {{"--bells", "ten"}, "--bells: 'ten' is not a whole number"},
      {{"--bells", "-1"}, "--bells: the number of bells"},
      {{"--band", "20"}, "--band: needs a value"},
      {{"--band", "20", "2O000"}, "--band: '2O000' is not a number"},
      {{"--band", "2000", "200"}, "--band: the lower edge must lie below"},
      {{"--band=20", "20000"}, "--band: takes two values"},
      {{"--tilt", "1..2"}, "--tilt: '1..2' is not a number"},
      {{"--tilt", "nan"}, "--tilt: 'nan' is not a number"},
      {{"--smoothing", "1/x"}, "--smoothing: '1/x' is not a number or a fraction"},
      {{"--smoothing", "3"}, "--smoothing: the smoothing width"},
      {{"--fir-taps", "4095"}, "--fir-taps: the FIR length must be 0"},
      {{"--fir-mode", "7"}, "--fir-mode: mode 7 is not one of 0 to 5"},
      {{"--max-q", "0"}, "--max-q: the largest Q"},
      {{"--max-boost", "6dB"}, "--max-boost: '6dB' is not a number"},
      {{"--max-boost", "-1"}, "--max-boost: the largest boost"},
      {{"--out"}, "--out: needs a value"},
      {{"--frobnicate"}, "--frobnicate: unknown option"},
      {{"--help=yes"}, "--help: takes no value"},
      {{"a.wav", "b.wav"}, "b.wav: only one input file"},
  };
  for (const auto& c : cases) {
    const std::string msg = errorOf([&] { parse(c.args); });
    EXPECT_EQ(msg.rfind(c.message, 0), 0u) << "args " << c.args[0] << " gave '" << msg << "'";
  }
}

// ---- Frequency-response text -----------------------------------------------------------------

TEST(ResponseText, ReadsRowsSkippingHeadersAndComments) {
  const FrequencyResponse r = readResponseText(fixture("response_ok.txt"));
  EXPECT_EQ(r.freqHz, (std::vector<double>{20, 25, 31.5, 40, 1000}));
  EXPECT_EQ(r.levelDb, (std::vector<double>{78.5, 79.25, 80, 81.5, 75}));
  EXPECT_EQ(r.phaseDeg, (std::vector<double>{-12, -20.5, -33, -45, 10}));
  EXPECT_TRUE(r.hasPhase);

  const FrequencyResponse two = readResponseText(fixture("response_two_columns.csv"));  // commas, CRLF
  EXPECT_EQ(two.freqHz, (std::vector<double>{10, 100, 1000, 10000}));
  EXPECT_EQ(two.levelDb, (std::vector<double>{70, 72.5, 71, 69.5}));
  EXPECT_EQ(two.phaseDeg, (std::vector<double>(4, 0.0)));
  EXPECT_FALSE(two.hasPhase);

  std::istringstream bom("\xEF\xBB\xBF" "100 1\n200 2\n");
  EXPECT_EQ(parseResponseText(bom, "bom").freqHz, (std::vector<double>{100, 200}));
}

TEST(ResponseText, BadFilesGiveOneMessageNamingFileLineAndProblem) {
  const struct {
    const char* file;
    const char* message;  // after "<path>"
  } cases[] = {
      {"response_no_rows.txt", ": no numeric rows"},
      {"response_descending.txt", ", line 3: frequencies not ascending (30 Hz after 40 Hz)"},
      {"response_repeated.txt", ", line 2: frequencies not ascending (20 Hz after 20 Hz)"},
      {"response_malformed.txt", ", line 2: '71.x' is not a number"},
      {"response_mixed_columns.txt", ", line 2: 2 fields where earlier rows have 3"},
      {"response_one_field.txt", ", line 1: expected frequency, level and optional phase, found 1 field"},
      {"response_negative.txt", ", line 1: negative frequency -5 Hz"},
      {"does_not_exist.txt", ": cannot open (No such file or directory)"},
  };
  for (const auto& c : cases) {
    const std::string path = fixture(c.file);
    const std::string msg = errorOf([&] { readResponseText(path); });
    EXPECT_EQ(msg.rfind(path + c.message, 0), 0u) << msg;
  }
}

// ---- WAV input and output --------------------------------------------------------------------

TEST(WavInput, ReadsTheFirstChannelOfEverySampleFormat) {
  TempDir dir;
  const std::vector<double> ir{0.0, 0.5, -0.25, 0.125, 0.0, -0.0625};
  const struct {
    int subtype;
    double tolerance;
  } formats[] = {{SF_FORMAT_PCM_16, 1.0 / 32768}, {SF_FORMAT_PCM_24, 1.0 / 8388608},
                 {SF_FORMAT_PCM_32, 1e-9}, {SF_FORMAT_FLOAT, 0}};
  for (const auto& f : formats) {
    for (int channels : {1, 3}) {
      std::vector<double> frames;
      for (double v : ir)
        for (int c = 0; c < channels; ++c) frames.push_back(c == 0 ? v : 0.9);  // other channels differ
      const std::string path = dir.file("ir" + std::to_string(f.subtype) + "_" + std::to_string(channels) + ".wav");
      writeWav(path, 96000, channels, f.subtype, frames);
      ASSERT_TRUE(looksLikeAudio(path));
      const ImpulseResponse r = readImpulseResponse(path);
      EXPECT_EQ(r.fs, 96000);
      EXPECT_EQ(r.channels, channels);
      ASSERT_EQ(r.samples.size(), ir.size());
      for (std::size_t i = 0; i < ir.size(); ++i) EXPECT_NEAR(r.samples[i], ir[i], f.tolerance) << "format " << f.subtype;
    }
  }
}

TEST(WavInput, RefusesWhatIsNotAUsableImpulseResponse) {
  TempDir dir;
  writeWav(dir.file("cd.wav"), 44100, 1, SF_FORMAT_PCM_16, {0.0, 0.5, 0.0});
  writeWav(dir.file("empty.wav"), 48000, 1, SF_FORMAT_PCM_16, {});
  writeWav(dir.file("silent.wav"), 48000, 1, SF_FORMAT_FLOAT, {0.0, 0.0, 0.0, 0.0});
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.file("cd.wav"), ": sample rate 44100 Hz is not supported (48000 or 96000 Hz"},
      {dir.file("empty.wav"), ": contains no samples"},
      {dir.file("silent.wav"), ": the impulse response is silent"},
      {fixture("not_audio.wav"), ": not an audio file ("},
      {dir.file("missing.wav"), ": cannot open (No such file or directory)"},
  };
  for (const auto& c : cases) {
    const std::string msg = errorOf([&] { readImpulseResponse(c.path); });
    EXPECT_EQ(msg.rfind(c.path + c.message, 0), 0u) << msg;
  }
  EXPECT_TRUE(looksLikeAudio(fixture("not_audio.wav")));          // by its name
  EXPECT_FALSE(looksLikeAudio(fixture("response_ok.txt")));
}

TEST(WavOutput, FloatSamplesComeBackUnchangedAndNothingElseIsLeft) {
  TempDir dir;
  // Above full scale on purpose: an FIR correction may have a gain above 1.
  const std::vector<double> fir{1.75, -0.5, 0.25, 1e-6, -2.0, 0.0};
  writeFloatWav(dir.file("fir.wav"), fir, 48000);
  SF_INFO info{};
  SNDFILE* f = sf_open(dir.file("fir.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 48000);
  ASSERT_EQ(info.frames, static_cast<sf_count_t>(fir.size()));
  std::vector<float> back(fir.size());
  sf_readf_float(f, back.data(), info.frames);
  sf_close(f);
  for (std::size_t i = 0; i < fir.size(); ++i) EXPECT_EQ(back[i], static_cast<float>(fir[i]));
  EXPECT_EQ(std::system(("test $(ls -A '" + dir.path + "' | wc -l) -eq 1").c_str()), 0) << "temporary file left";
}

TEST(AtomicWrite, AFailedWriteLeavesNeitherTargetNorTemporary) {
  TempDir dir;
  writeTextAtomically(dir.file("a.txt"), "old\n");
  EXPECT_THROW(writeAtomically(dir.file("a.txt"), [](int) { return false; }), RunError);
  EXPECT_THROW(writeAtomically(dir.file("b.txt"), [](int) -> bool { throw RunError("stop"); }), RunError);
  std::ifstream a(dir.file("a.txt"));
  std::string text((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old\n");
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir.path + "')\" = a.txt").c_str()), 0);
  struct stat st{};
  ASSERT_EQ(stat(dir.file("a.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0044, 0u) << "written file kept mkstemp's private mode";
}

// ---- The bell file ---------------------------------------------------------------------------

TEST(BellFile, LinesParseBackToTheBellsWritten) {
  const std::vector<Bell> bells{{38, 12, 40}, {71, 42, 16}, {187, 31, 0}, {12000, 0, 100}, {20, 60, 55}};
  const std::string text = formatBellFile(bells, 48000, -4.5);
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1)),
            "Preamp: -4.5 dB\nFilter 1: ON PK Fc 38 Hz Gain -9.0 dB Q " +
                [] {
                  char q[16];
                  std::snprintf(q, sizeof q, "%.2f", effectiveQ(12, 40) / std::pow(10.0, 9.0 / 40));
                  return std::string(q);
                }());
  std::istringstream in(text);
  const BellFile back = parseBellFile(in, "bells.txt");
  EXPECT_EQ(back.preampDb, -4.5);
  ASSERT_EQ(back.filters.size(), bells.size());
  for (std::size_t i = 0; i < bells.size(); ++i) {
    const PeakingFilter want = toPeaking(bells[i], 48000);
    EXPECT_EQ(back.filters[i].fcHz, bells[i].freqHz);
    EXPECT_EQ(back.filters[i].gainDb, gridGainDb(bells[i].gainIdx));
    EXPECT_NEAR(back.filters[i].q, want.q, want.q * 0.003) << "bell " << i;
  }
  std::istringstream bad("Filter 1: ON PK Fc 38 Hz Gain -9.0 dB Q\n");
  EXPECT_EQ(errorOf([&] { parseBellFile(bad, "b.txt"); }).rfind("b.txt, line 1: not a line", 0), 0u);
}

TEST(BellFile, GridAndEffectiveQ) {
  EXPECT_EQ(gridQ(0), 0.4);
  EXPECT_EQ(gridQ(16), 1.0);
  EXPECT_EQ(gridQ(100), 128);
  EXPECT_EQ(largestQIdx(10), 55);  // 9.5; 10.1 is above
  EXPECT_EQ(largestQIdx(10.1), 56);
  EXPECT_EQ(largestQIdx(128), 100);
  EXPECT_NEAR(effectiveQ(42, 16), 1.402197, 5e-7);  // 6 dB boost, Q 1
  EXPECT_NEAR(effectiveQ(18, 16), 1.402197, 5e-7);  // the cut of the same size
  EXPECT_EQ(effectiveQ(34, 16), 1.9799);           // 2 dB: the cap
  EXPECT_EQ(preampFor(4.21), -4.3);
  EXPECT_EQ(preampFor(4.2), -4.2);
  EXPECT_EQ(preampFor(-1), 0.0);
  // At 96 kHz low bells are designed at a lowered rate, so they sit higher: 20 Hz at 88 kHz.
  EXPECT_NEAR(toPeaking({20, 42, 16}, 96000).fcHz, 20 * 96000.0 / 88000, 1e-9);
  EXPECT_EQ(toPeaking({61, 42, 16}, 96000).fcHz, 61);
}

// ---- The built-in room -----------------------------------------------------------------------

TEST(Room, DeterministicWithItsDirectSoundFirstAndADecayingTail) {
  const RoomLayout room = roomLayout(0);
  const std::vector<double> a = synthesizeRoom(room, 48000, 32768), b = synthesizeRoom(room, 48000, 32768);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, synthesizeRoom(roomLayout(1), 48000, 32768));
  std::size_t peak = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i]) > std::fabs(a[peak])) peak = i;
  EXPECT_EQ(peak, 96u);  // 2 ms
  for (std::size_t i = 0; i < peak; ++i) EXPECT_LT(std::fabs(a[i]), 1e-3);  // background noise only
  auto energy = [&](double fromMs, double toMs) {
    double e = 0;
    for (auto i = static_cast<std::size_t>(fromMs * 48); i < static_cast<std::size_t>(toMs * 48); ++i) e += a[i] * a[i];
    return e;
  };
  // The tail falls by about 60 dB per RT60 (450 ms): 100 ms later, 13 dB lower.
  const double drop = 10 * std::log10(energy(100, 150) / energy(200, 250));
  EXPECT_NEAR(drop, 60.0 * 100 / 450, 2.0);
}
