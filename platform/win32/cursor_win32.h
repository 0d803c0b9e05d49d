// The core's cursor requests on Win32: the hourglass (IDC_WAIT) and the arrow (IDC_ARROW)
// over every window of the program, or each control's own cursor.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Makes platform::SetScreenCursor show its cursors on the program's windows.
void InstallWin32CursorPresenter();

// For WM_SETCURSOR in each top-level window procedure: while a cursor was asked for, sets
// it and returns true (the procedure returns TRUE); otherwise returns false and the
// window's default handling shows the control's own cursor.
bool ApplyScreenCursor();

}  // namespace platform::win32
