// The screen cursor on Win32. Windows asks each window for its cursor whenever the mouse
// moves (WM_SETCURSOR), so the cursor asked for is kept here and given to every window of
// the program until the default is asked for again.
#include "platform/win32/cursor_win32.h"

#include "platform/screen_cursor.h"

namespace platform::win32 {
namespace {

// The cursor asked for; null while each control shows its own.
HCURSOR& Forced() {
  static HCURSOR cursor = nullptr;
  return cursor;
}

void ShowCursorOnScreen(ScreenCursor cursor) {
  switch (cursor) {
    case ScreenCursor::Hourglass: Forced() = LoadCursorW(nullptr, IDC_WAIT); break;
    case ScreenCursor::Arrow:
      // The hourglass is not brought back when a message dialog closes: the arrow it
      // asked for stays until someone asks for the default cursor.
      Forced() = LoadCursorW(nullptr, IDC_ARROW);
      break;
    case ScreenCursor::Default: Forced() = nullptr; break;
  }
  // The mouse need not move for the change to show; the window under it picks the
  // default cursor at once.
  POINT at{};
  GetCursorPos(&at);
  if (Forced() != nullptr) {
    SetCursor(Forced());
  } else if (HWND under = WindowFromPoint(at);
             under != nullptr && GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId()) {
    SendMessageW(
        under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
        MAKELPARAM(static_cast<WORD>(SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y))),
                   WM_MOUSEMOVE));
  } else {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
}

}  // namespace

void InstallWin32CursorPresenter() { SetCursorPresenter(ShowCursorOnScreen); }

bool ApplyScreenCursor() {
  if (Forced() == nullptr) return false;
  SetCursor(Forced());
  return true;
}

}  // namespace platform::win32
