// Reading and writing logs: the codec on bytes in memory (each value kind at its place,
// against the tests' own encoder, cut records, what the format cannot hold), the reader over
// blocks of every size, the block writer, and on real files byte-exact round trips and the
// ring that loading builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dive_log/dive_ring.h"
#include "dive_log/log_format.h"
#include "dive_log/log_stream.h"
#include "support/damaged_logs.h"
#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/recorders.h"

namespace {

using testlog::LogBytes;
using testlog::LogShape;
using testlog::SampleDive;

// Compares what the log code writes with bytes built separately by LogBytes and DiveBytes, so that
// a mistake shared by encoding and decoding cannot cancel itself out. Tests on this fixture go
// through real files, and most of them through the global log that LoadLog fills and SaveLog
// writes; the LogCodec and LogReaderBlocks tests need neither and work on bytes in memory. Reading
// takes the header first, because its diveCount says how often ReadDive may be called. Writing
// goes header, dives, then Commit, and only Commit makes the file appear under its name.
class LogFileTest : public ::testing::Test {
 protected:
  // The loaded log lives in globals (LogHeader, DiveRing, FirstDive, LogLoaded), so it outlives
  // the fixture object and would otherwise carry over into the next test.
  void TearDown() override { ReleaseLog(); }
  testlog::ScratchFolder folder;
  testlog::SeamRecorder seams;
};

// One log to build with LogBytes: the dives go into the records, while shape gives the header
// values, the marks and whatever follows the last record.
struct RoundTripCase {
  const char* name;
  std::vector<ponor> dives;
  LogShape shape;
};

// Takes the dive by value and changes the copy, so the same text lands in all five text fields and
// the caller's dive is untouched.
ponor WithTexts(ponor d, std::string text) {
  d.textA = d.textB = d.textC = d.textD = d.textE = text;
  return d;
}

std::vector<RoundTripCase> RoundTripCases() {
  ponor empty;  // every string empty, profileLength 0
  ponor topBits = SampleDive(3);
  topBits.dayNumber = -1;
  // An unsigned 16-bit value with every bit set would come back wrong if it were widened through a
  // signed type on the way.
  topBits.hundredthsA = 0xFFFF;
  ponor fullProfile = SampleDive(4, ProfileRoom);
  // An empty shape stands for standard marks and one closing byte. Strings with zero bytes are
  // built with an explicit length, since a plain literal would stop at the first zero. In the junk
  // tail the length 8 counts the seven bytes written plus the literal's own terminating zero.
  return {
      {"one empty dive", {empty}, {}},
      {"strings of 255 bytes", {WithTexts(SampleDive(1), std::string(255, '\xE8'))}, {}},
      {"zero bytes inside strings", {WithTexts(SampleDive(2), std::string("a\0b\0", 4))}, {}},
      {"32-bit values with the top bit set",
       {topBits},
       {.headerValueA = -1, .headerValueB = INT32_MIN}},
      {"full profile room", {fullProfile, SampleDive(5, 0)}, {}},
      {"foreign marks", {SampleDive(6), SampleDive(7)}, {.headerMark = 0xFFFF, .diveMark = 0}},
      {"other foreign marks", {SampleDive(8)}, {.headerMark = 0, .diveMark = 0x1234}},
      {"no closing byte", {SampleDive(9), SampleDive(10)}, {.tail = ""}},
      {"bytes after the last record", {SampleDive(11)}, {.tail = std::string("\0\0junk\xFF", 8)}},
      {"many dives",
       [] {
         std::vector<ponor> v;
         for (unsigned i = 0; i < 300; ++i) v.push_back(SampleDive(100 + i, i % 70));
         return v;
       }(),
       {}},
      // Records that cross the boundaries of the reads and writes.
      {"several blocks",
       [] {
         std::vector<ponor> v;
         // Profile lengths run from 1904 to 2000, so 900 records hold more than 1.7 million
         // profile bytes, and the changing length keeps record ends from falling at a regular
         // distance.
         for (unsigned i = 0; i < 900; ++i)
           v.push_back(SampleDive(i, static_cast<std::uint16_t>(ProfileRoom - i % 97)));
         return v;
       }(),
       {}},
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

    // The same three file names serve each case, so this load also has to replace the log left
    // from the case before.
    ASSERT_TRUE(LoadLog(source));
    ASSERT_TRUE(SaveLog(first));
    // The expected bytes keep the case's header values and differ only in the marks and the tail.
    // A source with header mark 0xFFFF and dive mark 0, for example, must be saved with 161 and
    // 160.
    LogShape standard = c.shape;
    standard.headerMark = HeaderMarkValue;
    standard.diveMark = DiveMarkValue;
    standard.tail = std::string(1, '\0');
    EXPECT_SAME_BYTES(testlog::ReadFile(first), LogBytes(c.dives, standard));

    ASSERT_TRUE(LoadLog(first));
    ASSERT_TRUE(SaveLog(second));
    // Compared with the first save and not the source, because the source may hold foreign marks
    // or a different tail that the first save has already normalised.
    EXPECT_SAME_BYTES(testlog::ReadFile(second), testlog::ReadFile(first));
    // The recorder is not cleared between cases, so this covers all loads and saves up to here.
    EXPECT_TRUE(seams.messages.empty());
  }
}

TEST_F(LogFileTest, EmptyDiveTakes52Bytes) {
  const auto source = folder / "source.LOG";
  // The source has no closing byte, so the last 1 in the sum below must come from SaveLog: 12 for
  // the header, 52 for the record, 65 in all.
  testlog::WriteFile(source, LogBytes({ponor{}}, {.tail = ""}));
  ASSERT_TRUE(LoadLog(source));
  ASSERT_TRUE(SaveLog(folder / "out.LOG"));
  EXPECT_EQ(std::filesystem::file_size(folder / "out.LOG"), 12u + 52u + 1u);
}

// --- the codec, in memory ----------------------------------------------------------

std::vector<std::uint8_t> Encoded(ponor dive) {
  // Room for the longest record and 8 bytes more. EncodeDive runs while the vector still has its
  // full size; the resize then cuts it to the length returned, dropping the unused filler.
  std::vector<std::uint8_t> out(MaxDiveSize + 8, 0xEE);
  out.resize(EncodeDive(dive, out));
  return out;
}

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A view that owns nothing: the string must outlive it. Passing a temporary works only because the
// callers use the span within the same full expression.
std::span<const std::uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The byte forms of each value kind at their places in the header and a record, as the
// format gives them, and read back to the same value.
TEST(LogCodec, ValueEncodingsAtTheirPlaces) {
  // The offset counts from the start of the header or of the record. In a record it holds only
  // because the dive starts with empty texts: 2 bytes of mark, 4 of dayNumber and 2 more put textA
  // at 8, and two empty texts of one length byte each put altitudeClass at 10.
  struct Case {
    const char* name;
    std::function<void(hlavicka&, ponor&)> set;
    bool inHeader;
    std::size_t offset;
    std::string bytes;
    std::function<bool(const hlavicka&, const ponor&)> readBack;
  };
  // Longs are stored lowest byte first: 138792 is 0x00021E28, hence 28 1E 02 00. Expected bytes
  // that contain a zero need the explicit string length, or the literal would end there.
  const std::vector<Case> cases = {
      {"header mark, whatever it was", [](auto& h, auto&) { h.headerMark = 7; }, true, 0,
       std::string("\xA1\x00", 2), [](auto& h, auto&) { return h.headerMark == 161; }},
      {"long, low word first", [](auto& h, auto&) { h.headerValueA = 0x01020304; }, true, 2,
       "\x04\x03\x02\x01", [](auto& h, auto&) { return h.headerValueA == 0x01020304; }},
      {"word 161", [](auto& h, auto&) { h.diveCount = 161; }, true, 6, std::string("\xA1\x00", 2),
       [](auto& h, auto&) { return h.diveCount == 161; }},
      {"long -1", [](auto& h, auto&) { h.headerValueB = -1; }, true, 8, "\xFF\xFF\xFF\xFF",
       [](auto& h, auto&) { return h.headerValueB == -1; }},
      {"dive mark, whatever it was", [](auto&, auto& d) { d.mark = 9; }, false, 0,
       std::string("\xA0\x00", 2), [](auto&, auto& d) { return d.mark == 160; }},
      {"long 138792", [](auto&, auto& d) { d.dayNumber = 138792; }, false, 2,
       std::string("\x28\x1E\x02\x00", 4), [](auto&, auto& d) { return d.dayNumber == 138792; }},
      {"string jasno", [](auto&, auto& d) { d.textA = "jasno"; }, false, 8, "\x05jasno",
       [](auto&, auto& d) { return d.textA == "jasno"; }},
      {"empty string",
       [](auto&, auto& d) {
         d.textA = "";
         // Gives the zero length byte a known neighbour: 00 must be followed directly by 01 and x,
         // which shows that an empty text takes one byte and no more.
         d.textB = "x";
       },
       false, 8, std::string("\x00\x01x", 3), [](auto&, auto& d) { return d.textA.empty(); }},
      {"byte after two strings", [](auto&, auto& d) { d.altitudeClass = 0xC8; }, false, 10, "\xC8",
       [](auto&, auto& d) { return d.altitudeClass == 0xC8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hlavicka header;
    ponor dive;
    c.set(header, dive);
    std::string bytes;
    if (c.inHeader) {
      std::array<std::uint8_t, HeaderSize> out{};
      EncodeLogHeader(header, out);
      bytes.assign(out.begin(), out.end());
    } else {
      bytes = AsString(Encoded(dive));
    }
    // Stops here if the output is too short, because substr throws when its start lies past the
    // end.
    ASSERT_GE(bytes.size(), c.offset + c.bytes.size());
    EXPECT_SAME_BYTES(bytes.substr(c.offset, c.bytes.size()), c.bytes);

    hlavicka headerBack;
    ponor diveBack;
    if (c.inHeader) {
      DecodeLogHeader(Span(bytes), headerBack);
    } else {
      // Without old content the empty string case would pass even if DecodeDive never touched
      // textA.
      diveBack.textA = "left over";
      // The return value is the number of bytes used, which must be the whole record.
      EXPECT_EQ(DecodeDive(Span(bytes), diveBack), bytes.size());
    }
    EXPECT_TRUE(c.readBack(headerBack, diveBack));
  }
}

// The order matters: AgreesWithAnIndependentEncoder takes the dive at index 1 as the longest
// possible record.
std::vector<ponor> CodecDives() {
  ponor empty;
  ponor longest = SampleDive(1, ProfileRoom);
  longest.textA = longest.textB = longest.textC = longest.textD = longest.textE =
      std::string(MaxLogString, '\xE8');
  ponor zeros = SampleDive(2, 23);
  zeros.textC = std::string("a\0b\0", 4);
  ponor topBits = SampleDive(3, 0);
  // The extreme values set the top bit of a signed long and of unsigned words, where a wrong sign
  // extension would show.
  topBits.dayNumber = INT32_MIN;
  topBits.hundredthsA = topBits.extra6 = 0xFFFF;
  return {empty, longest, zeros, topBits, SampleDive(4), SampleDive(5, 1999)};
}

// The codec against the tests' own encoder: the same bytes out, the same dive back, whatever
// mark the record carried.
TEST(LogCodec, AgreesWithAnIndependentEncoder) {
  for (const ponor& original : CodecDives()) {
    SCOPED_TRACE(original.diveNumber);
    ponor dive = original;
    // The expected bytes come from the original with the standard mark, so this 3 must not reach
    // the output.
    dive.mark = 3;
    const std::string expected = testlog::DiveBytes(original);
    EXPECT_EQ(EncodedDiveSize(dive), expected.size());
    EXPECT_SAME_BYTES(AsString(Encoded(dive)), expected);

    ponor back;
    // Bytes after the record show that decoding stops at its end: the count returned must leave
    // out the trailing text.
    const std::string foreign = testlog::DiveBytes(original, 0x1234) + "next record";
    EXPECT_EQ(DecodeDive(Span(foreign), back), expected.size());
    // Decoding puts the standard mark in the dive instead of the 0x1234 it read, so the comparison
    // needs a copy with that mark.
    ponor standard = original;
    standard.mark = DiveMarkValue;
    EXPECT_TRUE(testlog::SameDive(back, standard));
  }
  ponor emptyDive;
  EXPECT_EQ(EncodedDiveSize(emptyDive), MinDiveSize);
  // With all five texts and the profile full, this is 52 + 5 * 255 + 2000 = 3327 bytes.
  EXPECT_EQ(EncodedDiveSize(CodecDives()[1]), MaxDiveSize);
}

// A record cut anywhere asks for more bytes instead of failing or reading past the end.
TEST(LogCodec, CutRecordAsksForMore) {
  for (const ponor& original : CodecDives()) {
    const std::string bytes = testlog::DiveBytes(original);
    ponor dive;
    // Stops one short of the full size, since the whole record would decode. For the empty dive
    // that gives the cuts 0 to 51, each of which must return 0.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      // A copy of its own, so that a read past the cut is a sanitizer's report.
      const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + cut);
      ASSERT_EQ(DecodeDive(part, dive), 0u) << "cut at " << cut << " of " << bytes.size();
    }
  }
}

TEST(LogCodec, DecodingReplacesTextsAndKeepsTheRestOfTheRoom) {
  ponor dive = SampleDive(7, ProfileRoom);
  // A copy of all 2000 bytes, taken before decoding overwrites the first 30. Only the first
  // profileLength bytes belong to the dive afterwards; the rest is left from the earlier one.
  const auto room = dive.profile;
  const ponor shorter = SampleDive(8, 30);
  ASSERT_GT(DecodeDive(Span(testlog::DiveBytes(shorter)), dive), 0u);
  EXPECT_TRUE(testlog::SameDive(dive, shorter));
  EXPECT_TRUE(std::equal(room.begin() + 30, room.end(), dive.profile.begin() + 30))
      << "bytes beyond the profile stay as they were";
}

// What the format cannot hold is refused with a reason a user can read, and before any
// byte is written.
TEST(LogCodec, RefusesWhatTheFormatCannotHold) {
  ponor dive = SampleDive(9, 0);
  // Refused as soon as the length is read: the profile's bytes need not be there.
  for (const std::string& bytes : {testlog::WithProfileLength(dive, 2001),
                                   testlog::WithProfileLength(dive, 2001) + std::string(2001, 'p'),
                                   testlog::WithProfileLength(dive, 0xFFFF)}) {
    ponor back;
    // Caught by hand so that the text can be checked. A return of 0 also ends in the failure
    // below: asking for more bytes would be wrong for a length that can never fit.
    try {
      DecodeDive(Span(bytes), back);
      ADD_FAILURE() << "a profile longer than the room was decoded";
    } catch (const LogFormatError& failure) {
      EXPECT_NE(std::string(failure.what()).find("longer than the 2000"), std::string::npos)
          << failure.what();
    }
  }

  struct Case {
    const char* name;
    std::function<void(ponor&)> spoil;
  };
  const Case cases[] = {
      {"a profile longer than the room", [](ponor& d) { d.profileLength = ProfileRoom + 1; }},
      {"a text of 256 bytes", [](ponor& d) { d.textD = std::string(256, 'x'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ponor spoilt = SampleDive(10);
    spoilt.mark = 5;
    c.spoil(spoilt);
    // Larger than any valid record, so a spoilt dive that was written after all would change the
    // 0xEE filler without running off the buffer.
    std::vector<std::uint8_t> out(MaxDiveSize + 300, 0xEE);
    EXPECT_THROW(EncodedDiveSize(spoilt), LogFormatError);
    EXPECT_THROW(EncodeDive(spoilt, out), LogFormatError);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // The mark is still 5, so the refusal must come before anything in the dive is changed too.
    EXPECT_EQ(spoilt.mark, 5) << "nothing was done";
  }
  ponor longest = SampleDive(11);
  // The boundary itself is allowed: 255 bytes pass where 256 are refused above.
  longest.textE = std::string(MaxLogString, 'x');
  EXPECT_NO_THROW(Encoded(longest));
}

TEST(LogCodec, HeaderNeedsAllTwelveBytes) {
  const std::string bytes = testlog::HeaderBytes(161, 1, 2, 3);
  hlavicka header;
  // A short header throws, unlike a short record, for which DecodeDive returns 0.
  EXPECT_THROW(DecodeLogHeader(Span(bytes.substr(0, 11)), header), LogFormatError);
  DecodeLogHeader(Span(bytes), header);
  EXPECT_EQ(header.diveCount, 2);
}

// --- the reader, over blocks in memory -----------------------------------------------

std::vector<ponor> ReaderDives() {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < 12; ++i)
    dives.push_back(SampleDive(200 + i, static_cast<std::uint16_t>(i * i * 13 % ProfileRoom)));
  dives[5] = SampleDive(1, ProfileRoom);  // the longest record
  dives[6] = ponor{};                     // the shortest
  // Decoded dives carry the standard mark, so the default dive needs it too for SameDive to match.
  dives[6].mark = DiveMarkValue;
  return dives;
}

// However the reads cut the log (inside the header, any field, the profile), the reader
// gives the same dives, and reads nothing after the last one.
TEST(LogReaderBlocks, SameDivesWhateverTheBlockSizes) {
  const std::vector<ponor> dives = ReaderDives();
  // The long tail makes reading too far measurable; end is the offset just after the last record.
  const std::string log = LogBytes(dives, {.tail = std::string(5000, '\x77')});
  const std::size_t end = log.size() - 5000;
  // The sizes sit on and beside the edges that matter: 11 to 13 around the header, 51 to 53 around
  // the shortest record, and MaxDiveSize with its neighbours around the longest. The last one
  // hands over the whole log at once.
  const std::vector<std::vector<std::size_t>> chops = {{1},
                                                       {2},
                                                       {3},
                                                       {5},
                                                       {11},
                                                       {12},
                                                       {13},
                                                       {51, 52, 53},
                                                       {MaxDiveSize - 1},
                                                       {MaxDiveSize},
                                                       {MaxDiveSize + 1},
                                                       {4096},
                                                       {7, 3000, 1},
                                                       {log.size()}};
  for (const auto& sizes : chops) {
    SCOPED_TRACE("first block size " + std::to_string(sizes.front()));
    testlog::ChoppedBytes blocks(log, sizes);
    // Passed by reference so that handedOut below counts the reader's own reads and not those of a
    // copy.
    LogReader reader(std::ref(blocks));
    hlavicka header;
    reader.ReadHeader(header);
    EXPECT_EQ(header.headerMark, HeaderMarkValue);
    ASSERT_EQ(header.diveCount, dives.size());
    // One dive serves all the reads, so anything left from a longer record would show in the next
    // comparison.
    ponor dive;
    for (const ponor& expected : dives) {
      reader.ReadDive(dive);
      ASSERT_TRUE(testlog::SameDive(dive, expected)) << "dive " << expected.diveNumber;
    }
    if (sizes == std::vector<std::size_t>{1}) {
      // With single bytes there is no overshoot, so the count must be exact.
      EXPECT_EQ(blocks.handedOut(), end);
    }
    // The block holding the last record's final byte may reach past it, but by less than its own
    // size, hence the strict comparison.
    EXPECT_LT(blocks.handedOut(), end + *std::max_element(sizes.begin(), sizes.end()))
        << "no block is read after the last dive's";
  }
}

// Each way a log can be wrong, with the reason it gives, wherever the reads cut it.
TEST(LogReaderBlocks, FailuresSayWhatIsWrong) {
  for (const testlog::DamagedLog& c : testlog::DamagedLogs()) {
    // Byte by byte, in small pieces that split fields, and in one block larger than the log: the
    // reason must not depend on the cutting.
    for (const std::size_t size : {std::size_t{1}, std::size_t{17}, c.bytes.size() + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(size));
      testlog::ChoppedBytes blocks(c.bytes, {size});
      LogReader reader(std::ref(blocks));
      // Stays in place if nothing is thrown, so a damaged log that reads through fails the
      // comparison below.
      std::string reason = "no failure";
      try {
        hlavicka header;
        reader.ReadHeader(header);
        ponor dive;
        for (unsigned i = 0; i < header.diveCount; ++i) reader.ReadDive(dive);
      } catch (const LogFormatError& failure) {
        reason = failure.what();
      }
      EXPECT_EQ(reason, c.reason);
    }
  }
}

// --- the writer -----------------------------------------------------------------------

// A log written dive by dive is what the tests' encoder makes, also when its records cross
// the writer's blocks.
TEST_F(LogFileTest, WriterGathersRecordsAcrossBlocks) {
  std::vector<ponor> dives;
  // Profile lengths fall from 2000 to 501, about 1.9 million bytes in total, so record ends drift
  // across the block boundaries.
  for (unsigned i = 0; i < 1500; ++i)
    dives.push_back(SampleDive(i, static_cast<std::uint16_t>(ProfileRoom - i)));
  LogShape shape{.headerMark = 3, .headerValueA = -7, .headerValueB = 99};
  const auto name = folder / "written.LOG";
  {
    LogWriter file(name);
    hlavicka header{.headerMark = 3,
                    .headerValueA = -7,
                    .diveCount = static_cast<std::uint16_t>(dives.size()),
                    .headerValueB = 99};
    file.WriteHeader(header);
    // Each dive is copied, so WriteDive works on a throwaway object and the list stays as it was
    // for the comparison.
    for (ponor dive : dives) file.WriteDive(dive);
    file.Commit();
  }
  // The header was written with mark 3, but the file must hold the standard one.
  shape.headerMark = HeaderMarkValue;
  const std::string written = testlog::ReadFile(name);
  // Guards the test itself: with less than two full blocks it would not show records crossing from
  // one to the next.
  ASSERT_GT(written.size(), 2 * platform::BufferSize);
  EXPECT_SAME_BYTES(written, LogBytes(dives, shape));
}

TEST_F(LogFileTest, WriterLeavesNothingWithoutCommit) {
  const auto name = folder / "kept.LOG";
  testlog::WriteFile(name, "as it was");
  {
    LogWriter file(name);
    hlavicka header{.diveCount = 1};
    file.WriteHeader(header);
    ponor dive = SampleDive(1);
    file.WriteDive(dive);
  }
  EXPECT_EQ(testlog::ReadFile(name), "as it was");
  // The writer must also remove whatever it used while working; the old file is the folder's only
  // entry.
  EXPECT_EQ(testlog::FolderEntries(folder.path()), std::vector<std::string>{"kept.LOG"});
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
    // After count steps the walk must be back at the start, which proves that the ring closes and
    // holds no extra node.
    EXPECT_EQ(node, FirstDive);
    node = FirstDive->prev;
    // The test comes before the decrement, so for 7 dives the body sees 6 down to 0 and the
    // unsigned index is not used after it wraps.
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
  // One and not four: the second load drops the earlier dives before its own are counted.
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
  // The order shows each hourglass being taken back before the next operation starts.
  EXPECT_EQ(seams.cursors, (std::vector{ScreenCursor::Hourglass, ScreenCursor::Default,
                                        ScreenCursor::Hourglass, ScreenCursor::Default}));
}

}  // namespace
