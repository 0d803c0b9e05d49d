// Windows-1250 text of the core to Unicode, at the edges of the program (windows, terminal).
// Declared with standard types only; the QString side for the windows is in cp1250_qt.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Decodes Windows-1250 bytes with Qt's decoder (ICU on Debian). Holds the decoder it opened,
// so that one object serves many texts: opening the converter costs far more than decoding
// a field. Bytes that Windows-1250 leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) come out
// as the control characters of the same number. One thread at a time.
class Cp1250Decoder {
 public:
  Cp1250Decoder();  // throws std::runtime_error when Qt has no Windows-1250 decoder
  ~Cp1250Decoder();
  Cp1250Decoder(const Cp1250Decoder&) = delete;
  Cp1250Decoder& operator=(const Cp1250Decoder&) = delete;

  std::string ToUtf8(std::string_view text);
  std::u16string ToUtf16(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
