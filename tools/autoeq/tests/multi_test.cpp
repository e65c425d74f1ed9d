// Several measurements: averaging in each domain, alignment on the direct sound, the average's
// per-position report, and the batch runner with its summary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "several/align.h"
#include "several/average.h"
#include "batch.h"
#include "errors.h"
#include "pass/pass.h"
#include "several/positions.h"
#include "input/room.h"
#include "temp_dir.h"

using namespace autoeq;

namespace {

// ---- averaging -------------------------------------------------------------------------------

// The weighted mean of levels in each domain, computed directly in long double.
long double directAverage(const std::vector<double>& levels, const std::vector<double>& w, AverageDomain d) {
  // The weights are divided by their own sum here, so callers pass them unnormalised. They must
  // not sum to zero, or each term becomes a division by zero.
  long double sum = 0, wsum = 0;
  for (double x : w) wsum += x;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const long double wi = w[i] / wsum, L = levels[i];
    switch (d) {
      case AverageDomain::Db: sum += wi * L; break;
      // A level of L dB is the amplitude 10^(L/20) or the power 10^(L/10). The sum is taken in
      // that domain and turned back to dB by the matching factor of 20 or 10 below.
      case AverageDomain::Amplitude: sum += wi * std::pow(10.0L, L / 20); break;
      case AverageDomain::Power: sum += wi * std::pow(10.0L, L / 10); break;
    }
  }
  switch (d) {
    case AverageDomain::Db: return sum;
    case AverageDomain::Amplitude: return 20 * std::log10(sum);
    case AverageDomain::Power: return 10 * std::log10(sum);
  }
  // Reached only if d holds none of the three enumerators, since each case above returns.
  return 0;
}

TEST(Average, EachDomainAgainstDirectComputation) {
  // Three positions over five points: a deep null, a peak, levels far apart, equal levels.
  const std::vector<std::vector<double>> curves = {
      {0, -40, 6, -3, 12.5}, {0, 0, -6, -3, -20}, {0, 3, 0, -3, 0.25}};
  for (const std::vector<double>& given : {std::vector<double>{}, std::vector<double>{1, 2, 1},
                                           std::vector<double>{0.2, 0, 5}}) {
    // An empty list means equal weights. averageLevels gets the weights from positionWeights while
    // directAverage gets the raw ones, so the comparison covers the normalisation too: {0.2, 0, 5}
    // sums to 5.2, and its 0 must drop the second curve altogether.
    const std::vector<double> w = positionWeights(given, curves.size());
    const std::vector<double> raw = given.empty() ? std::vector<double>(3, 1.0) : given;
    for (AverageDomain d : {AverageDomain::Db, AverageDomain::Amplitude, AverageDomain::Power}) {
      const std::vector<double> avg = averageLevels(curves, w, d);
      ASSERT_EQ(avg.size(), 5u);
      for (std::size_t k = 0; k < avg.size(); ++k) {
        // One point across the three positions: k = 1 gives {-40, 0, 3}, the deep null beside two
        // ordinary levels.
        const std::vector<double> at = {curves[0][k], curves[1][k], curves[2][k]};
        EXPECT_NEAR(avg[k], static_cast<double>(directAverage(at, raw, d)), 1e-12)
            << averageDomainName(d) << " point " << k;
      }
    }
  }
}

TEST(Average, ClosedFormsAndTheOrderOfTheMeans) {
  // 0 dB and -6.0206 dB (half the amplitude, a quarter of the power), equal weights.
  const double half = 20 * std::log10(0.5);
  const std::vector<std::vector<double>> two = {{0.0}, {half}};
  // With weights of 0.5 each, the amplitudes 1 and 0.5 average to 0.75 and the powers 1 and 0.25
  // to 0.625. That gives about -3.01 dB for the dB mean, -2.50 dB for amplitude and -2.04 dB for
  // power.
  const std::vector<double> w = positionWeights({}, 2);
  EXPECT_NEAR(averageLevels(two, w, AverageDomain::Db)[0], half / 2, 1e-12);
  EXPECT_NEAR(averageLevels(two, w, AverageDomain::Amplitude)[0], 20 * std::log10(0.75), 1e-12);
  EXPECT_NEAR(averageLevels(two, w, AverageDomain::Power)[0], 10 * std::log10(0.625), 1e-12);
  // A null at one seat pulls the dB mean down most and the power mean least.
  const std::vector<std::vector<double>> null = {{-30}, {0}, {0}};
  const std::vector<double> w3 = positionWeights({}, 3);
  // The dB mean of -30, 0 and 0 is -10 dB. The amplitude mean is (0.032 + 2) / 3, about -3.4 dB,
  // and the power mean (0.001 + 2) / 3, about -1.8 dB.
  const double db = averageLevels(null, w3, AverageDomain::Db)[0];
  const double amp = averageLevels(null, w3, AverageDomain::Amplitude)[0];
  const double pow = averageLevels(null, w3, AverageDomain::Power)[0];
  EXPECT_LT(db, amp);
  EXPECT_LT(amp, pow);
  // Equal curves average to themselves in every domain.
  for (AverageDomain d : {AverageDomain::Db, AverageDomain::Amplitude, AverageDomain::Power})
    EXPECT_NEAR(averageLevels({{-7.5}, {-7.5}}, w, d)[0], -7.5, 1e-12);
}

TEST(Average, DomainsAndWeightsFromTheCommandLine) {
  // Each accepted name differs from the value d holds at that moment, so a parser that returned
  // true without writing d would be caught; "db" therefore comes last, after "amplitude".
  AverageDomain d = AverageDomain::Db;
  EXPECT_TRUE(parseAverageDomain("power", d));
  EXPECT_EQ(d, AverageDomain::Power);
  EXPECT_TRUE(parseAverageDomain("amplitude", d));
  EXPECT_EQ(d, AverageDomain::Amplitude);
  EXPECT_TRUE(parseAverageDomain("db", d));
  EXPECT_EQ(d, AverageDomain::Db);
  EXPECT_FALSE(parseAverageDomain("rms", d));
  EXPECT_FALSE(parseAverageDomain("", d));

  EXPECT_EQ(parseWeights("1,2.5,0"), (std::vector<double>{1, 2.5, 0}));
  const std::vector<double> w = positionWeights({1, 3}, 2);
  EXPECT_DOUBLE_EQ(w[0], 0.25);
  EXPECT_DOUBLE_EQ(w[1], 0.75);
  // In turn: an empty item, a wrong separator, a word, a trailing comma and a NaN. Each must throw
  // rather than be skipped or read as 0.
  for (const char* bad : {"1,,2", "1;2", "a", "1,2,", "nan,1"}) EXPECT_THROW(parseWeights(bad), InputError) << bad;
  // For three positions these are too few weights, a negative one, a sum of zero that could not be
  // normalised, and an infinite one.
  const std::vector<std::vector<double>> refused = {{1, 2}, {1, -1, 1}, {0, 0, 0}, {1, HUGE_VAL, 1}};
  for (const auto& given : refused) EXPECT_THROW(positionWeights(given, 3), InputError);
}

// ---- alignment -------------------------------------------------------------------------------

std::vector<double> room(int layout, int n = 16384) { return synthesizeRoom(roomLayout(layout), 48000, n); }

TEST(Align, ADelayedCopyArrivesThatManySamplesLater) {
  for (int layout : {0, 1, 2}) {
    const std::vector<double> ir = room(layout);
    const std::int32_t at = directSoundArrival(ir);
    // directMs * 48 turns milliseconds into samples at 48 kHz. The arrival may lie up to 3 samples
    // from the nominal time, whereas the shifts below must match exactly.
    EXPECT_NEAR(at, std::lround(roomLayout(layout).directMs * 48), 3) << "layout " << layout;
    for (int delay : {1, 37, 480, 2401}) {
      std::vector<double> later(static_cast<std::size_t>(delay), 0.0);
      // Leading zeros are a pure delay. The odd values 1, 37 and 2401 would expose a detector that
      // works on a coarser grid than single samples.
      later.insert(later.end(), ir.begin(), ir.end());
      EXPECT_EQ(directSoundArrival(later), at + delay) << "layout " << layout << ", delay " << delay;
    }
    // Polarity does not move the arrival.
    std::vector<double> inverted = ir;
    for (double& v : inverted) v = -v;
    EXPECT_EQ(directSoundArrival(inverted), at);
  }
}

TEST(Align, TheEnvelopeNotTheLargestSample) {
  // A Hann-windowed 3 kHz sine burst centred on sample 1000: the sine is 0 there, its largest
  // samples lie a quarter period (4 samples) either side, but its energy peaks at the centre.
  const int centre = 1000, half = 48;
  std::vector<double> x(4096, 0.0);
  for (int n = -half; n <= half; ++n) {
    // The Hann window is 1 at the centre and falls to 0 at n = -48 and n = 48, so the burst joins
    // the surrounding zeros without a step.
    const double w = 0.5 + 0.5 * std::cos(3.141592653589793 * n / half);
    x[static_cast<std::size_t>(centre + n)] = w * std::sin(2 * 3.141592653589793 * 3000.0 * n / 48000);
  }
  std::size_t largest = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > std::fabs(x[largest])) largest = i;
  // Checks the premise first: if the largest sample lay at the centre, a detector that simply
  // picks it would also pass the next line.
  ASSERT_GE(std::abs(static_cast<int>(largest) - centre), 3);
  EXPECT_NEAR(directSoundArrival(x), centre, 1);
}

TEST(Align, TheSpreadOfArrivals) {
  const std::vector<double> ir = room(1);
  std::vector<std::vector<double>> irs;
  // The earliest response is the middle one, so the result can't come from taking the first entry
  // as the reference. The spread is 240 samples, and 240 / 48000 s is 5 ms.
  for (int delay : {96, 0, 240}) {
    std::vector<double> v(static_cast<std::size_t>(delay), 0.0);
    v.insert(v.end(), ir.begin(), ir.end());
    irs.push_back(v);
  }
  // arrivalSpread takes pointers to the responses. They are formed after the loop because a
  // push_back may reallocate irs and leave earlier pointers dangling.
  const ArrivalSpread s = arrivalSpread({&irs[0], &irs[1], &irs[2]}, 48000);
  ASSERT_EQ(s.arrival.size(), 3u);
  EXPECT_EQ(s.arrival[0] - s.arrival[1], 96);
  EXPECT_EQ(s.arrival[2] - s.arrival[1], 240);
  EXPECT_EQ(s.earliest, s.arrival[1]);
  EXPECT_EQ(s.latest, s.arrival[2]);
  EXPECT_DOUBLE_EQ(s.spreadMs, 5.0);
}

// ---- the average of positions ----------------------------------------------------------------

// A frequency response: flat with Gaussian bumps on a log-frequency axis (centre Hz, dB, octaves).
struct Bump {
  // octaves is the standard deviation of the Gaussian: at that distance from hz the bump has
  // fallen to exp(-0.5), about 61%, of db. A 9 dB bump with 0.3 octaves still adds about 5.5 dB at
  // 98 Hz when centred on 80 Hz.
  double hz, db, octaves;
};
// Builds a position that has a frequency response and no impulse response: m.ir stays empty.
// offsetDb shifts the whole curve, and lo and hi limit the range it covers.
PositionInput textPosition(const std::string& name, const std::vector<Bump>& bumps, double offsetDb = 0,
                           double lo = 10, double hi = 24000) {
  PositionInput p;
  p.name = name;
  p.m.description = name;
  p.m.fs = 48000;
  // Steps of 1/24 octave. The repeated multiplication gathers rounding error, so the factor 1.0001
  // keeps a last point that lands a hair above hi.
  for (double f = lo; f <= hi * 1.0001; f *= std::pow(2.0, 1.0 / 24)) {
    double level = offsetDb;
    for (const Bump& b : bumps) {
      const double x = std::log2(f / b.hz) / b.octaves;
      level += b.db * std::exp(-0.5 * x * x);
    }
    p.m.freqHz.push_back(f);
    p.m.levelDb.push_back(level);
    p.m.phaseDeg.push_back(0);
  }
  return p;
}

// The counterpart of textPosition: it fills m.ir and leaves the frequency lists empty. The delay
// is made of zeros in front, so the response is longer than analysisSize(48000) by that many
// samples, and the gain scales it all.
PositionInput irPosition(const std::string& name, int layout, int delay, double gain = 1) {
  PositionInput p;
  p.name = name;
  p.m.fs = 48000;
  p.m.ir.assign(static_cast<std::size_t>(delay), 0.0);
  const std::vector<double> ir = room(layout, analysisSize(48000));
  p.m.ir.insert(p.m.ir.end(), ir.begin(), ir.end());
  for (double& v : p.m.ir) v *= gain;
  return p;
}

// Shared by the position tests, so runs that are compared with each other differ in their inputs,
// weights or domain and not in the settings of the pass.
PassConfig quickConfig() {
  PassConfig cfg;
  cfg.bells = 4;
  cfg.firTaps = 0;
  return cfg;
}

TEST(Positions, ASeatMadeWorseIsShownNotHidden) {
  // Two seats share a 9 dB mode at 80 Hz; the third sits in its null. The bells cut the mode, so
  // the third seat gets worse: its figure and the report must say so.
  const std::vector<PositionInput> in = {
      textPosition("front.txt", {{80, 9, 0.3}, {3000, -4, 0.5}}, 3),
      textPosition("middle.txt", {{80, 9, 0.3}, {3000, -4, 0.5}}, -2),
      textPosition("back.txt", {{80, -9, 0.3}, {3000, -4, 0.5}}, 0)};
  // With the level offsets taken out, the powers at 80 Hz are 7.94, 7.94 and 0.126. Their mean is
  // about 7.3 dB, so the mode survives the average and gets cut although one seat has a null
  // there.
  const AverageRun run = runAveragePass(in, positionWeights({}, 3), AverageDomain::Power, quickConfig(), nullptr);
  ASSERT_EQ(run.positions.size(), 3u);
  ASSERT_FALSE(run.result.bells.empty());
  EXPECT_LT(run.result.rmsAfter, run.result.rmsBefore);
  EXPECT_LT(run.positions[0].rmsAfter, run.positions[0].rmsBefore);
  EXPECT_LT(run.positions[1].rmsAfter, run.positions[1].rmsBefore);
  EXPECT_TRUE(run.positions[2].madeWorse());
  // Seats that differ only in level analyse alike.
  for (std::size_t k = 0; k < run.result.freqHz.size(); k += 997)
    EXPECT_NEAR(run.positions[0].smoothedDb[k], run.positions[1].smoothedDb[k], 1e-9);

  const std::string text = renderPositionReport(run);
  // The later searches start from this offset, which ties the verdict and the figures to the back
  // seat's entry. This relies on the report listing positions in input order.
  const std::size_t back = text.find("back.txt");
  ASSERT_NE(back, std::string::npos) << text;
  EXPECT_NE(text.find("MADE WORSE", back), std::string::npos) << text;
  // If the first match in the whole text is also the first match after "back.txt", no seat listed
  // earlier carries the mark.
  EXPECT_EQ(text.find("MADE WORSE"), text.find("MADE WORSE", back)) << "only the back seat is worse\n" << text;
  EXPECT_NE(text.find("1 of 3 positions"), std::string::npos) << text;
  char figures[64];
  // The figures are formatted from the run itself, so the report must show the values held in
  // positions[2], to two decimals.
  std::snprintf(figures, sizeof figures, "%.2f dB -> %.2f dB", run.positions[2].rmsBefore, run.positions[2].rmsAfter);
  EXPECT_NE(text.find(figures, back), std::string::npos) << text;
}

TEST(Positions, WeightsAndDomainsChangeTheAverage) {
  const std::vector<PositionInput> in = {textPosition("a.txt", {{200, 8, 0.4}}), textPosition("b.txt", {{200, -8, 0.4}}),
                                         textPosition("c.txt", {{1000, 6, 0.4}})};
  const PassConfig cfg = quickConfig();
  // A weight of 0 leaves a position out of the average exactly.
  const AverageRun without = runAveragePass(in, positionWeights({1, 1, 0}, 3), AverageDomain::Db, cfg, nullptr);
  const AverageRun two = runAveragePass({in[0], in[1]}, positionWeights({}, 2), AverageDomain::Db, cfg, nullptr);
  // Compared for exact equality, not within a tolerance: a position of weight 0 must not even add
  // rounding error, nor change which bells are chosen.
  EXPECT_EQ(without.result.smoothedDb, two.result.smoothedDb);
  ASSERT_EQ(without.result.bells.size(), two.result.bells.size());
  for (std::size_t i = 0; i < two.result.bells.size(); ++i) EXPECT_EQ(without.result.bells[i].freqHz, two.result.bells[i].freqHz);
  // +8 and -8 dB cancel in the dB mean; the power mean keeps a peak there.
  const std::size_t at200 = static_cast<std::size_t>(std::lround(200.0 * two.result.nfft / 48000));
  const double flat = two.result.smoothedDb[at200 * 8];  // 1600 Hz: nothing there
  EXPECT_NEAR(two.result.smoothedDb[at200], flat, 0.3);
  // The powers of +8 and -8 dB are 6.31 and 0.158, with a mean of 3.23 or about 5.1 dB. The limit
  // of 3 dB leaves room for the smoothing to lower the peak.
  const AverageRun power = runAveragePass({in[0], in[1]}, positionWeights({}, 2), AverageDomain::Power, cfg, nullptr);
  EXPECT_GT(power.result.smoothedDb[at200] - power.result.smoothedDb[at200 * 8], 3.0);
}

TEST(Positions, ImpulseResponsesAlignedAndMixedWithText) {
  // The same room measured with two delays (both past the analysis window's lead) and levels
  // analyses the same once levelled: the spread is the delays', the level difference the gain's.
  const std::vector<PositionInput> in = {irPosition("a.wav", 1, 480), irPosition("b.wav", 1, 624, 2.0),
                                         textPosition("c.txt", {{120, 5, 0.3}})};
  const AverageRun run = runAveragePass(in, positionWeights({}, 3), AverageDomain::Power, quickConfig(), nullptr);
  EXPECT_EQ(run.impulseCount, 2);
  // 624 - 480 = 144 samples, which is 3 ms at 48 kHz. The text position has no arrival and must
  // not affect the spread.
  EXPECT_DOUBLE_EQ(run.arrivalSpreadMs, 3.0);
  EXPECT_TRUE(run.positions[0].impulse);
  EXPECT_FALSE(run.positions[2].impulse);
  // The arrival is counted from the earliest position, not from the start of the recording, where
  // the added delay alone would be 13 ms.
  EXPECT_DOUBLE_EQ(run.positions[1].arrivalMs, 3.0);
  EXPECT_GT(run.positions[0].mixingTimeMs, 0);
  EXPECT_EQ(run.positions[1].mixingTimeMs, run.positions[0].mixingTimeMs);
  // -1 marks a position with no impulse response to take a mixing time from. The two responses
  // above must agree exactly, whatever their delay and gain.
  EXPECT_EQ(run.positions[2].mixingTimeMs, -1);
  EXPECT_NEAR(run.positions[1].passbandDb - run.positions[0].passbandDb, 20 * std::log10(2.0), 1e-9);
  for (std::size_t k = 1; k < run.result.freqHz.size(); k += 101)
    EXPECT_NEAR(run.positions[0].smoothedDb[k], run.positions[1].smoothedDb[k], 1e-9) << k;
  EXPECT_NE(renderPositionReport(run).find("3.00 ms between the earliest and the latest"), std::string::npos);
}

TEST(Positions, InputsThatDoNotCoverTheBandAreNamed) {
  const PassConfig cfg = quickConfig();
  const std::vector<PositionInput> narrow = {textPosition("wide.txt", {{100, 6, 0.3}}),
                                             textPosition("narrow.txt", {{100, 6, 0.3}}, 0, 50, 15000)};
  const AverageRun run = runAveragePass(narrow, positionWeights({}, 2), AverageDomain::Power, cfg, nullptr);
  // The common band is where all inputs have data, so the narrower file sets both ends. The
  // factors allow 0.1% of slack at each edge.
  EXPECT_GE(run.result.bandLo, 50 * 0.999);
  EXPECT_LE(run.result.bandHi, 15000 * 1.001);
  bool named = false;
  for (const auto& n : run.result.notes) named |= n.find("narrow.txt") != std::string::npos;
  EXPECT_TRUE(named);

  const std::vector<PositionInput> apart = {textPosition("low.txt", {}, 0, 10, 300),
                                            textPosition("high.txt", {}, 0, 2000, 24000)};
  // A try block rather than EXPECT_THROW, because the message must be inspected: it has to name
  // both files. FAIL() reports the case where nothing is thrown.
  try {
    runAveragePass(apart, positionWeights({}, 2), AverageDomain::Power, cfg, nullptr);
    FAIL() << "no common band";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("low.txt"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("high.txt"), std::string::npos) << e.what();
  }
}

// ---- batch -----------------------------------------------------------------------------------

void touch(const std::string& path) { std::ofstream(path) << "x\n"; }

TEST(Batch, InputsFromAFolderOrAList) {
  TempDir dir;
  for (const char* name : {"b.txt", "a.wav", "C.WAV", ".hidden.wav", "notes.md", "x.frd"}) touch(dir.file(name));
  // A directory with a fitting extension, to show that the name alone does not make an input.
  mkdir(dir.file("sub.wav").c_str(), 0777);
  // Extensions match in either case, while hidden files and other types are left out. The order is
  // by character code, which puts "C.WAV" before "a.wav".
  EXPECT_EQ(batchInputs(dir.path),
            (std::vector<std::string>{dir.file("C.WAV"), dir.file("a.wav"), dir.file("b.txt"), dir.file("x.frd")}));

  // Written after the folder check, since its .txt extension would have put it in that listing.
  // Relative entries are resolved against the list's own folder, absolute ones are kept, and
  // sub/one.txt is returned although it was not created.
  std::ofstream(dir.file("list.txt")) << "# measured on Tuesday\n\n  a.wav  \n/abs/m.wav\nsub/one.txt\n";
  EXPECT_EQ(batchInputs(dir.file("list.txt")),
            (std::vector<std::string>{dir.file("a.wav"), "/abs/m.wav", dir.file("sub/one.txt")}));

  TempDir empty;
  touch(empty.file("readme.md"));
  EXPECT_THROW(batchInputs(empty.path), InputError);
  std::ofstream(empty.file("list")) << "# nothing\n";
  EXPECT_THROW(batchInputs(empty.file("list")), InputError);
  EXPECT_THROW(batchInputs(empty.file("missing")), InputError);

  // The folder name is the input's name without directory and extension, numbered when taken. The
  // second "a" becomes "a-2", so the later "a-2.wav" finds its own name in use and becomes
  // "a-2-2"; no two jobs share an output folder.
  const std::vector<BatchJob> jobs = planBatch({"m/a.wav", "n/a.txt", "b", "a-2.wav"}, "out");
  EXPECT_EQ(jobs[0].outDir, "out/a");
  EXPECT_EQ(jobs[1].outDir, "out/a-2");
  EXPECT_EQ(jobs[2].outDir, "out/b");
  EXPECT_EQ(jobs[3].outDir, "out/a-2-2");
}

TEST(Batch, AFailureIsReportedAndTheRestGoOn) {
  std::vector<BatchJob> jobs;
  for (int i = 0; i < 7; ++i) jobs.push_back({"m" + std::to_string(i) + ".wav", "out/m" + std::to_string(i)});
  std::atomic<int> running{0}, most{0};
  // Called from several workers at once, so what it shares is atomic. running counts the jobs now
  // inside, and most keeps the highest count seen.
  auto fit = [&](const BatchJob& job) {
    const int now = ++running;
    // Raises most to now without a lock. A failed exchange reloads m with the current value, so
    // the loop tries again until the store succeeds or another thread has recorded at least as
    // many.
    for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
    }
    // Holds each job open long enough for the jobs to overlap; otherwise too many workers could go
    // unnoticed in most.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Lowered before the throw below, so the failing job does not stay counted as running.
    --running;
    if (job.input == "m3.wav") throw InputError("m3.wav: not an audio file, \"RIFF\" missing");
    FitSummary s;
    // The digit in the input's name becomes the bell count, so a summary attached to the wrong job
    // shows up in the CSV.
    s.bells = static_cast<int>(job.input[1] - '0');
    s.rmsBefore = 4.25;
    s.rmsAfter = 1.5;
    return s;
  };
  std::FILE* progress = std::tmpfile();
  const BatchReport report = runBatch(jobs, fit, 3, progress);
  EXPECT_EQ(report.failed, 1);
  EXPECT_EQ(report.workers, 3);
  // An upper limit and not an equality, because the scheduler need not let three jobs overlap.
  EXPECT_LE(most.load(), 3);
  ASSERT_EQ(report.outcomes.size(), jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Outcomes follow the order of the jobs, whichever finishes first.
    EXPECT_EQ(report.outcomes[i].job.input, jobs[i].input);
    EXPECT_EQ(report.outcomes[i].ok, i != 3);
  }
  // The failed row keeps its output folder but leaves the three figures empty. Its status contains
  // a comma and quotes, so the field is quoted and the inner quotes doubled.
  EXPECT_EQ(renderBatchCsv(report),
            "input,output,bells,rms_before_db,rms_after_db,status\n"
            "m0.wav,out/m0,0,4.250,1.500,ok\n"
            "m1.wav,out/m1,1,4.250,1.500,ok\n"
            "m2.wav,out/m2,2,4.250,1.500,ok\n"
            "m3.wav,out/m3,,,,\"failed: m3.wav: not an audio file, \"\"RIFF\"\" missing\"\n"
            "m4.wav,out/m4,4,4.250,1.500,ok\n"
            "m5.wav,out/m5,5,4.250,1.500,ok\n"
            "m6.wav,out/m6,6,4.250,1.500,ok\n");

  // Back to the start before reading; C also requires a repositioning call between writing to a
  // stream and reading from it.
  std::rewind(progress);
  std::string text;
  for (int c; (c = std::fgetc(progress)) != EOF;) text += static_cast<char>(c);
  std::fclose(progress);
  EXPECT_NE(text.find("m3.wav: failed: m3.wav: not an audio file"), std::string::npos) << text;
  // rfind with position 0 can match only at the start, so this line must come first. With no job
  // finished there is nothing to estimate from, hence the "?".
  EXPECT_EQ(text.rfind("batch: 0 of 7 done, 0 failed, ? left\n", 0), 0u) << text;
  EXPECT_NE(text.find("batch: 1 of 7 done"), std::string::npos) << text;
  EXPECT_NE(text.find("batch: 7 of 7 done, 1 failed, 0 s left"), std::string::npos) << text;
}

TEST(Batch, TimeLeft) {
  // Fractions of a second are rounded away, minutes appear from 60 s and hours from 3600 s: 3725 =
  // 3600 + 2 * 60 + 5. NaN stands for an unknown time and prints as the "?" seen in the first
  // progress line.
  EXPECT_EQ(formatDuration(0.4), "0 s");
  EXPECT_EQ(formatDuration(59.4), "59 s");
  EXPECT_EQ(formatDuration(65), "1:05");
  EXPECT_EQ(formatDuration(3725), "1:02:05");
  EXPECT_EQ(formatDuration(NAN), "?");
}

}  // namespace
