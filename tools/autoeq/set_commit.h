// The commit of an output set: its record, the steps that put the new files in place or take them
// out again, and the recovery of a commit that a killed run left behind.
//
// A commit stages every new file in a staging folder (".ameq-commit.XXXXXX") inside the folder of
// its target, so that each move is a rename within one file system. The staging folder of the set's
// own folder is the primary one: it holds the record, the list of moves, under the name "commit"
// while the set goes forward and "rollback" while it goes back. A staging folder elsewhere (the
// --json file's folder) holds an "owner" file with the primary's path. Every move is told done or
// not by the inode the target holds, so each step can be repeated after a kill. A live commit holds
// an exclusive lock (flock) on each of its staging folders; recovery leaves locked ones alone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace autoeq {

// One move of a commit, with absolute paths.
struct CommitMove {
  bool put = true;       // put: the staged file into the target; else the target is taken away
  std::string target;
  std::string staged;    // put: the new file; after an exchange it holds the old one
  std::string aside;     // where the old file goes when it is not exchanged, or where a removed one goes
  ino_t newIno = 0;      // put: the staged file's inode
  ino_t oldIno = 0;      // the target's inode before the commit; 0 when there was none
};

constexpr const char* kStagingPrefix = ".ameq-commit.";

// Before each step that changes the file system, the commit calls this hook (when set) with the
// step's name; a non-zero result fails the step with that errno. Tests put faults and kills here.
using CommitStepHook = std::function<int(const char* step)>;
void setCommitStepHook(CommitStepHook hook);
// Runs the hook for a step; returns 0 or the errno to fail it with (errno is set too).
int commitStep(const char* step);

// The record's text and back; parseRecord returns false for a record that is not whole.
std::string formatRecord(const std::vector<CommitMove>& moves);
bool parseRecord(const std::string& text, std::vector<CommitMove>& moves);

// One move forward and back; each is a no-op where it is done already. Return 0 or an errno.
int moveForward(const CommitMove& m);
int moveBack(const CommitMove& m);

// Moves every file of a commit forward (forward true) or back. Where a move forward fails, the record
// in `staging` becomes "rollback" and every file is moved back. Returns 0, or the errno of the move
// that failed, its index in *failed.
int runMoves(const std::string& staging, const std::vector<CommitMove>& moves, bool forward,
             std::size_t* failed = nullptr);

// True when every target holds what it held before the commit (the old file, or none).
bool movedBack(const std::vector<CommitMove>& moves);

// Removes a staging folder and the files in it (staged, old or record). Returns 0 or an errno.
int removeStaging(const std::string& staging);

// Makes durable the entries of a folder (fsync of the folder).
void syncFolder(const std::string& folder);

// Finishes or undoes every commit that an interrupted run left in `folder` (found by its staging
// folders, skipped while another run holds them), and removes what those runs left. Returns a note
// for each set it completed or rolled back, for standard error.
std::vector<std::string> recoverFolder(const std::string& folder);

}  // namespace autoeq
