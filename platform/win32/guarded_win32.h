// The top-level exception handler on Win32: an exception that escapes a command is shown
// in the plain message box and the program goes on running. No exception may unwind
// through the system's own frames (a window procedure is called from user32), so every
// window procedure ends its exceptions itself, through Guarded.
#pragma once

#include <windows.h>

#include <exception>
#include <utility>

namespace platform::win32 {

// Shows the message of an exception that escaped a command (what() for a std::exception)
// in the plain message box.
void ReportEscapedException(std::exception_ptr exception) noexcept;

// Runs one message of a window procedure; an exception that leaves it is reported and the
// message gives `onException`.
template <typename Handler>
LRESULT Guarded(Handler handler, LRESULT onException = 0) noexcept {
  try {
    return handler();
  } catch (...) {
    ReportEscapedException(std::current_exception());
    return onException;
  }
}

}  // namespace platform::win32
