// The equaliser files: sections bit for bit against the library, the standard sections against
// their analog prototypes, every writer read back by a strict reader of its consumer's format, and
// the limits at every equaliser rate written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include "ameq.h"
#include "consumer_parsers.h"
#include "device/device_fit.h"
#include "errors.h"
#include "io/wav_io.h"
#include "output/eq_files.h"
#include "output/eq_rates.h"
#include "program_run.h"
#include "room/seats.h"

using namespace autoeq;

namespace {

constexpr double kPi = 3.141592653589793;

// Direct form II, as the library filters: u = x - a1 u1 - a2 u2; y = b0 u + b1 u1 + b2 u2.
std::vector<double> impulseThrough(const Biquad& c, int n) {
  std::vector<double> y(n);
  double u1 = 0, u2 = 0;
  for (int k = 0; k < n; ++k) {
    const double u = (k == 0 ? 1.0 : 0.0) - c.a1 * u1 - c.a2 * u2;
    y[k] = c.b0 * u + c.b1 * u1 + c.b2 * u2;
    u2 = u1;
    u1 = u;
  }
  return y;
}

// The analog prototype's level at the pre-warped frequency: what the bilinear transform gives.
double prototypeLevelDb(const EqFilter& f, double fHz, int fs) {
  const double w = std::tan(kPi * fHz / fs) / std::tan(kPi * f.fcHz / fs);
  const double a = std::pow(10.0, f.gainDb / 40), r = w * std::sqrt(a) / f.q, w2 = w * w;
  double num, den;
  if (f.type == FilterType::Peaking) {
    num = (1 - w2) * (1 - w2) + (w * a / f.q) * (w * a / f.q);
    den = (1 - w2) * (1 - w2) + (w / (a * f.q)) * (w / (a * f.q));
  } else if (f.type == FilterType::LowShelf) {
    num = a * a * ((a - w2) * (a - w2) + r * r);
    den = (1 - a * w2) * (1 - a * w2) + r * r;
  } else {
    num = a * a * ((1 - a * w2) * (1 - a * w2) + r * r);
    den = (a - w2) * (a - w2) + r * r;
  }
  return 10 * std::log10(num / den);
}

EqFilter filter(FilterType t, double fc, double gain, double q) {
  EqFilter f;
  f.type = t;
  f.fcHz = fc;
  f.gainDb = gain;
  f.q = q;
  return f;
}

EqChain sampleChain() {
  EqChain c;
  for (const Bell& b : std::vector<Bell>{{38, 12, 40}, {187, 31, 0}, {1200, 42, 16}, {12000, 20, 60}})
    c.filters.push_back(filterFromBell(b, 48000));
  c.filters.push_back(filter(FilterType::LowShelf, 105, 3, 0.7071067811865476));
  c.filters.push_back(filter(FilterType::HighShelf, 9000, -2.5, 0.7071067811865476));
  c.preamp = preampInfo(4.2, 5.5, true);
  c.rates = {44100, 48000, 96000};
  for (int fs : c.rates) c.firFiles.push_back({fs, "fir_" + std::to_string(fs) + ".wav"});
  c.folder = "/music/eq";
  return c;
}

}  // namespace

TEST(Sections, TheLibrarysBellsBitForBitAt48And96kHz) {
  // Every section written at 48 and 96 kHz filters an impulse exactly as tdIirBellFiltering does
  // (one differing bit in a coefficient shows within these samples).
  std::mt19937 rng(27);
  int compared = 0;
  for (int i = 0; i < 400; ++i) {
    const Bell b{std::uniform_int_distribution<int>(10, 20000)(rng), std::uniform_int_distribution<int>(0, 60)(rng),
                 std::uniform_int_distribution<int>(0, 100)(rng)};
    for (int fitFs : {48000, 96000})
      for (int fs : {48000, 96000}) {
        const EqFilter f = filterFromBell(b, fitFs);
        if (!isLibrarySection(f, fs)) {
          // Only a low bell fitted at one rate has its written centre off the other's design.
          EXPECT_TRUE(fs != fitFs && b.freqHz <= 60) << b.freqHz;
          continue;
        }
        std::vector<double> x(96, 0.0);
        x[0] = 1;
        tdIirBellFiltering(&b.freqHz, &b.gainIdx, &b.qIdx, 1, x.data(), static_cast<int32_t>(x.size()), fs);
        const std::vector<double> y = impulseThrough(writtenSection(f, fs), 96);
        ASSERT_EQ(std::memcmp(x.data(), y.data(), sizeof(double) * x.size()), 0)
            << b.freqHz << " Hz, gain " << b.gainIdx << ", Q " << b.qIdx << " at " << fs;
        ++compared;
      }
  }
  EXPECT_GT(compared, 1500);
}

TEST(Sections, StandardSectionsAreTheirAnalogPrototypes) {
  const std::vector<EqFilter> cases{filter(FilterType::Peaking, 15000, 6, 2),     filter(FilterType::Peaking, 40, -9, 5),
                                    filter(FilterType::LowShelf, 120, 4, 0.5),    filter(FilterType::LowShelf, 300, -6, 0.7),
                                    filter(FilterType::HighShelf, 8000, 3, 0.4),  filter(FilterType::HighShelf, 2000, -5, 0.7071)};
  for (int fs : {44100, 48000, 88200, 192000})
    for (const EqFilter& f : cases) {
      const Biquad s = standardSection(f, fs);
      for (double fHz : {10.0, 100.0, f.fcHz, 1000.0, 5000.0, 0.45 * fs})
        EXPECT_NEAR(sectionLevelDb(s, fHz, fs), prototypeLevelDb(f, fHz, fs), 1e-9) << fs << " " << f.fcHz << " " << fHz;
      // Where the prototypes say: a bell's gain at its centre, a shelf's at its far end.
      const double at = f.type == FilterType::Peaking ? f.fcHz : f.type == FilterType::LowShelf ? 1e-3 : 0.5 * fs;
      EXPECT_NEAR(sectionLevelDb(s, at, fs), f.gainDb, 1e-6) << fs << " " << f.fcHz;
    }
  // A bell fitted at 48 kHz on a 44.1 kHz equaliser: the standard formulas there, not the library's
  // design for other rates (which would place a 1000 Hz bell at about 459 Hz).
  const EqFilter bell = filterFromBell({1000, 42, 16}, 48000);
  EXPECT_FALSE(isLibrarySection(bell, 44100));
  EXPECT_NEAR(sectionLevelDb(writtenSection(bell, 44100), 1000, 44100), 6, 1e-9);
}

TEST(Writers, BellFileAsPipewireReadsIt) {
  // PipeWire's loader takes the preamp from the second field of line 1 and nothing else.
  const EqChain c = sampleChain();
  const std::string text = renderFilterFile(c);
  const PipewireParamEq pw = readAsPipewireParamEq(text);
  ASSERT_TRUE(pw.hasPreamp) << text;
  EXPECT_EQ(pw.preamp, c.preamp.chainDb);
  EXPECT_EQ(c.preamp.chainDb, -5.5);
  ASSERT_EQ(pw.filters.size(), c.filters.size());
  for (std::size_t i = 0; i < c.filters.size(); ++i) {
    EXPECT_EQ(pw.filters[i].type, typeCode(c.filters[i].type));
    EXPECT_NEAR(pw.filters[i].fc, c.filters[i].fcHz, 0.005);
    EXPECT_NEAR(pw.filters[i].gain, c.filters[i].gainDb, 0.05);
    EXPECT_NEAR(pw.filters[i].q, c.filters[i].q, 0.0051 * std::max(1.0, c.filters[i].q)) << i;
  }
  // The bells-only figure is stated beside it, in a comment PipeWire skips.
  EXPECT_NE(text.find("the filters alone boost by up to 4.20 dB and need a preamp of -4.2 dB"), std::string::npos) << text;
  // The rule itself: a comment on line 1 loses the preamp without a word.
  EXPECT_FALSE(readAsPipewireParamEq("# Bells fitted at 48000 Hz\n" + text).hasPreamp);
}

TEST(Writers, ApoConfigReadsBackStrictly) {
  const EqChain c = sampleChain();
  const ApoConfig apo = readApoConfig(renderApoConfig(c));
  EXPECT_EQ(apo.preamp, -5.5);
  ASSERT_EQ(apo.filters.size(), c.filters.size());
  EXPECT_EQ(apo.filters[4].type, "LSC");
  EXPECT_EQ(apo.filters[5].type, "HSC");
  const std::map<int, std::string> want{{44100, "fir_44100.wav"}, {48000, "fir_48000.wav"}, {96000, "fir_96000.wav"},
                                        {0, "fir_48000.wav"}};
  EXPECT_EQ(apo.convolutionByRate, want);
  // Without an FIR: no convolution at all.
  EqChain bare = c;
  bare.firFiles.clear();
  EXPECT_TRUE(readApoConfig(renderApoConfig(bare)).convolutionByRate.empty());
}

TEST(Writers, CamillaConfigHoldsTheDocumentedKeys) {
  const EqChain c = sampleChain();
  const YamlNode y = parseYaml(renderCamillaConfig(c));
  const YamlNode& dev = y.at("devices");
  EXPECT_EQ(dev.at("samplerate").scalar, "44100");
  EXPECT_GT(strictNumber(dev.at("chunksize").scalar, "chunksize"), 0);
  for (const char* side : {"capture", "playback"}) {
    EXPECT_EQ(dev.at(side).at("channels").scalar, "2");
    EXPECT_EQ(dev.at(side).at("format").scalar, "FLOAT32LE");
  }
  EXPECT_EQ(dev.at("capture").at("type").scalar, "Stdin");
  EXPECT_EQ(dev.at("playback").at("type").scalar, "Stdout");
  EXPECT_FALSE(y.has("mixers"));
  const YamlNode& filters = y.at("filters");
  EXPECT_EQ(filters.at("preamp").at("type").scalar, "Gain");
  EXPECT_EQ(strictNumber(filters.at("preamp").at("parameters").at("gain").scalar, "gain"), -5.5);
  std::size_t biquads = 0;
  for (const auto& kv : filters.map) {
    const YamlNode& p = kv.second.at("parameters");
    if (kv.second.at("type").scalar == "Biquad") {
      const EqFilter& f = c.filters[biquads++];
      const char* want = f.type == FilterType::Peaking ? "Peaking" : f.type == FilterType::LowShelf ? "Lowshelf" : "Highshelf";
      EXPECT_EQ(p.at("type").scalar, want);
      EXPECT_EQ(strictNumber(p.at("freq").scalar, "freq"), f.fcHz);  // written exactly
      EXPECT_EQ(strictNumber(p.at("gain").scalar, "gain"), f.gainDb);
      EXPECT_EQ(strictNumber(p.at("q").scalar, "q"), f.q);
    } else if (kv.second.at("type").scalar == "Conv") {
      EXPECT_EQ(p.at("type").scalar, "Wav");
      std::string name = p.at("filename").scalar;
      const auto token = name.find("$samplerate$");
      ASSERT_NE(token, std::string::npos);
      for (const FirFile& f : c.firFiles)
        EXPECT_EQ(std::string(name).replace(token, 12, std::to_string(f.fs)), f.name);
    } else {
      EXPECT_EQ(kv.first, "preamp");
    }
  }
  EXPECT_EQ(biquads, c.filters.size());
  const YamlNode& pipeline = y.at("pipeline");
  ASSERT_EQ(pipeline.list.size(), 2u);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const YamlNode& step = pipeline.list[ch];
    EXPECT_EQ(step.at("type").scalar, "Filter");
    EXPECT_EQ(step.at("channel").scalar, std::to_string(ch));
    ASSERT_EQ(step.at("names").list.size(), c.filters.size() + 2);  // preamp, filters, FIR
    for (const YamlNode& n : step.at("names").list) EXPECT_TRUE(filters.has(n.scalar)) << n.scalar;
  }
}

TEST(Writers, BiquadsReadBackToTheSectionsBits) {
  const EqChain c = sampleChain();
  const std::vector<std::string> lines = linesOf(renderBiquads(c));
  int rate = 0;
  std::size_t sections = 0;
  for (const std::string& l : lines) {
    if (l.rfind("rate ", 0) == 0) rate = std::stoi(l.substr(5));
    if (l.rfind("biquad", 0) != 0) continue;
    std::istringstream s(l);
    std::string label, convention, kv;
    s >> label >> convention;
    const std::size_t index = std::stoul(label.substr(6)) - 1;
    ASSERT_LT(index, c.filters.size());
    double v[5];
    const char* keys[5] = {"b0=", "b1=", "b2=", "a1=", "a2="};
    for (int k = 0; k < 5; ++k) {
      s >> kv;
      ASSERT_EQ(kv.rfind(keys[k], 0), 0u) << l;
      v[k] = strictNumber(kv.substr(3), l);
    }
    const Biquad want = writtenSection(c.filters[index], rate);
    const double sign = convention == "negated" ? -1 : 1;
    ASSERT_TRUE(convention == "standard" || convention == "negated") << l;
    EXPECT_EQ(v[0], want.b0);
    EXPECT_EQ(v[1], want.b1);
    EXPECT_EQ(v[2], want.b2);
    EXPECT_EQ(v[3], sign * want.a1) << l;
    EXPECT_EQ(v[4], sign * want.a2) << l;
    ++sections;
  }
  EXPECT_EQ(sections, 2 * c.filters.size() * c.rates.size());
}

TEST(Writers, GraphicEqLine) {
  std::vector<double> freq, db;
  for (int k = 0; k <= 2400; ++k) {
    freq.push_back(10.0 * k);
    db.push_back(3 * std::exp(-std::pow(std::log2((10.0 * k + 1) / 1000), 2)));
  }
  const std::vector<std::string> lines = linesOf(renderGraphicEq(freq, db));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(strictPreamp(lines[0], "graphic_eq.txt"), -3.0);
  ASSERT_EQ(lines[1].rfind("GraphicEQ: ", 0), 0u);
  std::istringstream s(lines[1].substr(11));
  std::string pair;
  double last = 0, peak = -100;
  int points = 0;
  while (std::getline(s, pair, ';')) {
    std::istringstream p(pair);
    double f = 0, g = 0;
    std::string extra;
    ASSERT_TRUE(p >> f >> g) << pair;
    EXPECT_FALSE(p >> extra) << pair;
    EXPECT_GT(f, last);
    last = f;
    peak = std::max(peak, g);
    ++points;
  }
  EXPECT_EQ(points, 120);  // 20 Hz to 20 kHz at 1/12 octave
  EXPECT_EQ(peak, 3.0);
}

TEST(Writers, PipewireShelvesOfAnotherSlopeAreRefused) {
  EqChain c = sampleChain();
  c.filters.push_back(filter(FilterType::LowShelf, 80, 2, 0.5));
  EXPECT_THROW(renderPipewireDropIn(c), RunError);
}

TEST(Rates, ARateThatBreaksALimitIsNamed) {
  // Two +3 dB bells a third of an octave apart near 15 kHz, at 48 kHz just within 6 dB together;
  // at 96 kHz the bilinear transform cramps them less, their skirts overlap more and they exceed it.
  std::vector<EqFilter> two{filter(FilterType::Peaking, 14000, 3, 1.2), filter(FilterType::Peaking, 17000, 3, 1.2)};
  const std::vector<double> bins{0, 24000}, flat{0, 0};
  const RateCheck at48 = checkRate(two, {}, 48000, 10, 6, bins, flat, 20, 20000);
  const RateCheck at96 = checkRate(two, {}, 96000, 10, 6, bins, flat, 20, 20000);
  EXPECT_LT(at48.filtersPeakDb, at96.filtersPeakDb);
  EXPECT_GT(at96.filtersPeakDb, 5.5);
  const double limit = 0.5 * (at48.filtersPeakDb + at96.filtersPeakDb);
  EXPECT_EQ(checkRate(two, {}, 48000, 10, limit, bins, flat, 20, 20000).problem, "");
  EXPECT_NE(checkRate(two, {}, 96000, 10, limit, bins, flat, 20, 20000).problem.find("boost by"), std::string::npos);
  EXPECT_NE(checkRate(two, {}, 32000, 10, 6, bins, flat, 20, 20000).problem.find("at or above half of 32000 Hz"),
            std::string::npos);
  EXPECT_NE(checkRate(two, {}, 48000, 1, 6, bins, flat, 20, 20000).problem.find("above --max-q 1"), std::string::npos);
}

// The FIR's level as a plain Horner sum in std::complex, point by point.
double firDbPlain(const std::vector<double>& h, double f, int fs) {
  const std::complex<double> z1 = std::polar(1.0, -2 * 3.141592653589793 * f / fs);
  std::complex<double> acc = 0;
  for (std::size_t n = h.size(); n-- > 0;) acc = acc * z1 + h[n];
  return 10 * std::log10(std::max(acc.real() * acc.real() + acc.imag() * acc.imag(), 1e-60));
}

TEST(Rates, TheChainPeakIsTheLargestOfTheDirectSumEverywhere) {
  // FIRs whose largest level lies between the points of any coarse grid: a narrow resonance, a
  // long decaying noise, an odd length, a delayed impulse, a single tap, a comb; with and without
  // bells.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 1);
  std::vector<std::vector<double>> firs;
  std::vector<double> ring(3001);
  for (std::size_t n = 0; n < ring.size(); ++n) ring[n] = std::pow(0.998, n) * std::cos(2 * 3.141592653589793 * 997.3 * n / 48000);
  firs.push_back(ring);
  std::vector<double> decaying(4096);
  for (std::size_t n = 0; n < decaying.size(); ++n) decaying[n] = 0.05 * noise(rng) * std::exp(-double(n) / 600);
  decaying[0] += 1;
  firs.push_back(decaying);
  std::vector<double> delayed(257, 0.0);
  delayed[128] = 0.9;
  delayed[129] = 0.3;
  firs.push_back(delayed);
  firs.push_back({1.25});
  std::vector<double> comb(4001, 0.0);  // equal peaks every fs/4000: the largest is where a scan point falls nearest one
  comb[0] = 1;
  comb[4000] = 0.999;
  firs.push_back(comb);
  const std::vector<EqFilter> bells{filter(FilterType::Peaking, 40, 4, 6), filter(FilterType::Peaking, 3000, -3, 2)};
  const std::vector<double> bins{0, 24000}, flat{0, 0};
  for (const std::vector<EqFilter>& filters : {std::vector<EqFilter>{}, bells})
    for (int fs : {44100, 48000})
      for (std::size_t i = 0; i < firs.size(); ++i) {
        const std::vector<double> scan = limitScanFreq(filters, fs);
        const std::vector<double> filtersDb = filtersLevelDb(filters, fs, scan);
        double best = -HUGE_VAL, at = 0;
        for (std::size_t k = 0; k < scan.size(); ++k) {
          const double v = firDbPlain(firs[i], scan[k], fs) + filtersDb[k];
          if (v > best) {
            best = v;
            at = scan[k];
          }
        }
        const RateCheck c = checkRate(filters, firs[i], fs, 10, 100, bins, flat, 20, 20000);
        EXPECT_EQ(c.chainPeakDb, std::max(0.0, best)) << "FIR " << i << " at " << fs << " Hz, " << filters.size() << " bells";
        EXPECT_EQ(c.chainPeakHz, at) << "FIR " << i << " at " << fs << " Hz, " << filters.size() << " bells";
        const std::vector<double> levels = firLevelDb(firs[i], fs, {scan[0], at, scan.back()});
        EXPECT_EQ(levels[1], firDbPlain(firs[i], at, fs));
        EXPECT_EQ(levels[2], firDbPlain(firs[i], scan.back(), fs));
      }
}

namespace {

RunResult runTool(const TempDir& dir, const std::string& args) { return runIn(dir, AUTOEQ_PROGRAM, args); }

// The level of an FIR at f (a direct sum, in long double).
double firDb(const std::vector<double>& h, double f, int fs) {
  std::complex<long double> acc = 0;
  for (std::size_t n = 0; n < h.size(); ++n)
    acc += static_cast<long double>(h[n]) * std::polar(1.0L, -2.0L * 3.14159265358979323846L * f * n / fs);
  return 20 * std::log10(static_cast<double>(std::abs(acc)));
}

}  // namespace

TEST(EqProgram, EveryRateWrittenHoldsTheLimits) {
  // The built-in room for three equaliser rates: the sections of biquads.txt and the FIR files,
  // read back and evaluated here, boost by at most --max-boost at every rate (1/768-octave scan,
  // the centres added); the files name the FIR of each rate, and line 1 of bells.txt holds the
  // preamp for the whole chain.
  TempDir dir;
  const RunResult r = runTool(dir, "--formats all --eq-rate 44100,48000,96000 --max-boost 5 --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<int, std::vector<Biquad>> sections;
  int rate = 0;
  for (const std::string& l : linesOf(slurp(dir.file("o/biquads.txt")))) {
    if (l.rfind("rate ", 0) == 0) rate = std::stoi(l.substr(5));
    if (l.rfind("biquad", 0) != 0 || l.find(" standard ") == std::string::npos) continue;
    Biquad b;
    ASSERT_EQ(std::sscanf(l.c_str(), "%*s standard b0=%lf b1=%lf b2=%lf a1=%lf a2=%lf", &b.b0, &b.b1, &b.b2, &b.a1, &b.a2), 5);
    sections[rate].push_back(b);
  }
  ASSERT_EQ(sections.size(), 3u);
  const double preamp = readAsPipewireParamEq(slurp(dir.file("o/bells.txt"))).preamp;
  double chainPeak = 0;
  for (const auto& rs : sections) {
    const int fs = rs.first;
    const ImpulseResponse fir = readImpulseResponse(dir.file("o/fir_" + std::to_string(fs) + ".wav"));
    ASSERT_EQ(fir.fs, fs);
    double bellsPeak = -100, peak = -100;
    for (double f = 1; f < 0.5 * fs; f *= std::pow(2.0, 1.0 / 768)) {
      double level = 0;
      for (const Biquad& b : rs.second) level += sectionLevelDb(b, f, fs);
      bellsPeak = std::max(bellsPeak, level);
      if (f > 5 && f < 22000 && std::fmod(std::log2(f) * 768, 8) < 1) peak = std::max(peak, level + firDb(fir.samples, f, fs));
    }
    EXPECT_LE(bellsPeak, 5 + kRateLimitToleranceDb) << fs;
    EXPECT_LE(peak, 5 + kRateLimitToleranceDb) << fs;
    chainPeak = std::max(chainPeak, peak);
  }
  EXPECT_LE(preamp, -chainPeak + 0.05);
  const ApoConfig apo = readApoConfig(slurp(dir.file("o/config.txt")));
  EXPECT_EQ(apo.preamp, preamp);
  for (const auto& kv : apo.convolutionByRate) EXPECT_TRUE(exists(dir.file("o/" + kv.second))) << kv.second;
  EXPECT_NE(r.out.find("equaliser rate   96000 Hz: from the fit by at most "), std::string::npos) << r.out;
}

TEST(EqProgram, AnFirResampledToAnotherRateKeepsItsLevel) {
  // The built-in room at 48 kHz with its FIR written at 44.1 and 96 kHz too: each file's level
  // over the band is that of the FIR as cut, and the figures printed say so.
  TempDir dir;
  const RunResult r = runTool(dir, "--formats bells,fir --eq-rate 44100,48000,96000 --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<double> cut = readImpulseResponse(dir.file("o/fir_48000.wav")).samples;
  for (int fs : {44100, 96000}) {
    const std::vector<double> fir = readImpulseResponse(dir.file("o/fir_" + std::to_string(fs) + ".wav")).samples;
    double worst = 0;
    for (double f = 25; f < 18000; f *= std::pow(2.0, 1.0 / 12))
      worst = std::max(worst, std::abs(firDb(fir, f, fs) - firDb(cut, f, 48000)));
    EXPECT_LT(worst, 0.1) << fs;
  }
  const std::size_t at = r.out.find("equaliser rate   96000 Hz: from the fit by at most ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_LT(std::stod(r.out.substr(at + 51)), 0.5) << r.out.substr(at, 120);
}

TEST(EqProgram, ADeviceShelfPipewireCannotTakeLeavesTheDropInOutOfAll) {
  // A broad treble rise, which generic-10 fits with shelves of Q 0.4 - 0.7 (a bass rise is now
  // fitted with peaking bands: the room's bass gets no boost that is no broad deficit, and a shelf
  // with the bands beside it needs one): "all" and the default set write everything else with a
  // note; pipewire named on its own is refused.
  TempDir dir;
  std::ofstream text(dir.file("bass.txt"));
  for (int k = 0; k <= 240; ++k) {
    const double f = 20 * std::pow(2.0, k / 24.0);
    text << f << ' ' << 7 / (1 + (6000 / f) * (6000 / f)) << '\n';
  }
  text.close();
  for (const char* formats : {"all", "default"}) {
    const RunResult r = runTool(dir, std::string("bass.txt --eq generic-10 --formats ") + formats + " --out o");
    ASSERT_EQ(r.status, 0) << formats << r.err;
    const std::string bells = slurp(dir.file("o/bells.txt"));
    EXPECT_TRUE(bells.find(" LSC ") != std::string::npos || bells.find(" HSC ") != std::string::npos) << bells;
    EXPECT_FALSE(exists(dir.file("o/pipewire-ameq.conf"))) << formats;
    EXPECT_NE(r.err.find("pipewire-ameq.conf is not written"), std::string::npos) << r.err;
  }
  const RunResult named = runTool(dir, "bass.txt --eq generic-10 --formats bells,pipewire --out p");
  EXPECT_NE(named.status, 0);
  EXPECT_NE(named.err.find("fixed slope of Q 0.7071"), std::string::npos) << named.err;
  EXPECT_FALSE(exists(dir.file("p/bells.txt")));
}

TEST(EqProgram, WholeChainPreampAndJsonOnStandardOutput) {
  // No bells, an FIR: the preamp of line 1 covers the FIR's boost (0.8 dB on the built-in room, where
  // nothing is boosted on its droops or beside its nulls); the JSON alone on standard output.
  TempDir dir;
  const RunResult r = runTool(dir, "--bells 0 --json - --formats bells,fir --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bells = slurp(dir.file("o/bells.txt"));
  const double preamp = readAsPipewireParamEq(bells).preamp;
  EXPECT_LT(preamp, -0.5) << bells;
  EXPECT_EQ(bells.find("Filter"), std::string::npos);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
  EXPECT_NE(r.out.find("\"preamp_written\": {\"db\": " + exactNumber(preamp)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"eq_rates\": ["), std::string::npos);
  EXPECT_NE(r.err.find("  fit error "), std::string::npos) << r.err;  // the summary went to standard error
  EXPECT_FALSE(exists(dir.file("-")));
  if (std::string(AUTOEQ_PYTHON) != "") {
    std::ofstream(dir.file("out.json")) << r.out;
    EXPECT_EQ(std::system(("'" AUTOEQ_PYTHON "' -m json.tool '" + dir.file("out.json") + "' >/dev/null").c_str()), 0);
  }
}

TEST(EqProgram, BadFormatsAndRatesAreRefused) {
  TempDir dir;
  const RunResult f = runTool(dir, "--formats bells,foo");
  EXPECT_EQ(f.status, 2);
  EXPECT_EQ(f.err.rfind("ameq-autoeq: --formats: 'foo' is not a format", 0), 0u) << f.err;
  const RunResult r = runTool(dir, "--eq-rate 44100,4x");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ameq-autoeq: --eq-rate: '4x' is not a sample rate in Hz (8000 .. 768000)\n");
}

// ---- Device profiles ------------------------------------------------------------------------

TEST(Profiles, BuiltInsAndTheFileForm) {
  for (const std::string& name : builtInProfileNames()) {
    const DeviceProfile p = loadProfile(name);
    EXPECT_FALSE(p.gain.empty()) << name;
    EXPECT_FALSE(p.rates.empty()) << name;
  }
  const DeviceProfile board = loadProfile("dsp-board");
  ASSERT_GT(board.fc.values().size(), 590u);  // 20 Hz .. 20 kHz in 1/60 octave: 599 values
  EXPECT_NEAR(board.fc.values()[60], 40, 0.005);
  EXPECT_TRUE(board.fc.accepts(board.fc.values()[123]));
  EXPECT_FALSE(board.fc.accepts(board.fc.values()[123] + 0.01));
  EXPECT_EQ(loadProfile("graphic-31").filters, 31);

  const DeviceProfile f = parseProfile("# a car head unit\nname = head unit\nfilters = 5\ntypes = PK, HSC\n"
                                       "fc = list 50, 100, 200, 400, 800, 1600, 3200  # its sliders\ngain = -10 .. 10 step 2\n"
                                       "q = 0.5 .. 4 octave 1/2\nshelf-q = list 0.707\npreamp = -10 .. 0 step 1\nrates = 44100\n",
                                       "unit.txt");
  EXPECT_EQ(f.name, "head unit");
  EXPECT_EQ(f.filters, 5);
  EXPECT_TRUE(f.highShelf && f.peaking && !f.lowShelf);
  EXPECT_EQ(f.fc.values().size(), 7u);
  EXPECT_EQ(f.gain.values(), (std::vector<double>{-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(f.q.values(), (std::vector<double>{0.5, 0.71, 1, 1.41, 2, 2.83, 4}));
  EXPECT_EQ(f.rates, std::vector<int>{44100});

  const std::vector<std::pair<std::string, std::string>> bad{
      {"gain = -1 .. 1 step 0.5\nfc = 20 .. 200\nq = list 1\n", "p.txt, line 2: not 'LO .. HI step S'"},
      {"gain = -1 .. 1 step 0.5\ncolour = red\n", "p.txt, line 2: unknown key 'colour'"},
      {"types = PK, BP\n", "p.txt, line 1: 'BP' is not a type (PK, LSC, HSC)"},
      {"fc = 20 .. 200 step 1\nq = list 1\n", "p.txt: the profile gives no gain values (gain = ...)"},
      {"gain = -1 .. 1 step 0.5\nbands = 100, 1000\n", "p.txt: a profile with bands needs band-q"},
      {"gain = -1 .. 1 step 0.5\nq = list 0.7071, 1.414\n", "p.txt, line 2: q value 0.7071 cannot be written exactly"},
      {"gain = -1 .. 1 step 0.25\n", "p.txt, line 1: gain value -0.75 cannot be written exactly"}};
  for (const auto& b : bad) {
    try {
      parseProfile(b.first, "p.txt");
      ADD_FAILURE() << b.first;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(b.second, 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(loadProfile("no-such-profile"), InputError);
}

namespace {

// The filters of bells.txt, strictly read, and their written values as the device gets them.
std::vector<EqFilter> writtenFilters(const std::string& text) {
  std::vector<EqFilter> out;
  const std::vector<std::string> lines = linesOf(text);
  int n = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Filter ", 0) != 0) continue;
    const ParsedFilter p = strictFilterLine(lines[i], ++n, "bells.txt");
    EqFilter f;
    f.type = p.type == "PK" ? FilterType::Peaking : p.type == "LSC" ? FilterType::LowShelf : FilterType::HighShelf;
    f.fcHz = p.fc;
    f.gainDb = p.gain;
    f.q = p.q;
    out.push_back(f);
  }
  return out;
}

// The largest summed boost of the standard sections of biquads.txt at each rate (1/768 octave).
std::map<int, double> biquadPeaks(const std::string& text) {
  std::map<int, std::vector<Biquad>> sections;
  int rate = 0;
  for (const std::string& l : linesOf(text)) {
    if (l.rfind("rate ", 0) == 0) rate = std::stoi(l.substr(5));
    Biquad b;
    if (std::sscanf(l.c_str(), "%*s standard b0=%lf b1=%lf b2=%lf a1=%lf a2=%lf", &b.b0, &b.b1, &b.b2, &b.a1, &b.a2) == 5)
      sections[rate].push_back(b);
  }
  std::map<int, double> peaks;
  for (const auto& rs : sections) {
    double peak = 0;
    for (double f = 1; f < 0.5 * rs.first; f *= std::pow(2.0, 1.0 / 768)) {
      double level = 0;
      for (const Biquad& b : rs.second) level += sectionLevelDb(b, f, rs.first);
      peak = std::max(peak, level);
    }
    peaks[rs.first] = peak;
  }
  return peaks;
}

}  // namespace

TEST(Device, EveryValueWrittenIsOnTheDevicesGridAndTheLimitsHold) {
  // The built-in room, and the same with a tilted target (which asks for shelves), on the built-in
  // profiles and a profile file: every filter, type and preamp written is one the device
  // accepts exactly, there are at most as many filters as it has, and the sections at each of its
  // rates hold --max-boost and --max-q.
  TempDir dir;
  std::ofstream(dir.file("unit.txt")) << "name = head unit\nfilters = 6\ntypes = PK, LSC, HSC\n"
                                         "fc = list 25, 40, 63, 100, 160, 250, 400, 630, 1000, 2500, 6300, 16000\n"
                                         "gain = -9 .. 9 step 1.5\nq = list 0.7, 1.4, 2.8, 5.6\nshelf-q = list 0.5, 0.7\n"
                                         "preamp = -12 .. 0 step 3\nrates = 44100, 48000\n";
  int shelves = 0;
  const std::vector<std::pair<std::string, const char*>> runs{{"generic-10", "0"}, {"generic-10", "1.5"},
                                                               {"graphic-10", "0"}, {"graphic-31", "1.5"},
                                                               {"dsp-board", "1.5"}, {"unit.txt", "1.5"}};
  for (const auto& [profile, tilt] : runs) {
      const std::string out = profile + "_" + std::string(tilt);
      const RunResult r = runTool(dir, "--eq " + profile + " --tilt " + tilt + " --max-q 6 --formats bells,camilla,biquads --out " + out);
      ASSERT_EQ(r.status, 0) << profile << r.err;
      const DeviceProfile p = loadProfile(profile == "unit.txt" ? dir.file(profile) : profile);
      const std::string bells = slurp(dir.file(out + "/bells.txt"));
      const std::vector<EqFilter> filters = writtenFilters(bells);
      ASSERT_FALSE(filters.empty()) << profile;
      EXPECT_LE(filters.size(), static_cast<std::size_t>(p.filters)) << profile;
      for (const EqFilter& f : filters) {
        EXPECT_TRUE(onDeviceGrid(f, p)) << profile << ": " << typeCode(f.type) << " " << f.fcHz << " Hz " << f.gainDb
                                        << " dB Q " << f.q;
        EXPECT_LE(f.q, 6.0) << profile;
        shelves += f.type != FilterType::Peaking;
      }
      const double preamp = readAsPipewireParamEq(bells).preamp;
      EXPECT_TRUE(p.preamp.accepts(preamp)) << profile << " " << preamp;
      // CamillaDSP gets the same values, exactly.
      const YamlNode y = parseYaml(slurp(dir.file(out + "/camilladsp.yml")));
      EXPECT_EQ(strictNumber(y.at("filters").at("preamp").at("parameters").at("gain").scalar, "gain"), preamp);
      for (std::size_t i = 0; i < filters.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "filter_%02zu", i + 1);
        const YamlNode& q = y.at("filters").at(name).at("parameters");
        EqFilter f = filters[i];
        f.fcHz = strictNumber(q.at("freq").scalar, name);
        f.gainDb = strictNumber(q.at("gain").scalar, name);
        f.q = strictNumber(q.at("q").scalar, name);
        EXPECT_TRUE(onDeviceGrid(f, p)) << profile << " " << name;
      }
      const std::map<int, double> peaks = biquadPeaks(slurp(dir.file(out + "/biquads.txt")));
      EXPECT_EQ(peaks.size(), p.rates.size()) << profile;
      for (const auto& pk : peaks) {
        EXPECT_LE(pk.second, 6 + kRateLimitToleranceDb) << profile << " at " << pk.first;
        EXPECT_LE(-preamp, pk.second + 3 + 1e-9) << profile;  // the preamp's step is at most 3 dB here
        EXPECT_GE(-preamp, pk.second - 1e-9) << profile;
      }
      EXPECT_NE(r.out.find("quantising costs"), std::string::npos) << r.out;
    }
  EXPECT_GT(shelves, 0);  // the tilted target takes a shelf somewhere
}

TEST(EqProgram, AnFirThatBreaksTheLimitAtAnotherRateIsLoweredThere) {
  // A 44.1 kHz impulse response: the FIR is held at 44.1 kHz, where fir.wav is written; as cut at
  // 48 kHz, with the bells, it boosts by a little more than --max-boost, so fir_48000.wav is that
  // FIR lowered by the excess (a note says by how much), and bells plus FIR hold the limit there.
  // The whole band at fine resolution (--kind headphone) asks for the FIR that boosts the most.
  TempDir dir;
  ASSERT_EQ(std::system(("cp '" AUTOEQ_PIN "/inputs/room_44k1.wav' '" + dir.path + "'").c_str()), 0);
  const RunResult r = runTool(dir, "room_44k1.wav --kind headphone --formats bells,fir,biquads --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto note = r.err.find("the FIR at 48000 Hz is lowered by ");
  ASSERT_NE(note, std::string::npos) << r.err;
  const double lowered = std::stod(r.err.substr(note + 34));
  EXPECT_GT(lowered, 0);
  EXPECT_LE(lowered, kFirLoweringMaxDb);
  std::vector<Biquad> at48;
  int rate = 0;
  for (const std::string& l : linesOf(slurp(dir.file("o/biquads.txt")))) {
    if (l.rfind("rate ", 0) == 0) rate = std::stoi(l.substr(5));
    Biquad b;
    if (rate == 48000 &&
        std::sscanf(l.c_str(), "%*s standard b0=%lf b1=%lf b2=%lf a1=%lf a2=%lf", &b.b0, &b.b1, &b.b2, &b.a1, &b.a2) == 5)
      at48.push_back(b);
  }
  ASSERT_FALSE(at48.empty());
  const std::vector<double> fir = readImpulseResponse(dir.file("o/fir_48000.wav")).samples;
  double peak = -100;
  for (double f = 10; f < 22000; f *= std::pow(2.0, 1.0 / 96)) {
    double level = firDb(fir, f, 48000);
    for (const Biquad& b : at48) level += sectionLevelDb(b, f, 48000);
    peak = std::max(peak, level);
  }
  EXPECT_LE(peak, 6 + kRateLimitToleranceDb);
  EXPECT_GT(peak, 5.5);  // lowered by the excess only
}

TEST(Device, ARoomsDeviceFitKeepsTheRoomsRules) {
  // A generated room at its main seat with the 31-band graphic: above the transition the device's
  // EQ follows the broad balance the library's bells correct (not the seat's reflections), and it
  // puts no boost into the nulls left alone.
  const RoomModel room = standardRoom();
  Measurement m;
  m.description = "seat";
  m.fs = 48000;
  m.ir = seatResponse(room, mainSeat(room), 0, m.fs, 24000);
  const PassConfig cfg;
  const PassResult r = runPass(m, cfg, nullptr);
  ASSERT_GT(r.transitionHz, 0);
  ASSERT_FALSE(r.nulls.empty());
  const DeviceFit fit = fitToDevice(r, cfg, loadProfile("graphic-31"), {44100, 48000});
  double above = 0, inNulls = -100;
  for (std::size_t k = 1; k < r.freqHz.size(); ++k) {
    const double f = r.freqHz[k];
    if (f > 1.5 * r.transitionHz && f < 0.8 * r.bandHi) above = std::max(above, std::fabs(fit.eqDb[k] - r.bellsEqDb[k]));
    for (const Null& z : r.nulls)
      if (f >= z.loHz && f <= z.hiHz) inNulls = std::max(inNulls, fit.eqDb[k]);
  }
  // Before the device fit took the pass's correction: 4.7 dB from the bells above, +5.7 dB in a null.
  EXPECT_LT(above, 2.0);
  EXPECT_LT(inNulls, 1.0);  // fixed-Q bands beside a null add their skirts to the bells' 0.5 dB
}

TEST(Device, AGraphicFitBoostsNoRollOffBelowTheBand) {
  // The generated seat's high-pass with the band from 30 Hz: the 20 and 25 Hz bands lie below it,
  // on the slope; the summed bands stay under the pass's boost cap there as inside the band (the
  // nulls have their own rule, above).
  const RoomModel room = standardRoom();
  Measurement m;
  m.description = "seat";
  m.fs = 48000;
  m.ir = seatResponse(room, mainSeat(room), 0, m.fs, 24000);
  PassConfig cfg;
  cfg.bandLo = 30;
  const PassResult r = runPass(m, cfg, nullptr);
  const DeviceProfile graphic = loadProfile("graphic-31");
  const DeviceFit fit = fitToDevice(r, cfg, graphic, {48000});
  double over = -100, at = 0;
  for (std::size_t k = 1; k < r.freqHz.size(); ++k) {
    const double f = r.freqHz[k];
    const bool inNull = std::any_of(r.nulls.begin(), r.nulls.end(), [f](const Null& z) { return f >= z.loHz && f <= z.hiHz; });
    if (!inNull && f >= graphic.bands.front() && f <= r.bandHi && fit.eqDb[k] - r.boostCapDb[k] > over)
      over = fit.eqDb[k] - r.boostCapDb[k], at = f;
  }
  EXPECT_LT(r.boostCapDb[r.freqHz.size() * 20 / 24000], 1.0) << "20 Hz lies on the slope";
  EXPECT_LE(over, 0.3) << at << " Hz";
}
