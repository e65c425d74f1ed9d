// Batch throughput of the auto-EQ host program: measurements fitted per second by the batch
// runner with one worker and with more, each fit the whole pass (analysis, bells, FIR) of a
// generated room impulse response read from a WAV file, its folder (bells, FIR, curves, plot)
// written as one set. Run with --benchmark_counters_tabular=true; the ratio to one worker is the speed-up.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "output/bell_text.h"
#include "output/wav_out.h"
#include "output_set.h"
#include "output/render.h"
#include "pass/pass.h"
#include "input/room.h"
#include "io/wav_io.h"

using namespace autoeq;

namespace {

struct Files {
  std::string dir;
  std::vector<BatchJob> jobs;
  ~Files() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// Two measurements per core (at least 8): the three generated rooms with different leads.
void fill(Files& out) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ameq-batch-bench.XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  out.dir = buf.data();
  const unsigned n = std::max(8u, 2 * std::thread::hardware_concurrency());
  std::vector<std::string> inputs;
  for (unsigned i = 0; i < n; ++i) {
    std::vector<double> x(48 * (i % 7), 0.0);
    const std::vector<double> ir = synthesizeRoom(roomLayout(static_cast<int>(i % 3)), 48000, 24000);
    x.insert(x.end(), ir.begin(), ir.end());
    const std::string path = out.dir + "/m" + std::to_string(i) + ".wav";
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* s = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!s) std::abort();
    sf_write_double(s, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(s);
    inputs.push_back(path);
  }
  out.jobs = planBatch(inputs, out.dir + "/out");
}

const Files& files() {
  static Files f;
  static const bool ready = (fill(f), true);
  (void)ready;
  return f;
}

FitSummary fitOne(const BatchJob& job) {
  ImpulseResponse ir = readImpulseResponse(job.input);
  Measurement m;
  m.description = job.input;
  m.fs = ir.fs;
  m.ir = std::move(ir.samples);
  const PassResult r = runPass(m, PassConfig(), nullptr);
  // The folder the program writes for it, as one set.
  OutputSet set(job.outDir);
  set.prepare();
  set.write("bells.txt", formatBellFile(r.bells, r.fs, preampFor(r.bellPeakDb)));
  if (!r.fir.empty()) set.write("fir.wav", floatWavBytes(r.fir, r.fs));
  set.write("response.csv", renderCsv(r));
  set.write("response.svg", renderSvg(r, job.input));
  set.commit();
  FitSummary f;
  f.bells = static_cast<int>(r.bells.size());
  f.rmsBefore = r.rmsBefore;
  f.rmsAfter = r.rmsAfter;
  return f;
}

void BM_Batch(benchmark::State& state) {
  const Files& f = files();
  std::size_t done = 0;
  for (auto _ : state) {
    const BatchReport report = runBatch(f.jobs, fitOne, static_cast<int>(state.range(0)), nullptr);
    if (report.failed) state.SkipWithError("a fit failed");
    done += f.jobs.size();
  }
  state.counters["measurements_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["workers"] = static_cast<double>(state.range(0));
}

void workerCounts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int w = 1; w < cores; w *= 2) b->Arg(w);
  b->Arg(cores);
}

BENCHMARK(BM_Batch)->Apply(workerCounts)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
