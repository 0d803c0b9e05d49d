// The Windows-1250 table against Windows' own conversion, MultiByteToWideChar with code
// page 1250 (under wine: wine's tables), byte by byte: every one of the 256 bytes, alone
// and in one long text, as UTF-16 and, through WideCharToMultiByte, as UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/cp1250.h"

namespace {

// The first call only measures, the second converts. The length is passed explicitly, so byte 0 is
// converted like any other and no terminator is added. If Windows refuses the bytes, the size is 0
// and the result is empty.
std::u16string WindowsDecoded(const std::string& bytes) {
  const int size = ::MultiByteToWideChar(1250, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(1250, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        wide.data(), size);
  return std::u16string(wide.begin(), wide.end());
}

std::string AsUtf8(const std::u16string& text) {
  // The cast relies on wchar_t being 16 bits wide, as it is on Windows.
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr,
                                         0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
  return utf8;
}

TEST(Cp1250, EveryByteDecodesAsWindowsDecodesIt) {
  ASSERT_TRUE(::IsValidCodePage(1250)) << "this system has no code page 1250";
  std::string all;
  // An int counter, since an unsigned char could never reach 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    all += one;
    const std::u16string expected = WindowsDecoded(one);
    // Stops at a byte Windows can't convert, which would otherwise be compared with an empty text.
    ASSERT_EQ(expected.size(), 1u) << "byte " << byte;
    EXPECT_EQ(platform::Cp1250ToUtf16(one), expected) << "byte " << byte;
    EXPECT_EQ(platform::Cp1250ToUtf8(one), AsUtf8(expected)) << "byte " << byte;
  }
  EXPECT_EQ(platform::Cp1250ToUtf16(all), WindowsDecoded(all));
  EXPECT_EQ(platform::Cp1250ToUtf8(all), AsUtf8(WindowsDecoded(all)));
}

TEST(Cp1250, CzechWeatherNames) {
  // Checks Windows itself against a known letter, so the comparison has a fixed point outside both
  // tables.
  EXPECT_EQ(WindowsDecoded("obla\xE8no"), u"obla\u010Dno");
  EXPECT_EQ(platform::Cp1250ToUtf16("obla\xE8no"), u"obla\u010Dno");
}

}  // namespace
