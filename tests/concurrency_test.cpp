// Exports running at the same time on several threads, for the ThreadSanitizer build: a mixed
// workload after warm-up, the first transforms of fresh sizes racing to build their tables, and the
// nine pieces of one smoothing on nine threads. Every result must equal, bit for bit, the result of
// the same call made alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ameq.h"
#include "support/arrays.h"

namespace {

using ameq::test::bitEqual;
using ameq::test::randomArray;
using ameq::test::sentinelArray;

// Starts every thread's work at about the same moment.
class StartLine {
 public:
  // The count must equal the number of arrive() calls to come. With one caller fewer, the count
  // never reaches zero and the others spin for good.
  explicit StartLine(int threads) : waiting_(threads) {}
  // Each caller takes itself off the count, then waits until nobody is missing. The count stays at
  // zero afterwards, so one StartLine serves a single start.
  void arrive() {
    // The atomic decrement makes sure that no two arrivals are lost in one another. The yield in
    // the loop lets threads that have not arrived get a processor when there are fewer cores than
    // threads.
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

// Calls work(0) to work(threads - 1), each on its own thread, and returns when all have finished.
// One Work object is shared by reference between the threads, so whatever it writes must be atomic
// or separate for each t.
template <typename Work>
void runOnThreads(int threads, Work work) {
  StartLine start(threads);
  std::vector<std::thread> pool;
  // t is captured by value because the loop changes it while earlier threads already run. start
  // and work are captured by reference, which holds up because the joins below come before either
  // goes out of scope.
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      start.arrive();
      work(t);
    });
  for (auto& th : pool) th.join();
}

// Every int32_t has an exact double, so comparing the bits of the doubles is as strict as
// comparing the integers. The count goes last, which makes a differing return value show up as a
// mismatch too.
std::vector<double> asDoubles(const std::vector<int32_t>& v, int32_t count) {
  std::vector<double> d(v.begin(), v.end());
  d.push_back(count);
  return d;
}

// The shared, read-only inputs of the workload.
struct Inputs {
  static constexpr int32_t kN = 4096;
  // Bins 0 to kN / 2 inclusive, the non-redundant half of a real signal's spectrum: 4096 / 2 + 1 =
  // 2049.
  static constexpr int32_t kHalf = kN / 2 + 1;
  std::vector<double> signal = randomArray(kN, 1);
  std::vector<double> other = randomArray(kN, 2);
  std::vector<double> cpx = randomArray(2 * kN, 3);
  std::vector<double> levels = randomArray(kHalf, 4, -20, 6);
  std::vector<double> phases = randomArray(kHalf, 5, -3, 3);
  std::vector<double> mags = randomArray(kHalf, 6, 0.1, 2);
  std::vector<double> freq, phi, trig;
  std::vector<float> track = std::vector<float>(20000);
  // The member initialisers have run before this body, so track already has its 20000 elements and
  // the three empty vectors can be appended to. After construction the threads just read, which is
  // why they need no lock on these arrays.
  Inputs() {
    for (int32_t k = 0; k < kHalf; ++k) {
      // Bins are 48000 / 4096 = 11.71875 Hz apart, and w is the same frequency in radians per
      // sample. Bin 1024 gives f = 12000 and w = pi / 2; the last bin, 2048, gives 24000 and pi.
      const double f = k * 48000.0 / kN, w = 2 * 3.141592653589793 * f / 48000;
      freq.push_back(f);
      // The squared sine of half the angle runs from 0 at bin 0 to 1 at the last bin.
      phi.push_back(std::sin(w / 2) * std::sin(w / 2));
      // Four values per bin, so bin k starts at trig[4 * k]. The order cos w, cos 2w, sin w, sin
      // 2w is part of the layout.
      for (double t : {std::cos(w), std::cos(2 * w), std::sin(w), std::sin(2 * w)}) trig.push_back(t);
    }
    for (std::size_t i = 0; i < track.size(); ++i) track[i] = static_cast<float>(std::sin(0.01 * i));
  }
};

using Job = std::function<std::vector<double>(const Inputs&)>;

// One call of each kind of export: transforms of several sizes (sharing the table cache), exports
// that run transforms inside, and ones that keep no state at all.
std::vector<std::pair<std::string, Job>> mixedJobs() {
  // The lambdas capture by value, so the jobs stay usable after this function has returned. Each
  // job allocates its own work and output arrays on every call; between threads it shares just the
  // const inputs and whatever the library itself keeps.
  const int32_t N = Inputs::kN, H = Inputs::kHalf;
  return {
      {"cFFT", [=](const Inputs& in) {
         std::vector<double> work(2 * N), out(2 * N);
         cFFT(in.cpx.data(), N, work.data(), out.data(), N, 0);
         return out;
       }},
      {"cdFFT", [=](const Inputs& in) {
         std::vector<double> a(N), b(N);
         // N / 2 = 2048 complex values use up 4096 of the doubles in cpx, and each of the two
         // spectra takes 2 * 2048 = N doubles.
         cdFFT(in.cpx.data(), N / 2, a.data(), b.data(), N / 2, 0);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }},
      {"rFFT+rIFFT", [=](const Inputs& in) {
         std::vector<double> spectrum(2 * N), work(2 * N), back(N);
         // The final 1 asks for the half spectrum, bins 0 to N / 2, which is all that rIFFT reads.
         rFFT(in.signal.data(), N, spectrum.data(), N, 1);
         rIFFT(spectrum.data(), work.data(), back.data(), N);
         return back;
       }},
      {"rPSD", [=](const Inputs& in) {
         // A 1024-point transform has 1024 / 2 + 1 = 513 bins, and its spectrum buffer needs two
         // doubles per point.
         std::vector<double> spectrum(2 * 1024), psd(513), db(513);
         rPSD(in.signal.data(), spectrum.data(), psd.data(), db.data(), 1024);
         return db;
       }},
      {"fdConv", [=](const Inputs& in) {
         // A linear convolution of 3000 and 1000 samples has 3999 values, so 4096 leaves room. The
         // vector starts as zeros, which gives elements that a call leaves alone the same value in
         // every run.
         std::vector<double> out(4096);
         fdConv(in.signal.data(), 3000, in.other.data(), 1000, out.data());
         return out;
       }},
      {"fdDeconv", [=](const Inputs& in) {
         std::vector<double> out(N);
         fdDeconv(in.signal.data(), in.other.data(), out.data(), 1e-3, N);
         return out;
       }},
      {"fdMinimumPhase", [=](const Inputs& in) {
         std::vector<double> out(N);
         fdMinimumPhase(in.mags.data(), out.data(), N);
         return out;
       }},
      {"fdMagnPhaseToTd", [=](const Inputs& in) {
         std::vector<double> out(1000);
         fdMagnPhaseToTd(in.levels.data(), in.phases.data(), out.data(), 1000, 200, N);
         return out;
       }},
      {"fdInterpolateMeasure", [=](const Inputs& in) {
         std::vector<double> out(N);
         // The frequency pointer starts one entry in, so the first point lies at 11.71875 Hz
         // instead of 0, where a logarithm would have no value.
         fdInterpolateMeasure(in.freq.data() + 1, in.levels.data(), in.phases.data(), 500, out.data(), N, 48000);
         return out;
       }},
      {"fdAeqFirCut", [=](const Inputs& in) {
         std::vector<double> fir(512), db(H), ph(H);
         const int32_t lead = fdAeqFirCut(in.levels.data(), in.phases.data(), fir.data(), db.data(), ph.data(),
                                          512, 2, 0, N);
         // The returned number travels as element 512, behind the filter, so that it is compared
         // along with it.
         fir.push_back(lead);
         return fir;
       }},
      {"fdHannSmoothing", [=](const Inputs& in) {
         std::vector<double> out(H);
         fdHannSmoothing(in.mags.data(), out.data(), 1.0 / 3, 1, 0, 0, 48000, N);
         return out;
       }},
      {"fdCpxRectSmoothing", [=](const Inputs& in) {
         std::vector<double> re(H), im(H);
         fdCpxRectSmoothing(in.levels.data(), in.phases.data(), re.data(), im.data(), 0.5, 0, 100, 20000, 48000, N);
         // Both parts go into one vector, so a difference in either fails the job.
         re.insert(re.end(), im.begin(), im.end());
         return re;
       }},
      {"MixingTimeMs", [=](const Inputs& in) {
         return std::vector<double>{static_cast<double>(MixingTimeMs(in.signal.data(), 10, 48000, N))};
       }},
      {"fdNormalizeMagn+fdSegmentedTarget", [=](const Inputs& in) {
         // Works on a copy because both calls below write into the curve, while the shared inputs
         // must stay constant. The second call continues from what the first one left, so their
         // order is part of the result.
         std::vector<double> curve = in.levels;
         fdNormalizeMagn(curve.data(), H);
         const double lo[] = {100, 2000}, hi[] = {1000, 8000}, slope[] = {-1, 2};
         fdSegmentedTarget(lo, hi, slope, 2, in.freq.data(), curve.data(), H);
         return curve;
       }},
      {"bells", [=](const Inputs& in) {
         // Copies again, for the same reason: the filter and the bell change x and corr in place.
         std::vector<double> x = in.signal, corr = in.levels, phase(H);
         const int32_t f[] = {100, 1000, 8000}, g[] = {40, 20, 35}, q[] = {10, 30, 50};
         tdIirBellFiltering(f, g, q, 3, x.data(), N, 48000);
         // Fixed starting values keep the compared vector well defined even if a call leaves one
         // of them untouched.
         int32_t qIdx = -1, peak = -1, centre = -1;
         const double score = fdAeqIirFindBellQ(200, corr.data(), in.phi.data(), 1000, 40, &qIdx, 100, 48000, H);
         const int32_t runs = fdAeqIirFindBellFreq(in.freq.data(), corr.data(), &peak, &centre, H);
         // Uses the qIdx that the search above stored, and changes corr, so it has to follow both
         // searches.
         fdAeqIirApplyBell(corr.data(), in.phi.data(), in.trig.data(), 1000, 40, qIdx, phase.data(), 48000, H);
         x.insert(x.end(), corr.begin(), corr.end());
         x.insert(x.end(), phase.begin(), phase.end());
         // The scalars go behind the three arrays, giving 4096 + 2049 + 2049 + 5 = 8199 elements.
         for (double v : {score, double(qIdx), double(runs), double(peak), double(centre)}) x.push_back(v);
         return x;
       }},
      {"plots", [=](const Inputs& in) {
         std::vector<int32_t> x(H), y(H), tx(20000), ty(20000);
         std::vector<double> logf(H);
         // ComputePlotXY below takes the logarithmic frequencies, so they have to be filled in
         // first.
         FreqLog(in.freq.data(), logf.data(), H);
         const int32_t n = ComputePlotXY(1, 0, logf.data(), 300, 0, 0, 0, in.levels.data(), H, 4, 400, 0,
                                         x.data(), y.data());
         const int32_t t = ComputeTrackPlotXY(1e-3f, 100, 0, 0, 1500, in.track.data(), 20000, 0, 300, 0,
                                              tx.data(), ty.data());
         // The full arrays go in, not just the first n or t entries. Their tails are zeros from
         // construction, so a stray write behind the reported count is seen as well.
         std::vector<double> r = asDoubles(x, n), s = asDoubles(tx, t);
         r.insert(r.end(), s.begin(), s.end());
         return r;
       }},
  };
}

TEST(Concurrency, MixedWorkloadAfterWarmUpGivesTheBitsOfSingleCalls) {
  const Inputs inputs;
  const auto jobs = mixedJobs();
  // Warm-up on this thread: builds every table and gives the reference results.
  std::vector<std::vector<double>> reference;
  // Runs before any other thread exists. The references are therefore free of races, and the
  // threaded part meets tables that are already in place.
  for (const auto& job : jobs) reference.push_back(job.second(inputs));

  constexpr int kThreads = 4, kRounds = 2;
  std::atomic<int> mismatches{0};
  // One string per thread, sized up front: each thread assigns to its own element and needs no
  // lock. If several jobs fail on a thread, the name of the last one remains.
  std::vector<std::string> failed(kThreads);
  runOnThreads(kThreads, [&](int t) {
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        // With 16 jobs, threads 0 to 3 begin at jobs 0, 5, 10 and 15 and wrap round, so different
        // exports overlap while each thread still runs all of them in every round.
        const std::size_t j = (i + static_cast<std::size_t>(t) * 5) % jobs.size();  // threads out of step
        if (!bitEqual(jobs[j].second(inputs), reference[j])) {
          mismatches.fetch_add(1);
          failed[t] = jobs[j].first;
        }
      }
    }
  });
  // Checked after the join, on the main thread; the workers only record what they find.
  EXPECT_EQ(mismatches.load(), 0);
  for (const auto& name : failed) EXPECT_EQ(name, "");
}

TEST(Concurrency, FirstTransformsOfFreshSizesRaceSafely) {
  // Sizes no other call in this process has used: every thread may build the tables at once.
  const std::vector<int32_t> sizes = {1 << 15, 1 << 14, 1 << 13};
  const std::vector<double> signal = randomArray(1 << 15, 7);
  constexpr int kThreads = 6;
  // The outer vector has its final size before the threads start, so each push_back touches
  // nothing but that thread's own inner vector.
  std::vector<std::vector<std::vector<double>>> results(kThreads);
  runOnThreads(kThreads, [&](int t) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Thread 0 starts with 32768, thread 1 with 16384 and thread 2 with 8192, then it repeats.
      // With six threads, two of them meet on each size at the start.
      const int32_t n = sizes[(i + static_cast<std::size_t>(t)) % sizes.size()];
      std::vector<double> spectrum(2 * n), work(2 * n), back(n), cwork(2 * n), cout(2 * n);
      rFFT(signal.data(), n, spectrum.data(), n, 0);
      rIFFT(spectrum.data(), work.data(), back.data(), n);
      // Half the transform length as input: n / 2 complex values are n doubles, which for the
      // largest size is exactly the 32768 that signal holds. The transform fills the rest with
      // zeros.
      cFFT(signal.data(), n / 2, cwork.data(), cout.data(), n, 1);
      spectrum.insert(spectrum.end(), back.begin(), back.end());
      spectrum.insert(spectrum.end(), cout.begin(), cout.end());
      results[t].push_back(spectrum);
    }
  });
  // Each size again, alone, with its tables in place.
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // The rotation must match the one in the threads, since results[t][i] is in the order in
      // which thread t worked.
      const int32_t n = sizes[(i + static_cast<std::size_t>(t)) % sizes.size()];
      std::vector<double> spectrum(2 * n), work(2 * n), back(n), cwork(2 * n), cout(2 * n);
      rFFT(signal.data(), n, spectrum.data(), n, 0);
      rIFFT(spectrum.data(), work.data(), back.data(), n);
      cFFT(signal.data(), n / 2, cwork.data(), cout.data(), n, 1);
      spectrum.insert(spectrum.end(), back.begin(), back.end());
      spectrum.insert(spectrum.end(), cout.begin(), cout.end());
      // One comparison covers the spectrum, the signal transformed back and the complex output, 5
      // * n doubles together.
      EXPECT_TRUE(bitEqual(results[t][i], spectrum)) << "thread " << t << ", size " << n;
    }
  }
}

// The nine pieces of one smoothing, each on its own thread, into the same output arrays.
struct PieceCase {
  const char* name;
  // False for the smoothings with a single output. Their lambdas ignore the second input and
  // output, and the test then skips the imaginary array.
  bool complex;
  // Plain function pointers suffice because the lambdas in the table capture nothing.
  void (*whole)(const double*, const double*, double*, double*, bool fullBand);
  void (*piece)(const double*, const double*, double*, double*, bool fullBand, int32_t part);
};

constexpr int32_t kSmoothN = 8192;
constexpr std::size_t kSmoothBins = kSmoothN / 2 + 1;

// Within a row both lambdas must pass the same width, band and size, otherwise the pieces could
// not add up to the whole.
const PieceCase kPieceCases[] = {
    {"Hann", false,
     [](const double* re, const double*, double* o, double*, bool full) {
       fdHannSmoothing(re, o, 1.0 / 3, full, 50, 20000, 48000, kSmoothN);
     },
     [](const double* re, const double*, double* o, double*, bool full, int32_t p) {
       fdpHannSmoothing(re, o, 1.0 / 3, full, 50, 20000, 48000, p, kSmoothN);
     }},
    {"Rect", false,
     [](const double* re, const double*, double* o, double*, bool full) {
       fdRectSmoothing(re, o, 1.0, full, 50, 20000, 48000, kSmoothN);
     },
     [](const double* re, const double*, double* o, double*, bool full, int32_t p) {
       fdpRectSmoothing(re, o, 1.0, full, 50, 20000, 48000, p, kSmoothN);
     }},
    {"CpxHann", true,
     [](const double* re, const double* im, double* o, double* oi, bool full) {
       fdCpxHannSmoothing(re, im, o, oi, 0.5, full, 50, 20000, 48000, kSmoothN);
     },
     [](const double* re, const double* im, double* o, double* oi, bool full, int32_t p) {
       fdpCpxHannSmoothing(re, im, o, oi, 0.5, full, 50, 20000, 48000, p, kSmoothN);
     }},
    {"CpxRect", true,
     [](const double* re, const double* im, double* o, double* oi, bool full) {
       fdCpxRectSmoothing(re, im, o, oi, 1.0 / 6, full, 50, 20000, 48000, kSmoothN);
     },
     [](const double* re, const double* im, double* o, double* oi, bool full, int32_t p) {
       fdpCpxRectSmoothing(re, im, o, oi, 1.0 / 6, full, 50, 20000, 48000, p, kSmoothN);
     }},
};

TEST(Concurrency, NinePiecesOnNineThreadsGiveTheWholeBand) {
  const std::vector<double> re = randomArray(kSmoothBins, 8, 0, 2), im = randomArray(kSmoothBins, 9, -1, 1);
  for (const PieceCase& c : kPieceCases) {
    for (bool full : {false, true}) {
      // Both sides start from the same sentinels, so bins that the whole call leaves alone have to
      // be left alone by the pieces as well.
      std::vector<double> wholeRe = sentinelArray(kSmoothBins), wholeIm = sentinelArray(kSmoothBins);
      c.whole(re.data(), im.data(), wholeRe.data(), wholeIm.data(), full);
      for (int round = 0; round < 2; ++round) {
        // New arrays for each round; with old ones, a piece that wrote nothing could pass on the
        // values of the round before.
        std::vector<double> outRe = sentinelArray(kSmoothBins), outIm = sentinelArray(kSmoothBins);
        // The thread number doubles as the part number, 0 to 8. All nine write into the same two
        // arrays without a lock, so no two parts may touch the same element.
        runOnThreads(9, [&](int part) { c.piece(re.data(), im.data(), outRe.data(), outIm.data(), full, part); });
        EXPECT_TRUE(bitEqual(outRe, wholeRe)) << c.name << (full ? " full band" : " band");
        if (c.complex) {
          EXPECT_TRUE(bitEqual(outIm, wholeIm)) << c.name << (full ? " full band" : " band");
        }
      }
    }
  }
}

}  // namespace
