/*
 * Writes data to a hidden temporary file beside the target and renames it into place once the
 * writer, the permission change, the flush and the close have all succeeded. Each failing step
 * removes the temporary and throws, leaving an existing target untouched. The text variant
 * supplies a writer that loops until the whole string is out.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errors.h"

namespace autoeq {

void writeAtomically(const std::string& path, const std::function<bool(int fd)>& write) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A rename cannot cross file systems, hence the target's own directory: "a/b.txt" gives
  // "a/.b.txt.XXXXXX".
  std::string pattern = dir + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw RunError(path + ": cannot create (" + std::strerror(errno) + ")");
  const std::string tmp(name.data());
  bool ok = false;
  try {
    ok = write(fd);
  } catch (...) {
    unlink(tmp.c_str());
    throw;
  }
  if (ok) {
    // mkstemp creates the file private to the user; give it the permissions of a new file.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old value is put back at once; 022 yields mode
    // 0644.
    umask(mask);
    ok = fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
  }
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    throw RunError(path + ": write failed");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int err = errno;
    unlink(tmp.c_str());
    throw RunError(path + ": cannot rename into place (" + std::strerror(err) + ")");
  }
}

void writeTextAtomically(const std::string& path, const std::string& contents) {
  writeAtomically(path, [&](int fd) {
    std::size_t done = 0;
    while (done < contents.size()) {
      // write may accept fewer bytes than asked, so the loop resumes at done.
      const ssize_t w = ::write(fd, contents.data() + done, contents.size() - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(w);
    }
    return true;
  });
}

}  // namespace autoeq
