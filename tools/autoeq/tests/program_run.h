// Running ameq-autoeq as a user does, in a scratch folder, for the program's tests.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs program in dir with the given (shell-quoted) arguments, after a shell prefix (limits,
// environment) if given; standard output and error are kept in dir's stdout.txt and stderr.txt.
inline RunResult runIn(const TempDir& dir, const std::string& program, const std::string& args,
                       const std::string& prefix = "") {
  const std::string cmd = "cd '" + dir.path + "' && " + prefix + "'" + program + "' " + args + " >stdout.txt 2>stderr.txt";
  const int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir.file("stdout.txt"));
  r.err = slurp(dir.file("stderr.txt"));
  return r;
}
