// Tests of the dive value formatters: two-digit numbers, day numbers as dates (against the
// <chrono> civil calendar), minutes, hundredths under any locale, and sample depths.
#include "dive_log/value_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>

namespace {

using namespace std::chrono;

struct TextCase {
  std::uint16_t value;
  const char* text;
};

TEST(TwoDigits, PadsOneDigitAndKeepsEveryOtherDigit) {
  const TextCase cases[] = {
      {0, "00"},  {7, "07"},    {9, "09"},      {10, "10"},
      {99, "99"}, {100, "100"}, {1980, "1980"}, {65535, "65535"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(TwoDigits(c.value), c.text) << c.value;
}

TEST(MinutesText, WritesHoursAndMinutesWithoutWrappingTheHours) {
  const TextCase cases[] = {
      {32767, ""},       {0, "00:00"},      {59, "00:59"},      {60, "01:00"},
      {61, "01:01"},     {1439, "23:59"},   {1440, "24:00"},    {6000, "100:00"},
      {32766, "546:06"}, {32768, "546:08"}, {65535, "1092:15"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(MinutesText(c.value), c.text) << c.value;
}

// The 16-bit values as the file holds them; above 32767 they stand for negative numbers.
const TextCase HundredthsCases[] = {
    {32767, ""},      {0, "0.00"},       {5, "0.05"},        {99, "0.99"},       {100, "1.00"},
    {150, "1.50"},    {12345, "123.45"}, {32766, "327.66"},  {65531, "-0.05"},   {65535, "-0.01"},
    {65436, "-1.00"}, {65385, "-1.51"},  {32768, "-327.68"}, {32769, "-327.67"},
};

void ExpectHundredthsCases() {
  for (const TextCase& c : HundredthsCases) {
    EXPECT_EQ(HundredthsText(c.value), c.text) << c.value;
  }
}

TEST(HundredthsText, WritesTheSignedValueWithTwoDecimals) { ExpectHundredthsCases(); }

// Restores the C and the C++ global locale that a test changes.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void TearDown() override {
    std::locale::global(saved_);
    std::setlocale(LC_ALL, savedC_.c_str());
  }

 private:
  std::locale saved_;
  std::string savedC_ = std::setlocale(LC_ALL, nullptr);
};

struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST_F(DecimalCommaLocale, StreamsWithADecimalCommaDoNotChangeThePoint) {
  std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  ExpectHundredthsCases();
}

TEST_F(DecimalCommaLocale, AnInstalledCommaLocaleDoesNotChangeThePoint) {
#ifdef _WIN32
  // The C runtime's own names for the locales of Windows.
  const char* const candidates[] = {"Czech_Czechia.1250", "Czech", "German_Germany.1252",
                                    "French_France.1252"};
#else
  const char* const candidates[] = {"cs_CZ.UTF-8", "cs_CZ.utf8", "cs_CZ",       "de_DE.UTF-8",
                                    "de_DE.utf8",  "de_DE",      "fr_FR.UTF-8", "fr_FR.utf8"};
#endif
#ifdef WEATHER_FIX_LOCALE_DIR
  // The build compiles a Czech locale of its own, so that this runs on any machine.
  ::setenv("LOCPATH", WEATHER_FIX_LOCALE_DIR, 1);
#endif
  const char* found = nullptr;
  for (const char* name : candidates) {
    if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
      found = name;
      break;
    }
  }
  if (found == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma is installed (see locale -a); "
                    "the C library's formatting cannot be checked under one here";
  }
  ExpectHundredthsCases();  // under the C library's locale; streams are checked above
}

struct DepthCase {
  std::uint8_t first;
  std::uint8_t second;
  std::uint16_t depth;
};

TEST(DepthFromSample, ScalesTheTenBitRawDepthAndRoundsHalvesToEven) {
  const DepthCase cases[] = {
      {0, 0, 0},   {0, 64, 16}, {1, 0, 62},   {3, 0, 188},       {2, 128, 156},     {5, 0, 312},
      {7, 0, 438}, {0, 63, 0},  {0, 192, 47}, {255, 192, 15984}, {255, 255, 15984},
  };
  for (const DepthCase& c : cases) {
    EXPECT_EQ(DepthFromSample(c.first, c.second), c.depth) << int{c.first} << ", " << int{c.second};
  }
}

TEST(DepthFromSample, EveryRawDepthIsTheNearestWholeNumberWithTheLowBitsIgnored) {
  for (unsigned raw = 0; raw < 1024; ++raw) {
    const auto expected = static_cast<std::uint16_t>(std::nearbyint(raw * 15.625));
    const auto first = static_cast<std::uint8_t>(raw >> 2);
    const auto second = static_cast<std::uint8_t>((raw & 3) << 6);
    EXPECT_EQ(DepthFromSample(first, second), expected) << raw;
    EXPECT_EQ(DepthFromSample(first, second | 0x3F), expected) << raw;
  }
}

// "dd.mm.yyyy" of a civil date; the year with all its digits.
std::string DateDigits(long long yearValue, unsigned monthValue, unsigned dayValue) {
  char text[40];
  std::snprintf(text, sizeof text, "%02u.%02u.%04lld", dayValue, monthValue, yearValue);
  return text;
}

std::string DateDigits(const year_month_day& ymd) {
  return DateDigits(int{ymd.year()}, unsigned{ymd.month()}, unsigned{ymd.day()});
}

constexpr std::int32_t FirstDay = 138792;  // 1 January 1980
const sys_days FirstDate = 1980y / January / 1;

TEST(DateText, ShowsDatesFrom1980WithOneBlankForTheEmptyWeekdayName) {
  const struct {
    std::int32_t day;
    const char* text;
  } cases[] = {
      {138792, "01.01.1980 "},
      {0, "01.01.1980 "},
      {-5, "01.01.1980 "},
      {138791, "01.01.1980 "},
      {std::numeric_limits<std::int32_t>::min(), "01.01.1980 "},
      {138793, "02.01.1980 "},
      {138851, "29.02.1980 "},
      {138852, "01.03.1980 "},
      {139158, "01.01.1981 "},
      {146156, "29.02.2000 "},
      {170933, "31.12.2067 "},
      {170934, "01.01.2068 "},
  };
  for (const auto& c : cases) EXPECT_EQ(DateText(c.day), c.text) << c.day;
}

// Day numbers far past the tables go on along the Gregorian calendar, in constant time.
// The calendar repeats every 400 years (146097 days), which brings any day number within
// <chrono>'s years.
TEST(DateText, LaterDayNumbersContinueTheGregorianCalendar) {
  const sys_days origin = 1600y / January / 1;  // day 0
  for (const std::int32_t dayNumber :
       {170934, 171000, 182621, 1000000, 12345678, 2147483646, 2147483647}) {
    const std::int64_t cycles = dayNumber / 146097;
    const year_month_day ymd{origin + days{dayNumber % 146097}};
    const std::string expected =
        DateDigits(int{ymd.year()} + 400 * cycles, unsigned{ymd.month()}, unsigned{ymd.day()}) +
        " ";
    EXPECT_EQ(DateText(dayNumber), expected) << dayNumber;
  }
}

// With weekday names set, every text also shows which weekday the stamp found.
class DateTextWithWeekdayNames : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WeekdayNames;
    WeekdayNames = {"Po", "Ut", "St", "Ct", "Pa", "So", "Ne"};
  }
  void TearDown() override { WeekdayNames = saved_; }

 private:
  std::array<std::string, 7> saved_;
};

TEST_F(DateTextWithWeekdayNames, EveryShownDayHasItsCivilDateAndWeekday) {
  for (std::int32_t dayNumber = FirstDay; dayNumber <= 170933; ++dayNumber) {
    const sys_days date = FirstDate + days{dayNumber - FirstDay};
    const std::string expected =
        DateDigits(year_month_day{date}) + " " + WeekdayNames[weekday{date}.iso_encoding() - 1];
    ASSERT_EQ(DateText(dayNumber), expected) << dayNumber;
  }
}

}  // namespace
