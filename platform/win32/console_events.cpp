// The console's events wait for a rename in progress, then end the process as usual.
#include "platform/win32/console_events.h"

#include <mutex>

namespace platform {
namespace {

SRWLOCK Renaming = SRWLOCK_INIT;

// Runs on a thread of its own that the system starts for the event. It takes the lock
// and never gives it back, so that no rename starts after it; FALSE hands the event on to
// the default handler, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  ::AcquireSRWLockExclusive(&Renaming);
  return FALSE;
}

}  // namespace

ConsoleEventsHeld::ConsoleEventsHeld() {
  static std::once_flag installed;
  std::call_once(installed, [] { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
  ::AcquireSRWLockExclusive(&Renaming);
}

ConsoleEventsHeld::~ConsoleEventsHeld() { ::ReleaseSRWLockExclusive(&Renaming); }

}  // namespace platform
