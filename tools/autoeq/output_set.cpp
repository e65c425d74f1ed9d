#include "output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "errors.h"
#include "input/response_text.h"

namespace autoeq {

namespace {

std::string reason(int err) { return std::string("(") + std::strerror(err) + ")"; }

// A new empty file named after base with a random suffix; returns its name, or "" with errno set.
std::string uniqueName(const std::string& dirSlash, const std::string& stem) {
  std::string pattern = dirSlash + "." + stem + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) return std::string();
  close(fd);
  return buf.data();
}

}  // namespace

OutputSet::OutputSet(std::string dir)
    : renameCall([](const char* a, const char* b) { return std::rename(a, b); }),
      writeCall([](int fd, const void* d, size_t n) { return ::write(fd, d, n); }),
      dir_(std::move(dir)) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

void OutputSet::describeAs(std::string folder, std::string contents) {
  folderRole_ = std::move(folder);
  contentsRole_ = std::move(contents);
}

std::string OutputSet::path(const std::string& name) const { return dir_ == "/" ? "/" + name : dir_ + "/" + name; }

void OutputSet::prepare() {
  const std::string shown = displayName(dir_);
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir_.find('/', pos + 1);
    const std::string part = dir_.substr(0, pos);
    if (part.empty()) continue;
    struct stat st;
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) throw InputError(displayName(part) + ": is not a folder, cannot hold " + contentsRole_);
      continue;
    }
    if (mkdir(part.c_str(), 0777) != 0)
      throw InputError(displayName(part) + ": cannot create " + folderRole_ + " " + reason(errno));
    created_.push_back(part);
  }
  const std::string probe = uniqueName(dir_ + "/", "write-check");
  if (probe.empty()) {
    const int err = errno;
    abandon();
    throw InputError(shown + ": cannot write in " + folderRole_ + " " + reason(err));
  }
  unlink(probe.c_str());
}

void OutputSet::abandon() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) rmdir(it->c_str());
  created_.clear();
}

void OutputSet::write(const std::string& name, std::string contents) { files_.emplace_back(name, std::move(contents)); }

void OutputSet::remove(const std::string& name) { removals_.push_back(name); }

std::vector<std::string> OutputSet::commit() {
  const std::string slash = dir_ == "/" ? "/" : dir_ + "/";
  std::vector<std::string> temps(files_.size());
  // Each target in order: the files written, then the files removed; its backup once taken.
  std::vector<std::string> targets, backups;
  std::vector<bool> placed(files_.size(), false);
  for (const auto& f : files_) targets.push_back(path(f.first));
  for (const auto& r : removals_) targets.push_back(path(r));
  backups.assign(targets.size(), std::string());

  auto undo = [&](const std::string& message) -> RunError {
    std::string kept;
    for (std::size_t i = 0; i < files_.size(); ++i)
      if (placed[i]) unlink(targets[i].c_str());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (backups[i].empty()) continue;
      if (std::rename(backups[i].c_str(), targets[i].c_str()) != 0)
        kept += "; the old " + displayName(targets[i]) + " is kept as " + displayName(backups[i]);
    }
    for (const auto& t : temps)
      if (!t.empty()) unlink(t.c_str());
    const std::string unchanged = contentsRole_ == "the output files" ? "; no file of the set was changed"
                                                                       : "; " + contentsRole_ + " is left as it was";
    return RunError(message + (kept.empty() ? unchanged : kept));
  };
  auto unused = [&](std::string& backup) {
    unlink(backup.c_str());
    backup.clear();
  };

  // 1. Every new file under a temporary name.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    temps[i] = uniqueName(slash, files_[i].first);
    if (temps[i].empty()) throw undo(displayName(targets[i]) + ": cannot create a temporary file " + reason(errno));
    const int fd = open(temps[i].c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) throw undo(displayName(targets[i]) + ": cannot write " + reason(errno));
    const std::string& data = files_[i].second;
    std::size_t done = 0;
    int err = 0;
    while (done < data.size()) {
      const ssize_t w = writeCall(fd, data.data() + done, data.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = w < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    // mkstemp creates the file private to the user; give it the permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    if (!err && fchmod(fd, 0666 & ~mask) != 0) err = errno;
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (err) throw undo(displayName(targets[i]) + ": cannot write " + reason(err));
  }

  // 2. Every target replaceable: nothing in the way that a rename cannot replace.
  for (const auto& t : targets) {
    struct stat st;
    if (lstat(t.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw undo(displayName(t) + ": cannot be replaced " + reason(EISDIR));
  }

  // 3. The old files aside, 4. the new ones in place.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    struct stat st;
    if (lstat(targets[i].c_str(), &st) != 0) continue;
    const std::string base = i < files_.size() ? files_[i].first : removals_[i - files_.size()];
    backups[i] = uniqueName(slash, base + ".old");
    if (backups[i].empty()) throw undo(displayName(targets[i]) + ": cannot create a backup name " + reason(errno));
    if (renameCall(targets[i].c_str(), backups[i].c_str()) != 0) {
      const int err = errno;
      unused(backups[i]);
      throw undo(displayName(targets[i]) + ": cannot move the old file aside " + reason(err));
    }
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (renameCall(temps[i].c_str(), targets[i].c_str()) != 0) {
      const int err = errno;
      throw undo(displayName(targets[i]) + ": cannot rename into place " + reason(err));
    }
    placed[i] = true;
    temps[i].clear();
  }

  // 5. Done: the backups go, and the folder's entries are made durable.
  removed_.clear();
  for (std::size_t i = files_.size(); i < targets.size(); ++i)
    if (!backups[i].empty()) removed_.push_back(targets[i]);
  for (auto& b : backups)
    if (!b.empty()) unused(b);
  const int dfd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  std::vector<std::string> written(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(files_.size()));
  files_.clear();
  removals_.clear();
  created_.clear();
  return written;
}

}  // namespace autoeq
