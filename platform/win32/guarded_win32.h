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

namespace platform::win32 {

// The window procedure of a form class, for windows made with the form as the creation
// parameter (CreateWindowExW's last argument): hands each message to
// form->WindowMessage(message, wParam, lParam) behind the top-level handler, from the
// window's first message to its last. The form learns its window through Attach(window)
// first, and Attach(nullptr) when the window is gone.
template <typename Form>
LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->Attach(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->Attach(nullptr);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return Guarded([&] { return form->WindowMessage(message, wParam, lParam); });
}

}  // namespace platform::win32
