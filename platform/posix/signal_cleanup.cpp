// The list of named temporary files and the signal handler that removes them. The handler
// touches only the fixed list below and calls only async-signal-safe functions (unlinkat,
// sigaction, raise).
#include "platform/posix/signal_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/file_services.h"

namespace platform {
namespace {

constexpr std::array<int, 3> CleanedSignals = {SIGINT, SIGTERM, SIGHUP};

// A slot's folder: a descriptor while a file is listed, Free when the slot is unused, and
// Filling while its name is being written (the handler passes such a slot over).
constexpr int Free = -1;
constexpr int Filling = -2;

struct Slot {
  std::atomic<int> folder{Free};
  char name[64] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots lock-free");

// Room for the files of one save (its new file and the backup's copy) several times over.
std::array<Slot, 8> Slots;

// What each signal did before the handler was put in place, restored by the handler so that
// the re-raised signal ends the process as it would have without us.
std::array<struct sigaction, CleanedSignals.size()> Previous;
std::array<bool, CleanedSignals.size()> Installed{};

void RemoveListedFiles(int signal) {
  const int savedErrno = errno;
  for (Slot& slot : Slots) {
    const int folder = slot.folder.load(std::memory_order_acquire);
    if (folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  for (std::size_t i = 0; i < CleanedSignals.size(); ++i) {
    if (CleanedSignals[i] != signal || !Installed[i]) continue;
    ::sigaction(signal, &Previous[i], nullptr);
  }
  // Still blocked while the handler runs; it arrives the moment the handler returns.
  ::raise(signal);
  errno = savedErrno;
}

void InstallHandler() {
  for (std::size_t i = 0; i < CleanedSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(CleanedSignals[i], nullptr, &current) != 0) continue;
    // An ignored signal cannot end the process, so it needs no cleanup; it stays ignored.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = RemoveListedFiles;
    sigemptyset(&ours.sa_mask);
    for (int other : CleanedSignals) sigaddset(&ours.sa_mask, other);
    ours.sa_flags = SA_RESTART;
    Previous[i] = current;
    Installed[i] = true;
    ::sigaction(CleanedSignals[i], &ours, nullptr);
  }
}

sigset_t CleanedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : CleanedSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  const sigset_t set = CleanedSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

RemovedOnSignal::RemovedOnSignal(int folder, std::string_view name) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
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
