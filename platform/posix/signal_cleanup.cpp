// The list of named temporary files and the signal handler that removes them. The handler
// touches only the fixed list below and calls only async-signal-safe functions (unlinkat,
// sigaction, raise).
#include "platform/posix/signal_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "platform/file_services.h"

namespace platform {
namespace {

// Every signal that comes from outside the program and ends it by default. The real-time
// signals are left out: no one sends them to a program that did not ask for them, and
// handlers for all 31 cost 0.2 ms, a twentieth of the repair of a real-sized log.
constexpr std::array<int, 14> CleanedSignals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT,  SIGUSR1,
                                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,  SIGPIPE,
                                                SIGXCPU, SIGPOLL, SIGPWR,    SIGSTKFLT};

// A slot's folder: a descriptor while a file is listed, Free when the slot is unused, and
// Filling while its name is being written (the handler passes such a slot over).
constexpr int Free = -1;
constexpr int Filling = -2;

struct Slot {
  std::atomic<int> folder{Free};
  char name[64] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots lock-free");

// Room for the files of the largest group of saves (SaveGroup: a new file each, while the
// group is synced, and one save's backup copy at a time) and a few more.
std::array<Slot, 264> Slots;

// Removes every listed file, then ends the process as the signal would have without us. The
// handler is in place only where the signal was at its default action, so that action is
// what it puts back, every time, from nothing but its argument: no flag set after sigaction
// returns is read here, and a signal that arrives the moment the handler is in place ends the
// process as well.
void RemoveListedFiles(int signal) {
  const int savedErrno = errno;
  for (Slot& slot : Slots) {
    const int folder = slot.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  // Blocked while the handler runs; it arrives the moment the handler returns.
  ::raise(signal);
  errno = savedErrno;
}

void Install() {
  struct sigaction ours {};
  ours.sa_handler = RemoveListedFiles;
  // While one handler runs, no other cleaned signal runs it again on this thread.
  sigemptyset(&ours.sa_mask);
  for (int other : CleanedSignals) sigaddset(&ours.sa_mask, other);
  ours.sa_flags = SA_RESTART;
  for (int signal : CleanedSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0) continue;
    // Only a signal at its default action ends the process. One it ignores (nohup) or
    // handles itself (a timer of its own, a fuzzer's) does not, and the save goes on after
    // it: removing the new file then would fail the save, so such a signal is left alone.
    if ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL) continue;
    (void)::sigaction(signal, &ours, nullptr);
  }
  // Past a file-size limit the system would end the process with SIGXFSZ in the middle of a
  // write; ignored, the write fails with EFBIG, and the save fails as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void InstallSignalCleanup() {
  static std::once_flag installed;
  std::call_once(installed, Install);
}

RemovedOnSignal::RemovedOnSignal(int folder, std::string_view name) {
  InstallSignalCleanup();
  if (folder < 0 || name.empty() || name.size() >= sizeof(Slot::name))
    throw FileError("a temporary name that cannot be listed for removal");
  for (std::size_t i = 0; i < Slots.size(); ++i) {
    int expected = Free;
    if (!Slots[i].folder.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel))
      continue;
    std::memcpy(Slots[i].name, name.data(), name.size());
    Slots[i].name[name.size()] = '\0';
    Slots[i].folder.store(folder, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
  throw FileError("too many temporary files at once");
}

RemovedOnSignal& RemovedOnSignal::operator=(RemovedOnSignal&& other) noexcept {
  if (this != &other) {
    Forget();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void RemovedOnSignal::Forget() {
  if (slot_ < 0) return;
  Slots[static_cast<std::size_t>(slot_)].folder.store(Free, std::memory_order_release);
  slot_ = -1;
}

}  // namespace platform
