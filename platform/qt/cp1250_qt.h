// Windows-1250 text of the core to a QString, for the windows (the platform_widgets target).
#pragma once

#include <QString>
#include <string_view>

namespace platform {

// Decodes with the code page's own table (platform/cp1250.h).
QString Cp1250ToQString(std::string_view text);

}  // namespace platform
