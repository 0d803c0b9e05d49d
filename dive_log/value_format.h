// Formatting of a dive's raw values as text: two-digit numbers, dates, minutes, hundredths,
// and the depth of a profile sample. Texts are Windows-1250; the decimal point is "."
// whatever the locale. In minutes and hundredths fields 32767 means no value and gives "".
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr std::uint16_t MissingValue = 32767;
inline constexpr std::int32_t FirstShownDay = 138792;  // 1 January 1980, counted from 1600
// Weekday names, 0 Monday .. 6 Sunday. Nothing ever sets them, so all are empty.
extern std::array<std::string, 7> WeekdayNames;

// The value in decimal, with a leading "0" if that is one digit.
std::string TwoDigits(std::uint16_t value);
// "dd.mm.yyyy " plus the (empty) weekday name. Day numbers up to 138792 give 01.01.1980;
// later ones continue the Gregorian calendar. Constant time for any day number.
std::string DateText(std::int32_t dayNumber);
// "hh:mm", hours not wrapped (65535 gives "1092:15"); 32767 gives "".
std::string MinutesText(std::uint16_t minutes);
// The value read as signed, divided by 100, with two decimals ("-0.05"); 32767 gives "".
std::string HundredthsText(std::uint16_t hundredths);
// Depth in hundredths of the 10-bit raw depth held in a sample's two bytes (raw × 15.625,
// halves to even): 0 to 15984. constexpr, so that the text view tabulates all 1024 raw
// depths at compile time instead of working one out per sample.
constexpr std::uint16_t DepthFromSample(std::uint8_t first, std::uint8_t second) {
  const unsigned raw = first * 4u + second / 64u;  // 10 bits
  // raw × 15.625 = raw × 125 / 8, rounded to the nearest, an exact half to even.
  const unsigned eighths = raw * 125u;
  const unsigned depth = eighths / 8;
  const unsigned rest = eighths % 8;
  const unsigned up = (rest > 4) | ((rest == 4) & depth);
  return static_cast<std::uint16_t>(depth + up);
}
