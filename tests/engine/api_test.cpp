// The engine's C interface: the tool's outputs from C on the pinned inputs, the options table and
// its errors, the refusals of measurements the engine cannot use, and the standard-form bells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ameq_autoeq.h"
#include "ameq_grid.h"

namespace {

const std::string kPin = PIN_DIR;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Free {
  void operator()(ameq_aeq_options* o) const { ameq_aeq_options_free(o); }
  void operator()(ameq_aeq_measurement* m) const { ameq_aeq_measurement_free(m); }
  void operator()(ameq_aeq_result* r) const { ameq_aeq_result_free(r); }
};
using Options = std::unique_ptr<ameq_aeq_options, Free>;
using Measurement = std::unique_ptr<ameq_aeq_measurement, Free>;
using Result = std::unique_ptr<ameq_aeq_result, Free>;

// An output of a result as a string ("" when there is none).
std::string written(const ameq_aeq_result* r, const char* format, const std::vector<const char*>& files = {}) {
  size_t size = 0;
  char* bytes = ameq_aeq_result_write(r, format, files.data(), static_cast<int32_t>(files.size()), &size);
  std::string s = bytes ? std::string(bytes, size) : std::string();
  ameq_aeq_free(bytes);
  return s;
}

// The files of the set the tool wrote, as its summary lists them.
std::vector<std::string> toolFiles(const std::string& json) {
  std::vector<std::string> files;
  const auto at = json.find("\"files\": [");
  for (std::size_t p = json.find('"', at + 9); p != std::string::npos && p < json.find(']', at); p = json.find('"', p + 1)) {
    const auto end = json.find('"', p + 1);
    files.push_back(json.substr(p + 1, end - p - 1));
    p = end;
  }
  return files;
}

// A number of the summary: field `field` of the object at `key` ("" for a top-level figure).
double jsonFigure(const std::string& json, const std::string& key, const std::string& field) {
  const auto at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return -1;
  const auto value = field.empty() ? at + key.size() + 4 : json.find("\"" + field + "\": ", at) + field.size() + 4;
  return std::strtod(json.c_str() + value, nullptr);
}

Measurement audioFile(const std::string& path, const char* name) {
  const std::string bytes = slurp(path);
  return Measurement(ameq_aeq_measurement_audio(bytes.data(), bytes.size(), 1, name));
}

// The pinned text response and 44.1 kHz impulse response give, through the C interface, the files
// the tool wrote (the JSON with the tool's file names).
TEST(EngineApi, PinnedInputsGiveTheToolsFiles) {
  const std::string text = slurp(kPin + "/inputs/response.txt");
  const struct {
    const char* pin;
    Measurement m;
  } cases[] = {
      // The default kind (room) and the whole band at fine resolution: the FIR, written at every
      // equaliser rate the tool writes it at, and the preamp over the chain at all of them.
      {"text", Measurement(ameq_aeq_measurement_text(text.data(), text.size(), "response.txt", nullptr))},
      {"text_headphone", Measurement(ameq_aeq_measurement_text(text.data(), text.size(), "response.txt", nullptr))},
      {"wav44k1_headphone", audioFile(kPin + "/inputs/room_44k1.wav", "room_44k1.wav")},
  };
  const Options headphone(ameq_aeq_options_new());
  ASSERT_EQ(ameq_aeq_options_set(headphone.get(), "kind", "headphone"), AMEQ_AEQ_OK);
  ASSERT_EQ(ameq_aeq_options_set(headphone.get(), "target", "flat"), AMEQ_AEQ_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin);
    ASSERT_EQ(ameq_aeq_measurement_status(c.m.get()), AMEQ_AEQ_OK) << ameq_aeq_measurement_message(c.m.get());
    const bool fine = std::string(c.pin).find("headphone") != std::string::npos;
    const Result r(ameq_aeq_fit(c.m.get(), fine ? headphone.get() : nullptr));
    ASSERT_EQ(ameq_aeq_result_status(r.get()), AMEQ_AEQ_OK) << ameq_aeq_result_message(r.get());
    const std::string expected = kPin + "/expected/" + c.pin + "/";
    EXPECT_EQ(written(r.get(), "bells.txt"), slurp(expected + "bells.txt"));
    const std::string pinned = slurp(expected + "summary.json");
    const std::vector<std::string> files = toolFiles(pinned);
    std::vector<const char*> names;
    for (const auto& f : files) names.push_back(f.c_str());
    EXPECT_EQ(written(r.get(), "summary.json", names), pinned);
    // The set's files as the C interface lists them are the summary's, without the folder, and
    // each is a format the result writes.
    std::vector<std::string> listed, bare;
    for (int32_t i = 0; i < ameq_aeq_result_file_count(r.get()); ++i) {
      listed.push_back(ameq_aeq_result_file(r.get(), i));
      EXPECT_NE(written(r.get(), listed.back().c_str()), "") << listed.back();
    }
    for (const auto& f : files) bare.push_back(f.substr(f.rfind('/') + 1));
    EXPECT_EQ(listed, bare);
    EXPECT_EQ(ameq_aeq_result_file(r.get(), static_cast<int32_t>(listed.size())), nullptr);
    EXPECT_EQ(ameq_aeq_result_file(r.get(), -1), nullptr);
    // The bells in standard form are those of the JSON summary; the FIR is at the input's rate.
    const int32_t n = ameq_aeq_result_bell_count(r.get());
    ASSERT_GT(n, 0);
    double fc = 0, gain = 0, q = 0;
    int32_t f = 0, g = 0, qi = 0;
    ASSERT_EQ(ameq_aeq_result_bell(r.get(), 0, &fc, &gain, &q), 1);
    ASSERT_EQ(ameq_aeq_result_bell_grid(r.get(), 0, &f, &g, &qi), 1);
    double fc2 = 0, gain2 = 0, q2 = 0;
    ASSERT_EQ(ameq_aeq_grid_to_standard(f, g, qi, ameq_aeq_result_fit_rate(r.get()), &fc2, &gain2, &q2), 1);
    EXPECT_EQ(fc, fc2);
    EXPECT_EQ(gain, gain2);
    EXPECT_EQ(q, q2);
    EXPECT_EQ(ameq_aeq_result_bell(r.get(), n, &fc, &gain, &q), 0);
    EXPECT_EQ(ameq_aeq_result_fir_rate(r.get()), ameq_aeq_result_input_rate(r.get()));
    EXPECT_GT(ameq_aeq_result_fir_taps(r.get()), 0);
    const int32_t bins = ameq_aeq_result_bins(r.get());
    EXPECT_EQ(bins, 16385);
    for (int32_t i = 0; ameq_aeq_result_curve_name(i); ++i)
      EXPECT_NE(ameq_aeq_result_curve(r.get(), ameq_aeq_result_curve_name(i)), nullptr) << ameq_aeq_result_curve_name(i);
    EXPECT_LT(ameq_aeq_result_figure(r.get(), "rms_after"), ameq_aeq_result_figure(r.get(), "rms_before"));
    EXPECT_TRUE(std::isnan(ameq_aeq_result_figure(r.get(), "no_such_figure")));
    EXPECT_EQ(written(r.get(), "positions.csv"), "");
    // The figures are the summary's to the last bit; a room's split at the transition, which the
    // whole band (headphone) has none of.
    EXPECT_EQ(ameq_aeq_result_figure(r.get(), "rms_before"), jsonFigure(pinned, "rms_deviation_db", "before"));
    EXPECT_EQ(ameq_aeq_result_figure(r.get(), "headroom_db"), jsonFigure(pinned, "headroom_db", ""));
    const struct {
      const char* figure;
      const char* key;
      const char* field;
    } split[] = {
        {"transition_hz", "transition_hz", ""},
        {"rms_modal_before", "rms_modal_db", "before"},
        {"rms_modal_after", "rms_modal_db", "after_bells"},
        {"rms_modal_with_fir", "rms_modal_db", "with_fir"},
        {"rms_above_before", "rms_above_transition_db", "before"},
        {"rms_above_after", "rms_above_transition_db", "after_bells"},
        {"rms_above_with_fir", "rms_above_transition_db", "with_fir"},
    };
    for (const auto& f : split) {
      const double v = ameq_aeq_result_figure(r.get(), f.figure);
      if (fine)
        EXPECT_TRUE(std::isnan(v)) << f.figure;
      else
        EXPECT_EQ(v, jsonFigure(pinned, f.key, f.field)) << f.figure;
    }
  }
}

// Fits on different objects run at once and give what one alone gives (one measurement and one set
// of options shared, read only, by both).
TEST(EngineApi, FitsOnSeveralThreadsAgree) {
  const std::string text = slurp(kPin + "/inputs/response.txt");
  const Measurement m(ameq_aeq_measurement_text(text.data(), text.size(), "response.txt", nullptr));
  const Options o(ameq_aeq_options_new());
  ameq_aeq_options_set(o.get(), "fir-taps", "0");
  std::string bells[2];
  std::thread workers[2];
  for (int t = 0; t < 2; ++t)
    workers[t] = std::thread([&, t] {
      const Result r(ameq_aeq_fit(m.get(), o.get()));
      bells[t] = written(r.get(), "bells.txt");
    });
  for (auto& w : workers) w.join();
  const Result alone(ameq_aeq_fit(m.get(), o.get()));
  EXPECT_FALSE(bells[0].empty());
  EXPECT_EQ(bells[0], written(alone.get(), "bells.txt"));
  EXPECT_EQ(bells[1], bells[0]);
}

TEST(EngineApi, AverageGivesTheToolsFiles) {
  std::vector<Measurement> ms;
  for (const char* name : {"pos1.wav", "pos2.wav", "pos3.wav"}) ms.push_back(audioFile(kPin + "/inputs/" + name, name));
  const ameq_aeq_measurement* positions[] = {ms[0].get(), ms[1].get(), ms[2].get()};
  const double weights[] = {2, 1, 1};
  const Result r(ameq_aeq_fit_average(positions, 3, weights, nullptr));
  ASSERT_EQ(ameq_aeq_result_status(r.get()), AMEQ_AEQ_OK) << ameq_aeq_result_message(r.get());
  EXPECT_EQ(written(r.get(), "bells.txt"), slurp(kPin + "/expected/average/bells.txt"));
  EXPECT_EQ(written(r.get(), "positions.csv"), slurp(kPin + "/expected/average/positions.csv"));
  EXPECT_EQ(written(r.get(), "fir.wav"), "");
  EXPECT_EQ(ameq_aeq_result_figure(r.get(), "positions"), 3);
  const Result one(ameq_aeq_fit_average(positions, 1, nullptr, nullptr));
  EXPECT_EQ(ameq_aeq_result_status(one.get()), AMEQ_AEQ_INPUT_ERROR);
}

TEST(EngineApi, OptionsTableHoldsEveryDefault) {
  const Options o(ameq_aeq_options_new());
  ASSERT_GT(ameq_aeq_option_count(), 10);
  for (int32_t i = 0; i < ameq_aeq_option_count(); ++i) {
    const char* name = ameq_aeq_option_name(i);
    EXPECT_EQ(ameq_aeq_option_find(name), i);
    // Each default reads back through the setter as the value a new object holds.
    const Options copy(ameq_aeq_options_copy(o.get()));
    char* before = ameq_aeq_options_get(o.get(), name);
    ASSERT_EQ(ameq_aeq_options_set(copy.get(), name, ameq_aeq_option_default(i)), AMEQ_AEQ_OK) << name;
    char* after = ameq_aeq_options_get(copy.get(), name);
    EXPECT_STREQ(before, after) << name;
    EXPECT_EQ(ameq_aeq_options_given(copy.get(), name), 1);
    EXPECT_EQ(ameq_aeq_options_given(o.get(), name), 0);
    ameq_aeq_free(before);
    ameq_aeq_free(after);
  }
  EXPECT_EQ(ameq_aeq_option_name(ameq_aeq_option_count()), nullptr);
  EXPECT_EQ(ameq_aeq_options_get_number(o.get(), "bells"), 10);

  const struct {
    const char* name;
    const char* value;
    const char* message;
  } bad[] = {
      {"bells", "61", "--bells: the number of bells must lie in 0 .. 60"},
      {"band", "200 100", "--band: the lower edge must lie below the upper edge"},
      {"fs", "44100", "--fs: 44100 Hz is not supported (48000 or 96000)"},
      {"frobnicate", "1", "--frobnicate: unknown option"},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(ameq_aeq_options_set(o.get(), b.name, b.value), AMEQ_AEQ_INPUT_ERROR);
    EXPECT_STREQ(ameq_aeq_options_message(o.get()), b.message);
  }
  EXPECT_EQ(ameq_aeq_options_get_number(o.get(), "bells"), 10);  // unchanged by the refusal
  EXPECT_EQ(ameq_aeq_options_set_number(o.get(), "bells", 4.5), AMEQ_AEQ_INPUT_ERROR);
  EXPECT_EQ(ameq_aeq_options_set_number(o.get(), "max-q", 6.5), AMEQ_AEQ_OK);
  EXPECT_EQ(ameq_aeq_options_get_number(o.get(), "max-q"), 6.5);
  EXPECT_EQ(ameq_aeq_options_set(o.get(), "smoothing", "1/6"), AMEQ_AEQ_OK);
  EXPECT_EQ(ameq_aeq_options_get_number(o.get(), "smoothing"), 1.0 / 6);  // a double, not a float
  EXPECT_EQ(ameq_aeq_options_set_band(o.get(), 30, 16000), AMEQ_AEQ_OK);
  char* band = ameq_aeq_options_get(o.get(), "band");
  EXPECT_STREQ(band, "30 16000");
  ameq_aeq_free(band);
}

// What the engine cannot use is an input error with a message, at the measurement or at the fit.
TEST(EngineApi, RefusalsAreInputErrorsWithTheirReason) {
  std::vector<double> ir(4800, 0.0);
  ir[100] = 1;
  const Measurement at44(ameq_aeq_measurement_impulse(ir.data(), 4800, 44100, "ir"));
  EXPECT_EQ(ameq_aeq_measurement_status(at44.get()), AMEQ_AEQ_INPUT_ERROR);
  EXPECT_NE(std::string(ameq_aeq_measurement_message(at44.get())).find("ameq_aeq_measurement_impulse_resampled"),
            std::string::npos);
  const Result failed(ameq_aeq_fit(at44.get(), nullptr));
  EXPECT_EQ(ameq_aeq_result_status(failed.get()), AMEQ_AEQ_INPUT_ERROR);
  EXPECT_EQ(ameq_aeq_result_file_count(failed.get()), 0);
  EXPECT_EQ(ameq_aeq_result_file(failed.get(), 0), nullptr);
  EXPECT_EQ(ameq_aeq_result_bell_count(failed.get()), 0);
  EXPECT_EQ(written(failed.get(), "bells.txt"), "");

  const Measurement resampled(ameq_aeq_measurement_impulse_resampled(ir.data(), 4800, 44100, "ir"));
  EXPECT_EQ(ameq_aeq_measurement_status(resampled.get()), AMEQ_AEQ_OK);
  EXPECT_EQ(ameq_aeq_measurement_rate(resampled.get()), 44100);

  const double freq[] = {20, 1000, 500}, level[] = {0, 1, 2};
  const Measurement unordered(ameq_aeq_measurement_response(freq, level, nullptr, 3, "fr"));
  EXPECT_EQ(ameq_aeq_measurement_status(unordered.get()), AMEQ_AEQ_INPUT_ERROR);
  const char junk[] = "no numbers here\n";
  const Measurement text(ameq_aeq_measurement_text(junk, sizeof junk - 1, "junk.txt", nullptr));
  EXPECT_EQ(ameq_aeq_measurement_status(text.get()), AMEQ_AEQ_INPUT_ERROR);
  EXPECT_EQ(std::string(ameq_aeq_measurement_message(text.get())).rfind("junk.txt", 0), 0u);

  // A band beyond what the response covers is refused at the fit.
  const double f2[] = {100, 200, 400}, l2[] = {0, 3, 0};
  const Measurement narrow(ameq_aeq_measurement_response(f2, l2, nullptr, 3, "narrow"));
  const Options o(ameq_aeq_options_new());
  ameq_aeq_options_set_band(o.get(), 1000, 2000);
  const Result outside(ameq_aeq_fit(narrow.get(), o.get()));
  EXPECT_EQ(ameq_aeq_result_status(outside.get()), AMEQ_AEQ_INPUT_ERROR);
  EXPECT_NE(std::string(ameq_aeq_result_message(outside.get())).find("outside the band"), std::string::npos);
}

// The standard peaking section: its coefficients evaluated as a rational function give the level
// function's values, and the grid bell at 48 kHz peaks at its centre with its gain.
TEST(EngineApi, PeakingSectionAtAnyRate) {
  for (double fs : {44100.0, 48000.0, 96000.0}) {
    double b[3], a[3];
    ASSERT_EQ(ameq_aeq_peaking_coefficients(1000, -6, 2, fs, b, a), 1);
    EXPECT_EQ(a[0], 1);
    const double freqs[] = {100, 1000, 5000};
    double level[3];
    ASSERT_EQ(ameq_aeq_peaking_level_db(1000, -6, 2, fs, freqs, level, 3), 1);
    for (int i = 0; i < 3; ++i) {
      const double w = 2 * 3.141592653589793 * freqs[i] / fs;
      const double nr = b[0] + b[1] * std::cos(w) + b[2] * std::cos(2 * w), ni = -b[1] * std::sin(w) - b[2] * std::sin(2 * w);
      const double dr = a[0] + a[1] * std::cos(w) + a[2] * std::cos(2 * w), di = -a[1] * std::sin(w) - a[2] * std::sin(2 * w);
      EXPECT_NEAR(10 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di)), level[i], 1e-9);
    }
    EXPECT_NEAR(level[1], -6, 1e-9);
  }
  double b[3], a[3];
  EXPECT_EQ(ameq_aeq_peaking_coefficients(30000, -6, 2, 48000, b, a), 0);  // above fs/2
  EXPECT_EQ(ameq_aeq_peaking_coefficients(1000, -6, 0, 48000, b, a), 0);
  double fc, g, q;
  EXPECT_EQ(ameq_aeq_grid_to_standard(1000, AMEQ_GAIN_IDX_MAX + 1, 0, 48000, &fc, &g, &q), 0);
  EXPECT_EQ(ameq_aeq_grid_to_standard(1000, 20, 10, 44100, &fc, &g, &q), 0);
  ASSERT_EQ(ameq_aeq_grid_to_standard(1000, 20, 10, 48000, &fc, &g, &q), 1);
  EXPECT_EQ(fc, 1000);
  EXPECT_EQ(g, -5);
}

}  // namespace

// Figures and option numbers come back as the doubles the engine holds (a float fallback once
// narrowed them): the preamp figure is the preamp itself, a smoothing of 1/6 is 1/6.
TEST(EngineApi, FiguresAndOptionNumbersAreDoubles) {
  const std::string text = slurp(kPin + "/inputs/response.txt");
  const Measurement m(ameq_aeq_measurement_text(text.data(), text.size(), "response.txt", nullptr));
  const Options o(ameq_aeq_options_new());
  ASSERT_EQ(ameq_aeq_options_set(o.get(), "smoothing", "1/6"), AMEQ_AEQ_OK);
  EXPECT_EQ(ameq_aeq_options_get_number(o.get(), "smoothing"), 1.0 / 6);
  const Result r(ameq_aeq_fit(m.get(), o.get()));
  ASSERT_EQ(ameq_aeq_result_status(r.get()), AMEQ_AEQ_OK);
  EXPECT_EQ(ameq_aeq_result_figure(r.get(), "preamp_db"), ameq_aeq_result_preamp_db(r.get()));
  EXPECT_NE(static_cast<double>(static_cast<float>(ameq_aeq_result_figure(r.get(), "rms_before"))),
            ameq_aeq_result_figure(r.get(), "rms_before"));
}
