// Linked only into ameq-autoeq-crashpoints, the tool as the crash-point tests run it (never
// installed): the environment stops it at one step of its commits.
//   AUTOEQ_CRASH_AT=N        before the Nth step that changes the file system (all threads counted)
//   AUTOEQ_CRASH_AT=NAME:K   before the Kth step of that name ("exchange:2", "mkdir staging:2")
//   AUTOEQ_CRASH_WITH=KILL | INT | TERM | EIO   what happens there: the signal sent to the process
//                            (default KILL), or the step failing with EIO
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "set_commit.h"
#include "signals.h"

namespace {

struct CrashFromEnvironment {
  CrashFromEnvironment() {
    const char* at = std::getenv("AUTOEQ_CRASH_AT");
    if (!at || !*at) return;
    const std::string setting = at;
    const std::size_t colon = setting.rfind(':');
    const std::string name = colon == std::string::npos ? std::string() : setting.substr(0, colon);
    const long which = std::atol(colon == std::string::npos ? at : at + colon + 1);
    const char* with = std::getenv("AUTOEQ_CRASH_WITH");
    const std::string what = with ? with : "KILL";
    const int sig = what == "INT" ? SIGINT : what == "TERM" ? SIGTERM : what == "EIO" ? 0 : SIGKILL;
    autoeq::setCommitStepHook([name, which, sig](const char* step) -> int {
      static std::atomic<long> count{0};
      if (!name.empty() && name != step) return 0;
      if (++count != which) return 0;
      if (sig == 0) return EIO;
      kill(getpid(), sig);
      // The signal thread takes it at once; waiting for that here keeps a signal sent at the last
      // step from racing the end of the process.
      for (int ms = 0; sig != SIGKILL && ms < 10000 && !autoeq::interruptRequested(); ++ms) usleep(1000);
      return 0;
    });
  }
} crashFromEnvironment;

}  // namespace
