// Windows-1250 decoding through Qt's codec (ICU on Debian).
#include "platform/cp1250.h"
#include "platform/cp1250_qt.h"

#include <QStringDecoder>

#include <stdexcept>

namespace platform {

QString Cp1250ToQString(std::string_view text) {
  QStringDecoder decoder("windows-1250");
  if (!decoder.isValid()) throw std::runtime_error("Qt has no Windows-1250 decoder");
  return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string Cp1250ToUtf8(std::string_view text) {
  return Cp1250ToQString(text).toStdString();
}

}  // namespace platform
