// Date-time stamps: packing a date and time into 15 decimal digits, taking them apart, and
// turning a stamp into a serial date-time value and a weekday.
//
// A stamp is built as text and then read as a number, so a part with too many digits
// pushes the number past the range and is refused by the range test alone; no part is
// checked on its own. Every conversion goes through std::to_chars / std::from_chars, which
// ignore the locale. Nothing here throws: every failure ends in a zero result.
#include "library/stamp.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace {

constexpr std::int64_t MillisecondsPerDay = 86'400'000;

bool InRange(Stamp stamp) {
  // Written so that NaN falls outside too.
  return stamp >= StampLowest && stamp <= StampHighest;
}

// Appends `value` in decimal at `out`, with a leading "0" below 10 when `padded`. Gives
// the end of the text, or nullptr when the room is too small.
char* AppendNumber(char* out, char* end, unsigned value, bool padded) {
  if (padded && value < 10) {
    if (out == end) return nullptr;
    *out++ = '0';
  }
  const auto [next, error] = std::to_chars(out, end, value);
  return error == std::errc() ? next : nullptr;
}

// Reads text[first, first + count) as a decimal integer; false when it is not one.
bool ReadPart(const char* text, std::size_t first, std::size_t count, std::uint16_t& part) {
  unsigned value = 0;
  const char* begin = text + first;
  const char* end = begin + count;
  const auto [next, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || next != end || value > 0xFFFF) return false;
  part = static_cast<std::uint16_t>(value);
  return true;
}

// Days from 1 January 1970 to the given Gregorian date (proleptic), for any year.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool IsLeapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// 30 December 1899, day 0 of the serial date-time value, counted from 1 January 1970.
const std::int64_t SerialEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

Stamp EncodeStamp(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                  std::uint16_t minute, std::uint16_t second, std::uint16_t millisecond) {
  unsigned fullYear = year;
  if (fullYear < 100) fullYear += 1900;
  if (fullYear < 1900) fullYear = 1900;
  if (fullYear > 2067) fullYear = 2067;

  // Four year digits, five parts of up to five digits each, the tenths up to three.
  std::array<char, 40> text{};
  char* const end = text.data() + text.size();
  char* out = AppendNumber(text.data(), end, fullYear, false);
  for (const unsigned part : {month, day, hour, minute, second}) {
    if (out != nullptr) out = AppendNumber(out, end, part, true);
  }
  if (out != nullptr) out = AppendNumber(out, end, millisecond / 100u, false);
  if (out == nullptr) return 0;

  double number = 0;
  const auto [next, error] = std::from_chars(text.data(), out, number);
  if (error != std::errc() || next != out) return 0;
  return InRange(number) ? number : 0;
}

void DecodeStamp(Stamp stamp, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                 std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
                 std::uint16_t& millisecond) {
  year = month = day = hour = minute = second = millisecond = 0;
  if (!InRange(stamp)) stamp = 0;

  // The whole number's digits, then fourteen zeros, so that 0 still gives fifteen digits
  // and reads as all parts 0.
  std::array<char, 48> text{};
  char* const end = text.data() + text.size();
  const auto [digitsEnd, error] =
      std::to_chars(text.data(), end, stamp, std::chars_format::fixed, 0);
  if (error != std::errc() || end - digitsEnd < 14) return;
  char* const textEnd = digitsEnd + 14;
  for (char* zero = digitsEnd; zero != textEnd; ++zero) *zero = '0';
  if (textEnd - text.data() < 15) return;

  std::uint16_t parts[7] = {};
  static constexpr std::size_t first[7] = {0, 4, 6, 8, 10, 12, 14};
  static constexpr std::size_t count[7] = {4, 2, 2, 2, 2, 2, 1};
  for (int i = 0; i < 7; ++i) {
    if (!ReadPart(text.data(), first[i], count[i], parts[i])) return;
  }
  year = parts[0];
  month = parts[1];
  day = parts[2];
  hour = parts[3];
  minute = parts[4];
  second = parts[5];
  millisecond = static_cast<std::uint16_t>(parts[6] * 100);
}

double StampToDateTime(Stamp stamp) {
  std::uint16_t year, month, day, hour, minute, second, millisecond;
  DecodeStamp(stamp, year, month, day, hour, minute, second, millisecond);

  if (year < 1 || year > 9999 || month < 1 || month > 12) return 0;
  if (day < 1 || day > DaysInMonth(year, month)) return 0;
  if (hour > 23 || minute > 59 || second > 59 || millisecond > 999) return 0;

  const std::int64_t date = DaysFromCivil(year, month, day) - SerialEpoch;
  const std::int64_t milliseconds =
      hour * 3'600'000LL + minute * 60'000LL + second * 1'000LL + millisecond;
  return static_cast<double>(date) +
         static_cast<double>(milliseconds) / static_cast<double>(MillisecondsPerDay);
}

std::uint8_t StampWeekday(Stamp stamp) {
  if (!InRange(stamp)) return 0;
  // A stamp inside the range that is no real date or time converts to 0, the failure
  // value: it gets the failure weekday 0 too, not the weekday of 30 December 1899.
  const double dateTime = StampToDateTime(stamp);
  if (dateTime <= 0) return 0;
  // Day 0, 30 December 1899, was a Saturday (5).
  const auto days = static_cast<std::int64_t>(dateTime);
  return static_cast<std::uint8_t>((days + 5) % 7);
}
