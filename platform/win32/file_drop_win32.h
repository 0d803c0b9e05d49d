// A file dropped from the Explorer onto a control (WM_DROPFILES).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace platform::win32 {

// Lets `control` take a drop of exactly one file: the drop calls `dropped` with the file's
// full name; a drop of several files is refused. The handler lives as long as the control.
void AcceptFileDrop(HWND control, std::function<void(const std::wstring&)> dropped);

}  // namespace platform::win32
