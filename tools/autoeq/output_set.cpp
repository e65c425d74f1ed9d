/*
 * Collects the files of a run in memory, then writes them to disk in one commit. prepare() and
 * prepareFile() come first: they create folders, resolve them to absolute paths and let
 * recoverFolder() deal with earlier leftovers. write(), writePath() and remove() only append to
 * files_, so targets stay untouched until commit() stages the new contents, stores a record of the
 * moves and hands both to runMoves(). The position in files_ ties everything together: it indexes
 * the moves and names the staged files. created_ lists the folders made by this object, which
 * abandon() takes away again.
 */
#include "output_set.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "errors.h"
#include "input/response_text.h"
#include "set_commit.h"
#include "signals.h"

namespace autoeq {

namespace {

std::string reason(int err) { return std::string("(") + std::strerror(err) + ")"; }

// On failure the result is empty and errno is still the one realpath() set, which makeFolder()
// puts in its message.
std::string absoluteFolder(const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return std::string();
  std::string s = real;
  free(real);
  return s;
}

// The root is a special case, so "/" and "a.csv" give "/a.csv" and not "//a.csv".
std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Writes a new file with the permissions of a new file and makes it durable; 0 or an errno.
int writeDurably(const std::string& path, const std::string& data, ino_t* ino) {
  if (const int e = commitStep("create")) return e;
  // O_EXCL makes an existing name an error, so nothing already there is overwritten; the umask
  // narrows 0666.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = commitStep("write");
  // write() may take only part of the data, so the loop goes on from done. An interrupted call is
  // repeated, and a return of 0 counts as EIO, since it would otherwise loop forever.
  for (std::size_t done = 0; !err && done < data.size();) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) err = w < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(w);
  }
  struct stat st;
  if (!err) err = commitStep("fsync");
  if (!err && fsync(fd) != 0) err = errno;
  // The comma expression stores the inode and yields 0. Callers that pass null skip this step.
  if (!err && ino) err = fstat(fd, &st) == 0 ? (*ino = st.st_ino, 0) : errno;
  // The descriptor is closed on failure too, but an earlier error takes precedence over one from
  // close().
  if (close(fd) != 0 && !err) err = errno;
  return err;
}

// The staging folders of one commit, locked while it runs; the first is the primary.
struct Stagings {
  // Parallel to fds: entry i of each belongs to the same folder.
  std::vector<std::string> folders, paths;
  std::vector<int> fds;

  ~Stagings() {
    // Closing the descriptors also releases the locks, on a normal return and on a throw alike.
    for (int fd : fds) close(fd);
  }
  // The staging folder in `folder`, made on first use; "" with errno set when it cannot be.
  std::string in(const std::string& folder) {
    for (std::size_t i = 0; i < folders.size(); ++i)
      if (folders[i] == folder) return paths[i];
    // mkdtemp() replaces the six X in place, so pattern is the real path afterwards.
    std::string pattern = join(folder, std::string(kStagingPrefix) + "XXXXXX");
    if (commitStep("mkdir staging") || !mkdtemp(&pattern[0])) return std::string();
    const int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) flock(fd, LOCK_EX);
    // Registered before the owner file is written, so that removeAll() also covers a folder whose
    // owner file failed.
    folders.push_back(folder);
    paths.push_back(pattern);
    fds.push_back(fd);
    // Beside another folder, it names the primary, whose record speaks for it.
    if (paths.size() > 1 && writeDurably(pattern + "/owner", paths.front(), nullptr) != 0) return std::string();
    return pattern;
  }
  void removeAll() {
    // Runs backwards so that the primary goes last, because the owner files in the others name it.
    for (std::size_t i = paths.size(); i-- > 0;) removeStaging(paths[i]);
  }
};

}  // namespace

OutputSet::OutputSet(std::string dir) : dir_(std::move(dir)) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

std::string OutputSet::path(const std::string& name) const { return join(dir_, name); }

std::string OutputSet::makeFolder(const std::string& folder, const std::string& role) {
  std::size_t pos = 0;
  // Visits each parent from the outside in: "a/b/c" gives "a", "a/b", "a/b/c". The search starts
  // at index 1, so a leading slash never yields an empty part.
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    const std::string part = folder.substr(0, pos);
    if (part.empty()) continue;
    struct stat st;
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) throw InputError(displayName(part) + ": is not a folder, cannot hold " + role);
      continue;
    }
    if (commitStep("mkdir") || mkdir(part.c_str(), 0777) != 0) {
      // Saved first, because the rmdir() calls in abandon() can overwrite errno.
      const int err = errno;
      abandon();
      throw InputError(displayName(part) + ": cannot create the folder for " + role + " " + reason(err));
    }
    created_.push_back(part);
    noteMadeFolder(part);
  }
  const std::string real = absoluteFolder(folder);
  // Creating and removing a real folder tests just what commit() needs later, a staging folder in
  // this place.
  std::string probe = real.empty() ? std::string() : join(real, std::string(kStagingPrefix) + "XXXXXX");
  if (real.empty() || commitStep("mkdir probe") || !mkdtemp(&probe[0]) || (commitStep("rmdir probe") || rmdir(probe.c_str()))) {
    const int err = errno;
    abandon();
    throw InputError(displayName(folder) + ": cannot write there, for " + role + " " + reason(err));
  }
  for (auto& n : recoverFolder(real)) notes_.push_back(std::move(n));
  return real;
}

void OutputSet::prepare() {
  FileWork work;
  realDir_ = makeFolder(dir_, "the output files");
}

void OutputSet::prepareFile(const std::string& path, const std::string& role) {
  FileWork work;
  const std::size_t slash = path.rfind('/');
  // "eq.json" gives ".", "/eq.json" gives "/", and "out/eq.json" gives "out".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  extraFolders_.emplace_back(path, makeFolder(folder, role));
}

void OutputSet::abandon() {
  FileWork work;
  // Innermost first, since rmdir() only takes empty folders. Its result is ignored: a folder that
  // holds something simply stays.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    rmdir(it->c_str());
    forgetMadeFolder(*it);
  }
  created_.clear();
}

void OutputSet::write(const std::string& name, std::string contents) {
  files_.push_back({path(name), std::string(), name, std::move(contents), true, true});
}

void OutputSet::writePath(const std::string& path, std::string contents) {
  std::string folder;
  // Matches the exact text given to prepareFile(); "./eq.json" does not find "eq.json".
  for (const auto& e : extraFolders_)
    if (e.first == path) folder = e.second;
  if (folder.empty()) throw RunError(displayName(path) + ": not a file prepared for the set");
  // Without a slash, rfind() returns npos and adding 1 wraps to 0, so the whole path is the name.
  files_.push_back({path, folder, path.substr(path.rfind('/') + 1), std::move(contents), true, false});
}

std::vector<std::string> OutputSet::paths() const {
  std::vector<std::string> out;
  // The same condition as in commit(), so both report the same paths in the same order.
  for (const auto& f : files_)
    if (f.put && f.listed) out.push_back(f.shown);
  return out;
}

void OutputSet::remove(const std::string& name) { files_.push_back({path(name), std::string(), name, std::string(), false, false}); }

std::vector<std::string> OutputSet::commit() {
  FileWork work;
  if (realDir_.empty()) realDir_ = absoluteFolder(dir_);
  for (auto& f : files_)
    if (f.folder.empty()) f.folder = realDir_;  // a file of the set's folder
  Stagings staging;
  std::vector<CommitMove> moves(files_.size());
  // Only for failures before runMoves(), as the message promises an unchanged set. The error
  // arrives by value, so the cleanup cannot alter it.
  auto fail = [&](const std::string& shown, const std::string& problem, int err) {
    staging.removeAll();
    return RunError(displayName(shown) + ": " + problem + " " + reason(err) + "; no file of the set was changed");
  };
  // 1. Every new file in a staging folder beside its target, 2. every target replaceable.
  if (staging.in(realDir_).empty()) throw fail(dir_, "cannot stage the set", errno);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const File& f = files_[i];
    CommitMove& m = moves[i];
    const std::string folder = staging.in(f.folder);
    if (folder.empty()) throw fail(f.shown, "cannot stage the file", errno);
    m.put = f.put;
    m.target = join(f.folder, f.name);
    // Entry 2 is staged as "2" and its old file goes to "2.old". Numbers keep equal names apart
    // and cannot clash with "owner", "record.tmp" or "commit".
    m.staged = join(folder, std::to_string(i));
    m.aside = m.staged + ".old";
    if (f.put)
      if (const int err = writeDurably(m.staged, f.contents, &m.newIno)) throw fail(f.shown, "cannot write", err);
    struct stat st;
    // lstat() looks at a symbolic link itself, so a link to a folder passes as replaceable. With
    // no target, oldIno keeps its initial value.
    if (lstat(m.target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) throw fail(f.shown, "cannot be replaced", EISDIR);
      m.oldIno = st.st_ino;
    }
  }
  for (const auto& p : staging.paths) syncFolder(p);
  // 3. The record, durable before the first move.
  const std::string& primary = staging.paths.front();
  const std::string record = join(primary, "record.tmp");
  int err = writeDurably(record, formatRecord(moves), nullptr);
  // The rename makes "commit" appear only with its full contents, never half written.
  if (!err) err = commitStep("rename record") ? errno : std::rename(record.c_str(), join(primary, "commit").c_str()) ? errno : 0;
  if (err) throw fail(dir_, "cannot write the commit record", err);
  syncFolder(primary);
  // 4. The moves; 5. the end of the commit.
  std::size_t failed = 0;
  if ((err = runMoves(primary, moves, true, &failed)) != 0) {
    staging.removeAll();
    const bool back = movedBack(moves);
    if (back) staging.removeAll();  // else the rollback record stays for the next run to finish
    throw RunError(displayName(files_[failed].shown) + ": cannot " + (moves[failed].put ? "put in place " : "remove ") +
                   reason(err) + (back ? "; no file of the set was changed"
                                       : "; the earlier set is restored by the next run that writes to " + displayName(dir_)));
  }
  staging.removeAll();
  removed_.clear();
  std::vector<std::string> written;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // A removal is reported only if step 2 found a file there.
    if (!files_[i].put && moves[i].oldIno) removed_.push_back(files_[i].shown);
    if (files_[i].put && files_[i].listed) written.push_back(files_[i].shown);
  }
  // The folders now belong to the finished set; clearing the list keeps a later abandon() away
  // from them.
  for (const auto& c : created_) forgetMadeFolder(c);
  files_.clear();
  created_.clear();
  return written;
}

}  // namespace autoeq
