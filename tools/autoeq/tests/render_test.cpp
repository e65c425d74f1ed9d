// The outputs drawn from a pass result: every curve the pass computed reaches the CSV, the SVG and
// the JSON, and the SVG stays valid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "output/render.h"
#include "temp_dir.h"

using namespace autoeq;

namespace {

// Builds one synthetic pass result and checks how the CSV, SVG, JSON and text-summary renderers
// turn it into output. Each test starts from fullResult() and alters its copy to reach a case such
// as a missing FIR, a moved band edge or a higher sample rate. The rendered text is then searched
// for exact fragments, so wording, rounding and separators are part of what is held fixed. The SVG
// and JSON are also written to a temporary directory and parsed by an external tool, which catches
// malformed output that a substring search would miss.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// A small result with every curve: 257 bins at 48 kHz, two bells, an FIR.
PassResult fullResult() {
  PassResult r;
  r.fs = 48000;
  r.nfft = 512;
  r.bandLo = 40;
  r.bandHi = 16000;
  const std::size_t bins = 257;
  auto curve = [&](double a, double f0) {
    std::vector<double> c(bins);
    // Different divisors and amplitudes give the curves different values at the same bin, so a
    // swapped CSV column shows up as a mismatch.
    for (std::size_t k = 0; k < bins; ++k) c[k] = a * std::sin(k / f0);
    return c;
  };
  // Bins are 48000 / 512 = 93.75 Hz apart, and the last one, k = 256, lands on 24 kHz, half the
  // sample rate.
  for (std::size_t k = 0; k < bins; ++k) r.freqHz.push_back(k * 48000.0 / 512);
  r.measuredDb = curve(6, 3);
  r.smoothedDb = curve(4, 9);
  r.targetDb = std::vector<double>(bins, 0.0);
  r.correctedDb = curve(1.5, 9);
  r.bellsEqDb = curve(-3, 9);
  r.firCorrectedDb = curve(0.2, 5);
  r.totalEqDb = curve(-4, 9);
  // The first two fields are the centre in hertz and a gain index, not decibels: index 20 on the
  // second bell is what the SVG test expects to read as -5.0 dB.
  r.bells = {{100, 40, 30}, {2000, 20, 50}};
  // Kept different from headroomDb so that the summary tests can tell which of the two figures was
  // printed.
  r.bellPeakDb = 4.96;
  r.headroomDb = 6.25;
  // The taps are all zero because only their number matters here: a non-empty FIR is what brings
  // in the FIR columns and labels.
  r.fir = std::vector<double>(96, 0.0);
  r.notes = {"a \"quoted\" note"};
  return r;
}

}  // namespace

TEST(Render, EveryComputedCurveReachesTheCsv) {
  const PassResult r = fullResult();
  std::istringstream csv(renderCsv(r));
  std::string header, row;
  std::getline(csv, header);
  EXPECT_EQ(header,
            "frequency_hz,measured_db,smoothed_db,target_db,corrected_db,bells_eq_db,fir_corrected_db,total_eq_db");
  // The header is already consumed, so eleven more reads leave row on bin 10, at 937.5 Hz.
  for (int k = 0; k <= 10; ++k) std::getline(csv, row);
  char want[256];
  std::snprintf(want, sizeof want, "%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f", r.freqHz[10], r.measuredDb[10],
                r.smoothedDb[10], r.targetDb[10], r.correctedDb[10], r.bellsEqDb[10], r.firCorrectedDb[10],
                r.totalEqDb[10]);
  EXPECT_EQ(row, want);

  PassResult without = r;  // curves the pass did not compute leave their columns out
  without.bellsEqDb.clear();
  without.totalEqDb.clear();
  const std::string text = renderCsv(without);
  EXPECT_EQ(text.substr(0, text.find('\n')), "frequency_hz,measured_db,smoothed_db,target_db,corrected_db,fir_corrected_db");

  // No FIR written (none asked for, or dropped): no FIR columns, curves or legend entries, although
  // the pass filled those curves with the bells' own.
  PassResult noFir = r;
  // Only the taps are cleared, while firCorrectedDb and totalEqDb stay filled, so the renderers
  // have to decide by the FIR itself and not by whether a curve is empty.
  noFir.fir.clear();
  const std::string bellsOnly = renderCsv(noFir);
  EXPECT_EQ(bellsOnly.substr(0, bellsOnly.find('\n')),
            "frequency_hz,measured_db,smoothed_db,target_db,corrected_db,bells_eq_db");
  const std::string svg = renderSvg(noFir, "bells only");
  EXPECT_NE(svg.find("id=\"bells-eq\""), std::string::npos);
  EXPECT_EQ(svg.find("FIR"), std::string::npos);
}

TEST(Render, TheSvgDrawsEveryCurveTheBellsAndExplainsTheBand) {
  TempDir dir;
  PassResult r = fullResult();
  r.bandHi = 15999.62;  // a band edge the roll-off guard moved: not whole hertz
  const std::string svg = renderSvg(r, "ameq-autoeq: test\n2 bells, preamp -5.0 dB");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the next line has it parsed.
  std::ofstream(dir.file("plot.svg")) << svg;
  EXPECT_EQ(std::system(("'" AUTOEQ_XMLLINT "' --noout '" + dir.file("plot.svg") + "'").c_str()), 0);
  std::size_t last = 0;
  for (const char* id : {"measured", "smoothed", "target", "corrected", "fir-corrected", "bells-eq", "total-eq"}) {
    // The opening quote belongs to the search text; without it "corrected" would also match inside
    // "fir-corrected".
    const std::size_t at = svg.find(std::string("<polyline id=\"") + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    EXPECT_GT(at, last) << id << " drawn out of order";  // the raw trace first, under the rest
    last = at;
  }
  // The line break in the heading becomes a comma and a space in the title, while the picture
  // keeps two separate text elements.
  EXPECT_NE(svg.find("<title>ameq-autoeq: test, 2 bells, preamp -5.0 dB</title>"), std::string::npos);
  EXPECT_NE(svg.find("font-size=\"15\">ameq-autoeq: test</text>"), std::string::npos);  // a line each
  EXPECT_NE(svg.find("font-size=\"12\">2 bells, preamp -5.0 dB</text>"), std::string::npos);
  EXPECT_EQ(count(svg, "<circle cx="), 3u);  // two bells and the legend's marker
  EXPECT_NE(svg.find("<title>bell 2: Fc 2000 Hz, gain -5.0 dB"), std::string::npos);
  for (const char* label : {">EQ: bells<", ">EQ: bells + FIR<", ">corrected (bells + FIR)<", ">bell: centre and gain<",
                            ">outside the band 40 - 16000 Hz: not corrected<"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  const struct {
    double lo, hi;
    const char* text;
  } bands[] = {{20, 20000, "20 - 20000 Hz"}, {24.8372, 19999.62, "24.8 - 20000 Hz"}, {31.5, 1436.75, "31.5 - 1437 Hz"}};
  for (const auto& b : bands) EXPECT_EQ(bandText(b.lo, b.hi), b.text);

  // A long name is shortened in its middle on the picture and kept whole in <title>.
  const std::string name = "ameq-autoeq: " + std::string(75, 'a') + std::string(60, 'b') + " take 3.txt";
  // The name has 159 characters. The picture keeps the first 72 and the last 37 around a single
  // ellipsis, 110 in all, so both the prefix and the file ending stay readable.
  const std::string named = renderSvg(r, name);
  EXPECT_NE(named.find("<title>" + name + "</title>"), std::string::npos);
  EXPECT_NE(named.find(">ameq-autoeq: " + std::string(59, 'a') + "\xE2\x80\xA6" + std::string(26, 'b') + " take 3.txt</text>"),
            std::string::npos);

  // At 96 kHz a band beyond 20 kHz is drawn to its end: the axis reaches half the sample rate.
  EXPECT_EQ(svg.find(">40k</text>"), std::string::npos);
  PassResult wide = fullResult();
  wide.fs = 96000;
  // At 96 kHz the same 512-point transform has bins twice as far apart, so the frequencies must
  // double along with fs; the last bin is then 48 kHz.
  for (double& f : wide.freqHz) f *= 2;
  wide.bandHi = 40000;
  const std::string wideSvg = renderSvg(wide, "wide");
  EXPECT_NE(wideSvg.find(">40k</text>"), std::string::npos);
  // Every curve reaches the right edge of the plot: the last vertex of each lies in its last column.
  for (const char* id : {"measured", "smoothed", "corrected", "total-eq"}) {
    const std::size_t at = wideSvg.find(std::string("<polyline id=\"") + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    // Vertices are separated by spaces, so the text after the last space before the closing quote
    // is the final vertex.
    const std::size_t end = wideSvg.find("\"/>", at), lastPoint = wideSvg.rfind(' ', end) + 1;
    // stoi stops at the first character that is not a digit, so this compares the whole part of
    // the vertex's x coordinate.
    EXPECT_EQ(std::stoi(wideSvg.substr(lastPoint)), 900) << id << ": " << wideSvg.substr(lastPoint, end - lastPoint);
  }
  EXPECT_NE(wideSvg.find(">outside the band 40 - 40000 Hz: not corrected<"), std::string::npos);
}

TEST(Render, TheJsonSummaryHoldsTheBellsFiguresAndFiles) {
  TempDir dir;
  const PassResult r = fullResult();
  PassConfig cfg;
  // The input rate differs from the result's 48000 Hz, so a mix-up of the two rate fields would
  // fail the checks below.
  const std::string json = renderJson(r, cfg, {"out/bells.txt", "out/fir.wav"}, 44100);
  std::ofstream(dir.file("run.json")) << json;
  if (std::string(AUTOEQ_PYTHON) != "") {
    // Only the exit status counts: json.tool returns non-zero on text it cannot parse, and its
    // reformatted output is discarded.
    EXPECT_EQ(std::system(("'" AUTOEQ_PYTHON "' -m json.tool '" + dir.file("run.json") + "' >/dev/null").c_str()), 0)
        << json;
  }
  for (const char* key : {"\"fit_rate_hz\": 48000,", "\"input_rate_hz\": 44100,", "\"band_hz\": [40, 16000],",
                          "\"preamp_db\": -5,", "\"headroom_db\": 6.25,", "\"grid\": {\"freq_hz\": 2000, \"gain_idx\": 20",
                          "\"notes\": [\"a \\\"quoted\\\" note\"]", "\"files\": [\"out/bells.txt\", \"out/fir.wav\"]"})
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  EXPECT_EQ(count(json, "\"fc_hz\": "), 2u);

  const std::string summary = renderSummary(r, cfg, {"out/bells.txt"});
  // With an FIR present the boost quoted is headroomDb, 6.25, and not the bells' own peak of 4.96.
  EXPECT_NE(summary.find("bells and FIR by up to 6.25 dB"), std::string::npos) << summary;
}

TEST(Render, TheSummaryPrintsWhatIsWritten) {
  struct Case {
    const char* name;
    std::function<void(PassResult&, PassConfig&)> set;
    std::vector<std::string> has, hasNot;
  };
  const std::vector<Case> cases = {
      {"FIR resampled to 44.1 kHz: its taps and lead as fir.wav holds them",
       [](PassResult& r, PassConfig&) {
         // 4096 taps at 48 kHz become 4096 * 44100 / 48000 = 3763 at 44.1 kHz, and a lead of 2048
         // becomes 1882. The milliseconds follow from the rounded lead: 1882 / 44100 is 42.68 ms,
         // where 2048 / 48000 would print as 42.67.
         r.fir.assign(4096, 0.0);
         r.firLead = 2048;
         r.firWritten.assign(3763, 0.0);
         r.firWrittenFs = 44100;
       },
       {"3763 taps at 44100 Hz, minimum phase, lead 1882 samples (42.68 ms)"},
       {"4096", "2048"}},
      {"no lead: said once",
       [](PassResult& r, PassConfig& c) {
         // This mode names a lead itself, so a zero lead could be mentioned twice in one line;
         // hasNot rules that out.
         c.firMode = AMEQ_FIR_CUT_LEAD_MS;
         r.firWritten = r.fir;
         r.firWrittenFs = 48000;
       },
       {"96 taps at 48000 Hz, lead 0 samples"},
       {"lead 0, lead"}},
      {"no FIR: no figure with it",
       [](PassResult& r, PassConfig&) { r.fir.clear(); },
       {"FIR              none", "(the bells boost by up to 4.96 dB)\n"},
       {"bells and FIR"}},
      {"a band off whole hertz printed as asked",
       [](PassResult& r, PassConfig& c) {
         // Asked and resulting edges are set equal, so no narrowing may be reported, and 31.5 must
         // keep its decimal.
         r.bandLo = c.bandLo = 31.5;
         r.bandHi = c.bandHi = 16000;
       },
       {"31.5 - 16000 Hz, flat"},
       {"narrowed"}},
      {"a narrowed band says so",
       [](PassResult& r, PassConfig& c) {
         // The upper edge asked for stays at the PassConfig default, which is where the 20000 in
         // the expected text comes from, while the result's own upper edge is 16000.
         c.bandLo = 31.5;
         r.bandLo = 1140.23;
       },
       {"1140.2 - 16000 Hz, flat", "(asked for 31.5 - 20000 Hz; narrowed, see the notes)"},
       {}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh result and config, so the edits made by one set() cannot leak into
    // the next.
    PassResult r = fullResult();
    PassConfig cfg;
    c.set(r, cfg);
    const std::string summary = renderSummary(r, cfg, {"out/bells.txt"});
    for (const std::string& h : c.has) EXPECT_NE(summary.find(h), std::string::npos) << c.name << ": " << summary;
    for (const std::string& h : c.hasNot) EXPECT_EQ(summary.find(h), std::string::npos) << c.name << ": " << summary;
  }
}
