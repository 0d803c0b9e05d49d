// Windows-1250 decoding through Qt's codec.
#include "platform/cp1250.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <stdexcept>

namespace platform {

// Both conversions share this one stateful Qt decoder, so a Cp1250Decoder must not be used by two
// threads at once.
struct Cp1250Decoder::Impl {
  QStringDecoder decoder{"windows-1250"};

  QString Decode(std::string_view text) {
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  }
};

Cp1250Decoder::Cp1250Decoder() : impl_(std::make_unique<Impl>()) {
  // Qt may lack this codec; throwing here spares the conversions a check.
  if (!impl_->decoder.isValid()) throw std::runtime_error("Qt has no Windows-1250 decoder");
}

// Defined where Impl is complete, as destroying impl_ requires.
Cp1250Decoder::~Cp1250Decoder() = default;

// The result can outgrow the input: byte 0x8A becomes U+0160, two bytes in UTF-8.
std::string Cp1250Decoder::ToUtf8(std::string_view text) {
  return impl_->Decode(text).toStdString();
}

std::u16string Cp1250Decoder::ToUtf16(std::string_view text) {
  return impl_->Decode(text).toStdU16String();
}

}  // namespace platform
