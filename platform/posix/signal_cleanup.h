// Named temporary files that an interrupting signal must not leave behind: while one is
// listed, every signal whose default action ends the process first removes it and then ends
// the process with the signal's usual status, the way git removes its lock files. The
// signals are those that come from outside: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU, SIGPOLL, SIGPWR and SIGSTKFLT, as
// long as they are at their default action when the first save begins: one the process
// ignores (nohup) or handles itself does not end it, and is left as it is, since the save
// goes on after it. The faults of the program's own code (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS) are left alone: nothing can be trusted to run then. SIGXFSZ is ignored
// instead, so that a write past a file-size limit fails with EFBIG and the save says so.
// Toolkit-free, POSIX.
#pragma once

#include <string_view>

namespace platform {

// Puts the handler in place and ignores SIGXFSZ, once for the process; every save calls it
// before it writes.
void InstallSignalCleanup();

// One listed file: `name` (a short name of our own, under 64 bytes) in the folder that the
// descriptor `folder` holds open. Listed from construction until Forget() or destruction.
// List a name before the file is made under it, and forget it only once the file is gone
// or renamed away: the handler, on whatever thread it runs, then never misses the file, and
// a name it removes that is no longer there costs nothing.
class RemovedOnSignal {
 public:
  RemovedOnSignal() = default;
  RemovedOnSignal(int folder, std::string_view name);  // throws FileError when the list is full
  ~RemovedOnSignal() { Forget(); }
  RemovedOnSignal(RemovedOnSignal&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  RemovedOnSignal& operator=(RemovedOnSignal&& other) noexcept;
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

  // The file is no longer ours to remove (renamed into place, or removed already).
  void Forget();
  bool Listed() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

}  // namespace platform
