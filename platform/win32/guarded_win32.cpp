// The top-level handler's report.
#include "platform/win32/guarded_win32.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/escaped_exception.h"
#include "platform/win32/plain_message_box_win32.h"

namespace platform::win32 {
namespace {

// An exception's text is the program's own (UTF-8 or ASCII) or the system's (the ANSI code
// page): UTF-8 where it is valid UTF-8, else the ANSI code page.
std::wstring WideFromMessage(std::string_view text) {
  for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD strict = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int length = MultiByteToWideChar(codePage, strict, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0 && !text.empty()) continue;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, strict, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
  }
  return std::wstring(text.begin(), text.end());
}

}  // namespace

void ReportEscapedException(std::exception_ptr exception) noexcept {
  if (!exception) return;
  try {
    ShowPlainMessage(WideFromMessage(EscapedExceptionText(exception)));
  } catch (...) {
    // The box itself failed (out of memory, say): the handler must not throw.
    std::fputs("weather-fix: an exception escaped a command\n", stderr);
  }
}

}  // namespace platform::win32
