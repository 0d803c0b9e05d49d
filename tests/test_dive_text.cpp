// Tests of the text view of a dive: the Czech names (read back through Qt's Windows-1250
// decoder), the two flag-list rules, the cut texts, the formatted values and the profile
// walk. Every view starts dirty, filled from another dive, so a field left unwritten shows.
#include "dive_log/dive_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QByteArrayView>
#include <QStringDecoder>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <ostream>
#include <string_view>

#include "dive_log/value_format.h"
#include "support/log_bytes.h"

// Fixed texts print as their bytes in failure messages.
template <std::size_t N>
void PrintTo(const FixedText<N>& text, std::ostream* out) {
  *out << '"' << text.view() << '"';
}

namespace {

// The Windows-1250 bytes as UTF-8, decoded by Qt or by Windows, independently of the
// tables under test.
std::string Utf8(std::string_view cp1250) {
#ifdef _WIN32
  // The lengths are passed explicitly, so zero bytes inside the text are converted too and no
  // terminator is added to the result.
  const int length = static_cast<int>(cp1250.size());
  std::wstring wide(cp1250.size(), L'\0');
  // One byte of this code page gives at most one wide character, so the buffer made above is large
  // enough. An empty text makes the call return 0, which leaves the result empty.
  wide.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(1250, 0, cp1250.data(), length, wide.data(), length)));
  const int size = static_cast<int>(wide.size());
  // Three bytes for each UTF-16 unit is the most UTF-8 can need. The resize then drops the part
  // that was not written.
  std::string utf8(wide.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
#else
  QStringDecoder decoder("windows-1250");
  const QString text =
      decoder.decode(QByteArrayView(cp1250.data(), static_cast<qsizetype>(cp1250.size())));
  return text.toStdString();
#endif
}

// Compares a whole table entry by entry. The callers name N themselves, so a table of another
// length does not compile instead of being compared in part.
template <std::size_t N>
void ExpectNames(const char* table, const std::array<std::string_view, N>& names,
                 const std::array<const char*, N>& expected) {
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(Utf8(names[i]), expected[i]) << table << " entry " << i;
  }
}

// The position in a table is the code or the bit number, so the empty entries matter as much as
// the names. AlertNames has names at 0, 3, 4 and 5 only, which gives the mask 0x0039 used in the
// flag cases below.
TEST(NameTables, HoldTheCzechNamesInWindows1250) {
  ExpectNames<5>(
      "AltitudeNames", AltitudeNames,
      {"", "0 až 900 m.n.m", "900 až 1700 m.n.m", "1700 až 2700 m.n.m", "2700 až 4000 m.n.m"});
  ExpectNames<7>("WeatherNames", WeatherNames,
                 {"", "jasno", "oblačno", "mlhavo", "déšť", "bouřka", "sněžení"});
  ExpectNames<7>(
      "SuitNames", SuitNames,
      {"", "žádný", "krátký", "jednodílný mokrý", "dvoudílný mokrý", "polosuchý", "suchý"});
  ExpectNames<16>("KindNames", KindNames,
                  {"", "", "bezdekompresní", "dekompresní", "obyčejný ponor", "jo-jo ponor",
                   "sladká voda", "mořská voda", "nitrox", "", "", "", "", "", "", ""});
  ExpectNames<16>("PurposeNames", PurposeNames,
                  {"vyhlídkový", "klubová akce", "výcvik", "instruktáž", "noční", "speleologický",
                   "pod ledem", "průzkum", "vrak lodi", "říční", "v proudu", "foto", "z lodi",
                   "ze člunu", "pracovní", "záchranný"});
  ExpectNames<16>(
      "AlertNames", AlertNames,
      {"výstup", "", "", "dekomprese", "dýchání", "SOS", "", "", "", "", "", "", "", "", "", ""});
}

// A dive with nothing set, and a view left dirty by a dive with everything set.
class DiveText : public ::testing::Test {
 protected:
  // Googletest builds a new fixture for each test, so changes to the dive do not carry over from
  // one test to the next. Within a test they stay until overwritten, and loops that need a dirty
  // view again call Dirty() themselves.
  void SetUp() override { Dirty(); }

  // Fills the view from a dive with every field set, flags, texts and samples included.
  void Dirty() {
    ponor noisy = testlog::SampleDive(7, 2000);
    noisy.kindFlags = noisy.purposeFlags = noisy.alertFlags = 0xFFFF;
    noisy.weather = noisy.suit = noisy.altitudeClass = 1;
    DiveToText(noisy, view);
    // The conversion itself writes the mark and the entry at index 0, so after it they already
    // hold the values the tests expect. They are spoiled by hand here; otherwise a conversion that
    // stopped writing them would go unnoticed.
    view.mark = 0;
    view.sampleDepth[0] = -1;
    view.sampleFlags[0] = {true, true, true, true};
  }

  // Converts into the same view again without clearing it, so what an earlier conversion left
  // behind stays visible unless it is overwritten.
  void Fill() { DiveToText(dive, view); }

  ponor dive;
  ponorTxt view;
};

TEST_F(DiveText, EachCodeIsCopiedAndNamedAndCodesPastTheTableHaveNoName) {
  for (unsigned code = 0; code < 256; ++code) {
    // Three different codes at once, so that no field takes another's code.
    const unsigned altitude = (code + 2) % 256;
    // The offsets 0, 2 and 5 keep the three codes different even where they wrap: code 254 goes
    // with altitude 0 and suit 3. Each field still runs through all 256 values.
    const unsigned suit = (code + 5) % 256;
    dive.weather = static_cast<std::uint8_t>(code);
    dive.altitudeClass = static_cast<std::uint8_t>(altitude);
    dive.suit = static_cast<std::uint8_t>(suit);
    Fill();
    EXPECT_EQ(view.weatherCode, code);
    EXPECT_EQ(view.altitudeCode, altitude);
    EXPECT_EQ(view.suitCode, suit);
    // The bound keeps the index inside the table. Code 0 has an empty name of its own, so it gives
    // the same text as a code past the end.
    EXPECT_EQ(view.weatherText, code < 7 ? WeatherNames[code] : "") << code;
    EXPECT_EQ(view.altitudeText, altitude < 5 ? AltitudeNames[altitude] : "") << altitude;
    EXPECT_EQ(view.suitText, suit < 7 ? SuitNames[suit] : "") << suit;
    // The repair tells the two weathers apart by these names alone.
    EXPECT_EQ(Utf8(view.weatherText) == "oblačno", code == 2) << code;
    EXPECT_EQ(Utf8(view.weatherText) == "mlhavo", code == 3) << code;
  }
}

// One row for any of the three flag lists. The member pointers pick the source flags, the joined
// text and the sixteen booleans, so a single loop can check them all.
struct FlagCase {
  std::uint16_t ponor::*flags;
  std::string ponorTxt::*text;
  std::array<bool, 16> ponorTxt::*shown;
  std::uint16_t value;
  const char* expected;  // UTF-8
  // The bits whose boolean must be true. For kind and purpose it equals the value; for alerts it
  // is the value masked with the named bits, as 0x002A & 0x0039 = 0x0028.
  std::uint16_t shownBits;
};

constexpr auto Kind = &ponor::kindFlags;
constexpr auto Purpose = &ponor::purposeFlags;
constexpr auto Alert = &ponor::alertFlags;

// A separator goes in only once the text is not empty. Kind 0x0009 sets bit 0, which has no name,
// and bit 3, and gives "dekompresní" with nothing before it. Kind 0x0204 sets bits 2 and 9, and
// the empty name of bit 9 leaves a separator at the end.
TEST_F(DiveText, FlagListsNameTheSetBitsInOrder) {
  const FlagCase cases[] = {
      // Kind and purpose list every set bit, an empty name too.
      {Kind, &ponorTxt::kindText, &ponorTxt::kindShown, 0x0204, "bezdekompresní, ", 0x0204},
      {Kind, &ponorTxt::kindText, &ponorTxt::kindShown, 0x0009, "dekompresní", 0x0009},
      {Kind, &ponorTxt::kindText, &ponorTxt::kindShown, 0x0003, "", 0x0003},
      {Kind, &ponorTxt::kindText, &ponorTxt::kindShown, 0x0000, "", 0x0000},
      {Kind, &ponorTxt::kindText, &ponorTxt::kindShown, 0xFFFF,
       "bezdekompresní, dekompresní, obyčejný ponor, jo-jo ponor, sladká voda, mořská voda, "
       "nitrox, , , , , , , ",
       0xFFFF},
      {Purpose, &ponorTxt::purposeText, &ponorTxt::purposeShown, 0xFFFF,
       "vyhlídkový, klubová akce, výcvik, instruktáž, noční, speleologický, pod ledem, "
       "průzkum, vrak lodi, říční, v proudu, foto, z lodi, ze člunu, pracovní, záchranný",
       0xFFFF},
      {Purpose, &ponorTxt::purposeText, &ponorTxt::purposeShown, 0x8001, "vyhlídkový, záchranný",
       0x8001},
      {Purpose, &ponorTxt::purposeText, &ponorTxt::purposeShown, 0x0000, "", 0x0000},
      // Alerts pass over set bits without a name.
      {Alert, &ponorTxt::alertText, &ponorTxt::alertShown, 0x002A, "dekomprese, SOS", 0x0028},
      {Alert, &ponorTxt::alertText, &ponorTxt::alertShown, 0xFFFF,
       "výstup, dekomprese, dýchání, SOS", 0x0039},
      {Alert, &ponorTxt::alertText, &ponorTxt::alertShown, 0xFFC1, "výstup", 0x0001},
      {Alert, &ponorTxt::alertText, &ponorTxt::alertShown, 0x0006, "", 0x0000},
      {Alert, &ponorTxt::alertText, &ponorTxt::alertShown, 0x0000, "", 0x0000},
  };
  for (const FlagCase& c : cases) {
    Dirty();  // every boolean and text must be written anew
    // The other two lists are emptied, so a text built from the wrong flags does not match.
    dive.kindFlags = dive.purposeFlags = dive.alertFlags = 0;
    dive.*c.flags = c.value;
    Fill();
    EXPECT_EQ(Utf8(view.*c.text), c.expected) << std::hex << c.value;
    for (int bit = 0; bit < 16; ++bit) {
      // The parentheses are needed because indexing binds tighter than the member pointer. The
      // message switches back to decimal since std::hex stays in force on the stream.
      EXPECT_EQ((view.*c.shown)[bit], (c.shownBits >> bit & 1) != 0)
          << std::hex << c.value << " bit " << std::dec << bit;
    }
  }
}

struct CutCase {
  const char* field;
  LogText ponor::*source;
  // Each capacity makes a FixedText type of its own, so one member pointer type cannot cover all
  // five fields. A function returning a string_view can. The result points into the view and must
  // be used before the next Fill().
  std::function<std::string_view(const ponorTxt&)> cut;
  std::size_t capacity;
};

TEST_F(DiveText, FreeTextsAreCutToTheirCapacity) {
  const CutCase cases[] = {
      {"textA", &ponor::textA, [](const ponorTxt& v) { return v.textA.view(); }, 20},
      {"textB", &ponor::textB, [](const ponorTxt& v) { return v.textB.view(); }, 20},
      {"textC", &ponor::textC, [](const ponorTxt& v) { return v.textC.view(); }, 20},
      {"textD", &ponor::textD, [](const ponorTxt& v) { return v.textD.view(); }, 47},
      {"textE", &ponor::textE, [](const ponorTxt& v) { return v.textE.view(); }, 254},
  };
  // Every byte value may occur, 0 included.
  std::string longest(255, '\0');
  // The factor 7 is odd, so the 255 bytes all differ and a shifted or misplaced cut shows. The
  // value 0 first falls at index 219 (219 * 7 + 3 = 1536), past the capacity of all fields but the
  // last.
  for (std::size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<char>(i * 7 + 3);
  // Puts a zero byte near the start of every non-empty text, so code that took it for a terminator
  // would keep one byte only.
  longest[1] = '\0';

  for (const CutCase& c : cases) {
    for (const std::size_t length :
         {std::size_t{0}, c.capacity - 1, c.capacity, c.capacity + 1, std::size_t{255}}) {
      Dirty();
      // Length 0 checks that the old text is removed; the lengths around the capacity check the
      // cut itself. For a capacity of 20 they are 0, 19, 20, 21 and 255.
      dive.*c.source = longest.substr(0, length);
      Fill();
      EXPECT_EQ(c.cut(view), std::string_view(longest).substr(0, std::min(length, c.capacity)))
          << c.field << " of " << length << " bytes";
    }
  }
}

TEST_F(DiveText, FormatsEveryValueIntoItsOwnField) {
  dive.mark = 7;
  // The 400 years from 1600 to 2000 have 146097 days and 29 February is 59 days after 1 January,
  // so 146156 fits a count with 1 January 1600 as day 0. The expected text ends with a space.
  dive.dayNumber = 146156;
  dive.minutesA = 59;
  dive.minutesB = 60;
  // 32767 stands for no value, in the minutes as in the hundredths, and gives an empty text.
  dive.minutesC = 32767;
  dive.hundredthsA = 5;
  // The sixteen bits are read as a signed number: 65535 is -1, shown as -0.01.
  dive.hundredthsB = 65535;
  dive.hundredthsC = 150;
  dive.hundredthsD = 32767;
  dive.hundredthsE = 12345;
  dive.extra1 = 1;
  // The extra values are copied as unsigned numbers. The ones with the top bit set would show a
  // signed conversion, and all six differ so that swapped fields are caught.
  dive.extra2 = 0x8000;
  dive.extra3 = 3;
  dive.extra4 = 0xFFFF;
  dive.extra5 = 5;
  dive.extra6 = 6;
  dive.profileLength = 10;
  for (std::size_t i = 0; i < dive.profile.size(); ++i) {
    dive.profile[i] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  Fill();

  EXPECT_EQ(view.mark, 160);
  EXPECT_EQ(view.dateText, "29.02.2000 ");
  EXPECT_EQ(view.minutesAText, "00:59");
  EXPECT_EQ(view.minutesBText, "01:00");
  EXPECT_EQ(view.minutesCText, "");
  EXPECT_EQ(view.hundredthsAText, "0.05");
  EXPECT_EQ(view.hundredthsBText, "-0.01");
  EXPECT_EQ(view.hundredthsCText, "1.50");
  EXPECT_EQ(view.hundredthsDText, "");
  EXPECT_EQ(view.hundredthsEText, "123.45");
  EXPECT_EQ(view.extra1, 1);
  EXPECT_EQ(view.extra2, 0x8000);
  EXPECT_EQ(view.extra3, 3);
  EXPECT_EQ(view.extra4, 0xFFFF);
  EXPECT_EQ(view.extra5, 5);
  EXPECT_EQ(view.extra6, 6);
  EXPECT_EQ(view.profileLength, 10);
  EXPECT_EQ(view.profile, dive.profile);  // the whole room, past profileLength too
}

TEST_F(DiveText, DiveNumberIsPlainDecimal) {
  const struct {
    std::uint16_t number;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {1000, "1000"}, {32768, "32768"}, {65535, "65535"}};
  // The number is unsigned and has no padding or grouping: 65535 stays "65535", although the same
  // bits in a hundredths field read as -0.01.
  for (const auto& c : cases) {
    dive.diveNumber = c.number;
    Fill();
    EXPECT_EQ(view.diveNumberText, c.text);
  }
}

TEST_F(DiveText, LeavesTheDiveUnchanged) {
  dive = testlog::SampleDive(11, 1600);
  dive.mark = 7;  // not the mark the view writes
  // Gives the end of the room a recognisable content, so that a write there shows when the whole
  // profile is compared below.
  std::fill(dive.profile.begin() + 1600, dive.profile.end(), std::uint8_t{0xA5});
  const ponor before = dive;
  Fill();
  EXPECT_EQ(dive.mark, before.mark);
  EXPECT_EQ(testlog::DiveBytes(dive, 0), testlog::DiveBytes(before, 0));
  EXPECT_EQ(dive.profile, before.profile);
}

// The 1-based position of sample n's first byte: two bytes a sample, one byte skipped
// after every third.
std::size_t FirstBytePosition(std::size_t n) {
  // Three samples and the skipped byte take 7 positions. With the prefix of 22, sample 1 is at 23,
  // sample 4 at 23 + 7 = 30 and sample 665 at 23 + 7 * 221 + 2 = 1572. n must be at least 1, since
  // n - 1 is unsigned.
  return ProfilePrefixLength + 1 + 7 * ((n - 1) / 3) + 2 * ((n - 1) % 3);
}

struct ProfileCase {
  std::uint16_t profileLength;
  std::uint16_t sampleCount;
  const char* durationText;
};

// A sample counts as soon as its first byte lies within profileLength, so 23 already gives one and
// 29, a skipped byte, adds none. The durations fit three samples a minute, rounded to the nearest
// minute: 2 samples give 00:01, 181 give 01:00 and 665 give 222 minutes, 03:42.
TEST_F(DiveText, ProfileWalkDecodesTheSamplesAfterThePrefix) {
  const ProfileCase cases[] = {
      {0, 0, "00:00"},
      {22, 0, "00:00"},
      {23, 1, "00:00"},
      {24, 1, "00:00"},
      {25, 2, "00:01"},
      {28, 3, "00:01"},
      {29, 3, "00:01"},
      {30, 4, "00:01"},
      {34, 6, "00:02"},
      {440, 180, "01:00"},
      {443, 181, "01:00"},
      {1572, 665, "03:42"},
      {1573, 665, "03:42"},
      // Past the 665th sample the view holds no more.
      {1574, 665, "03:42"},
      {2000, 665, "03:42"},
      {65535, 665, "03:42"},
  };
  for (std::size_t i = 0; i < dive.profile.size(); ++i) {
    dive.profile[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  for (const ProfileCase& c : cases) {
    Dirty();
    dive.profileLength = c.profileLength;
    Fill();
    // Fatal on purpose, because the loop below uses the expected count to decide which entries
    // hold samples.
    ASSERT_EQ(view.sampleCount, c.sampleCount) << c.profileLength;
    EXPECT_EQ(view.durationText, c.durationText) << c.profileLength;
    // Samples are numbered from 1. Entry 0 belongs to none and must be reset to zero depth and no
    // flags.
    EXPECT_EQ(view.sampleDepth[0], 0);
    EXPECT_FALSE(view.sampleFlags[0].bit4 || view.sampleFlags[0].bit3 || view.sampleFlags[0].bit2 ||
                 view.sampleFlags[0].bit1);
    for (std::size_t n = 1; n <= MaxSamples; ++n) {
      if (n > c.sampleCount) {
        // Dirty() filled the view from a longer profile, so entries after the last sample must be
        // cleared and not merely left out of the count.
        EXPECT_EQ(view.sampleDepth[n], 0) << c.profileLength << " sample " << n;
        continue;
      }
      const std::size_t position = FirstBytePosition(n);
      // Positions count from 1 and the array from 0, so position - 1 is the first byte and
      // position the second. When the profile ends on a first byte, the second is still read from
      // beyond profileLength.
      const std::uint8_t first = dive.profile[position - 1];
      const std::uint8_t second = dive.profile[position];
      // The expected depth comes from the shared formatting function, so this test checks which
      // bytes are paired. The two tests below check the depths themselves against fixed numbers.
      EXPECT_EQ(view.sampleDepth[n], DepthFromSample(first, second))
          << c.profileLength << " sample " << n;
      const SampleFlagGroup& flags = view.sampleFlags[n];
      EXPECT_EQ(flags.bit4, (second & 0x10) != 0) << n;
      EXPECT_EQ(flags.bit3, (second & 0x08) != 0) << n;
      EXPECT_EQ(flags.bit2, (second & 0x04) != 0) << n;
      EXPECT_EQ(flags.bit1, (second & 0x02) != 0) << n;
    }
  }
}

// Samples at positions 23, 25, 27 and 30; the byte at 29 is skipped, the prefix is not read.
TEST_F(DiveText, ProfileSkipsTheByteAfterEveryThirdSample) {
  // A walk that started inside the prefix would meet these bytes and give depths far from the
  // expected ones.
  std::fill(dive.profile.begin(), dive.profile.begin() + 22, std::uint8_t{0xFF});
  // The first byte holds the upper bits of the raw depth, so 1 becomes 4, and 4 * 15.625 = 62.5.
  // The two halves in this test go to the even neighbour: 62.5 to 62 and 187.5 to 188.
  dive.profile[22] = 1;     // position 23: raw 4, 62.5 rounds to 62
  dive.profile[24] = 2;     // position 25: raw 8, 125
  dive.profile[26] = 3;     // position 27: raw 12, 187.5 rounds to 188
  dive.profile[28] = 0xFF;  // position 29: skipped
  dive.profile[29] = 4;     // position 30: raw 16, 250
  // Ends on the first byte of the fourth sample, which must still be counted.
  dive.profileLength = 30;
  Fill();
  ASSERT_EQ(view.sampleCount, 4);
  EXPECT_EQ(view.sampleDepth[1], 62);
  EXPECT_EQ(view.sampleDepth[2], 125);
  EXPECT_EQ(view.sampleDepth[3], 188);
  EXPECT_EQ(view.sampleDepth[4], 250);
  EXPECT_EQ(view.sampleDepth[5], 0);
}

struct SecondByteCase {
  std::uint8_t second;
  std::int32_t depth;
  // Listed from bit 4 down to bit 1, so 0x10 sets the first and 0x02 the last.
  SampleFlagGroup flags;
};

// A profile ending on a sample's first byte: its second byte is the room's next byte.
TEST_F(DiveText, SecondByteGivesTheLowDepthBitsAndFourFlags) {
  // The first byte is 1 throughout. The top two bits of the second are the lowest bits of the raw
  // depth: 0xC0 gives 4 + 3 = 7, and 7 * 15.625 = 109.375 becomes 109.
  const SecondByteCase cases[] = {
      {0x00, 62, {false, false, false, false}},
      {0x1E, 62, {true, true, true, true}},      // bits 4, 3, 2 and 1
      {0x21, 62, {false, false, false, false}},  // bits 5 and 0 are not read
      {0x10, 62, {true, false, false, false}},
      {0x02, 62, {false, false, false, true}},
      {0xC0, 109, {false, false, false, false}},  // raw 7: 109.375
  };
  for (const SecondByteCase& c : cases) {
    Dirty();
    dive.profile[22] = 1;
    dive.profile[23] = c.second;
    dive.profileLength = 23;
    Fill();
    ASSERT_EQ(view.sampleCount, 1);
    // The cast to int makes the message show a number; a std::uint8_t would print as a character.
    EXPECT_EQ(view.sampleDepth[1], c.depth) << int{c.second};
    const SampleFlagGroup& f = view.sampleFlags[1];
    EXPECT_EQ(f.bit4, c.flags.bit4) << int{c.second};
    EXPECT_EQ(f.bit3, c.flags.bit3) << int{c.second};
    EXPECT_EQ(f.bit2, c.flags.bit2) << int{c.second};
    EXPECT_EQ(f.bit1, c.flags.bit1) << int{c.second};
  }
}

}  // namespace
