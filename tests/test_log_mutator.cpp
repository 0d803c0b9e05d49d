// The fuzzer's structure-aware mutator: it reads every log back to its own bytes, its
// changes keep most logs loadable by the program's own loader, and each changes what it
// says it changed.
#include "fuzz/log_mutator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dive_log/dive_ring.h"
#include "dive_log/log_format.h"
#include "support/log_bytes.h"
#include "support/recorders.h"
#include "support/scratch_folder.h"

namespace {

using logmutator::Change;
using testlog::LogBytes;
using testlog::LogShape;
using testlog::SampleDive;

// Each dive gets a different profile length, so the records differ in size and a reader that takes
// one record's length for another's lands in the wrong place. With the default of 40 the lengths
// run 40, 137, 234.
std::vector<ponor> Dives(unsigned count, std::uint16_t profileLength = 40) {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < count; ++i)
    dives.push_back(SampleDive(i + 1, static_cast<std::uint16_t>(profileLength + 97 * i)));
  return dives;
}

// `wholeRecords` is how many records the parser must give as dives. Bytes that make no whole
// record are not counted, but must still come back when the log is written.
struct ParseCase {
  const char* name;
  std::string bytes;
  std::size_t wholeRecords;
};

std::vector<ParseCase> ParseCases() {
  const std::string three = LogBytes(Dives(3));
  // The offset just past the first record. The cut at `firstEnd + 60` below therefore keeps one
  // record whole and ends inside the second.
  const std::size_t firstEnd = HeaderSize + testlog::DiveBytes(Dives(3)[0]).size();
  LogShape untidy = testlog::UntidyShape();
  LogShape unclosed;
  unclosed.tail = "";
  ponor full = SampleDive(7, ProfileRoom);
  full.textA.assign(255, 'x');
  const std::vector<ponor> two = Dives(2);
  // In the last row the second record claims one byte more than `ProfileRoom`, and at least that
  // many bytes follow it. It is thus the limit on the length, not the end of the input, that keeps
  // it from counting as a record.
  return {
      {"three dives", three, 3},
      {"foreign marks and bytes after the log", LogBytes(Dives(2), untidy), 2},
      {"no closing byte", LogBytes(Dives(2), unclosed), 2},
      {"longest texts and a full profile", LogBytes({full, SampleDive(8, 0)}), 2},
      {"header alone", three.substr(0, HeaderSize), 0},
      {"cut in the first record's fixed fields", three.substr(0, HeaderSize + 9), 0},
      {"cut in the second record", three.substr(0, firstEnd + 60), 1},
      {"count beyond the records",
       testlog::HeaderBytes(161, 1, 3, 2) + testlog::DiveBytes(two[0]) +
           testlog::DiveBytes(two[1]) + std::string(1, '\0'),
       2},
      {"count of none before a record",
       testlog::HeaderBytes(161, 0, 0, 0) + testlog::DiveBytes(two[0]), 0},
      {"a profile longer than the room",
       testlog::HeaderBytes(161, 0, 2, 0) + testlog::DiveBytes(two[0]) +
           testlog::WithProfileLength(two[1], ProfileRoom + 1) + std::string(ProfileRoom + 1, 'p'),
       1},
  };
}

// Damaged input is not refused here: a log cut short or with a wrong count must still parse, and
// writing it back must lose nothing.
TEST(LogMutatorParse, WritesBackTheBytesItReadWithTheWholeRecordsAsRecords) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.name);
    const auto log = logmutator::Parse(c.bytes);
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->dives.size(), c.wholeRecords);
    EXPECT_SAME_BYTES(logmutator::Write(*log), c.bytes);
  }
}

TEST(LogMutatorParse, ReadsEachFieldWhereTheFormatPutsIt) {
  const std::vector<ponor> dives = Dives(3);
  const auto log = logmutator::Parse(LogBytes(dives));
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->header[logmutator::CountField].value, 3u);
  // Stops the test on a wrong count, as the loop below indexes the parsed records by the positions
  // of the source dives.
  ASSERT_EQ(log->dives.size(), 3u);
  for (std::size_t i = 0; i < dives.size(); ++i) {
    const logmutator::Record& record = log->dives[i];
    EXPECT_EQ(record[logmutator::MarkField].value, DiveMarkValue);
    EXPECT_EQ(record[logmutator::DayField].value, static_cast<std::uint32_t>(dives[i].dayNumber));
    EXPECT_EQ(record[logmutator::FirstTextField].bytes, dives[i].textA);
    EXPECT_EQ(record[logmutator::WeatherField].value, dives[i].weather);
    // This field and the dive number are reached by bare position, so a field added before them in
    // the record moves both indices.
    EXPECT_EQ(record[19].bytes, dives[i].textE);
    EXPECT_EQ(record[21].value, dives[i].diveNumber);
    const logmutator::Field& profile = record[logmutator::ProfileField];
    EXPECT_EQ(profile.value, dives[i].profileLength);
    // Only the first `profileLength` bytes of the dive's profile belong to the record; the
    // comparison leaves out whatever lies beyond them.
    EXPECT_EQ(profile.bytes, std::string(reinterpret_cast<const char*>(dives[i].profile.data()),
                                         dives[i].profileLength));
  }
}

// A header cut short is the one damage these tests expect the parser to refuse, and `Mutate` must
// then give nothing as well.
TEST(LogMutatorParse, NeedsAWholeHeader) {
  const std::string log = LogBytes(Dives(1));
  for (std::size_t size : {0, 1, 6, 11}) {
    EXPECT_FALSE(logmutator::Parse(log.substr(0, size)).has_value()) << size << " bytes";
    std::mt19937 random(size);
    EXPECT_FALSE(logmutator::Mutate(log.substr(0, size), 65536, random).has_value());
  }
}

// Loads `bytes` from a file with the program's loader; the dives loaded, or nothing.
class Loader {
 public:
  std::optional<std::vector<ponor>> Load(const std::string& bytes) {
    testlog::WriteFile(file_, bytes);
    std::optional<std::vector<ponor>> dives;
    if (LoadLog(file_)) {
      dives.emplace();
      // The dives form a ring, so the walk ends on coming back to `FirstDive`. The test stands at
      // the bottom because the walk also starts there: tested first, it would copy nothing.
      const pam* node = FirstDive;
      do {
        dives->push_back(node->dive);
        node = node->next;
      } while (node != FirstDive);
    }
    // Runs after a refused load too, and only once the dives are copied out, since the nodes
    // belong to the loaded log.
    ReleaseLog();
    return dives;
  }

 private:
  testlog::ScratchFolder folder_;
  testlog::SeamRecorder seams_;
  // Declared after `folder_` because its initialiser uses it, and members are initialised in order
  // of declaration. Each load writes over the same file.
  std::filesystem::path file_ = folder_ / "mutated.LOG";
};

// Compares by position and only as far as the shorter list goes: two equal dives against the same
// two and a third give 0. Callers must check the sizes separately.
std::size_t DivesThatDiffer(const std::vector<ponor>& a, const std::vector<ponor>& b) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    differ += !testlog::SameDive(a[i], b[i]);
  return differ;
}

TEST(LogMutatorMutate, KeepsMostLogsLoadableAndChangesOneFieldAtATime) {
  std::vector<ponor> dives = Dives(6);
  // Puts one text and one profile at full length, so mutations also meet fields that have no room
  // to grow.
  dives[2].textE.assign(255, 'e');
  dives[4].profileLength = ProfileRoom;
  const std::string original = LogBytes(dives);
  Loader loader;
  // Mutated logs are compared with this loaded copy, not with `dives`, so anything the loader
  // itself changes is on both sides and does not count as a difference.
  const auto loaded = loader.Load(original);
  ASSERT_TRUE(loaded.has_value());

  std::mt19937 random(20270105);
  std::array<std::size_t, logmutator::ChangeKinds> seen{};
  std::size_t loadable = 0;
  constexpr std::size_t Mutations = 1000;
  for (std::size_t i = 0; i < Mutations; ++i) {
    const auto mutation = logmutator::Mutate(original, 65536, random);
    ASSERT_TRUE(mutation.has_value()) << "mutation " << i;
    ASSERT_NE(mutation->bytes, original) << "mutation " << i;
    // Counted before the load, so a kind of change counts as seen even when the loader refuses its
    // result.
    ++seen[static_cast<std::size_t>(mutation->change)];
    const auto mutated = loader.Load(mutation->bytes);
    // A refused log has no dives to compare; it only lowers `loadable`.
    if (!mutated) continue;
    ++loadable;
    SCOPED_TRACE("mutation " + std::to_string(i) + ", change " +
                 std::to_string(static_cast<int>(mutation->change)));
    switch (mutation->change) {
      case Change::Header:
      case Change::Mark:
      case Change::Tail:
        // The marks are written anew and the bytes after the records never read.
        EXPECT_EQ(mutated->size(), loaded->size());
        EXPECT_EQ(DivesThatDiffer(*mutated, *loaded), 0u);
        break;
      case Change::Number:
      case Change::Code:
      case Change::Text:
      case Change::Profile:
        EXPECT_EQ(mutated->size(), loaded->size());
        // Exactly one: 0 would mean the change never reached a dive, 2 that it spilled into a
        // neighbour.
        EXPECT_EQ(DivesThatDiffer(*mutated, *loaded), 1u);
        break;
      case Change::Length:
        // A length that disagrees with its bytes may still load, with every record after
        // it read from another place.
        EXPECT_EQ(mutated->size(), loaded->size());
        EXPECT_GE(DivesThatDiffer(*mutated, *loaded), 1u);
        break;
      case Change::DiveCount: EXPECT_NE(mutated->size(), loaded->size()); break;
    }
  }
  // At least 900 of the 1000 must load, and the check after it wants at least one refused.
  EXPECT_GE(loadable, Mutations * 9 / 10);
  // Refusals stay reached too.
  EXPECT_LT(loadable, Mutations);
  for (std::size_t kind = 0; kind < seen.size(); ++kind)
    EXPECT_GT(seen[kind], 0u) << "change " << kind << " never made";
}

TEST(LogMutatorMutate, StaysWithinTheSizeAllowed) {
  const std::string original = LogBytes(Dives(3));
  // Only four bytes of growth are allowed, so a change that adds more must be cut down or given
  // up; an empty result is accepted.
  const std::size_t maxSize = original.size() + 4;
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    const auto mutation = logmutator::Mutate(original, maxSize, random);
    if (mutation) {
      EXPECT_LE(mutation->bytes.size(), maxSize);
    }
  }
}

TEST(LogMutatorCrossOver, JoinsTheFirstRecordsOfOneToTheLastOfTheOther) {
  // Profile lengths here are 40, 137, 234 and 331, and every dive of the second log has 300, so no
  // dive can be taken for one of the other log's.
  const std::vector<ponor> first = Dives(4);
  std::vector<ponor> second;
  for (unsigned i = 0; i < 3; ++i) second.push_back(SampleDive(50 + i, 300));
  const std::string a = LogBytes(first);
  const std::string b = LogBytes(second, testlog::UntidyShape());
  Loader loader;
  std::mt19937 random(11);
  std::size_t made = 0;
  for (int i = 0; i < 100; ++i) {
    const auto child = logmutator::CrossOver(a, b, 65536, random);
    if (!child) continue;
    ++made;
    const auto dives = loader.Load(*child);
    ASSERT_TRUE(dives.has_value()) << "cross-over " << i;
    // A prefix of the first log's dives, then a suffix of the second's.
    std::size_t k = 0;
    while (k < dives->size() && k < first.size() && testlog::SameDive((*dives)[k], first[k])) ++k;
    // With three dives from the first log and two from the second, k is 3 and rest is 2, so the
    // child's dives 3 and 4 are checked against `second[1]` and `second[2]`. The assertion on
    // `rest` keeps that index from wrapping below zero.
    const std::size_t rest = dives->size() - k;
    ASSERT_LE(rest, second.size());
    for (std::size_t j = 0; j < rest; ++j)
      EXPECT_TRUE(testlog::SameDive((*dives)[k + j], second[second.size() - rest + j]));
  }
  // Some pairs may give no child, but more than 80 of the 100 must, or the checks above would
  // prove little.
  EXPECT_GT(made, 80u);
}

}  // namespace
