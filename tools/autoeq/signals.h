// Interruption: SIGINT, SIGTERM and SIGHUP end a run without leaving a set half-written.
//
// The signals are blocked in every thread and taken by one thread of their own (sigwait), so no
// work happens in a signal handler. Work on the file system that must not be cut short (making the
// folders of a set, a commit) runs inside a FileWork; a signal waits for the open ones to end,
// then removes the folders the run made for sets it had not written yet, says so on standard
// error and ends the process with status 128 + the signal's number (130, 143, 129). A FileWork
// opened after the signal waits for the end of the process.
#pragma once

#include <string>

namespace autoeq {

// Blocks the signals and starts the thread that takes them; call first, before any other thread
// starts (threads inherit the blocked set). Without it FileWork only keeps its books.
void installInterruptHandling();

class FileWork {
 public:
  FileWork();
  ~FileWork();
  FileWork(const FileWork&) = delete;
  FileWork& operator=(const FileWork&) = delete;
};

// True once a signal has been taken and the run is ending.
bool interruptRequested();

// A folder the run made for a set not yet written: removed, if empty, when the run is interrupted.
void noteMadeFolder(const std::string& path);
// The set is written (or its folders removed): the folder is no longer the run's to remove.
void forgetMadeFolder(const std::string& path);

}  // namespace autoeq
