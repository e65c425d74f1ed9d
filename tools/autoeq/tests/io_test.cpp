// The host program's readers and writers: options, frequency-response text, WAV input, the bell
// file and the all-or-nothing file writes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "output/bell_text.h"
#include "errors.h"
#include "options.h"
#include "input/response_text.h"
#include "input/room.h"
#include "io/wav_io.h"
#include "number_text.h"
#include "output/wav_out.h"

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

std::string slurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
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
  const PassConfig& dp = d.engine.pass;
  EXPECT_EQ(d.input, "");
  EXPECT_EQ(d.engine.fs, 48000);
  EXPECT_EQ(dp.bells, 10);
  EXPECT_EQ(dp.bandLo, 20);
  EXPECT_EQ(dp.bandHi, 20000);
  EXPECT_EQ(dp.firTaps, 4096);
  EXPECT_EQ(dp.firMode, 5);
  EXPECT_EQ(dp.maxBoost, 6);
  EXPECT_EQ(dp.rolloffDb, 20);
  EXPECT_DOUBLE_EQ(dp.smoothing, 1.0 / 6);
  EXPECT_EQ(d.outDir, "ameq-out");

  const Options o = parse({"in.txt", "--fs", "96000", "--bells=4", "--band", "30", "16000", "--tilt", "-0.5",
                           "--smoothing", "1/3", "--fir-taps", "2048", "--fir-mode", "linear", "--out", "dir",
                           "--max-q", "6", "--max-boost", "0", "--rolloff", "30"});
  const PassConfig& p = o.engine.pass;
  EXPECT_EQ(o.input, "in.txt");
  EXPECT_EQ(o.engine.fs, 96000);
  EXPECT_TRUE(o.engine.isGiven("fs"));
  EXPECT_EQ(p.bells, 4);
  EXPECT_EQ(p.bandLo, 30);
  EXPECT_EQ(p.bandHi, 16000);
  EXPECT_EQ(p.tilt, -0.5);
  EXPECT_DOUBLE_EQ(p.smoothing, 1.0 / 3);
  EXPECT_EQ(p.firTaps, 2048);
  EXPECT_EQ(p.firMode, 4);
  EXPECT_EQ(o.outDir, "dir");
  EXPECT_EQ(p.maxQ, 6);
  EXPECT_EQ(p.maxBoost, 0);
  EXPECT_EQ(p.rolloffDb, 30);
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  EXPECT_FALSE(d.engine.isGiven("band"));
  EXPECT_TRUE(o.engine.isGiven("band"));
  EXPECT_EQ(d.engine.channel, 1);
  EXPECT_EQ(d.jsonPath, "");
  auto cols = [](const Options& x) {
    return std::vector<int>{x.engine.columns.freq, x.engine.columns.level, x.engine.columns.phase};
  };
  EXPECT_EQ(cols(d), (std::vector<int>{1, 2, 0}));

  const Options more = parse({"-", "--columns", "2,4,5", "--channel=3", "--json", "run.json"});
  EXPECT_EQ(more.input, "-");  // standard input
  EXPECT_EQ(cols(more), (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(more.engine.channel, 3);
  EXPECT_EQ(more.jsonPath, "run.json");
  EXPECT_EQ(cols(parse({"--columns", "3,1"})), (std::vector<int>{3, 1, -1}));  // no phase
  EXPECT_EQ(cols(parse({"--columns", "3,1,auto"})), (std::vector<int>{3, 1, 0}));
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
      {{"--rolloff", "1"}, "--rolloff: the roll-off threshold"},
      {{"--out"}, "--out: needs a value"},
      {{"--frobnicate"}, "--frobnicate: unknown option"},
      {{"--help=yes"}, "--help: takes no value"},
      {{"a.wav", "--weights", "1"}, "--weights: needs two or more inputs"},
      {{"--columns", "2"}, "--columns: '2' is not F,L or F,L,P"},
      {{"--columns", "1,2,3,4"}, "--columns: '1,2,3,4' is not F,L or F,L,P"},
      {{"--columns", "0,2"}, "--columns: '0,2' is not F,L or F,L,P"},
      {{"--columns", "1,x"}, "--columns: '1,x' is not F,L or F,L,P"},
      {{"--columns", "2,2"}, "--columns: '2,2' names a column twice"},
      {{"--channel", "0"}, "--channel: channels are counted from 1"},
      {{"--json", ""}, "--json: the file name is empty"},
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
  EXPECT_TRUE(r.notes.empty());

  const FrequencyResponse two = readResponseText(fixture("response_two_columns.csv"));  // commas, CRLF
  EXPECT_EQ(two.freqHz, (std::vector<double>{10, 100, 1000, 10000}));
  EXPECT_EQ(two.levelDb, (std::vector<double>{70, 72.5, 71, 69.5}));
  EXPECT_EQ(two.phaseDeg, (std::vector<double>(4, 0.0)));
  EXPECT_FALSE(two.hasPhase);

  // A title that begins with a number is a header too; a row with a mistyped level is not.
  std::istringstream titled("48000 Hz sweep, left\n20 80\n40 81\n");
  EXPECT_EQ(parseResponseText(titled, "titled").freqHz, (std::vector<double>{20, 40}));
  for (const char* level : {"8O.5", "nan"}) {
    std::istringstream typo(std::string("20 ") + level + "\n40 81\n");
    EXPECT_EQ(errorOf([&] { parseResponseText(typo, "typo"); }).rfind(std::string("typo, line 1: '") + level + "' (level)", 0),
              0u);
  }

  // A result file of another tool: its heading names the third column, which is no phase.
  std::istringstream other("\"frequency\",\"raw\",\"smoothed\",\"error\"\n20,80,79.5,0.5\n40,81,80,1\n");
  const FrequencyResponse named = parseResponseText(other, "other.csv");
  EXPECT_EQ(named.levelDb, (std::vector<double>{80, 81}));
  EXPECT_FALSE(named.hasPhase);
  EXPECT_EQ(named.notes, (std::vector<std::string>{"other.csv: column 3 is headed 'smoothed', not a phase; read "
                                                   "without phase (--columns 1,2,3 takes it as one)"}));
}

// Every format a measurement program exports reads to the same rows as the plain file.
TEST(ResponseText, EveryFormatReadsAsItsPlainTwin) {
  const FrequencyResponse plain = readResponseText(fixture("formats/plain.txt"));
  ASSERT_EQ(plain.freqHz.size(), 31u);
  ASSERT_TRUE(plain.hasPhase);
  const struct {
    const char* file;
    Columns columns;
    const char* note;  // expected in the notes, "" for none
  } cases[] = {
      {"formats/quoted.csv", {}, ""},         // "Frequency","SPL" header, quoted numbers
      {"formats/quoted_decimal_comma.csv", {}, ""},  // "31,5","80","-19,7"
      {"formats/comments.txt", {}, ""},       // * and # lines, headers, trailing # comments, tabs
      {"formats/semicolon.csv", {}, ""},      // semicolons with decimal commas
      {"formats/tab_decimal_comma.txt", {}, ""},    // tabs with decimal commas
      {"formats/space_decimal_comma.txt", {}, ""},  // spaces with decimal commas
      {"formats/crlf.txt", {}, ""},
      {"formats/cr.txt", {}, ""},
      {"formats/utf8_bom.txt", {}, ""},
      {"formats/utf16le.txt", {}, ""},
      {"formats/utf16be.txt", {}, ""},
      {"formats/five_columns.txt", {2, 4, 5}, ""},
      {"formats/descending.txt", {}, "rows not in ascending order of frequency; sorted (they were descending)"},
      {"formats/repeated.txt", {}, "1 row of a frequency already given merged into it (levels and phases averaged), "
                                   "the first at 1000 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    FrequencyResponse r;
    ASSERT_NO_THROW(r = readResponseText(fixture(c.file), c.columns));
    ASSERT_EQ(r.freqHz, plain.freqHz);
    EXPECT_TRUE(r.hasPhase);
    for (std::size_t i = 0; i < plain.freqHz.size(); ++i) {
      EXPECT_NEAR(r.levelDb[i], plain.levelDb[i], 1e-12) << plain.freqHz[i];
      EXPECT_NEAR(r.phaseDeg[i], plain.phaseDeg[i], 1e-12) << plain.freqHz[i];
    }
    if (*c.note) {
      ASSERT_EQ(r.notes.size(), 1u);
      EXPECT_EQ(r.notes[0], fixture(c.file) + ": " + c.note);
    } else {
      EXPECT_TRUE(r.notes.empty()) << r.notes[0];
    }
  }
  // Commas between whole numbers separate fields, whatever blanks follow them.
  std::istringstream whole("20,80 # first\n40,81\t\n100, 82\n");
  const FrequencyResponse w = parseResponseText(whole, "whole");
  EXPECT_EQ(w.freqHz, (std::vector<double>{20, 40, 100}));
  EXPECT_EQ(w.levelDb, (std::vector<double>{80, 81, 82}));

  // Two columns picked: no phase, even where the file has a numeric third column.
  const FrequencyResponse noPhase = readResponseText(fixture("formats/plain.txt"), {1, 2, -1});
  EXPECT_FALSE(noPhase.hasPhase);
  EXPECT_EQ(noPhase.phaseDeg, std::vector<double>(31, 0.0));
}

TEST(ResponseText, BadFilesGiveOneMessageNamingFileLineAndProblem) {
  const struct {
    const char* file;
    const char* message;  // after "<path>"
    Columns columns;
  } cases[] = {
      {"response_no_rows.txt", ": no data rows", {}},
      {"response_malformed.txt", ", line 2: '71.x' (level) is not a number", {}},
      {"response_mixed_columns.txt", ", line 2: 2 fields, no column 3 (phase)", {}},
      {"response_one_field.txt", ", line 1: 1 field, no column 2 (level)", {}},
      {"response_negative.txt", ", line 1: negative frequency -5 Hz", {}},
      {"response_nan.txt", ", line 4: 'nan' (frequency) is not a finite number", {}},
      {"response_text_after_data.txt", ", line 5: 'end of data' is not a data row (data rows begin at line 2)", {}},
      {"response_bad_bytes.txt", ", line 3: '\\xFF\\xFE\\xC3 next' is not a data row", {}},
      {"response_binary.txt", ": not a text file (control byte \\x03 at offset 2)", {}},
      {"formats/plain.txt", ", line 1: 3 fields, no column 4 (phase)", {1, 2, 4}},
      {"does_not_exist.txt", ": cannot open (No such file or directory)", {}},
  };
  for (const auto& c : cases) {
    const std::string path = fixture(c.file);
    const std::string msg = errorOf([&] { readResponseText(path, c.columns); });
    EXPECT_EQ(msg.rfind(path + c.message, 0), 0u) << msg;
    for (unsigned char ch : msg) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "raw byte in: " << msg;
  }
  // Two rows of one frequency merge into one, which is not a response; the note is not lost.
  std::istringstream one("20 70\n20 72\n");
  EXPECT_EQ(errorOf([&] { parseResponseText(one, "one"); }), "one: one frequency only; a response needs at least two");
  const FrequencyResponse merged = readResponseText(fixture("response_one_repeat.txt"));
  EXPECT_EQ(merged.freqHz, (std::vector<double>{20, 40}));
  EXPECT_EQ(merged.levelDb, (std::vector<double>{70, 71.5}));
  EXPECT_EQ(printable("a\x01\xC3\xA9\xE2\x82", 10), "a\\x01\xC3\xA9\\xE2\\x82");  // é kept, a cut sequence not
  EXPECT_EQ(printable("abcdef", 3), "abc...");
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

TEST(WavInput, ReadsAnyRateTheChannelAskedAndWarnsOfAShortFile) {
  TempDir dir;
  writeWav(dir.file("cd.wav"), 44100, 1, SF_FORMAT_PCM_16, {0.0, 0.5, 0.0});
  EXPECT_EQ(readImpulseResponse(dir.file("cd.wav")).fs, 44100);

  // Stereo with a silent first channel: refused naming --channel; the second read when asked.
  writeWav(dir.file("stereo.wav"), 48000, 2, SF_FORMAT_FLOAT, {0, 0.25, 0, -0.5, 0, 0.125});
  EXPECT_EQ(errorOf([&] { readImpulseResponse(dir.file("stereo.wav")); }),
            dir.file("stereo.wav") + ": channel 1 of 2 is silent (all samples zero); pick another with --channel N");
  const ImpulseResponse second = readImpulseResponse(dir.file("stereo.wav"), 2);
  EXPECT_EQ(second.samples, (std::vector<double>{0.25, -0.5, 0.125}));
  EXPECT_EQ(second.channel, 2);
  EXPECT_EQ(errorOf([&] { readImpulseResponse(dir.file("stereo.wav"), 3); }),
            dir.file("stereo.wav") + ": --channel 3 asked, but the file has 2 channels");

  // The same bytes from memory (standard input) read alike.
  std::ifstream st(dir.file("stereo.wav"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(st)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(looksLikeAudioBytes(bytes));
  EXPECT_EQ(readImpulseResponseBytes(bytes, "standard input", 2).samples, second.samples);

  // Cut short: the header declares 1000 frames, 400 are there.
  writeWav(dir.file("short.wav"), 48000, 1, SF_FORMAT_PCM_16, std::vector<double>(1000, 0.25));
  ASSERT_EQ(truncate(dir.file("short.wav").c_str(), 44 + 800), 0);
  const ImpulseResponse shortIr = readImpulseResponse(dir.file("short.wav"));
  EXPECT_EQ(shortIr.samples.size(), 400u);
  EXPECT_EQ(shortIr.declaredFrames, 1000);

  // Written as a stream, the data size a placeholder, or never closed, the size left at 0: the 400
  // frames there are the response, from a file or from standard input (the unfinished header is
  // warned about).
  auto withDataSize = [](std::string wav, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) wav[40 + i] = static_cast<char>(size >> (8 * i));
    return wav;
  };
  const std::string head = slurpFile(dir.file("short.wav")).substr(0, 44);  // RIFF, fmt (16-bit mono), data
  ASSERT_EQ(head.substr(36, 4), "data");
  const std::string body(800, '\x01');
  for (std::uint32_t placeholder : {0xFFFFFFFFu, 0x7FFFFFF0u, 0u}) {
    const std::string streamed = withDataSize(head, placeholder) + body;
    std::ofstream(dir.file("streamed.wav"), std::ios::binary) << streamed;
    for (const ImpulseResponse& r : {readImpulseResponse(dir.file("streamed.wav")),
                                     readImpulseResponseBytes(streamed, "standard input")}) {
      EXPECT_EQ(r.samples.size(), 400u) << placeholder;
      EXPECT_EQ(r.declaredFrames, 400) << placeholder;
      EXPECT_EQ(r.unfinishedHeader, placeholder == 0) << placeholder;
    }
  }

  // More frames than the largest length are refused with that length stated (8-bit mono: one byte
  // a frame).
  std::string big = withDataSize(head, static_cast<std::uint32_t>(kMaxImpulseFrames + 2));
  big[22] = 1;   // channels
  big[32] = 1;   // block align
  big[34] = 8;   // bits per sample
  {
    std::ofstream out(dir.file("huge.wav"), std::ios::binary);
    out << big;
    const std::string block(1 << 20, '\x90');
    for (std::int64_t n = 0; n < kMaxImpulseFrames + 2; n += static_cast<std::int64_t>(block.size()))
      out.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(block.size(), kMaxImpulseFrames + 2 - n)));
  }
  EXPECT_NE(errorOf([&] { readImpulseResponse(dir.file("huge.wav")); })
                .find("(" + std::to_string(kMaxImpulseFrames + 2) + " frames; the largest accepted length is " +
                      std::to_string(kMaxImpulseFrames) + " frames"),
            std::string::npos);
}

// One sample at full scale is a response normalised to 0 dBFS; several are a clipped recording.
TEST(WavInput, CountsTheSamplesOfAClippedRecording) {
  TempDir dir;
  const struct {
    int subtype;
    std::vector<double> samples;
    std::int64_t clipped, first;
  } cases[] = {
      {SF_FORMAT_PCM_16, {0.0, 1.0, -0.5, 0.25, 0.0}, 0, -1},
      {SF_FORMAT_PCM_16, {0.0, 0.2, 1.0, -0.4, 0.1, -1.0, 0.0}, 2, 2},
      {SF_FORMAT_PCM_24, {0.0, 0.99995, 0.99995, 0.99995, -0.3}, 3, 1},
      {SF_FORMAT_FLOAT, {0.0, 1.0, 0.9, -0.99, 0.0}, 0, -1},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = dir.file("clip" + std::to_string(i++) + ".wav");
    writeWav(path, 48000, 1, c.subtype, c.samples);
    const ImpulseResponse r = readImpulseResponse(path);
    EXPECT_EQ(r.clippedSamples, c.clipped) << path;
    EXPECT_EQ(r.firstClipped, c.first) << path;
  }
}

TEST(WavInput, RefusesWhatIsNotAUsableImpulseResponse) {
  TempDir dir;
  writeWav(dir.file("empty.wav"), 48000, 1, SF_FORMAT_PCM_16, {});
  writeWav(dir.file("silent.wav"), 48000, 1, SF_FORMAT_FLOAT, {0.0, 0.0, 0.0, 0.0});
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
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

// The level of x at f (direct DFT, long double), in dB.
double dftLevelDb(const std::vector<double>& x, double f, double fs) {
  long double re = 0, im = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const long double w = -2.0L * 3.14159265358979323846L * f * static_cast<long double>(n) / fs;
    re += x[n] * std::cos(w);
    im += x[n] * std::sin(w);
  }
  return static_cast<double>(10 * std::log10(re * re + im * im));
}

// Frequencies from 20 Hz to 0.9 of the lower Nyquist frequency, 1/6 octave apart, and that edge.
std::vector<double> bandPoints(int from, int to) {
  const double top = 0.9 * std::min(from, to) / 2;
  std::vector<double> f;
  for (double v = 20; v < top; v *= std::pow(2.0, 1.0 / 6)) f.push_back(v);
  f.push_back(top);
  return f;
}

// A minimum-phase FIR with its main tap at sample 0: an all-pole response (a treble shelf pole and a
// resonance near 3 kHz) cut after 3000 samples, where it has decayed by more than 120 dB.
std::vector<double> minimumPhaseFir() {
  std::vector<double> h(3000, 0.0);
  const double a = 0.6, r = 0.995, c = 2 * r * std::cos(2 * 3.14159265358979323846 * 3000 / 48000);
  for (std::size_t n = 0; n < h.size(); ++n) {
    const double x = n == 0 ? 1.0 : 0.0;
    const double y1 = n >= 1 ? h[n - 1] : 0.0, y2 = n >= 2 ? h[n - 2] : 0.0, y3 = n >= 3 ? h[n - 3] : 0.0;
    // (1 - a z^-1)(1 - c z^-1 + r^2 z^-2) expanded
    h[n] = x + (a + c) * y1 - (a * c + r * r) * y2 + a * r * r * y3;
  }
  return h;
}

// The whole conversion keeps the level of a response that starts at sample 0 (where the kernel
// reaches before time zero), one way and on the round trip an FIR makes.
TEST(Resample, KeepsTheLevelOfResponsesThatStartAtSampleZero) {
  std::vector<double> impulse(2048, 0.0);
  impulse[0] = 1.0;
  const std::vector<double> fir = minimumPhaseFir();
  struct Case {
    const char* what;
    const std::vector<double>* x;
    int from, to;
  };
  for (const Case& c : {Case{"impulse", &impulse, 48000, 44100}, Case{"minimum-phase FIR", &fir, 48000, 44100},
                        Case{"impulse", &impulse, 44100, 48000}, Case{"impulse", &impulse, 32000, 48000},
                        Case{"impulse", &impulse, 96000, 88200}, Case{"minimum-phase FIR", &fir, 192000, 96000}}) {
    const std::vector<double> there = resampleWhole(*c.x, c.from, c.to);
    const std::vector<double> back = resampleWhole(there, c.to, c.from);
    for (const double f : bandPoints(c.from, c.to)) {
      const double ref = dftLevelDb(*c.x, f, c.from);
      EXPECT_NEAR(dftLevelDb(there, f, c.to), ref, 0.01) << c.what << " " << c.from << " -> " << c.to << " at " << f;
      EXPECT_NEAR(dftLevelDb(back, f, c.from), ref, 0.01) << c.what << " and back at " << f;
    }
  }
}

// A sine keeps its amplitude (least squares over the middle, away from both ends).
TEST(Resample, KeepsTheLevelOfASine) {
  for (const int from : {44100, 48000, 88200}) {
    const int to = from == 48000 ? 44100 : fitRate(from);
    for (const double f : {100.0, 5000.0, 0.9 * std::min(from, to) / 2}) {
      std::vector<double> x(8192);
      for (std::size_t n = 0; n < x.size(); ++n) x[n] = std::sin(2 * 3.14159265358979323846 * f * n / from);
      const std::vector<double> y = resample(x, from, to);
      double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
      for (std::size_t n = y.size() / 4; n < 3 * y.size() / 4; ++n) {
        const double w = 2 * 3.14159265358979323846 * f * n / to, s = std::sin(w), co = std::cos(w);
        ss += s * s, sc += s * co, cc += co * co, ys += y[n] * s, yc += y[n] * co;
      }
      const double det = ss * cc - sc * sc, bs = (ys * cc - yc * sc) / det, bc = (yc * ss - ys * sc) / det;
      // The output is scaled by from/to so that a response keeps its level; a signal's amplitude
      // thus comes out times from/to.
      EXPECT_NEAR(20 * std::log10(std::hypot(bs, bc) * to / from), 0.0, 0.01) << from << " -> " << to << " at " << f;
      EXPECT_LT(std::fabs(std::atan2(bc, bs)), 1e-3) << "time zero moved: " << from << " -> " << to << " at " << f;
    }
  }
}

// Time zero lands on a sample: an impulse at input sample 0 becomes a kernel centred on sample
// resampleLead() (symmetric about it), and resample() puts it at sample 0 with the input's span.
TEST(Resample, KeepsTimeZeroOnASample) {
  std::vector<double> impulse(1000, 0.0);
  impulse[0] = 1.0;
  for (const auto& [from, to] : {std::pair{48000, 44100}, std::pair{44100, 48000}, std::pair{8000, 48000},
                                 std::pair{48000, 8000}, std::pair{176400, 96000}}) {
    const std::vector<double> y = resampleWhole(impulse, from, to);
    const auto lead = static_cast<std::size_t>(resampleLead(from, to));
    const auto span = static_cast<std::size_t>((1000 * static_cast<std::int64_t>(to) + from - 1) / from);
    ASSERT_EQ(y.size(), span + 2 * lead) << from << " -> " << to;
    EXPECT_EQ(static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin()), lead);
    EXPECT_LT(std::fabs(y[0]), 1e-6) << "the lead holds the whole kernel: " << from << " -> " << to;
    for (std::size_t k = 1; k <= lead; ++k) ASSERT_NEAR(y[lead - k], y[lead + k], 1e-6) << from << " -> " << to << ", " << k;
    const std::vector<double> cut = resample(impulse, from, to);
    ASSERT_EQ(cut.size(), span);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), y.begin() + static_cast<std::ptrdiff_t>(lead)));
  }
  // Rates with no small common grid: time zero on the nearest sample.
  const std::vector<double> odd = resampleWhole(impulse, 96001, 96000);
  EXPECT_EQ(static_cast<std::int64_t>(std::max_element(odd.begin(), odd.end()) - odd.begin()), resampleLead(96001, 96000));
  EXPECT_EQ(fitRate(8000), 48000);
  EXPECT_EQ(fitRate(88199), 48000);
  EXPECT_EQ(fitRate(88200), 96000);
  EXPECT_EQ(fitRate(192000), 96000);
  EXPECT_EQ(resample(impulse, 48000, 48000), impulse);
  EXPECT_EQ(resampleWhole(impulse, 48000, 48000), impulse);
  EXPECT_EQ(resampleLead(48000, 48000), 0);
}

TEST(WavOutput, FloatSamplesComeBackUnchanged) {
  TempDir dir;
  // Above full scale on purpose: an FIR correction may have a gain above 1.
  const std::vector<double> fir{1.75, -0.5, 0.25, 1e-6, -2.0, 0.0};
  std::ofstream(dir.file("fir.wav"), std::ios::binary) << floatWavBytes(fir, 44100);
  SF_INFO info{};
  SNDFILE* f = sf_open(dir.file("fir.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 44100);
  ASSERT_EQ(info.frames, static_cast<sf_count_t>(fir.size()));
  std::vector<float> back(fir.size());
  sf_readf_float(f, back.data(), info.frames);
  sf_close(f);
  for (std::size_t i = 0; i < fir.size(); ++i) EXPECT_EQ(back[i], static_cast<float>(fir[i]));
}

// ---- The bell file ---------------------------------------------------------------------------

TEST(BellFile, LinesParseBackToTheBellsWritten) {
  const std::vector<Bell> bells{{38, 12, 40}, {71, 42, 16}, {187, 31, 0}, {12000, 0, 100}, {20, 60, 55}};
  const std::string text = formatBellFile(bells, 48000, -4.5, 44100);
  // The preamp on line 1, then comment lines: the fit rate, the measurement's rate, what Q means.
  EXPECT_EQ(text.rfind("Preamp: -4.5 dB\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n# Bells fitted at 48000 Hz (the measurement is at 44100 Hz); written in standard form (Fc, "
                      "gain, Q), which an equaliser designs at its own sample rate.\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n# Q is the standard peaking-filter Q: "), std::string::npos);
  EXPECT_EQ(count(text, "Preamp: "), 1u);
  const std::size_t body = text.find("\nFilter 1:") + 1;
  EXPECT_EQ(text.substr(body, text.find('\n', body) - body),
            "Filter 1: ON PK Fc 38 Hz Gain -9.0 dB Q " +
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

namespace {

// Fixed decimals as the CSV writes them are printf's "%.Nf", character for character: random values
// over every magnitude the files hold, exact ties (which go to even), negatives that round to zero,
// signed zeros, the edge of the fast range, and what is left to printf (huge, infinite, NaN).
TEST(NumberText, FixedDecimalsAreWhatPrintfWrites) {
  std::vector<double> values{0.0, -0.0, 1.0, -1.0, 0.03125, 0.09375, 2.5e-5, -2.5e-5, 0.5, 1.5, 2.5, 1e-320, -4e-5,
                             999999999.99995, 999999999.9999, 1e9, -1e9, 1e300, 5e-324, 123.45675, 24000.0,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> exponent(-12, 9), unit(-1, 1);
  for (int i = 0; i < 20000; ++i) values.push_back(unit(rng) * std::pow(10.0, exponent(rng)));
  for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(static_cast<double>(rng() % 200001) - 100000, -5));  // ties
  for (double v : values)
    for (int d : {0, 1, 4, 6, 9}) {
      char want[512];
      std::snprintf(want, sizeof want, "%.*f", d, v);
      std::string got = "x";
      appendFixed(got, v, d);
      ASSERT_EQ(got, std::string("x") + want) << "value " << v << ", " << d << " decimals";
    }
}

}  // namespace
