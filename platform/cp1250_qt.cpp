// The windows' side of the Windows-1250 decoder: its texts as QString.
#include "platform/cp1250_qt.h"

#include "platform/cp1250.h"

namespace platform {

QString Cp1250ToQString(std::string_view text) {
  // The windows decode their captions and messages on the one window thread.
  static Cp1250Decoder decoder;
  return QString::fromStdU16String(decoder.ToUtf16(text));
}

}  // namespace platform
