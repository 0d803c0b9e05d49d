// Date-time stamps: a date and a time of day packed into one whole number of 15 decimal
// digits, YYYYMMDDhhmmssT, held in a double. Pure functions; none ever fails outwards:
// every failure gives a zero result.
#pragma once

#include <cstdint>

using Stamp = double;

inline constexpr Stamp StampLowest = 190001010000000.0;   // 1 January 1900, 00:00:00.0
inline constexpr Stamp StampHighest = 206712312359599.0;  // 31 December 2067, 23:59:59.9

// Years below 100 mean 1900 + year; years are then clamped to 1900..2067. Gives 0 when the
// digits fall outside [StampLowest, StampHighest]. Milliseconds keep whole tenths only.
Stamp EncodeStamp(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                  std::uint16_t minute, std::uint16_t second, std::uint16_t millisecond);

// Takes a stamp apart; a stamp outside the range gives all seven parts 0. The millisecond
// is the tenths times 100.
void DecodeStamp(Stamp stamp, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                 std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
                 std::uint16_t& millisecond);

// Days since 30 December 1899 00:00, the time of day as the fraction; 0 when the stamp is
// not a real date and time.
double StampToDateTime(Stamp stamp);

// 0 Monday .. 6 Sunday; 0 for a stamp outside the range.
std::uint8_t StampWeekday(Stamp stamp);
