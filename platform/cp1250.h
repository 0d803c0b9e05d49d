// Windows-1250 text of the core to Unicode, at the edges of the program (windows, terminal).
// Declared with standard types only; the QString side for the windows is in qt/cp1250_qt.h.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decodes Windows-1250 bytes with the code page's own table, the same on every platform and
// without any library behind it. The bytes 0x00 to 0x7F are ASCII; the five bytes the code
// page leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) come out as the control characters
// of the same number, as Windows' own conversion gives them.
std::u16string Cp1250ToUtf16(std::string_view text);
std::string Cp1250ToUtf8(std::string_view text);

}  // namespace platform
