// Reading and writing whole logs: byte-exact round trips, the encoding of each value kind,
// and the ring that loading builds.
#include <gtest/gtest.h>

#include <functional>

#include "dive_log/dive_ring.h"
#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/recorders.h"

namespace {

using testlog::LogBytes;
using testlog::LogShape;
using testlog::SampleDive;

class LogFileTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseLog(); }
  testlog::ScratchFolder folder;
  testlog::SeamRecorder seams;
};

struct RoundTripCase {
  const char* name;
  std::vector<ponor> dives;
  LogShape shape;
};

ponor WithTexts(ponor d, std::string text) {
  d.textA = d.textB = d.textC = d.textD = d.textE = text;
  return d;
}

std::vector<RoundTripCase> RoundTripCases() {
  ponor empty;  // every string empty, profileLength 0
  ponor topBits = SampleDive(3);
  topBits.dayNumber = -1;
  topBits.hundredthsA = 0xFFFF;
  ponor fullProfile = SampleDive(4, ProfileRoom);
  return {
      {"one empty dive", {empty}, {}},
      {"strings of 255 bytes", {WithTexts(SampleDive(1), std::string(255, '\xE8'))}, {}},
      {"zero bytes inside strings", {WithTexts(SampleDive(2), std::string("a\0b\0", 4))}, {}},
      {"32-bit values with the top bit set", {topBits},
       {.headerValueA = -1, .headerValueB = INT32_MIN}},
      {"full profile room", {fullProfile, SampleDive(5, 0)}, {}},
      {"foreign marks", {SampleDive(6), SampleDive(7)}, {.headerMark = 0xFFFF, .diveMark = 0}},
      {"other foreign marks", {SampleDive(8)}, {.headerMark = 0, .diveMark = 0x1234}},
      {"no closing byte", {SampleDive(9), SampleDive(10)}, {.tail = ""}},
      {"bytes after the last record", {SampleDive(11)}, {.tail = std::string("\0\0junk\xFF", 8)}},
      {"many dives", [] {
         std::vector<ponor> v;
         for (unsigned i = 0; i < 300; ++i) v.push_back(SampleDive(100 + i, i % 70));
         return v;
       }(), {}},
  };
}

// Loading a log and saving it gives the same bytes but for the standard marks and exactly
// one closing byte; saving what was saved changes nothing.
TEST_F(LogFileTest, RoundTripIsByteExact) {
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.name);
    const auto source = folder / "source.LOG";
    const auto first = folder / "first.LOG";
    const auto second = folder / "second.LOG";
    testlog::WriteFile(source, LogBytes(c.dives, c.shape));

    ASSERT_TRUE(LoadLog(source));
    ASSERT_TRUE(SaveLog(first));
    LogShape standard = c.shape;
    standard.headerMark = HeaderMarkValue;
    standard.diveMark = DiveMarkValue;
    standard.tail = std::string(1, '\0');
    EXPECT_SAME_BYTES(testlog::ReadFile(first), LogBytes(c.dives, standard));

    ASSERT_TRUE(LoadLog(first));
    ASSERT_TRUE(SaveLog(second));
    EXPECT_SAME_BYTES(testlog::ReadFile(second), testlog::ReadFile(first));
    EXPECT_TRUE(seams.messages.empty());
  }
}

TEST_F(LogFileTest, EmptyDiveTakes52Bytes) {
  const auto source = folder / "source.LOG";
  testlog::WriteFile(source, LogBytes({ponor{}}, {.tail = ""}));
  ASSERT_TRUE(LoadLog(source));
  ASSERT_TRUE(SaveLog(folder / "out.LOG"));
  EXPECT_EQ(std::filesystem::file_size(folder / "out.LOG"), 12u + 52u + 1u);
}

// The byte forms of each value kind, written out by hand, and read back to the same value.
TEST_F(LogFileTest, ValueEncodings) {
  struct Case {
    const char* name;
    std::function<void(platform::FileWriter&)> write;
    std::string bytes;
    std::function<void(platform::FileReader&)> readBack;
  };
  const std::vector<Case> cases = {
      {"word 161", [](auto& f) { WriteLogWord(f, 161); }, std::string("\xA1\x00", 2),
       [](auto& f) { EXPECT_EQ(ReadLogWord(f), 161); }},
      {"long 138792", [](auto& f) { WriteLogLong(f, 138792); }, std::string("\x28\x1E\x02\x00", 4),
       [](auto& f) { EXPECT_EQ(ReadLogLong(f), 138792); }},
      {"long -1", [](auto& f) { WriteLogLong(f, -1); }, "\xFF\xFF\xFF\xFF",
       [](auto& f) { EXPECT_EQ(ReadLogLong(f), -1); }},
      {"long, low word first", [](auto& f) { WriteLogLong(f, 0x01020304); }, "\x04\x03\x02\x01",
       [](auto& f) { EXPECT_EQ(ReadLogLong(f), 0x01020304); }},
      {"string jasno", [](auto& f) { WriteLogString(f, "jasno"); }, "\x05jasno",
       [](auto& f) {
         LogText text = "left over";
         ReadLogString(f, text);
         EXPECT_EQ(text, "jasno");
       }},
      {"empty string", [](auto& f) { WriteLogString(f, ""); }, std::string(1, '\0'),
       [](auto& f) {
         LogText text = "left over";
         ReadLogString(f, text);
         EXPECT_EQ(text, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto name = folder / "value.bin";
    {
      platform::FileWriter file(name);
      c.write(file);
      file.Commit();
    }
    EXPECT_SAME_BYTES(testlog::ReadFile(name), c.bytes);
    platform::FileReader reader(name);
    c.readBack(reader);
    EXPECT_THROW(reader.ReadByte(), platform::FileError) << "nothing more was written";
  }
}

TEST_F(LogFileTest, WriterRefusesStringsLongerThanTheFormatHolds) {
  const auto name = folder / "value.bin";
  platform::FileWriter file(name);
  EXPECT_NO_THROW(WriteLogString(file, std::string(255, 'x')));
  EXPECT_THROW(WriteLogString(file, std::string(256, 'x')), platform::FileError);
}

// The ring holds the dives in file order both ways and is closed.
TEST_F(LogFileTest, RingOrderAndClosure) {
  for (unsigned count : {1u, 2u, 7u}) {
    SCOPED_TRACE(count);
    std::vector<ponor> dives;
    for (unsigned i = 0; i < count; ++i) dives.push_back(SampleDive(i));
    const auto source = folder / "ring.LOG";
    testlog::WriteFile(source, LogBytes(dives));
    ASSERT_TRUE(LoadLog(source));
    ASSERT_TRUE(LogLoaded);
    ASSERT_EQ(LogHeader.diveCount, count);

    const pam* node = FirstDive;
    for (unsigned i = 0; i < count; ++i, node = node->next)
      EXPECT_EQ(node->dive.diveNumber, dives[i].diveNumber) << "next step " << i;
    EXPECT_EQ(node, FirstDive);
    node = FirstDive->prev;
    for (unsigned i = count; i-- > 0; node = node->prev)
      EXPECT_EQ(node->dive.diveNumber, dives[i].diveNumber) << "prev step " << i;
    EXPECT_EQ(node, FirstDive->prev);
    if (count == 1) {
      EXPECT_EQ(FirstDive->next, FirstDive);
      EXPECT_EQ(FirstDive->prev, FirstDive);
    }
  }
}

TEST_F(LogFileTest, LoadingReplacesTheEarlierLog) {
  testlog::WriteFile(folder / "a.LOG", LogBytes({SampleDive(1), SampleDive(2), SampleDive(3)}));
  testlog::WriteFile(folder / "b.LOG", LogBytes({SampleDive(9)}));
  ASSERT_TRUE(LoadLog(folder / "a.LOG"));
  ASSERT_TRUE(LoadLog(folder / "b.LOG"));
  EXPECT_EQ(DiveRing.size(), 1u);
  EXPECT_EQ(FirstDive->next, FirstDive);
  EXPECT_EQ(FirstDive->dive.diveNumber, SampleDive(9).diveNumber);
}

TEST_F(LogFileTest, CursorIsBusyWhileLoadingAndSaving) {
  using platform::ScreenCursor;
  const auto source = folder / "c.LOG";
  testlog::WriteFile(source, LogBytes({SampleDive(1)}));
  ASSERT_TRUE(LoadLog(source));
  ASSERT_TRUE(SaveLog(folder / "d.LOG"));
  EXPECT_EQ(seams.cursors, (std::vector{ScreenCursor::Hourglass, ScreenCursor::Default,
                                        ScreenCursor::Hourglass, ScreenCursor::Default}));
}

}  // namespace
