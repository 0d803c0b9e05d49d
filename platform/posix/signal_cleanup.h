// Named temporary files that an interrupting signal must not leave behind: while one is
// listed, SIGINT, SIGTERM and SIGHUP first remove it and then end the process with the
// signal's usual status, the way git removes its lock files. Toolkit-free, POSIX.
#pragma once

#include <csignal>
#include <string_view>

namespace platform {

// Keeps SIGINT, SIGTERM and SIGHUP waiting while it lives, so that a file is never created,
// renamed or removed without its listing changing with it.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// One listed file: `name` (a short name of our own, under 64 bytes) in the folder that the
// descriptor `folder` holds open. Listed from construction until Forget() or destruction;
// create, rename or remove the file under SignalsHeld so that the listing matches it.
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
