// Tests of the date-time stamps: encoding with its year clamping and range test, decoding,
// and the date-time value and weekday checked against the <chrono> civil calendar.
#include "library/stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

namespace {

using namespace std::chrono;

// The fields stand in the order EncodeStamp takes them, so a braced list reads as a date and a
// time. The defaulted comparison covers all seven, which lets one EXPECT_EQ check a whole decoded
// stamp.
struct Parts {
  std::uint16_t year, month, day, hour, minute, second, millisecond;
  bool operator==(const Parts&) const = default;
};

// GoogleTest prints a failed case through this. Nothing is padded: 5 milliseconds show as ".5",
// not ".005".
std::ostream& operator<<(std::ostream& out, const Parts& p) {
  return out << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour << ':' << p.minute << ':'
             << p.second << '.' << p.millisecond;
}

// 0xBEEF is 48879, which no expected value holds, so a part left unwritten fails the comparison,
// also where the answer should be all zeros.
Parts Decode(Stamp stamp) {
  // Garbage first, to show that every part is written.
  Parts p{0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
  DecodeStamp(stamp, p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
  return p;
}

Stamp Encode(const Parts& p) {
  return EncodeStamp(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
}

constexpr Parts Zero{0, 0, 0, 0, 0, 0, 0};
// Every ordered comparison with NaN is false, so a range test that only asks "below the lowest or
// above the highest?" would let it through.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct EncodeCase {
  Parts parts;
  // The exact stamp expected; 0 means that the encoding was refused.
  Stamp stamp;
};

// A stamp is fifteen decimal digits: four of the year, two each of month, day, hour, minute and
// second, and one of tenths. So {99, 12, 31, 23, 59, 59, 999} becomes 1999 12 31 23 59 59 9. The
// year is clamped first, and the range is tested on the finished number: month 0 of 1900 gives
// 190000010000000, just below StampLowest.
TEST(EncodeStamp, BuildsTheDigitsClampsTheYearAndRefusesWhatFallsOutsideTheRange) {
  const EncodeCase cases[] = {
      {{2000, 1, 1, 1, 1, 1, 1}, 200001010101010.0},
      {{99, 12, 31, 23, 59, 59, 999}, 199912312359599.0},  // two-digit years are 19xx
      {{0, 1, 1, 0, 0, 0, 0}, StampLowest},
      {{1850, 6, 15, 0, 0, 0, 0}, 190006150000000.0},  // below 1900: 1900
      {{100, 6, 15, 0, 0, 0, 0}, 190006150000000.0},
      {{1899, 6, 15, 0, 0, 0, 0}, 190006150000000.0},
      {{2100, 6, 15, 0, 0, 0, 0}, 206706150000000.0},  // above 2067: 2067
      {{65535, 6, 15, 0, 0, 0, 0}, 206706150000000.0},
      {{2067, 12, 31, 23, 59, 59, 999}, StampHighest},
      // Parts are not tested one by one; only the range is.
      {{2000, 13, 1, 0, 0, 0, 0}, 200013010000000.0},
      {{2000, 2, 30, 25, 61, 0, 0}, 200002302561000.0},
      {{2000, 99, 99, 99, 99, 99, 999}, 200099999999999.0},
      // Whole tenths only.
      {{2000, 1, 1, 0, 0, 0, 250}, 200001010000002.0},
      {{2000, 1, 1, 0, 0, 0, 99}, 200001010000000.0},
      // A part of three or more digits makes the text too long.
      {{2000, 100, 1, 0, 0, 0, 0}, 0},
      {{2000, 1, 100, 0, 0, 0, 0}, 0},
      {{2000, 1, 1, 100, 0, 0, 0}, 0},
      {{2000, 1, 1, 0, 0, 65535, 0}, 0},
      {{2000, 1, 1, 0, 0, 0, 1000}, 0},
      {{2000, 1, 1, 0, 0, 0, 65535}, 0},
      {{65535, 65535, 65535, 65535, 65535, 65535, 65535}, 0},
      // Fifteen digits just outside either bound.
      {{1900, 0, 1, 0, 0, 0, 0}, 0},
      {{1900, 1, 0, 23, 59, 59, 900}, 0},
      {{2067, 12, 31, 23, 59, 60, 0}, 0},
      {{2067, 12, 31, 24, 0, 0, 0}, 0},
      {{2067, 13, 1, 0, 0, 0, 0}, 0},
  };
  for (const EncodeCase& c : cases) {
    // Exact equality is right for these doubles: whole numbers of fifteen digits lie below 2^53,
    // so none is rounded.
    EXPECT_EQ(Encode(c.parts), c.stamp) << c.parts;
  }
}

struct DecodeCase {
  Stamp stamp;
  Parts parts;
};

// The last digit comes back as whole hundreds of milliseconds: 2 gives 200, and the 999 that was
// encoded as 9 gives 900. Digits inside the range are split without a calendar check, so month 13
// survives.
TEST(DecodeStamp, ReadsTheDigitsAndGivesAllZerosOutsideTheRange) {
  const DecodeCase cases[] = {
      {StampHighest, {2067, 12, 31, 23, 59, 59, 900}},
      {StampLowest, {1900, 1, 1, 0, 0, 0, 0}},
      {200001010000002.0, {2000, 1, 1, 0, 0, 0, 200}},
      {200013010000000.0, {2000, 13, 1, 0, 0, 0, 0}},
      {200002302561000.0, {2000, 2, 30, 25, 61, 0, 0}},
      {200099999999999.0, {2000, 99, 99, 99, 99, 99, 900}},
      {0, Zero},
      {206712312359600.0, Zero},
      {190001009999999.0, Zero},
      {-200001010101010.0, Zero},
      {1e300, Zero},
      {Infinity, Zero},
      {-Infinity, Zero},
      {NaN, Zero},
  };
  for (const DecodeCase& c : cases) {
    // Without std::fixed the stream would print six significant digits, and neighbouring stamps
    // would look alike in a failure.
    EXPECT_EQ(Decode(c.stamp), c.parts) << std::fixed << c.stamp;
  }
}

struct NoDateCase {
  Parts parts;
  const char* why;
};

// Stamps inside the range that are no real date or time of day.
TEST(StampToDateTime, GivesZeroForAStampThatIsNoRealDateOrTime) {
  const NoDateCase cases[] = {
      {{2000, 13, 1, 0, 0, 0, 0}, "month 13"},
      {{2000, 1, 0, 0, 0, 0, 0}, "day 0"},
      {{2000, 0, 1, 0, 0, 0, 0}, "month 0"},
      {{2000, 4, 31, 0, 0, 0, 0}, "31 April"},
      {{2000, 2, 30, 0, 0, 0, 0}, "30 February of a leap year"},
      {{2001, 2, 29, 0, 0, 0, 0}, "29 February of a common year"},
      {{1900, 2, 29, 0, 0, 0, 0}, "1900 is no leap year"},
      {{2000, 1, 1, 24, 0, 0, 0}, "hour 24"},
      {{2000, 1, 1, 0, 60, 0, 0}, "minute 60"},
      {{2000, 1, 1, 0, 0, 60, 0}, "second 60"},
  };
  for (const NoDateCase& c : cases) {
    const Stamp stamp = Encode(c.parts);
    // Encode gives 0 for a refused stamp, and 0 also converts to 0. Without this check the two
    // expectations below could pass without reaching the calendar test.
    ASSERT_NE(stamp, 0) << c.why;  // inside the range
    EXPECT_EQ(StampToDateTime(stamp), 0) << c.why;
    // 0 is also the answer for a Monday, so a caller can't tell a bad stamp from the weekday
    // alone.
    EXPECT_EQ(StampWeekday(stamp), 0) << c.why;
  }
}

// 30 December 1899 is day 0, so 1 January 1900 is day 2. 1 January 2000 is day 36526; 31 days of
// January and 28 of February later comes 29 February, day 36585, and noon adds 0.5. Both values
// are exact in binary, so no tolerance is needed.
TEST(StampToDateTime, CountsDaysFrom30December1899WithTheTimeAsFraction) {
  EXPECT_EQ(StampToDateTime(StampLowest), 2.0);
  EXPECT_EQ(StampToDateTime(200002291200000.0), 36585.5);  // 29 February 2000, noon
  EXPECT_EQ(StampToDateTime(0), 0);
  EXPECT_EQ(StampToDateTime(206712312359600.0), 0);
  EXPECT_EQ(StampToDateTime(-1), 0);
  EXPECT_EQ(StampToDateTime(NaN), 0);
}

TEST(StampWeekday, MapsMondayToZeroAndGivesZeroOutsideTheRange) {
  EXPECT_EQ(StampWeekday(200001010101010.0), 5);  // 1 January 2000, a Saturday
  EXPECT_EQ(StampWeekday(StampLowest), 0);        // 1 January 1900, a Monday
  EXPECT_EQ(StampWeekday(200001020000000.0), 6);  // Sunday
  EXPECT_EQ(StampWeekday(0), 0);
  EXPECT_EQ(StampWeekday(206712312359600.0), 0);
  EXPECT_EQ(StampWeekday(-200001010101010.0), 0);
  EXPECT_EQ(StampWeekday(NaN), 0);
}

// Every day from 1900 to 2067, each with a different time of day, against <chrono>.
TEST(StampCalendar, AgreesWithTheCivilCalendarOnEveryDayOf1900To2067) {
  const sys_days serialEpoch = 1899y / December / 30;
  const sys_days first = 1900y / January / 1;
  const sys_days last = 2067y / December / 31;
  // Stepping in sys_days leaves month lengths and leap years to <chrono>; the last day is
  // included, which makes 61361 days.
  for (sys_days date = first; date <= last; date += days{1}) {
    const year_month_day ymd{date};
    const int i = (date - first).count();
    // 7 and 13 share no factor with 60, nor 37 with 1000, so each part runs through all its
    // values. Day i = 25 is 26 January 1900, 01:55:25.925.
    const Parts parts{static_cast<std::uint16_t>(static_cast<int>(ymd.year())),
                      static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month())),
                      static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day())),
                      static_cast<std::uint16_t>(i % 24),
                      static_cast<std::uint16_t>(i * 7 % 60),
                      static_cast<std::uint16_t>(i * 13 % 60),
                      static_cast<std::uint16_t>(i * 37 % 1000)};
    // What a stamp can hold of these parts: 925 milliseconds become 900.
    const Parts kept{parts.year,
                     parts.month,
                     parts.day,
                     parts.hour,
                     parts.minute,
                     parts.second,
                     static_cast<std::uint16_t>(parts.millisecond / 100 * 100)};

    // The expected digits are built by arithmetic, apart from the code under test. For i = 25 they
    // are 190001260155259, too large for 32 bits.
    std::int64_t digits = parts.year;
    for (const int part : {parts.month, parts.day, parts.hour, parts.minute, parts.second}) {
      digits = digits * 100 + part;
    }
    digits = digits * 10 + parts.millisecond / 100;

    const Stamp stamp = Encode(parts);
    EXPECT_EQ(stamp, static_cast<double>(digits)) << kept;
    EXPECT_EQ(Decode(stamp), kept);

    // Taken from the kept parts, since the stamp has already dropped everything below a tenth of a
    // second.
    const double timeOfDay =
        (kept.hour * 3600000.0 + kept.minute * 60000.0 + kept.second * 1000.0 + kept.millisecond) /
        86400000.0;
    const auto serialDay = static_cast<double>((date - serialEpoch).count());
    // 1e-9 of a day is about 0.09 milliseconds: room for rounding in the division, yet far less
    // than the tenth of a second that a wrong last digit would shift.
    EXPECT_NEAR(StampToDateTime(stamp), serialDay + timeOfDay, 1e-9) << kept;
    // iso_encoding counts Monday as 1 to Sunday as 7, so one less gives the stamp's 0 to 6.
    EXPECT_EQ(StampWeekday(stamp), weekday{date}.iso_encoding() - 1) << kept;

    if (HasFailure()) break;  // one broken day says enough
  }
}

}  // namespace
