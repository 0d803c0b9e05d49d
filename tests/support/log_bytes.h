// Test fixtures built as bytes: an encoder for LOG files written independently of the
// reader and writer under test, sample dives, the repair's expected codes, a comparison of
// dives, and a byte-exact comparison.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dive_log/log_format.h"

namespace testlog {

// Little-endian byte builder.
class Bytes {
 public:
  Bytes& u8(std::uint8_t v) {
    data_.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& str(std::string_view s) {
    u8(static_cast<std::uint8_t>(s.size()));
    data_.append(s);
    return *this;
  }
  Bytes& raw(const std::string& s) {
    data_ += s;
    return *this;
  }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

inline std::string HeaderBytes(std::uint16_t mark, std::int32_t a, std::uint16_t count,
                               std::int32_t b) {
  return Bytes()
      .u16(mark)
      .u32(static_cast<std::uint32_t>(a))
      .u16(count)
      .u32(static_cast<std::uint32_t>(b))
      .data();
}

// One record as the file holds it; `mark` is written as given, not as the dive holds it.
inline std::string DiveBytes(const ponor& d, std::uint16_t mark = DiveMarkValue) {
  Bytes b;
  b.u16(mark)
      .u32(static_cast<std::uint32_t>(d.dayNumber))
      .u16(d.minutesA)
      .str(d.textA)
      .str(d.textB)
      .u8(d.altitudeClass)
      .u16(d.minutesB)
      .u8(d.weather)
      .u16(d.hundredthsA)
      .u8(d.suit)
      .u16(d.hundredthsB)
      .u16(d.hundredthsC)
      .u16(d.minutesC)
      .u16(d.hundredthsD)
      .u16(d.hundredthsE)
      .u16(d.kindFlags)
      .u16(d.purposeFlags)
      .str(d.textC)
      .str(d.textD)
      .str(d.textE)
      .u16(d.alertFlags)
      .u16(d.diveNumber)
      .u16(d.extra1)
      .u16(d.extra2)
      .u16(d.extra3)
      .u16(d.extra4)
      .u16(d.extra5)
      .u16(d.extra6)
      .u16(d.profileLength);
  b.raw(std::string(reinterpret_cast<const char*>(d.profile.data()), d.profileLength));
  return b.data();
}

// The record of `dive` up to and with its profileLength field, which claims `claimed`
// bytes; none of the profile follows. For records the format cannot hold.
inline std::string WithProfileLength(const ponor& dive, std::uint16_t claimed) {
  std::string bytes = DiveBytes(dive);
  bytes.resize(bytes.size() - dive.profileLength);
  bytes[bytes.size() - 2] = static_cast<char>(claimed & 0xFF);
  bytes[bytes.size() - 1] = static_cast<char>(claimed >> 8);
  return bytes;
}

struct LogShape {
  std::uint16_t headerMark = HeaderMarkValue;
  std::int32_t headerValueA = 0x12345678;
  std::int32_t headerValueB = -2;
  std::uint16_t diveMark = DiveMarkValue;
  std::string tail = std::string(1, '\0');  // what follows the last record
};

inline std::string LogBytes(const std::vector<ponor>& dives, const LogShape& shape = {}) {
  std::string out = HeaderBytes(shape.headerMark, shape.headerValueA,
                                static_cast<std::uint16_t>(dives.size()), shape.headerValueB);
  for (const ponor& d : dives) out += DiveBytes(d, shape.diveMark);
  return out + shape.tail;
}

// A dive whose every field differs from its neighbours', derived from `seed`.
inline ponor SampleDive(unsigned seed, std::uint16_t profileLength = 40) {
  std::mt19937 rng(seed);
  auto word = [&] { return static_cast<std::uint16_t>(rng()); };
  auto text = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(rng()));
    return s;
  };
  ponor d;
  d.mark = DiveMarkValue;
  d.dayNumber = static_cast<std::int32_t>(138792 + seed * 37);
  d.minutesA = word();
  d.textA = text(seed % 30);
  d.textB = "Pod\xE1sk\xFD lom";
  d.altitudeClass = static_cast<std::uint8_t>(seed % 5);
  d.minutesB = 32767;
  d.weather = static_cast<std::uint8_t>(seed % 7);
  d.hundredthsA = word();
  d.suit = static_cast<std::uint8_t>(seed % 7);
  d.hundredthsB = word();
  d.hundredthsC = 32767;
  d.minutesC = word();
  d.hundredthsD = word();
  d.hundredthsE = word();
  d.kindFlags = word();
  d.purposeFlags = word();
  d.textC = text(3);
  d.textD = text(47);
  d.textE = text(seed % 2 ? 255 : 0);
  d.alertFlags = word();
  d.diveNumber = static_cast<std::uint16_t>(seed + 1);
  d.extra1 = word();
  d.extra2 = word();
  d.extra3 = word();
  d.extra4 = word();
  d.extra5 = word();
  d.extra6 = word();
  d.profileLength = profileLength;
  for (std::size_t i = 0; i < profileLength; ++i) d.profile[i] = static_cast<std::uint8_t>(rng());
  return d;
}

inline ponor DiveWithWeather(unsigned seed, std::uint8_t weather) {
  ponor d = SampleDive(seed);
  d.weather = weather;
  return d;
}

// A log as another program may have left it: marks that are not the written ones and
// bytes after the last record, which a repair must normalise.
inline LogShape UntidyShape() {
  LogShape shape;
  shape.headerMark = 7;
  shape.diveMark = 9;
  shape.tail = std::string("\0\xFFgarbage", 9);
  return shape;
}

// One dive of weather 3 with a place and a date of its own: Elba, 04.10.1993, dive 1460.
inline ponor ElbaDive() {
  ponor d = DiveWithWeather(1, 3);
  d.diveNumber = 1460;
  d.dayNumber = 143817;  // 04.10.1993
  d.textA = "Elba";
  d.textB = "Capo d'Arco";
  return d;
}

// The weather code a repair gives a dive that had `code`: 2 and 3 exchanged, the rest kept.
inline std::uint8_t ExchangedWeather(std::uint8_t code) {
  return code == 2 ? 3 : code == 3 ? 2 : code;
}

// The dives as a repair writes them.
inline std::vector<ponor> WeatherExchanged(std::vector<ponor> dives) {
  for (ponor& dive : dives) dive.weather = ExchangedWeather(dive.weather);
  return dives;
}

// Every field; of the profile room only the profile, since bytes beyond it are whatever
// the decoder's record held before.
inline bool SameDive(const ponor& a, const ponor& b) {
  return a.mark == b.mark && a.dayNumber == b.dayNumber && a.minutesA == b.minutesA &&
         a.textA == b.textA && a.textB == b.textB && a.altitudeClass == b.altitudeClass &&
         a.minutesB == b.minutesB && a.weather == b.weather && a.hundredthsA == b.hundredthsA &&
         a.suit == b.suit && a.hundredthsB == b.hundredthsB && a.hundredthsC == b.hundredthsC &&
         a.minutesC == b.minutesC && a.hundredthsD == b.hundredthsD &&
         a.hundredthsE == b.hundredthsE && a.kindFlags == b.kindFlags &&
         a.purposeFlags == b.purposeFlags && a.textC == b.textC && a.textD == b.textD &&
         a.textE == b.textE && a.alertFlags == b.alertFlags && a.diveNumber == b.diveNumber &&
         a.extra1 == b.extra1 && a.extra2 == b.extra2 && a.extra3 == b.extra3 &&
         a.extra4 == b.extra4 && a.extra5 == b.extra5 && a.extra6 == b.extra6 &&
         a.profileLength == b.profileLength &&
         std::equal(a.profile.begin(), a.profile.begin() + a.profileLength, b.profile.begin());
}

// A log's bytes handed out in blocks of the given sizes, taken in turn, as reads of those
// sizes would give them; then empty blocks, as at the end of a file.
class ChoppedBytes {
 public:
  ChoppedBytes(std::string bytes, std::vector<std::size_t> sizes)
      : bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}
  std::span<const std::uint8_t> operator()() {
    const std::size_t size = std::min(sizes_[next_++ % sizes_.size()], bytes_.size() - pos_);
    const std::span<const std::uint8_t> block(
        reinterpret_cast<const std::uint8_t*>(bytes_.data()) + pos_, size);
    pos_ += size;
    return block;
  }
  std::size_t handedOut() const { return pos_; }  // bytes given so far

 private:
  std::string bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
  std::size_t pos_ = 0;
};

// Byte-for-byte equality that reports where two files part instead of dumping them whole.
inline bool SameBytes(const std::string& actual, const std::string& expected,
                      std::string* where = nullptr) {
  if (actual == expected) return true;
  if (where != nullptr) {
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    *where = "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
             ", first difference at offset " + std::to_string(at);
  }
  return false;
}

}  // namespace testlog

// EXPECT_SAME_BYTES(actual, expected): byte-equal strings, with the first differing offset.
#define EXPECT_SAME_BYTES(actual, expected)                                   \
  do {                                                                        \
    std::string weather_fix_where;                                            \
    EXPECT_TRUE(testlog::SameBytes((actual), (expected), &weather_fix_where)) \
        << weather_fix_where;                                                 \
  } while (false)
