// The windows' side of the Windows-1250 decoder: its texts as QString.
#include "platform/qt/cp1250_qt.h"

#include "platform/cp1250.h"

namespace platform {

QString Cp1250ToQString(std::string_view text) {
  return QString::fromStdU16String(Cp1250ToUtf16(text));
}

}  // namespace platform
