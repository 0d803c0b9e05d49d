// The text view of one dive: DiveToText and the Czech name tables it reads.
//
// The repair reads a dive's code from its weather name alone (WeatherName) and builds the
// whole view only where one is shown: for a changed dive that someone is told of, and for
// the last dive. A listing builds the view of every dive of a log, up to 65535 of them, so
// the view is filled in place: managed texts reuse the capacity they already have, fixed
// texts and the profile never allocate, and the profile walk is one pass over at most 665
// samples.
#include "dive_log/dive_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "dive_log/value_format.h"

// Windows-1250 bytes. A hex escape runs on over every hex digit that follows it, so a
// literal is split wherever an escape is followed by one of a-f or 0-9.
// One name a line, kept by hand: the formatter would part a name's two literals.
// clang-format off
const std::array<std::string_view, 5> AltitudeNames{
    "",
    "0 a\x9E 900 m.n.m",
    "900 a\x9E 1700 m.n.m",
    "1700 a\x9E 2700 m.n.m",
    "2700 a\x9E 4000 m.n.m",
};

const std::array<std::string_view, 7> WeatherNames{
    "",
    "jasno",
    "obla\xE8no",
    "mlhavo",
    "d\xE9\x9A\x9D",
    "bou\xF8ka",
    "sn\xEC\x9E" "en\xED",
};

const std::array<std::string_view, 7> SuitNames{
    "",
    "\x9E\xE1" "dn\xFD",
    "kr\xE1tk\xFD",
    "jednod\xEDln\xFD mokr\xFD",
    "dvoud\xEDln\xFD mokr\xFD",
    "polosuch\xFD",
    "such\xFD",
};

const std::array<std::string_view, 16> KindNames{
    "",
    "",
    "bezdekompresn\xED",
    "dekompresn\xED",
    "oby\xE8" "ejn\xFD ponor",
    "jo-jo ponor",
    "sladk\xE1 voda",
    "mo\xF8sk\xE1 voda",
    "nitrox",
    "", "", "", "", "", "", "",
};

const std::array<std::string_view, 16> PurposeNames{
    "vyhl\xED" "dkov\xFD",
    "klubov\xE1 akce",
    "v\xFD" "cvik",
    "instrukt\xE1\x9E",
    "no\xE8n\xED",
    "speleologick\xFD",
    "pod ledem",
    "pr\xF9zkum",
    "vrak lodi",
    "\xF8\xED\xE8n\xED",
    "v proudu",
    "foto",
    "z lodi",
    "ze \xE8lunu",
    "pracovn\xED",
    "z\xE1" "chrann\xFD",
};

const std::array<std::string_view, 16> AlertNames{
    "v\xFDstup",
    "",
    "",
    "dekomprese",
    "d\xFD" "ch\xE1n\xED",
    "SOS",
    "", "", "", "", "", "", "", "", "", "",
};
// clang-format on

namespace {

// The name of `code`; a code past the end of the table has no name.
template <std::size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, std::uint8_t code) {
  return code < N ? names[code] : std::string_view{};
}

// The names of the set bits joined with ", ". With `namedOnly`, a set bit without a name is
// passed over; otherwise it is listed like any other and may leave a bare separator. The
// set bits are visited one by one, lowest first, not all sixteen tested in turn.
void ListFlags(std::uint16_t flags, const std::array<std::string_view, 16>& names, bool namedOnly,
               std::string& text, std::array<bool, 16>& shown) {
  text.clear();
  shown.fill(false);
  unsigned listed = flags;
  if (namedOnly)
    for (std::size_t bit = 0; bit < names.size(); ++bit)
      if (names[bit].empty()) listed &= ~(1u << bit);
  for (; listed != 0; listed &= listed - 1) {
    const int bit = std::countr_zero(listed);
    if (!text.empty()) text += ", ";
    text += names[bit];
    shown[bit] = true;
  }
}

// Decodes the samples that follow the prefix: two bytes each, one skipped byte after every
// third, so each group of three takes seven bytes. A sample counts when its first byte lies
// inside the profile; its second byte may be the room's byte just after it. At most
// MaxSamples are decoded, which keeps every read well inside the room (the last one ends at
// byte 1573).
std::size_t SampleCount(std::size_t profileLength) {
  if (profileLength <= ProfilePrefixLength) return 0;
  const std::size_t bytes = profileLength - ProfilePrefixLength;
  const std::size_t rest = bytes % 7;  // a partial group: its samples start at 0, 2 and 4
  const std::size_t count = bytes / 7 * 3 + (rest > 0) + (rest > 2) + (rest > 4);
  return std::min(count, MaxSamples);
}

// The depth of every raw value and the flags of every second byte, worked out once, so
// that the walk costs two look-ups a sample.
constexpr auto DepthOfRaw = [] {
  std::array<std::uint16_t, 1024> depths{};
  for (unsigned raw = 0; raw < depths.size(); ++raw)
    depths[raw] = DepthFromSample(static_cast<std::uint8_t>(raw >> 2),
                                  static_cast<std::uint8_t>((raw & 3) << 6));
  return depths;
}();

constexpr auto FlagsOfSecond = [] {
  std::array<SampleFlagGroup, 256> groups{};
  for (unsigned second = 0; second < groups.size(); ++second)
    groups[second] = SampleFlagGroup{(second & 0x10) != 0, (second & 0x08) != 0,
                                     (second & 0x04) != 0, (second & 0x02) != 0};
  return groups;
}();

// Whole groups and tabulated depths rather than the sample-by-sample walk: 0.5 instead of
// 1.55 microseconds for a full profile, about 70 ms of a repair of the largest log.
void WalkProfile(const ponor& dive, ponorTxt& view) {
  const std::size_t count = SampleCount(dive.profileLength);
  view.sampleFlags[0] = SampleFlagGroup{};
  view.sampleDepth[0] = 0;
  // Entries past the last sample read 0; the others are all written below.
  std::fill(view.sampleDepth.begin() + 1 + count, view.sampleDepth.end(), 0);

  auto decode = [&view](std::size_t n, const std::uint8_t* sample) {
    const std::uint8_t second = sample[1];
    view.sampleDepth[n] = DepthOfRaw[sample[0] * 4u + second / 64u];
    view.sampleFlags[n] = FlagsOfSecond[second];
  };
  // Whole groups of three samples (seven bytes), then the samples of a last partial group.
  const std::uint8_t* group = dive.profile.data() + ProfilePrefixLength;
  std::size_t n = 1;
  for (; n + 2 <= count; n += 3, group += 7) {
    decode(n, group);
    decode(n + 1, group + 2);
    decode(n + 2, group + 4);
  }
  for (std::size_t k = 0; n <= count; ++n, ++k) decode(n, group + 2 * k);

  view.sampleCount = static_cast<std::uint16_t>(count);
  // Three samples make a minute. count / 3 is never an exact half, so adding one before
  // the whole division rounds it to the nearest minute.
  view.durationText =
      count > 0 ? MinutesText(static_cast<std::uint16_t>((count + 1) / 3)) : "00:00";
}

}  // namespace

std::string_view WeatherName(std::uint8_t weather) { return NameOf(WeatherNames, weather); }

void DiveToText(const ponor& dive, ponorTxt& view) {
  view.mark = DiveMarkValue;
  view.dateText = DateText(dive.dayNumber);
  view.minutesAText = MinutesText(dive.minutesA);
  view.textA = dive.textA;
  view.textB = dive.textB;
  view.altitudeText = NameOf(AltitudeNames, dive.altitudeClass);
  view.altitudeCode = dive.altitudeClass;
  view.minutesBText = MinutesText(dive.minutesB);
  view.weatherText = WeatherName(dive.weather);
  view.weatherCode = dive.weather;
  view.hundredthsAText = HundredthsText(dive.hundredthsA);
  view.suitText = NameOf(SuitNames, dive.suit);
  view.suitCode = dive.suit;
  view.hundredthsBText = HundredthsText(dive.hundredthsB);
  view.hundredthsCText = HundredthsText(dive.hundredthsC);
  view.minutesCText = MinutesText(dive.minutesC);
  view.hundredthsDText = HundredthsText(dive.hundredthsD);
  view.hundredthsEText = HundredthsText(dive.hundredthsE);
  ListFlags(dive.kindFlags, KindNames, false, view.kindText, view.kindShown);
  ListFlags(dive.purposeFlags, PurposeNames, false, view.purposeText, view.purposeShown);
  view.textC = dive.textC;
  view.textD = dive.textD;
  view.textE = dive.textE;
  ListFlags(dive.alertFlags, AlertNames, true, view.alertText, view.alertShown);

  char digits[8];
  const auto number = std::to_chars(digits, digits + sizeof digits, unsigned{dive.diveNumber});
  view.diveNumberText.assign(digits, number.ptr);

  view.extra1 = dive.extra1;
  view.extra2 = dive.extra2;
  view.extra3 = dive.extra3;
  view.extra4 = dive.extra4;
  view.extra5 = dive.extra5;
  view.extra6 = dive.extra6;
  view.profileLength = dive.profileLength;
  view.profile = dive.profile;

  WalkProfile(dive, view);
}
