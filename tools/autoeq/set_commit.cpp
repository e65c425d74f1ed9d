/*
 * Carries a commit's recorded moves out or takes them back, so that a later run can settle what a
 * killed one began. recoverFolder finds the staging folders; recoverStaging locks each one, reads
 * its record through parseRecord and passes the moves to runMoves, which calls moveForward or
 * moveBack. The state is on disk: a move compares the inode at its target with those in the
 * record, so repeating a finished one changes nothing. A staging folder must outlast its moves,
 * since it may hold the only copy of an old file.
 */
#include "set_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "input/response_text.h"

namespace autoeq {

namespace {

CommitStepHook& hookSlot() {
  static CommitStepHook hook;
  return hook;
}

// Runs one step: the hook, then the call; 0 or the errno.
template <typename Call>
int step(const char* name, Call call) {
  // When the hook gives an errno the call does not run, so an injected fault leaves the file
  // system as it was.
  if (const int e = commitStep(name)) return e;
  return call() == 0 ? 0 : errno;
}

// lstat looks at a symbolic link itself, which is also what rename moves. On false, errno is still
// the one from lstat; moveForward and moveBack read it to tell a missing target from another
// failure, so no other call may come between.
bool inodeAt(const std::string& path, ino_t& ino) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  ino = st.st_ino;
  return true;
}

bool holds(const std::string& path, ino_t ino) {
  ino_t at = 0;
  return ino != 0 && inodeAt(path, at) && at == ino;
}

// Paths in the record: bytes that would split a field or a line, and '%', as %XX.
std::string escape(const std::string& s) {
  // parseRecord splits fields at white space, so "a b%" is written as "a%20b%25".
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '%') {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out;
}

bool unescape(const std::string& s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two characters must follow the '%': in "a%2" i is 1, and 1 + 2 reaches the size 3, so it is
    // refused.
    if (i + 2 >= s.size()) return false;
    unsigned v = 0;
    if (std::sscanf(s.substr(i + 1, 2).c_str(), "%2x", &v) != 1) return false;
    out += static_cast<char>(v);
    i += 2;
  }
  return true;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string readSmallFile(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  return found ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : std::string();
}

// Recovers the commit whose primary staging folder is `staging`; false when another run holds it.
bool recoverStaging(const std::string& staging, std::vector<std::string>& notes, int depth = 0) {
  const int fd = open(staging.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return true;  // gone already
  // The kernel drops the lock when its holder dies, so getting it here means no live commit holds
  // the folder. It is kept until after the removal, which keeps a second recovery out.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  bool found = false, isRollback = false;
  const std::string owner = readSmallFile(staging + "/owner", found);
  bool done = true;
  // The owner is followed one level only, so folders that name each other cannot recurse without
  // end. This folder stays until the primary is gone, since it may hold files the primary's moves
  // still need.
  if (found && owner != staging && depth == 0) {
    // A staging folder beside a file outside the set's folder: its commit is the owner's.
    done = recoverStaging(owner, notes, depth + 1) && access(owner.c_str(), F_OK) != 0;
  } else {
    std::string record = readSmallFile(staging + "/commit", found);
    if (!found) record = readSmallFile(staging + "/rollback", isRollback);
    std::vector<CommitMove> moves;
    const std::string folder = parentOf(staging);
    if ((found || isRollback) && parseRecord(record, moves)) {
      // A move that fails going forward makes runMoves turn back and return its errno, so the note
      // then says rolled back.
      const bool forward = runMoves(staging, moves, found && !isRollback) == 0 && found && !isRollback;
      for (const auto& m : moves)
        if (parentOf(m.staged) != staging) removeStaging(parentOf(m.staged));
      notes.push_back(displayName(folder) + ": the set an interrupted run was writing is " +
                      (forward ? "completed" : "rolled back to the earlier set"));
    } else {
      notes.push_back(displayName(folder) + ": the unfinished files of an interrupted run are removed");
    }
  }
  if (done) removeStaging(staging);
  close(fd);
  return done;
}

}  // namespace

void setCommitStepHook(CommitStepHook hook) { hookSlot() = std::move(hook); }

int commitStep(const char* name) {
  const CommitStepHook& hook = hookSlot();
  const int e = hook ? hook(name) : 0;
  if (e) errno = e;
  return e;
}

// parseRecord compares the first line literally, so the two must change together. No path may be
// empty: fields are read by white space, and the next one would slip into its place.
std::string formatRecord(const std::vector<CommitMove>& moves) {
  std::string s = "ameq-autoeq commit 1\n";
  for (const auto& m : moves)
    s += std::string(m.put ? "put " : "remove ") + escape(m.target) + " " + escape(m.staged) + " " + escape(m.aside) +
         " " + std::to_string(static_cast<unsigned long long>(m.newIno)) + " " +
         std::to_string(static_cast<unsigned long long>(m.oldIno)) + "\n";
  return s + "end\n";
}

// The closing "end" shows that the record was written to its last move. On false, moves may hold
// the lines read so far and must not be run.
bool parseRecord(const std::string& text, std::vector<CommitMove>& moves) {
  std::istringstream in(text);
  std::string line;
  moves.clear();
  if (!std::getline(in, line) || line != "ameq-autoeq commit 1") return false;
  while (std::getline(in, line)) {
    if (line == "end") return true;
    std::istringstream f(line);
    std::string kind, target, staged, aside;
    unsigned long long newIno = 0, oldIno = 0;
    CommitMove m;
    if (!(f >> kind >> target >> staged >> aside >> newIno >> oldIno) || (kind != "put" && kind != "remove") ||
        !unescape(target, m.target) || !unescape(staged, m.staged) || !unescape(aside, m.aside))
      return false;
    m.put = kind == "put";
    m.newIno = static_cast<ino_t>(newIno);
    m.oldIno = static_cast<ino_t>(oldIno);
    moves.push_back(m);
  }
  return false;  // no end line: not whole
}

int runMoves(const std::string& staging, const std::vector<CommitMove>& moves, bool forward, std::size_t* failed) {
  int err = 0;
  for (std::size_t i = 0; forward && i < moves.size() && !err; ++i)
    if ((err = moveForward(moves[i])) != 0 && failed) *failed = i;
  if (err) {
    // Going back from here on, should this run be killed too (if the record cannot be renamed,
    // the next run goes forward instead: either way one whole set).
    step("rename record", [&] { return std::rename((staging + "/commit").c_str(), (staging + "/rollback").c_str()); });
  }
  // The moves are taken back last first, including those that never ran, for which moveBack has
  // nothing to do. Its results are not returned; movedBack tells whether the targets hold the old
  // set.
  if (err || !forward)
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) moveBack(*it);
  for (const auto& m : moves) syncFolder(parentOf(m.target));
  return err;
}

int moveForward(const CommitMove& m) {
  const char* target = m.target.c_str();
  ino_t at = 0;
  const bool present = inodeAt(m.target, at);
  // A removal acts only on the recorded old inode: a target already gone, or since replaced by
  // another file, is left alone.
  if (!m.put) return present && at == m.oldIno ? step("rename aside", [&] { return std::rename(target, m.aside.c_str()); }) : 0;
  if (present && at == m.newIno) return 0;
  if (present) {
    // One atomic exchange: the new file in place, the old one in the staging folder.
    int e = commitStep("exchange");
#ifdef RENAME_EXCHANGE
    // With old inode 10 and new inode 20, the target holds 20 after the exchange and staged holds
    // 10, where moveBack looks for it.
    if (!e && renameat2(AT_FDCWD, m.staged.c_str(), AT_FDCWD, target, RENAME_EXCHANGE) == 0) return 0;
    if (!e) e = errno;
#else
    if (!e) e = EINVAL;
#endif
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return e;
    // Where the file system has no exchange: the old file keeps a second name (or, without hard
    // links, moves aside), then the new one is renamed over the target.
    if (!holds(m.aside, at) && step("link", [&] { return link(target, m.aside.c_str()); }) != 0 &&
        (e = step("rename aside", [&] { return std::rename(target, m.aside.c_str()); })) != 0)
      return e;
  } else if (errno != ENOENT) {
    return errno;
  }
  return step("rename", [&] { return std::rename(m.staged.c_str(), target); });
}

int moveBack(const CommitMove& m) {
  const char* target = m.target.c_str();
  ino_t at = 0;
  const bool present = inodeAt(m.target, at);
  if (!m.put || !present) {
    // A removed file, or one moved aside when its new file had not yet arrived.
    if (!present && errno == ENOENT && holds(m.aside, m.oldIno))
      return step("rename back", [&] { return std::rename(m.aside.c_str(), target); });
    return 0;
  }
  // The target never got the new file, or another one has replaced it since; there is nothing of
  // this commit to undo.
  if (at != m.newIno) return 0;
  if (m.oldIno == 0) return step("unlink", [&] { return unlink(target); });
  // The old file is in staged after an exchange and in aside after the fallback; the rename puts
  // it over the new file in one step.
  for (const std::string* old : {&m.staged, &m.aside})
    if (holds(*old, m.oldIno)) return step("rename back", [&] { return std::rename(old->c_str(), target); });
  return ENOENT;
}

bool movedBack(const std::vector<CommitMove>& moves) {
  for (const auto& m : moves) {
    ino_t at = 0;
    const bool present = inodeAt(m.target, at);
    // With an old inode the target must hold exactly that one; without it, it is enough that the
    // new file is not there.
    if (m.oldIno ? !(present && at == m.oldIno) : (m.put && present && at == m.newIno)) return false;
  }
  return true;
}

int removeStaging(const std::string& staging) {
  DIR* d = opendir(staging.c_str());
  if (!d) return errno == ENOENT ? 0 : errno;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  int err = 0;
  // The record goes first: without it what is left is only to be removed.
  for (const char* record : {"commit", "rollback"})
    for (const auto& n : names)
      if (n == record && !err) err = step("unlink record", [&] { return unlink((staging + "/" + n).c_str()); });
  for (const auto& n : names)
    if (n != "commit" && n != "rollback" && !err) err = step("unlink", [&] { return unlink((staging + "/" + n).c_str()); });
  if (!err) err = step("rmdir staging", [&] { return rmdir(staging.c_str()); });
  return err;
}

void syncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::vector<std::string> recoverFolder(const std::string& folder) {
  std::vector<std::string> notes;
  DIR* d = opendir(folder.c_str());
  if (!d) return notes;
  std::vector<std::string> stagings;
  const std::string prefix = kStagingPrefix;
  while (const dirent* e = readdir(d))
    if (std::string(e->d_name).rfind(prefix, 0) == 0) stagings.push_back((folder == "/" ? "" : folder) + "/" + e->d_name);
  closedir(d);
  // Recovering one folder can remove another on the list; recoverStaging then cannot open it and
  // counts it as done.
  for (const auto& s : stagings) recoverStaging(s, notes);
  if (!stagings.empty()) syncFolder(folder);
  return notes;
}

}  // namespace autoeq
