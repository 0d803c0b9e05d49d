// Ctrl+C, Ctrl+Break, a closed console window, log-off and shutdown end the process, as
// signals do on POSIX systems. A temporary file of the save path needs no removal then:
// it is marked for deletion from its creation, and the system deletes it when the dying
// process's handles close. What must not be cut is the short step in which the mark is
// taken off and the file renamed into place; while a ConsoleEventsHeld lives, such an
// event waits for it to end, and then the process ends.
#pragma once

#include <windows.h>

namespace platform {

// Has the console's events end the process with STATUS_CONTROL_C_EXIT, the status of a
// program ended by Ctrl+C, once any rename in progress is done. Called before the first
// file of our own is made; the first call counts.
void WatchConsoleEvents();

class ConsoleEventsHeld {
 public:
  ConsoleEventsHeld();
  ~ConsoleEventsHeld();
  ConsoleEventsHeld(const ConsoleEventsHeld&) = delete;
  ConsoleEventsHeld& operator=(const ConsoleEventsHeld&) = delete;
};

}  // namespace platform
