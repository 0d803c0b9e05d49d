// Windows-1250 text of the core to Unicode, at the edges of the program (windows, terminal).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decodes Windows-1250 bytes with Qt's decoder and gives UTF-8.
std::string Cp1250ToUtf8(std::string_view text);

}  // namespace platform
