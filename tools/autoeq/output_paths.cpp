/*
 * Refuses, before anything is written, a run whose output would replace one of its inputs or whose
 * --json file would collide with the output set. checkOutputs is the entry: it tests the set's
 * folder against the inputs, then the --json file against both. Each comparison goes through
 * sameFile, which asks the file system where both files exist and falls back on resolved paths
 * where one does not yet.
 */
#include "output_paths.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "errors.h"
#include "input/response_text.h"
#include "output/outputs.h"

namespace autoeq {

namespace {

// Empty parts are dropped, so "//a//b/" gives a and b; "." and ".." are kept for canonicalPath to
// handle.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

bool statOf(const std::string& path, struct stat& st) {
  // Standard input counts only when redirected from a regular file, which an output could
  // overwrite; a pipe or terminal gives false.
  return path == "-" ? fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) : stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string canonicalPath(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    absolute = std::string(cwd ? cwd : ".") + "/" + path;
    free(cwd);
  }
  std::string resolved = "/";
  bool real = true;  // resolved exists and is free of links
  for (const auto& part : components(absolute)) {
    if (part == ".") continue;
    if (part == "..") {
      // resolved always begins with '/', so a slash is always found; the parent of "/a", and of
      // "/" itself, is "/".
      const std::size_t slash = resolved.rfind('/');
      resolved = slash == 0 ? "/" : resolved.substr(0, slash);
      continue;
    }
    const std::string next = resolved == "/" ? "/" + part : resolved + "/" + part;
    // realpath fails on a path that does not exist, so it is applied part by part: links are
    // followed as far as the path exists, and the rest, such as an output folder still to be
    // created, is appended as written.
    char* r = real ? realpath(next.c_str(), nullptr) : nullptr;
    if (r) {
      resolved = r;
      free(r);
    } else {
      resolved = next;
      real = false;
    }
  }
  return resolved;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode together identify a file, so links, hard ones included, are seen through
  // however the paths are spelt.
  if (statOf(a, sa) && statOf(b, sb)) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a != "-" && b != "-" && canonicalPath(a) == canonicalPath(b);
}

void checkOutputFile(const std::string& option, const std::string& path, const std::vector<std::string>& inputs,
                     const std::string& setDir, const std::vector<std::string>& setNames) {
  const std::string shown = option + ": " + displayName(path);
  // path must not be empty here, as back() needs a character; checkOutputs skips an empty one.
  if (path.back() == '/') throw InputError(shown + " names a folder, not a file");
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw InputError(shown + " is a folder, not a file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) throw InputError(shown + " is a device, not a file to write");
    if (!S_ISREG(st.st_mode)) throw InputError(shown + " is a pipe or socket, not a file to write");
  }
  for (const auto& in : inputs)
    if (sameFile(path, in))
      throw InputError(shown + " is the input " + displayName(in) + "; it would be written over");
  // Without the ".", an empty folder would turn the names below into paths at the root.
  const std::string folder = setDir.empty() ? "." : setDir;
  for (const auto& name : setNames)
    if (sameFile(path, folder + "/" + name)) throw InputError(shown + " is one of the output files");
}

void checkSetFolder(const std::string& setDir, const std::vector<std::string>& setNames,
                    const std::vector<std::string>& inputs) {
  for (const auto& name : setNames)
    for (const auto& in : inputs)
      if (sameFile(setDir + "/" + name, in))
        throw InputError("--out: " + displayName(setDir) + " holds the input " + displayName(in) + " as its " + name +
                         ", which the run would write over; choose another folder");
}

std::vector<std::string> setFileNames() {
  std::vector<std::string> names;
  // These two are left out because main sends them elsewhere: the summary to the --json target,
  // the report to the terminal. The other formats all count, whether or not the run asked for
  // them.
  for (const auto& f : outputFormats())
    if (f != "summary.json" && f != "report.txt") names.push_back(f);
  return names;
}

void checkOutputs(const std::string& outDir, const std::string& jsonPath, const std::vector<std::string>& inputs) {
  const std::vector<std::string> names = setFileNames();
  checkSetFolder(outDir, names, inputs);
  if (!jsonPath.empty() && jsonPath != "-") checkOutputFile("--json", jsonPath, inputs, outDir, names);
}

}  // namespace autoeq
