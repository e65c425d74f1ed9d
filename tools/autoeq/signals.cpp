#include "signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace autoeq {

namespace {

struct Books {
  std::mutex lock;
  std::condition_variable changed;
  int open = 0;          // FileWork in progress
  bool stopping = false;
  std::vector<std::string> madeFolders;  // in the order made: parents before their children
};

// Never destroyed: the signal thread may use it while the process exits.
Books& books() {
  static Books* b = new Books;
  return *b;
}

thread_local int depth = 0;  // FileWork nested in one thread counts once

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void stop(int sig) {
  Books& b = books();
  std::unique_lock<std::mutex> l(b.lock);
  b.stopping = true;
  b.changed.wait(l, [&] { return b.open == 0; });
  for (auto it = b.madeFolders.rbegin(); it != b.madeFolders.rend(); ++it) rmdir(it->c_str());
  const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
  const std::string text =
      std::string("ameq-autoeq: interrupted by ") + name + "; every output set is whole, nothing half-written is left\n";
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // nothing more to say
  }
  _exit(128 + sig);
}

}  // namespace

void installInterruptHandling() {
  const sigset_t set = interruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    stop(sig);
  }).detach();
}

FileWork::FileWork() {
  if (depth++ > 0) return;
  Books& b = books();
  std::unique_lock<std::mutex> l(b.lock);
  b.changed.wait(l, [&] { return !b.stopping; });  // after a signal: waits for the end
  ++b.open;
}

FileWork::~FileWork() {
  if (--depth > 0) return;
  Books& b = books();
  std::unique_lock<std::mutex> l(b.lock);
  --b.open;
  b.changed.notify_all();
  b.changed.wait(l, [&] { return !b.stopping; });  // an interrupted run goes no further
}

bool interruptRequested() {
  Books& b = books();
  std::lock_guard<std::mutex> l(b.lock);
  return b.stopping;
}

void noteMadeFolder(const std::string& path) {
  Books& b = books();
  std::lock_guard<std::mutex> l(b.lock);
  b.madeFolders.push_back(path);
}

void forgetMadeFolder(const std::string& path) {
  Books& b = books();
  std::lock_guard<std::mutex> l(b.lock);
  b.madeFolders.erase(std::remove(b.madeFolders.begin(), b.madeFolders.end(), path), b.madeFolders.end());
}

}  // namespace autoeq
