// Ctrl+C, Ctrl+Break, a closed console window, log-off and shutdown end the process, as
// signals do on POSIX systems. A temporary file of the save path needs no removal then:
// it is marked for deletion from its creation, and the system deletes it when the dying
// process's handles close. What must not be cut is the short step in which the mark is
// taken off and the file renamed into place; while an EventsHeld lives, such an event
// waits for it to end, and then the process ends as it would have.
#pragma once

#include <windows.h>

namespace platform {

class ConsoleEventsHeld {
 public:
  ConsoleEventsHeld();
  ~ConsoleEventsHeld();
  ConsoleEventsHeld(const ConsoleEventsHeld&) = delete;
  ConsoleEventsHeld& operator=(const ConsoleEventsHeld&) = delete;
};

}  // namespace platform
