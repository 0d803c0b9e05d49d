// Formatting of a dive's raw values as text: numbers with two digits, day numbers as dates,
// minutes as hh:mm, hundredths with two decimals, and the depth of a profile sample.
//
// All numbers are written with integer arithmetic and std::to_chars, so the result is the
// same under every locale and the decimal point is always ".".
#include "dive_log/value_format.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/stamp.h"

namespace {

// Appends `value` in plain decimal digits.
void AppendDecimal(std::string& text, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

void AppendTwoDigits(std::string& text, std::int64_t value) {
  if (value >= 0 && value < 10) text.push_back('0');
  AppendDecimal(text, value);
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The Gregorian date `days` days after 1 January 1970 (proleptic, any 64-bit count whose
// year fits): the era-based conversion, constant time.
CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;  // from 1 March 0000
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const auto month =
      static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

constexpr std::int64_t FirstShownDaySince1970 = 3652;  // 1 January 1980

}  // namespace

std::array<std::string, 7> WeekdayNames;

std::string TwoDigits(std::uint16_t value) {
  std::string text;
  AppendTwoDigits(text, value);
  return text;
}

std::string DateText(std::int32_t dayNumber) {
  // Nothing before 1 January 1980 can be shown; earlier day numbers stay on that day.
  const std::int64_t offset = std::int64_t{dayNumber} - FirstShownDay;
  const CivilDate date = CivilFromDays(FirstShownDaySince1970 + (offset > 0 ? offset : 0));

  std::string text;
  AppendTwoDigits(text, date.day);
  text.push_back('.');
  AppendTwoDigits(text, date.month);
  text.push_back('.');
  AppendDecimal(text, date.year);  // four digits or more, never cut

  // The stamp keeps years up to 2067 and clamps later ones; a year too large for the
  // stamp's 16-bit part is saturated so that it is clamped the same way and not wrapped.
  const auto stampYear = static_cast<std::uint16_t>(date.year > 0xFFFF ? 0xFFFF : date.year);
  const std::uint8_t weekday =
      StampWeekday(EncodeStamp(stampYear, static_cast<std::uint16_t>(date.month),
                               static_cast<std::uint16_t>(date.day), 1, 1, 1, 1));
  if (weekday <= 6) {
    text.push_back(' ');
    text += WeekdayNames[weekday];
  }
  return text;
}

std::string MinutesText(std::uint16_t minutes) {
  if (minutes == MissingValue) return {};
  std::string text;
  AppendTwoDigits(text, minutes / 60);
  text.push_back(':');
  AppendTwoDigits(text, minutes % 60);
  return text;
}

std::string HundredthsText(std::uint16_t hundredths) {
  if (hundredths == MissingValue) return {};
  const int value = static_cast<std::int16_t>(hundredths);
  const int magnitude = value < 0 ? -value : value;
  std::string text;
  if (value < 0) text.push_back('-');
  AppendDecimal(text, magnitude / 100);
  text.push_back('.');
  AppendTwoDigits(text, magnitude % 100);
  return text;
}
