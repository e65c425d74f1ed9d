// The output files of a run as one set, written whole or not at all.
//
// prepare() makes the folder and checks that files can be created in it, before any analysis.
// commit() writes every file to a temporary name beside its target; only when all are written and
// every target is known to be replaceable does it rename: each old file (including the ones the set
// removes) first goes to a backup name, then each new file to its target. If any step fails, every
// new file is taken away again and every old file restored, and the temporaries and backups are
// removed; on success the backups are removed. So either the whole new set is in place or every
// file that was there before is unchanged.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace autoeq {

class OutputSet {
 public:
  explicit OutputSet(std::string dir);

  // How messages name the folder and what it holds (default "the output folder", "the output files").
  void describeAs(std::string folder, std::string contents);

  // Creates the folder and its parents where missing and checks that a file can be created in it.
  // Throws InputError "DIR: problem (reason)".
  void prepare();

  // A file of the new set, by its name in the folder.
  void write(const std::string& name, std::string contents);
  // A file of an earlier set that the new set no longer has; removed if it is there.
  void remove(const std::string& name);

  // Writes the set; returns the paths written. Throws RunError "PATH: problem (reason)" and leaves
  // the folder as it was.
  std::vector<std::string> commit();
  // The paths of earlier files that the last commit() removed.
  const std::vector<std::string>& removed() const { return removed_; }

  // After a run that ends before commit(): removes the folders prepare() created, if still empty.
  void abandon();

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const;

  // The system calls commit() makes for its writes and renames forward (tests put failures here;
  // the restoring steps always use the real calls).
  std::function<int(const char* from, const char* to)> renameCall;
  std::function<ssize_t(int fd, const void* data, size_t size)> writeCall;

 private:
  std::string dir_;
  std::string folderRole_ = "the output folder", contentsRole_ = "the output files";
  std::vector<std::string> created_;
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::string> removals_;
  std::vector<std::string> removed_;
};

}  // namespace autoeq
