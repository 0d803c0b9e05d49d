// The platform's plain message box on Win32: MessageBoxW with the message, one OK button,
// modal over the program's windows, centred on the screen, the application's title as
// its caption.
#pragma once

#include <string>

namespace platform::win32 {

// The application's title, as the program leaves it: the executable's name without its
// extension ("weather-fix").
std::wstring ApplicationTitle();

// Shows the message and returns when the user has pressed OK.
void ShowPlainMessage(const std::wstring& text);

}  // namespace platform::win32
