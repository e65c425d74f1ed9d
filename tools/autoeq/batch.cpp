/*
 * Turns a folder or list of measurements into fitted output folders and a summary table. Inputs
 * are gathered first, each is given a distinct output folder, and the plan is checked against the
 * real file system before anything is fitted. The run then shares the jobs among threads through
 * one atomic counter, while a mutex guards the tallies, the progress stream and the stored
 * outcomes. Outcomes keep the order of the jobs, so the rendered summary does not depend on which
 * fit ends first.
 */
#include "batch.h"

#include <ameq.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "errors.h"
#include "input/response_text.h"
#include "output_paths.h"

namespace autoeq {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The dot must belong to the last path component and not start it. Without a slash, slash + 1
// wraps from npos to 0, so the same test also covers a bare ".wav", which has no extension.
std::string extensionOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return "";
  return lower(name.substr(dot + 1));
}

bool isMeasurementName(const std::string& name) {
  static const char* const kExtensions[] = {"wav", "wave", "rf64", "w64", "flac", "aif", "aiff",
                                            "txt", "csv", "tsv", "frd", "dat"};
  const std::string ext = extensionOf(name);
  for (const char* e : kExtensions)
    if (ext == e) return true;
  return false;
}

// The name of an input's output folder: its file name without the extension, with separators
// and control characters as '_', never hidden, never "." or "..".
std::string folderNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes: "a.b.wav" gives "a.b". A dot at position 0 is kept here and
  // dealt with below.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\') c = '_';
  // Also catches an empty name, as from a path ending in '/', so name[0] below exists.
  if (name.find_first_not_of('.') == std::string::npos) return "input";
  return name[0] == '.' ? "_" + name : name;
}

// Quotes are doubled, so a"b becomes "a""b". Line breaks turn into spaces, which keeps each job on
// a single row.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) {
    if (c == '"') o += '"';
    o += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return o + "\"";
}

std::string fixed(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

}  // namespace

std::vector<std::string> batchInputs(const std::string& dirOrList) {
  struct stat st;
  if (stat(dirOrList.c_str(), &st) != 0) throw InputError(dirOrList + ": cannot open (" + std::strerror(errno) + ")");
  std::vector<std::string> inputs;
  if (S_ISDIR(st.st_mode)) {
    DIR* d = opendir(dirOrList.c_str());
    if (!d) throw InputError(dirOrList + ": cannot read the folder (" + std::strerror(errno) + ")");
    const std::string base = dirOrList.back() == '/' ? dirOrList : dirOrList + "/";
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.empty() || name[0] == '.' || !isMeasurementName(name)) continue;
      struct stat fst;
      // stat follows symbolic links, so a link to a regular file counts; subfolders are passed
      // over, not searched.
      if (stat((base + name).c_str(), &fst) == 0 && S_ISREG(fst.st_mode)) inputs.push_back(base + name);
    }
    closedir(d);
    // readdir gives no particular order, and planBatch hands out its numeric suffixes in input
    // order, so sorting keeps folder names repeatable.
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) throw InputError(dirOrList + ": holds no measurement files (.wav, .txt, .csv, .frd, ...)");
    return inputs;
  }
  std::ifstream list(dirOrList);
  if (!list) throw InputError(dirOrList + ": cannot open the list");
  const std::size_t slash = dirOrList.rfind('/');
  // Keeps the slash: "lists/a.txt" gives "lists/", and a list without a slash gives an empty
  // prefix.
  const std::string folder = slash == std::string::npos ? std::string() : dirOrList.substr(0, slash + 1);
  std::string line;
  int number = 0;
  while (std::getline(list, line)) {
    // Counts skipped lines too, so the number in an error matches the line in the list.
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    std::size_t first = 0;
    while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    line = line.substr(first);
    if (line.empty() || line[0] == '#') continue;
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20)
        throw InputError(dirOrList + ": line " + std::to_string(number) + ": not a file name (control characters)");
    inputs.push_back(line[0] == '/' ? line : folder + line);
  }
  if (list.bad()) throw InputError(dirOrList + ": read error");
  if (inputs.empty()) throw InputError(dirOrList + ": names no measurement files");
  return inputs;
}

std::vector<BatchJob> planBatch(const std::vector<std::string>& inputs, const std::string& outRoot) {
  const std::string root = outRoot.empty() || outRoot.back() == '/' ? outRoot : outRoot + "/";
  // Names told apart without regard to case, for file systems that do not; the summary's is taken.
  std::map<std::string, int> used{{lower(kBatchSummaryName), 1}};
  std::vector<BatchJob> jobs;
  for (const auto& in : inputs) {
    const std::string stem = folderNameOf(in);
    std::string name = stem;
    // For "a/x.wav" then "b/X.txt" the folders are "x" and "X-2". Suffixed names are recorded as
    // well, so a later "x-2.wav" becomes "x-2-2".
    for (int n = 2; used.count(lower(name)); ++n) name = stem + "-" + std::to_string(n);
    used[lower(name)] = 1;
    jobs.push_back({in, root + name});
  }
  return jobs;
}

// outRoot must not be empty, since its last character is read.
void checkBatchPlan(const std::string& dirOrList, const std::string& outRoot, const std::vector<BatchJob>& jobs) {
  const std::string root = canonicalPath(outRoot), shownRoot = displayName(outRoot);
  struct stat st;
  if (stat(dirOrList.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && canonicalPath(dirOrList) == root)
    throw InputError("--out: " + shownRoot + " is the folder the batch reads; its outputs would be read as inputs "
                     "by the next run: choose another folder");
  const std::string summary = (outRoot.back() == '/' ? outRoot : outRoot + "/") + kBatchSummaryName;
  for (const auto& job : jobs) {
    const std::string out = canonicalPath(job.outDir);
    // The canonical folder must be a direct child of the root. With root "/data/out",
    // "/data/out/x" passes, "/data/out/x/y" has a further slash, and "/data/out-2" shares the
    // prefix but lacks the slash after it.
    if (out.size() <= root.size() + 1 || out.compare(0, root.size(), root) != 0 ||
        out.find('/', root.size() + 1) != std::string::npos || (root != "/" && out[root.size()] != '/'))
      throw InputError(displayName(job.outDir) + ": the output folder of " + displayName(job.input) +
                       " lies outside " + shownRoot + " (a symbolic link?): nothing is written outside --out");
    // Every output is compared with every input, since one job's folder could be another job's
    // measurement.
    for (const auto& other : jobs)
      if (sameFile(job.outDir, other.input) || sameFile(summary, other.input))
        throw InputError("--out: " + displayName(sameFile(summary, other.input) ? summary : job.outDir) +
                         " is the input " + displayName(other.input) + "; choose another folder");
  }
}

void warmTransforms(int maxLog2) {
  const std::size_t largest = std::size_t{1} << maxLog2;
  // Two doubles per complex value, sized once for the largest transform and reused for the smaller
  // ones.
  std::vector<double> in(2 * largest, 0.0), work(2 * largest), out(2 * largest);
  for (int l = 1; l <= maxLog2; ++l) {
    const auto n = static_cast<std::int32_t>(1) << l;
    cFFT(in.data(), n, work.data(), out.data(), n, 0);
    cFFT(in.data(), n, work.data(), out.data(), n, 1);
  }
}

std::string formatDuration(double seconds) {
  // Written as a negation so that NaN, which runBatch passes before the first file is done, also
  // gives "?".
  if (!(seconds >= 0) || !std::isfinite(seconds)) return "?";
  // Rounding comes before the form is chosen: 59.6 shows as "1:00", not "60 s"; 3725 shows as
  // "1:02:05".
  const long s = std::lround(seconds);
  if (s < 60) return std::to_string(s) + " s";
  char b[32];
  if (s < 3600)
    std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
  else
    std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return b;
}

int largestPassTransformLog2(int firTaps) {
  // 4 * 65536 is 2^18, so largest and log2 start in step and must be raised together. 5000 taps
  // need 64 * 5000 = 320000, which gives 19.
  std::size_t largest = 4 * 65536;
  const std::size_t fir = 32 * 2 * static_cast<std::size_t>(std::max(0, firTaps));
  int log2 = 18;
  while (largest < fir && log2 < 23) {
    largest *= 2;
    ++log2;
  }
  return log2;
}

BatchReport runBatch(const std::vector<BatchJob>& jobs, const FitJob& fit, int workers, std::FILE* progress,
                     int warmLog2) {
  BatchReport report;
  // Sized before the threads start, so each outcome has its slot and the vector never grows during
  // the run.
  report.outcomes.resize(jobs.size());
  // hardware_concurrency may return 0 when the count is unknown.
  if (workers <= 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), std::max<std::size_t>(1, jobs.size())));
  report.workers = workers;

  // Every size the passes may use and those below, in both directions.
  warmTransforms(warmLog2);

  using Clock = std::chrono::steady_clock;
  // Taken after the warming, which therefore counts neither in the estimate nor in the reported
  // seconds.
  const auto start = Clock::now();
  const bool terminal = progress && isatty(fileno(progress));
  std::mutex lock;
  std::size_t done = 0;
  int failed = 0;
  auto show = [&] {
    if (!progress) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Elapsed wall time per finished file already reflects the parallel workers: 10 of 40 done
    // after 60 s leaves 6 * 30 = 180 s.
    const double left = done ? elapsed / static_cast<double>(done) * static_cast<double>(jobs.size() - done) : NAN;
    std::fprintf(progress, "%sbatch: %zu of %zu done, %d failed, %s left%s", terminal ? "\r" : "", done, jobs.size(),
                 failed, done == jobs.size() ? "0 s" : formatDuration(left).c_str(), terminal ? "\033[K" : "\n");
    std::fflush(progress);
  };

  // Runs without the lock because no worker exists yet; the later calls hold it.
  show();
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The atomic increment gives each index to exactly one worker, and a worker stops once its
    // index passes the end.
    for (std::size_t i; (i = next++) < jobs.size();) {
      BatchOutcome o;
      o.job = jobs[i];
      // Nothing may escape here: an exception leaving a thread's function ends the whole program.
      try {
        o.summary = fit(jobs[i]);
        o.ok = true;
      } catch (const std::exception& e) {
        o.message = e.what();
      } catch (...) {
        o.message = "unknown failure";
      }
      // Taken only after the fit, so fits run in parallel while messages and counters change one
      // worker at a time.
      std::lock_guard<std::mutex> g(lock);
      if (!o.ok) ++failed;
      if (progress) {
        for (const auto& n : o.summary.notes)
          std::fprintf(progress, "%s%s: %s\n", terminal ? "\r\033[K" : "", jobs[i].input.c_str(), n.c_str());
        if (!o.ok)
          std::fprintf(progress, "%s%s: failed: %s\n", terminal ? "\r\033[K" : "", jobs[i].input.c_str(),
                       o.message.c_str());
      }
      report.outcomes[i] = std::move(o);
      ++done;
      show();
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is a worker too.
  for (int t = 1; t < workers; ++t) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
  if (terminal) std::fputc('\n', progress);
  report.failed = failed;
  report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return report;
}

std::string renderBatchCsv(const BatchReport& report) {
  std::string s = "input,output,bells,rms_before_db,rms_after_db,status\n";
  for (const auto& o : report.outcomes) {
    s += csvField(o.job.input) + "," + csvField(o.job.outDir) + ",";
    if (o.ok)
      s += std::to_string(o.summary.bells) + "," + fixed(o.summary.rmsBefore, 3) + "," + fixed(o.summary.rmsAfter, 3) +
           ",ok\n";
    else
      s += ",,," + csvField("failed: " + o.message) + "\n";
  }
  return s;
}

}  // namespace autoeq
