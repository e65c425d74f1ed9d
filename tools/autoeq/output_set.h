// The output files of a run as one set, written whole or not at all, also when the run is killed.
//
// The set's files live in its folder beside whatever else the folder holds (only the set's files
// are ever replaced or removed); a file of the set may also lie elsewhere (the --json file).
// prepare() makes the folder and checks that files can be created in it, before any analysis, and
// first finishes or undoes any commit that an interrupted run left there. commit():
//   1. writes every new file into a staging folder beside its target and makes it durable;
//   2. checks that every target can be replaced (no folder in its place);
//   3. writes the commit record (the moves to make, each file by its inode) and makes it durable:
//      from here on the set goes forward, by this run or, if it is killed, by the next;
//   4. puts each file in place with one atomic exchange (the old file goes into the staging
//      folder; where the file system has no exchange, the old file is linked or moved there and
//      the new one renamed over it) and moves each file the set no longer has aside;
//   5. removes the record, which ends the commit, then the staging folders with the old files.
// When a move fails, the record becomes a rollback record and every file is moved back; a run
// killed then is rolled back by the next. So the set's files are the old set or the new one
// whenever no commit is in progress, and a kill within the moves of step 4 leaves a record from
// which the next run that writes to the folder completes the new set before anything else.
// SIGINT and SIGTERM wait for a commit to end (see signals.h).
#pragma once

#include <string>
#include <vector>

namespace autoeq {

class OutputSet {
 public:
  explicit OutputSet(std::string dir);

  // Creates the folder and its parents where missing, completes or rolls back what an interrupted
  // run left in it, and checks that a file can be created in it. Throws InputError
  // "DIR: problem (reason)".
  void prepare();
  // The same for the folder of a file of the set outside the folder (role: how messages name the
  // file, "the --json file").
  void prepareFile(const std::string& path, const std::string& role);

  // A file of the new set, by its name in the folder.
  void write(const std::string& name, std::string contents);
  // A file of the new set outside the folder, by the path given to prepareFile().
  void writePath(const std::string& path, std::string contents);
  // A file of an earlier set that the new set no longer has; removed if it is there.
  void remove(const std::string& name);

  // Writes the set; returns the paths written in the folder (write()'s, in order). Throws RunError
  // "PATH: problem (reason); no file of the set was changed".
  std::vector<std::string> commit();
  // The paths of earlier files that the last commit() removed.
  const std::vector<std::string>& removed() const { return removed_; }
  // What prepare() found of interrupted runs, for standard error.
  const std::vector<std::string>& notes() const { return notes_; }

  // After a run that ends before commit(): removes the folders prepare() created, if still empty.
  void abandon();

  // The paths commit() will return: the files written so far into the folder, in order.
  std::vector<std::string> paths() const;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const;

 private:
  struct File {
    std::string shown;     // the path as given, for messages
    std::string folder;    // the folder's absolute path; empty: the set's folder
    std::string name;      // in the folder
    std::string contents;
    bool put = true;       // false: removed
    bool listed = false;   // in the folder, by write(): among the paths commit() returns
  };
  std::string makeFolder(const std::string& folder, const std::string& role);

  std::string dir_, realDir_;
  std::vector<std::string> created_;
  std::vector<std::pair<std::string, std::string>> extraFolders_;  // path given, its folder's absolute path
  std::vector<File> files_;
  std::vector<std::string> removed_, notes_;
};

}  // namespace autoeq
