// The Windows-1250 table against Qt's decoder (ICU on Debian), byte by byte: every one of
// the 256 bytes, alone and in one long text, as UTF-16 and as UTF-8.
#include "platform/cp1250.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <string>

namespace {

QString QtDecoded(const std::string& bytes) {
  QStringDecoder decoder("windows-1250");
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

TEST(Cp1250, EveryByteDecodesAsQtDecodesIt) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    all += one;
    const QString expected = QtDecoded(one);
    EXPECT_EQ(platform::Cp1250ToUtf16(one), expected.toStdU16String()) << "byte " << byte;
    EXPECT_EQ(platform::Cp1250ToUtf8(one), expected.toStdString()) << "byte " << byte;
  }
  EXPECT_EQ(platform::Cp1250ToUtf16(all), QtDecoded(all).toStdU16String());
  EXPECT_EQ(platform::Cp1250ToUtf8(all), QtDecoded(all).toStdString());
}

TEST(Cp1250, UndefinedBytesPassThroughAsControlCharacters) {
  for (const unsigned char byte : {0x81, 0x83, 0x88, 0x90, 0x98}) {
    EXPECT_EQ(platform::Cp1250ToUtf16(std::string(1, static_cast<char>(byte))),
              std::u16string(1, char16_t{byte}));
  }
}

TEST(Cp1250, CzechWeatherNames) {
  EXPECT_EQ(platform::Cp1250ToUtf8("obla\xE8no"), "obla\xC4\x8Dno");  // "oblačno"
  EXPECT_EQ(platform::Cp1250ToUtf8(std::string("\0a", 2)), std::string("\0a", 2));
}

}  // namespace
