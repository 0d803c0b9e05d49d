// Windows-1250 text of the core to a QString, for the windows (the platform_widgets target).
#pragma once

#include <QString>
#include <string_view>

namespace platform {

// Decodes through one Windows-1250 decoder that the window side keeps for the whole run.
QString Cp1250ToQString(std::string_view text);

}  // namespace platform
