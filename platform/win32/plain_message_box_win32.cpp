// The plain message box on MessageBoxW.
#include "platform/win32/plain_message_box_win32.h"

#include <windows.h>

#include <string_view>

namespace platform::win32 {

std::wstring ApplicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"weather-fix";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name;
}

void ShowPlainMessage(const std::wstring& text) {
  // Without an owner Windows centres the box on the screen; MB_TASKMODAL makes it modal
  // over every window of the program all the same.
  MessageBoxW(nullptr, text.c_str(), ApplicationTitle().c_str(), MB_OK | MB_TASKMODAL);
}

}  // namespace platform::win32
