// The console's events wait for a rename in progress, then end the process as usual.
#include "platform/win32/console_events.h"

#include <mutex>

namespace platform {
namespace {

SRWLOCK Renaming = SRWLOCK_INIT;

// Runs on a thread of its own that the system starts for the event. It takes the lock
// and never gives it back, so that no rename starts after it, and ends the process with
// the status Windows' own handler gives (wine's gives 0, which a script would read as a
// repair done). Ended at once, as a signal ends it: the system closes the handles, and
// with them deletes the new file; nothing of the program runs on.
BOOL WINAPI OnConsoleEvent(DWORD) {
  ::AcquireSRWLockExclusive(&Renaming);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void WatchConsoleEvents() {
  static std::once_flag installed;
  std::call_once(installed, [] { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

ConsoleEventsHeld::ConsoleEventsHeld() {
  WatchConsoleEvents();
  ::AcquireSRWLockExclusive(&Renaming);
}

ConsoleEventsHeld::~ConsoleEventsHeld() { ::ReleaseSRWLockExclusive(&Renaming); }

}  // namespace platform
