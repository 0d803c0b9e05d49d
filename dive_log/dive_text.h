// The text view of one dive: every value formatted, codes and flags named in Czech
// (Windows-1250), free texts cut to fixed capacities and the depth profile decoded.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dive_log/log_format.h"

// A text of fixed capacity: storing a longer text keeps its first N bytes. No allocation.
template <std::size_t N>
class FixedText {
 public:
  FixedText() = default;
  FixedText& operator=(std::string_view text) {
    size_ = std::min(text.size(), N);
    std::copy_n(text.data(), size_, bytes_.data());  // not memcpy: an empty view may hold null
    return *this;
  }
  std::string_view view() const { return {bytes_.data(), size_}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return size_; }
  static constexpr std::size_t capacity() { return N; }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  std::array<char, N> bytes_{};
  std::size_t size_ = 0;
};

inline constexpr std::size_t ProfilePrefixLength = 22;  // profile bytes before the first sample
inline constexpr std::size_t MaxSamples = 665;          // samples the view holds

// The flag bits of one decoded sample: bits 4, 3, 2 and 1 of its second byte.
struct SampleFlagGroup {
  bool bit4 = false;
  bool bit3 = false;
  bool bit2 = false;
  bool bit1 = false;
};

struct ponorTxt {
  std::uint16_t mark = 0;
  FixedText<20> dateText;
  FixedText<10> minutesAText;
  FixedText<20> textA;
  FixedText<20> textB;
  std::string altitudeText;
  std::uint8_t altitudeCode = 0;
  FixedText<10> minutesBText;
  std::string weatherText;
  std::uint8_t weatherCode = 0;
  FixedText<10> hundredthsAText;
  std::string suitText;
  std::uint8_t suitCode = 0;
  FixedText<10> hundredthsBText;
  FixedText<10> hundredthsCText;
  FixedText<10> minutesCText;
  FixedText<10> hundredthsDText;
  FixedText<10> hundredthsEText;
  std::string kindText;
  std::array<bool, 16> kindShown{};
  std::string purposeText;
  std::array<bool, 16> purposeShown{};
  FixedText<20> textC;
  FixedText<47> textD;
  FixedText<254> textE;
  std::string alertText;
  std::array<bool, 16> alertShown{};
  std::string diveNumberText;
  std::uint16_t extra1 = 0;
  std::uint16_t extra2 = 0;
  std::uint16_t extra3 = 0;
  std::uint16_t extra4 = 0;
  std::uint16_t extra5 = 0;
  std::uint16_t extra6 = 0;
  std::uint16_t profileLength = 0;
  std::array<std::uint8_t, ProfileRoom> profile{};
  // Entry i (1..665) is sample i's depth in hundredths; entry 0 is unused and 0.
  std::array<std::int32_t, MaxSamples + 1> sampleDepth{};
  // Group i (1..665) holds sample i's flags; group 0 never holds a sample.
  std::array<SampleFlagGroup, MaxSamples + 1> sampleFlags{};
  FixedText<10> durationText;
  std::uint16_t sampleCount = 0;
};

// The name tables, Windows-1250; an empty entry is the empty text.
extern const std::array<std::string_view, 5> AltitudeNames;
extern const std::array<std::string_view, 7> WeatherNames;
extern const std::array<std::string_view, 7> SuitNames;
extern const std::array<std::string_view, 16> KindNames;
extern const std::array<std::string_view, 16> PurposeNames;
extern const std::array<std::string_view, 16> AlertNames;

// The name the view gives a weather code, from WeatherNames; a code past the table has none.
// The repair decides by this name without building the rest of the view.
std::string_view WeatherName(std::uint8_t weather);

// Fills every field of `view` from `dive`, which is left unchanged. A code past the end
// of its table gives the empty name; a profile reaching past sample 665 decodes 665.
// sampleFlags groups after sampleCount keep what they held.
void DiveToText(const ponor& dive, ponorTxt& view);
