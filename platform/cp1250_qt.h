// Windows-1250 text of the core to a QString, for the windows.
#pragma once

#include <QString>
#include <string_view>

namespace platform {

QString Cp1250ToQString(std::string_view text);

}  // namespace platform
