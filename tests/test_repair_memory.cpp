// The repair memory: which facts make a dive's key, what is remembered and forgotten, a store
// that cannot be used in each way (each a warning with the system's reason), two programs
// recording at once, and the rotation that bounds the store. Every test keeps its store in
// a scratch folder of its own. The program is also its own recording helper (main below):
// forked on POSIX systems, started again on Windows.
#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/fix_weather.h"
#include "app/repair_memory.h"
#include "platform/state_folder.h"
#include "support/log_bytes.h"
#include "support/recorders.h"
#ifndef _WIN32
#include "support/run_program.h"
#endif
#include "support/scratch_folder.h"
#ifdef _WIN32
#include "platform/win32/win32_files.h"
#endif

namespace {

namespace fs = std::filesystem;
using testlog::ScratchFolder;
using Written = std::pair<DiveKey, std::uint8_t>;

constexpr std::size_t StoreHeader = 32;  // the store's header line
constexpr std::size_t RecordBytes = 32;  // one record

// A key of the tests' own, made from a tag, a batch number and a place in the batch, with
// bytes that look as random as a hash's in front (the store hashes by them).
DiveKey TestKey(unsigned tag, unsigned batch, unsigned place) {
  std::uint64_t mix = (std::uint64_t{tag} << 48) ^ (std::uint64_t{batch} << 16) ^ place;
  mix += 0x9E3779B97F4A7C15ULL;  // splitmix64
  mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ULL;
  mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBULL;
  mix ^= mix >> 31;
  DiveKey key;
  for (int i = 0; i < 8; ++i) key.bytes[i] = static_cast<std::uint8_t>(mix >> (8 * i));
  key.bytes[8] = static_cast<std::uint8_t>(tag);
  for (int i = 0; i < 4; ++i) key.bytes[9 + i] = static_cast<std::uint8_t>(batch >> (8 * i));
  key.bytes[13] = static_cast<std::uint8_t>(place);
  key.bytes[14] = static_cast<std::uint8_t>(place >> 8);
  return key;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return all.empty() ? " (none)" : all;
}

std::string NameOf(const fs::path& name) {
  const std::u8string utf8 = name.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// A warning that names `name` and gives `reason`, and none that gives a wrong one.
::testing::AssertionResult WarnsOf(const RepairMemory& memory, const fs::path& name,
                                   const std::string& reason) {
  for (const std::string& line : memory.Warnings())
    if (line.find(NameOf(name)) != std::string::npos && line.find(reason) != std::string::npos)
      return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no warning naming " << NameOf(name) << " with \"" << reason
         << "\"; the warnings:" << Joined(memory.Warnings());
}

// --- the key -----------------------------------------------------------------------------

struct KeyCase {
  const char* what;
  std::function<void(ponor&)> edit;
  bool sameDive;  // true: the edited dive keeps its key
};

// A dive edited in one way keeps its key exactly when the edit is one of those that leave the
// dive the same dive: its notes, its weather, its marks, its classifications.
TEST(DiveKey, ChangesExactlyWithTheFactsThatIdentifyTheDive) {
  const std::vector<KeyCase> cases = {
      {"a note (textA) edited", [](ponor& d) { d.textA += " opraveno"; }, true},
      {"the long note (textE) emptied", [](ponor& d) { d.textE.clear(); }, true},
      {"every text edited", [](ponor& d) { d.textA = d.textB = d.textC = d.textD = d.textE = "x"; },
       true},
      {"the weather code 2 -> 3", [](ponor& d) { d.weather = 3; }, true},
      {"the weather code 2 -> 0", [](ponor& d) { d.weather = 0; }, true},
      {"the record mark", [](ponor& d) { d.mark = 7; }, true},
      {"the suit and altitude class",
       [](ponor& d) {
         d.suit = 6;
         d.altitudeClass = 4;
       },
       true},
      {"the kind, purpose and alert flags",
       [](ponor& d) {
         d.kindFlags ^= 1;
         d.purposeFlags ^= 2;
         d.alertFlags ^= 4;
       },
       true},
      {"an extra value", [](ponor& d) { d.extra3 ^= 1; }, true},
      {"a byte of the room past the profile", [](ponor& d) { d.profile[d.profileLength] ^= 1; },
       true},
      {"the date", [](ponor& d) { d.dayNumber += 1; }, false},
      {"the date's top byte", [](ponor& d) { d.dayNumber ^= 0x01000000; }, false},
      {"minutesA", [](ponor& d) { d.minutesA ^= 1; }, false},
      {"minutesB", [](ponor& d) { d.minutesB ^= 0x100; }, false},
      {"minutesC", [](ponor& d) { d.minutesC ^= 1; }, false},
      {"the dive's number", [](ponor& d) { d.diveNumber += 1; }, false},
      {"hundredthsA", [](ponor& d) { d.hundredthsA ^= 1; }, false},
      {"hundredthsB", [](ponor& d) { d.hundredthsB ^= 1; }, false},
      {"hundredthsC", [](ponor& d) { d.hundredthsC ^= 1; }, false},
      {"hundredthsD", [](ponor& d) { d.hundredthsD ^= 0x8000; }, false},
      {"hundredthsE", [](ponor& d) { d.hundredthsE ^= 1; }, false},
      {"the profile's first byte", [](ponor& d) { d.profile[0] ^= 1; }, false},
      {"the last profile byte in the key",
       [](ponor& d) { d.profile[ProfileBytesInKey - 1] ^= 0x80; }, false},
      {"a profile byte past those in the key",
       [](ponor& d) { d.profile[ProfileBytesInKey] ^= 0x80; }, true},
      {"the profile one byte shorter", [](ponor& d) { d.profileLength -= 1; }, false},
  };
  ponor base = testlog::SampleDive(11, ProfileBytesInKey + 40);
  base.weather = 2;
  const DiveKey baseKey = KeyOfDive(base);
  for (const KeyCase& c : cases) {
    ponor edited = base;
    c.edit(edited);
    EXPECT_EQ(KeyOfDive(edited) == baseKey, c.sameDive)
        << c.what << (c.sameDive ? " changed the key" : " kept the key");
  }
}

// Dives of one log have keys of their own, and so have dives that differ in a measured value
// only; a copy of a dive has the same key.
TEST(DiveKey, TellsTheDivesOfALogApart) {
  std::set<std::vector<std::uint8_t>> keys;
  for (unsigned seed = 0; seed < 500; ++seed) {
    const DiveKey key = KeyOfDive(testlog::SampleDive(seed, static_cast<std::uint16_t>(seed % 90)));
    keys.insert({key.bytes.begin(), key.bytes.end()});
  }
  EXPECT_EQ(keys.size(), 500u);
  const ponor dive = testlog::SampleDive(3);
  const ponor copy = dive;
  EXPECT_EQ(KeyOfDive(copy), KeyOfDive(dive));
}

// A key is what the stores of earlier runs hold: the same dive must keep exactly the same
// key from build to build, or every repair remembered before would be forgotten. Pinned for
// a dive whose profile is longer than what the key takes of it and for one that is shorter.
TEST(DiveKey, StaysWhatEarlierRunsStored) {
  auto hex = [](const DiveKey& key) {
    std::string text;
    for (const std::uint8_t byte : key.bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", byte);
      text += two;
    }
    return text;
  };
  const ponor shortProfile = testlog::SampleDive(7, 40);
  const ponor longProfile = testlog::SampleDive(8, 700);
  ASSERT_GT(longProfile.profileLength, ProfileBytesInKey);
  EXPECT_EQ(hex(KeyOfDive(longProfile)), "692702cf0f647d9243a15f86b6508d3d");
  EXPECT_EQ(hex(KeyOfDive(shortProfile)), "b3798fe1e91371d8720bfb32a9928279");
}

// --- what is remembered ------------------------------------------------------------------

// Remembered, found by another memory object (another run of the program), forgotten, and
// remembered again: each answer is the newest record of its key.
TEST(RepairMemory, RemembersFindsAndForgets) {
  ScratchFolder scratch;
  const fs::path folder = scratch / "state";
  const DiveKey a = TestKey(1, 0, 0), b = TestKey(1, 0, 1), c = TestKey(1, 0, 2);
  {
    RepairMemory memory(folder);
    EXPECT_EQ(memory.Find(std::vector{a, b}), (std::vector<std::optional<RememberedDive>>(2)))
        << "a memory without a store remembers nothing";
    memory.Record(std::vector<Written>{{a, 3}, {b, 2}}, {}, 1000);
    EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
  }
  RepairMemory later(folder);
  EXPECT_EQ(
      later.Find(std::vector{a, b, c, a}),
      (std::vector<std::optional<RememberedDive>>{RememberedDive{3, 1000}, RememberedDive{2, 1000},
                                                  std::nullopt, RememberedDive{3, 1000}}));

  later.Record({}, std::vector{a}, 2000);
  EXPECT_EQ(RepairMemory(folder).Find(std::vector{a, b}),
            (std::vector<std::optional<RememberedDive>>{std::nullopt, RememberedDive{2, 1000}}))
      << "a forgotten dive is no longer remembered, the others still are";

  later.Record(std::vector<Written>{{a, 2}, {b, 3}}, {}, 3000);
  later.Record(std::vector<Written>{{c, 3}}, {}, 4000);
  EXPECT_EQ(RepairMemory(folder).Find(std::vector{a, b, c}),
            (std::vector<std::optional<RememberedDive>>{
                RememberedDive{2, 3000}, RememberedDive{3, 3000}, RememberedDive{3, 4000}}))
      << "the newest record of each key wins";
  EXPECT_TRUE(later.Warnings().empty()) << Joined(later.Warnings());
  EXPECT_EQ(testlog::FolderEntries(folder),
            (std::vector<std::string>{"remembered-dives", "remembered-dives.lock"}));
}

// Nothing to record touches no file; the clock's time is today's.
TEST(RepairMemory, RecordsOnlyWhatThereIs) {
  ScratchFolder scratch;
  RepairMemory memory(scratch / "state");
  memory.Record({}, {});
  EXPECT_FALSE(fs::exists(scratch / "state"));
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  memory.Record(std::vector<Written>{{TestKey(2, 0, 0), 3}}, {});
  const auto found = memory.Find(std::vector{TestKey(2, 0, 0)});
  ASSERT_TRUE(found[0]);
  EXPECT_GE(found[0]->when, before);
  EXPECT_LE(found[0]->when, before + 60);
}

// A memory that found its store makes no folder for its next record, unless the folder went
// meanwhile (a user emptied the state folder during a batch): then it is made again.
TEST(RepairMemory, RecordsAfterItsFolderWent) {
  ScratchFolder scratch;
  const fs::path folder = scratch / "state";
  const DiveKey a = TestKey(12, 0, 0), b = TestKey(12, 0, 1);
  RepairMemory memory(folder);
  memory.Record(std::vector<Written>{{a, 3}}, {}, 1);
  EXPECT_TRUE(memory.Find(std::vector{a})[0]);
  fs::remove_all(folder);
  memory.Record(std::vector<Written>{{b, 2}}, {}, 2);
  EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
  EXPECT_EQ(RepairMemory(folder).Find(std::vector{a, b}),
            (std::vector<std::optional<RememberedDive>>{std::nullopt, RememberedDive{2, 2}}));
}

// --- a store that cannot be used ------------------------------------------------------------

// The reason the system gives for a folder that is a file.
std::string NotAFolder() {
#ifdef _WIN32
  return platform::ReasonOf(ERROR_DIRECTORY);
#else
  return std::strerror(ENOTDIR);
#endif
}

// A file where the memory's folder, or a folder above it, should be: the repair goes on,
// nothing is remembered, and the warning names the folder with the system's reason.
TEST(RepairMemory, FileWhereTheFolderShouldBe) {
  for (const bool above : {false, true}) {
    SCOPED_TRACE(above ? "a file above the folder" : "a file in the folder's place");
    ScratchFolder scratch;
    const fs::path file = scratch / "state";
    testlog::WriteFile(file, "not a folder");
    const fs::path folder = above ? file / "weather-fix" : file;
    RepairMemory memory(folder);
    EXPECT_FALSE(memory.Find(std::vector{TestKey(3, 0, 0)})[0]);
    memory.Record(std::vector<Written>{{TestKey(3, 0, 0), 3}}, {});
    EXPECT_TRUE(WarnsOf(memory, folder, NotAFolder()));
    EXPECT_EQ(testlog::ReadFile(file), "not a folder");
  }
}

std::string StoreBytes(const fs::path& folder) {
  return testlog::ReadFile(folder / "remembered-dives");
}
void PutStoreBytes(const fs::path& folder, const std::string& bytes) {
  testlog::WriteFile(folder / "remembered-dives", bytes);
}

struct Damage {
  const char* what;
  std::function<std::string(std::string)> apply;  // on the bytes of a store of five records
  std::vector<bool> survive;                      // which of the five are still found
};

// A damaged store still counts every intact record, and says once that it passed damage.
TEST(RepairMemory, DamagedRecordsArePassedOverTheRestCount) {
  auto at = [](unsigned record, unsigned byte) {
    return StoreHeader + record * RecordBytes + byte;
  };
  const std::vector<Damage> damages = {
      {"a byte of a key changed",
       [&](std::string s) {
         return s.replace(at(1, 14), 1, 1, static_cast<char>(s[at(1, 14)] ^ 0x20));
       },
       {true, false, true, true, true}},
      {"a code changed",
       [&](std::string s) { return s.replace(at(2, 1), 1, 1, '\x02'); },
       {true, true, false, true, true}},
      {"a stray byte added",
       [&](std::string s) { return s.insert(at(2, 5), 1, '\n'); },
       {true, true, false, true, true}},
      {"bytes lost",
       [&](std::string s) { return s.erase(at(0, 3), 7); },
       {false, true, true, true, true}},
      {"a record cut off at the end",
       [&](std::string s) {
         s.resize(at(4, 20));
         return s;
       },
       {true, true, true, true, false}},
      {"two records overwritten with text",
       [&](std::string s) { return s.replace(at(1, 0), 64, std::string(64, 'x')); },
       {true, false, false, true, true}},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    ScratchFolder scratch;
    const fs::path folder = scratch / "state";
    std::vector<DiveKey> keys;
    std::vector<Written> written;
    for (unsigned i = 0; i < 5; ++i) {
      keys.push_back(TestKey(4, 0, i));
      written.push_back({keys.back(), 3});
    }
    RepairMemory(folder).Record(written, {}, 500);
    PutStoreBytes(folder, damage.apply(StoreBytes(folder)));

    RepairMemory memory(folder);
    const auto found = memory.Find(keys);
    for (unsigned i = 0; i < 5; ++i)
      EXPECT_EQ(found[i].has_value(), damage.survive[i]) << "record " << i;
    EXPECT_TRUE(WarnsOf(memory, folder / "remembered-dives", "1 damaged record"));
    EXPECT_EQ(memory.Warnings().size(), 1u) << Joined(memory.Warnings());

    // The damage does not stop the next repair being remembered.
    memory.Record(std::vector<Written>{{TestKey(4, 1, 0), 2}}, {}, 600);
    const auto later = RepairMemory(folder).Find(std::vector{TestKey(4, 1, 0), keys[3]});
    EXPECT_EQ(later[0], (RememberedDive{2, 600}));
    EXPECT_EQ(later[1], (RememberedDive{3, 500}));
  }
}

// One memory asked again and again, as a batch asks it for each log, answers every time
// what a memory that reads the store afresh answers (another run of the program), whatever
// other programs did to the store between its questions: its later answers come from an
// index and from what was appended since, and must see every change.
TEST(RepairMemory, LaterFindsSeeWhatChangedMeanwhile) {
  constexpr std::size_t Capacity = 24;
  using Change = std::function<void(const fs::path& folder, unsigned round)>;
  auto record = [](const fs::path& folder, unsigned round, unsigned count) {
    std::vector<Written> written;
    for (unsigned i = 0; i < count; ++i)
      written.push_back({TestKey(11, round, i), static_cast<std::uint8_t>(2 + i % 2)});
    // A newer record of a dive remembered from the start, and one forgotten.
    written.push_back({TestKey(11, 0, round), 2});
    RepairMemory(folder, Capacity).Record(written, std::vector{TestKey(11, 0, 8 + round)}, round);
  };
  const std::vector<std::pair<const char*, Change>> changes = {
      {"another program appended",
       [&](const fs::path& folder, unsigned round) { record(folder, round, 3); }},
      {"another program's records rotated the store",
       [&](const fs::path& folder, unsigned round) { record(folder, round, Capacity / 2 + 1); }},
      {"the store was removed, then made again",
       [&](const fs::path& folder, unsigned round) {
         fs::remove(folder / "remembered-dives");
         if (round == 2) record(folder, round, 2);
       }},
      {"a record was cut off at the end, then another program appended",
       [&](const fs::path& folder, unsigned round) {
         const std::string bytes = StoreBytes(folder);
         PutStoreBytes(folder, bytes + bytes.substr(bytes.size() - RecordBytes, 20));
         record(folder, round, 2);
       }},
      {"an older copy of the store was put in its place, then another program appended",
       [&](const fs::path& folder, unsigned round) {
         const fs::path copy = folder / "copy";
         fs::copy_file(folder / "remembered-dives.first", copy);
         fs::rename(copy, folder / "remembered-dives");
         record(folder, round, 3);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    ScratchFolder scratch;
    const fs::path folder = scratch / "state";
    std::vector<Written> first;
    for (unsigned i = 0; i < 12; ++i) first.push_back({TestKey(11, 0, i), 3});
    RepairMemory asked(folder, Capacity);
    asked.Record(first, {}, 0);
    fs::copy_file(folder / "remembered-dives", folder / "remembered-dives.first");
    std::vector<DiveKey> keys;
    for (unsigned round = 0; round < 3; ++round)
      for (unsigned i = 0; i < 16; ++i) keys.push_back(TestKey(11, round, i));
    for (unsigned round = 1; round <= 3; ++round) {
      SCOPED_TRACE("question " + std::to_string(round + 1));
      asked.Find(keys);
      change(folder, round);
      RepairMemory afresh(folder, Capacity);
      EXPECT_EQ(asked.Find(keys), afresh.Find(keys));
      // The damage a reading afresh passes over, the memory asked again met too.
      if (!afresh.Warnings().empty()) {
        EXPECT_FALSE(asked.Warnings().empty()) << "afresh:" << Joined(afresh.Warnings());
      }
    }
  }
}

// Stray bytes in a store (the end of a write that did not finish) shift every record appended
// after them: where the last one would end past the bound of what is read, the store is
// rotated instead, so that each record a repair makes is found by the next look-up.
TEST(RepairMemory, RecordsAfterStrayBytesStayWithinTheBound) {
  constexpr std::size_t Capacity = 4;
  for (const std::size_t stray : {1, 20, 31}) {
    SCOPED_TRACE(testing::Message() << stray << " stray bytes");
    ScratchFolder scratch;
    const fs::path folder = scratch / "state";
    RepairMemory(folder, Capacity)
        .Record(std::vector<Written>{{TestKey(8, 0, 0), 2}, {TestKey(8, 0, 1), 3}}, {}, 100);
    PutStoreBytes(folder, StoreBytes(folder) + std::string(stray, '\x52'));
    RepairMemory(folder, Capacity)
        .Record(std::vector<Written>{{TestKey(8, 1, 0), 3}}, std::vector{TestKey(8, 0, 1)}, 200);
    RepairMemory fresh(folder, Capacity);
    EXPECT_EQ(fresh.Find(std::vector{TestKey(8, 1, 0), TestKey(8, 0, 1), TestKey(8, 0, 0)}),
              (std::vector<std::optional<RememberedDive>>{RememberedDive{3, 200}, std::nullopt,
                                                          RememberedDive{2, 100}}));
    EXPECT_LE(fs::file_size(folder / "remembered-dives"), StoreHeader + Capacity * RecordBytes);
  }
}

// A store of another format version, or no store of this program at all, is not read and
// never written over: warned of, and the file left byte for byte. That alone is said of it,
// however long it is: nothing of it is passed over or dropped.
TEST(RepairMemory, UnknownFormatIsLeftAsItIs) {
  constexpr std::size_t Capacity = 2;  // a store of more than 96 bytes is past its bound
  const std::string header2 = "weather-fix repair memory 2" + std::string(4, ' ') + "\n";
  const std::string notes = "# my notes about dives\nnothing of the program's\n";
  const std::vector<std::pair<std::string, std::string>> stores = {
      {header2 + std::string(64, '\x01'), "format version 2"},
      {notes, "is not a repair memory"},
      {header2 + std::string(200, '\x01'), "format version 2"},
      {notes + std::string(200, '#'), "is not a repair memory"},
  };
  for (const auto& [bytes, warning] : stores) {
    SCOPED_TRACE(warning);
    ScratchFolder scratch;
    const fs::path folder = scratch / "state";
    fs::create_directory(folder);
    PutStoreBytes(folder, bytes);
    RepairMemory memory(folder, Capacity);
    EXPECT_FALSE(memory.Find(std::vector{TestKey(5, 0, 0)})[0]);
    EXPECT_TRUE(WarnsOf(memory, folder / "remembered-dives", warning));
    memory.Record(std::vector<Written>{{TestKey(5, 0, 0), 3}}, {});
    EXPECT_EQ(memory.Warnings().size(), 1u) << Joined(memory.Warnings());
    RepairMemory fresh(folder, Capacity);  // as another run would, without the Find first
    fresh.Record(std::vector<Written>{{TestKey(5, 0, 0), 3}}, {});
    EXPECT_TRUE(WarnsOf(fresh, folder / "remembered-dives", warning));
    EXPECT_EQ(fresh.Warnings().size(), 1u) << Joined(fresh.Warnings());
    EXPECT_EQ(StoreBytes(folder), bytes);
  }
}

#ifndef _WIN32
// Runs `work` on a memory in a child process, as the user nobody when this one is root (to
// whom no folder is closed), and gives the warnings it had.
std::vector<std::string> WarningsInChild(const fs::path& folder,
                                         const std::function<void(RepairMemory&)>& work) {
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      const uid_t uid = nobody ? nobody->pw_uid : 65534;
      const gid_t gid = nobody ? nobody->pw_gid : 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    }
    RepairMemory memory(folder);
    work(memory);
    std::string all;
    for (const std::string& line : memory.Warnings()) all += line + "\n";
    const bool sent = ::write(pipe[1], all.data(), all.size()) == static_cast<ssize_t>(all.size());
    ::_exit(sent ? 0 : 4);
  }
  ::close(pipe[1]);
  std::string all;
  char block[4096];
  for (ssize_t got; (got = ::read(pipe[0], block, sizeof block)) > 0;) all.append(block, got);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the child failed, status " + std::to_string(status));
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(all.substr(start, end - start));
  return lines;
}

bool Mentions(const std::vector<std::string>& lines, const std::string& what) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(what) != std::string::npos; });
}

// A home the program may not write (as nobody, in root's folder, when run by root): the
// folder cannot be made, and the warning says so with EACCES's reason, not ENOENT's.
TEST(RepairMemory, ReadOnlyHome) {
  ScratchFolder scratch;
  const fs::path home = scratch / "home";
  fs::create_directory(home);
  ::chmod(scratch.path().c_str(), 0755);
  ::chmod(home.c_str(), 0555);
  const fs::path folder = home / ".local" / "state" / "weather-fix";
  const auto warnings = WarningsInChild(folder, [](RepairMemory& memory) {
    memory.Find(std::vector{TestKey(6, 0, 0)});
    memory.Record(std::vector<Written>{{TestKey(6, 0, 0), 3}}, {});
  });
  EXPECT_TRUE(Mentions(warnings,
                       "cannot make the folder " + folder.string() + ": " + std::strerror(EACCES)))
      << Joined(warnings);
  EXPECT_FALSE(Mentions(warnings, std::strerror(ENOENT))) << Joined(warnings);
  EXPECT_FALSE(fs::exists(home / ".local"));
}

// A memory folder of root's, left by a repair run with sudo: the user's own repair cannot
// read or write it, says which with the reason, and leaves it as it is.
TEST(RepairMemory, FolderOfRootsLeftBySudo) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can leave a folder of root's";
  ScratchFolder scratch;
  ::chmod(scratch.path().c_str(), 0755);
  const fs::path folder = scratch / "state" / "weather-fix";
  RepairMemory(folder).Record(std::vector<Written>{{TestKey(7, 0, 0), 3}}, {}, 100);
  ::chmod((scratch / "state").c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  const std::string before = StoreBytes(folder);
  const auto warnings = WarningsInChild(folder, [](RepairMemory& memory) {
    memory.Find(std::vector{TestKey(7, 0, 0)});
    memory.Record(std::vector<Written>{{TestKey(7, 0, 1), 3}}, {});
  });
  EXPECT_TRUE(Mentions(warnings,
                       (folder / "remembered-dives.lock").string() + ": " + std::strerror(EACCES)))
      << Joined(warnings);
  EXPECT_EQ(StoreBytes(folder), before);
}

// Puts the variables back as they were when it goes.
class KeptVariables {
 public:
  explicit KeptVariables(std::vector<std::string> names) {
    for (std::string& name : names) {
      const char* value = std::getenv(name.c_str());
      kept_.push_back({std::move(name), value ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  ~KeptVariables() {
    for (const auto& [name, value] : kept_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }
  KeptVariables(const KeptVariables&) = delete;
  KeptVariables& operator=(const KeptVariables&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// Where the memory lives: XDG_STATE_HOME when it is absolute, else HOME's .local/state;
// with neither, a memory that remembers nothing and says why.
TEST(RepairMemory, LivesInTheUsersStateFolder) {
  const KeptVariables kept({"XDG_STATE_HOME", "HOME"});
  ScratchFolder scratch;
  const std::string home = (scratch / "home").string();
  struct Case {
    const char* state;  // XDG_STATE_HOME, or null for unset
    const char* home;
    std::optional<fs::path> folder;
  };
  const std::string state = (scratch / "xdg").string();
  const std::vector<Case> cases = {
      {state.c_str(), home.c_str(), scratch / "xdg" / "weather-fix"},
      {nullptr, home.c_str(), scratch / "home" / ".local" / "state" / "weather-fix"},
      {"relative/state", home.c_str(), scratch / "home" / ".local" / "state" / "weather-fix"},
      {"", home.c_str(), scratch / "home" / ".local" / "state" / "weather-fix"},
      {nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("XDG_STATE_HOME=") + (c.state ? c.state : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    RepairMemory memory = RepairMemory::OpenForUser();
    if (c.folder) {
      EXPECT_EQ(memory.Folder(), *c.folder);
      EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
    } else {
      EXPECT_TRUE(memory.Folder().empty());
      ASSERT_EQ(memory.Warnings().size(), 1u);
      EXPECT_NE(memory.Warnings()[0].find("HOME"), std::string::npos) << memory.Warnings()[0];
      memory.Record(std::vector<Written>{{TestKey(8, 0, 0), 3}}, {});
      EXPECT_FALSE(memory.Find(std::vector{TestKey(8, 0, 0)})[0]);
    }
  }
}
#else
TEST(RepairMemory, ReadOnlyHome) {
  GTEST_SKIP() << "wine runs every program as the Linux user, who may write every folder a "
                  "Windows program could be refused";
}

// Where the memory lives: LOCALAPPDATA's weather-fix.
TEST(RepairMemory, LivesInTheUsersStateFolder) {
  ScratchFolder scratch;
  const wchar_t* before = ::_wgetenv(L"LOCALAPPDATA");
  const std::wstring kept = before ? before : L"";
  ASSERT_EQ(::_wputenv_s(L"LOCALAPPDATA", scratch.path().c_str()), 0);
  RepairMemory memory = RepairMemory::OpenForUser();
  ::_wputenv_s(L"LOCALAPPDATA", kept.c_str());
  EXPECT_EQ(memory.Folder(), scratch.path() / L"weather-fix");
  memory.Record(std::vector<Written>{{TestKey(8, 0, 0), 3}}, {});
  EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
  EXPECT_TRUE(fs::exists(scratch.path() / L"weather-fix" / L"remembered-dives"));
}
#endif

// --- two programs at once, and the rotation ------------------------------------------------

// What one recording program does: `batches` repairs of `size` dives each, keys
// TestKey(tag, batch, place), codes 2 and 3 in turn, batch number as the time. Gives how
// many warnings it had.
int RecordBatches(const fs::path& folder, unsigned tag, unsigned batches, unsigned size,
                  std::size_t capacity) {
  RepairMemory memory(folder, capacity);
  for (unsigned batch = 0; batch < batches; ++batch) {
    std::vector<Written> written;
    for (unsigned place = 0; place < size; ++place)
      written.push_back(
          {TestKey(tag, batch, place), static_cast<std::uint8_t>(2 + (batch + place) % 2)});
    memory.Record(written, {}, batch);
  }
  for (const std::string& line : memory.Warnings()) std::fprintf(stderr, "%s\n", line.c_str());
  return static_cast<int>(memory.Warnings().size());
}

// The shape of the first recorder of the rotation test, which a reader there looks for.
constexpr unsigned RotationBatches = 300, RotationSize = 4;

// What one reading program does beside the recorders: `finds` Finds of every record recorder
// `tag` makes in the rotation test. Each must see a store as one program left it: of that
// recorder's records one unbroken run (its newest so far; a gap would be a record lost or
// one not yet whole), and no damage. Gives how many Finds saw otherwise.
int FindRepeatedly(const fs::path& folder, unsigned tag, unsigned finds, std::size_t capacity) {
  std::vector<DiveKey> keys;
  for (unsigned batch = 0; batch < RotationBatches; ++batch)
    for (unsigned place = 0; place < RotationSize; ++place)
      keys.push_back(TestKey(tag, batch, place));
  int wrong = 0;
  for (unsigned find = 0; find < finds; ++find) {
    RepairMemory memory(folder, capacity);
    const auto found = memory.Find(keys);
    const auto has = [](const auto& answer) { return answer.has_value(); };
    const auto first = std::find_if(found.begin(), found.end(), has);
    const auto last = std::find_if(found.rbegin(), found.rend(), has).base();
    const bool unbroken = first == found.end() || std::all_of(first, last, has);
    for (const std::string& line : memory.Warnings()) std::fprintf(stderr, "%s\n", line.c_str());
    if (!unbroken || !memory.Warnings().empty()) ++wrong;
  }
  return std::min(wrong, 80);
}

// A program of a test: a recorder (RecordBatches), or for size 0 a reader (FindRepeatedly,
// with batches as its number of Finds).
struct RecorderJob {
  unsigned tag, batches, size;
  std::size_t capacity;
};

int RunJob(const fs::path& folder, const RecorderJob& job) {
  return job.size == 0 ? FindRepeatedly(folder, job.tag, job.batches, job.capacity)
                       : RecordBatches(folder, job.tag, job.batches, job.size, job.capacity);
}

#ifdef _WIN32
fs::path ThisProgram() {
  std::wstring name(32768, L'\0');
  name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return name;
}

// Runs the jobs at once, each in a process of its own that waits for one start signal; gives
// their exit statuses.
std::vector<int> RunAtOnce(const fs::path& folder, const std::vector<RecorderJob>& jobs) {
  const std::wstring gate = L"weather-fix-memory-gate-" + std::to_wstring(::GetCurrentProcessId());
  platform::Handle start(::CreateEventW(nullptr, TRUE, FALSE, gate.c_str()));
  std::vector<platform::Handle> processes;
  for (const RecorderJob& job : jobs) {
    std::wstring command = L"\"" + ThisProgram().native() + L"\" --record \"" + folder.native() +
                           L"\" " + std::to_wstring(job.tag) + L" " + std::to_wstring(job.batches) +
                           L" " + std::to_wstring(job.size) + L" " + std::to_wstring(job.capacity) +
                           L" " + gate;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
      throw std::runtime_error("CreateProcessW: " + platform::ReasonOf(::GetLastError()));
    ::CloseHandle(process.hThread);
    processes.emplace_back(process.hProcess);
  }
  ::SetEvent(start.get());
  std::vector<int> statuses;
  for (platform::Handle& process : processes) {
    DWORD code = 99;
    if (::WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.get(), 98);
      ::WaitForSingleObject(process.get(), 10000);
    }
    ::GetExitCodeProcess(process.get(), &code);
    statuses.push_back(static_cast<int>(code));
  }
  return statuses;
}
#else
std::vector<int> RunAtOnce(const fs::path& folder, const std::vector<RecorderJob>& jobs) {
  int gate[2];
  if (::pipe(gate) != 0) throw std::runtime_error("pipe");
  std::vector<pid_t> children;
  for (const RecorderJob& job : jobs) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      char byte;
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }  // the start: the parent closes the pipe
      ::_exit(RunJob(folder, job));
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<int> statuses;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
  }
  return statuses;
}
#endif

// Two programs remembering many repairs at once: every record of both is found, with its code
// and time, and the store holds exactly their records, none mixed with another.
TEST(RepairMemory, TwoProgramsRecordingAtOnceLoseAndMixNothing) {
  ScratchFolder scratch;
  const fs::path folder = scratch / "state";
  constexpr unsigned Batches = 400, Size = 7;
  const std::vector<RecorderJob> jobs = {{1, Batches, Size, RepairMemory::DefaultCapacity},
                                         {2, Batches, Size, RepairMemory::DefaultCapacity}};
  EXPECT_EQ(RunAtOnce(folder, jobs), (std::vector<int>{0, 0}));

  std::vector<DiveKey> keys;
  std::vector<std::optional<RememberedDive>> expected;
  for (const RecorderJob& job : jobs)
    for (unsigned batch = 0; batch < job.batches; ++batch)
      for (unsigned place = 0; place < job.size; ++place) {
        keys.push_back(TestKey(job.tag, batch, place));
        expected.push_back(
            RememberedDive{static_cast<std::uint8_t>(2 + (batch + place) % 2), batch});
      }
  RepairMemory memory(folder);
  EXPECT_EQ(memory.Find(keys), expected);
  EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
  EXPECT_EQ(fs::file_size(folder / "remembered-dives"), StoreHeader + keys.size() * RecordBytes);
}

// Which records of one recorder are still found, in the order it made them.
std::vector<bool> RecordsFound(RepairMemory& memory, const RecorderJob& job) {
  std::vector<DiveKey> keys;
  for (unsigned batch = 0; batch < job.batches; ++batch)
    for (unsigned place = 0; place < job.size; ++place)
      keys.push_back(TestKey(job.tag, batch, place));
  std::vector<bool> found;
  for (const auto& answer : memory.Find(keys)) found.push_back(answer.has_value());
  return found;
}

// A bounded store rotated again and again while two programs record at once: it never
// outgrows its capacity, and what it keeps of each program is that program's newest
// records, none missing among them (none lost in a rotation while an older one survived);
// the last record made, by whichever finished last, is always kept. (All of one program's
// records may be gone: the other may have made a capacity's worth after its last.) A third
// program reading all the while finds every time a whole store, never one half rotated.
TEST(RepairMemory, RotationKeepsTheNewestAndLosesNothingMeanwhile) {
  ScratchFolder scratch;
  const fs::path folder = scratch / "state";
  constexpr std::size_t Capacity = 60;
  const std::vector<RecorderJob> jobs = {
      {1, RotationBatches, RotationSize, Capacity}, {2, 300, 3, Capacity}, {1, 200, 0, Capacity}};
  EXPECT_EQ(RunAtOnce(folder, jobs), (std::vector<int>{0, 0, 0}))
      << "a recorder had warnings, or the reader saw a broken store that many times";

  EXPECT_LE(fs::file_size(folder / "remembered-dives"), StoreHeader + Capacity * RecordBytes);
  RepairMemory memory(folder, Capacity);
  std::size_t records = 0;
  bool aLastKept = false;
  for (const RecorderJob& job : std::span(jobs).first(2)) {
    SCOPED_TRACE("recorder " + std::to_string(job.tag));
    const std::vector<bool> found = RecordsFound(memory, job);
    const auto firstKept = std::find(found.begin(), found.end(), true);
    EXPECT_TRUE(std::all_of(firstKept, found.end(), [](bool kept) { return kept; }))
        << "a record newer than one kept was lost";
    records += static_cast<std::size_t>(found.end() - firstKept);
    aLastKept = aLastKept || found.back();
  }
  EXPECT_TRUE(aLastKept) << "the newest record was lost";
  EXPECT_LE(records, Capacity);
  EXPECT_GE(records, Capacity / 2) << "a rotation kept far fewer than it has room for";
  EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
  EXPECT_EQ(testlog::FolderEntries(folder),
            (std::vector<std::string>{"remembered-dives", "remembered-dives.lock"}));
}

// A rotation keeps one record per key, the newest, and drops what was forgotten, so that
// what is remembered is the same after it as before, in a store that shrank.
TEST(RepairMemory, RotationKeepsWhatIsRemembered) {
  ScratchFolder scratch;
  const fs::path folder = scratch / "state";
  constexpr std::size_t Capacity = 16;
  RepairMemory memory(folder, Capacity);
  const DiveKey kept = TestKey(9, 0, 0), changed = TestKey(9, 0, 1), forgotten = TestKey(9, 0, 2),
                again = TestKey(9, 0, 3), added = TestKey(9, 0, 4);
  memory.Record(std::vector<Written>{{kept, 3}, {changed, 3}, {forgotten, 2}}, {}, 1);
  memory.Record(std::vector<Written>{{changed, 2}}, std::vector{forgotten}, 2);
  // One dive repaired again and again up to the capacity; the next repair rotates.
  for (unsigned i = 0; i < 11; ++i)
    memory.Record(std::vector<Written>{{again, static_cast<std::uint8_t>(2 + i % 2)}}, {}, 10 + i);
  EXPECT_EQ(fs::file_size(folder / "remembered-dives"), StoreHeader + Capacity * RecordBytes);
  const std::vector<DiveKey> keys = {kept, changed, forgotten, again, added};
  const std::vector<std::optional<RememberedDive>> before = {RememberedDive{3, 1},
                                                             RememberedDive{2, 2}, std::nullopt,
                                                             RememberedDive{2, 20}, std::nullopt};
  EXPECT_EQ(memory.Find(keys), before);

  memory.Record(std::vector<Written>{{added, 2}}, {}, 30);
  std::vector<std::optional<RememberedDive>> after = before;
  after.back() = RememberedDive{2, 30};
  EXPECT_EQ(RepairMemory(folder, Capacity).Find(keys), after);
  EXPECT_EQ(fs::file_size(folder / "remembered-dives"), StoreHeader + 4 * RecordBytes)
      << "one record for each of the four keys remembered";
  EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
}

#ifndef _WIN32
// --- a folder another user could change -----------------------------------------------------

// The other user of the tests that need one: nobody.
std::pair<uid_t, gid_t> Nobody() {
  if (const passwd* pw = ::getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
  return {65534, 65534};
}

// Every file and link under `root` with what it holds (a link: where it leads), but `except`.
std::map<std::string, std::string> FilesBut(const fs::path& root, const fs::path& except) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == except) continue;
    if (it->is_symlink())
      files[it->path().string()] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) files[it->path().string()] = testlog::ReadFile(it->path());
  }
  return files;
}

struct PrivacyCase {
  const char* what;
  bool needsRoot;  // gives a folder to another user
  // Makes the memory's folder `folder` as the case has it; `victim` is a log of the user's.
  std::function<void(const fs::path& folder, const fs::path& victim)> make;
  const char* why;  // what the warning says of the folder
};

// Plants, as the rotation's file, a link to the user's own log, and a store of one byte:
// the next record would rotate it, and a rotation that followed the link would overwrite
// the log with the store.
void PlantLink(const fs::path& folder, const fs::path& victim) {
  fs::create_symlink(victim, folder / "remembered-dives.new");
  testlog::WriteFile(folder / "remembered-dives", "w");
}

void GiveToNobody(const fs::path& folder) {
  const auto [uid, gid] = Nobody();
  ASSERT_EQ(::lchown(folder.c_str(), uid, gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0);
}

// A memory folder that another user could change is not used: the repair is done as without
// a memory, a warning names the folder and says why, and no file outside the store (nor the
// store) is touched, whatever was planted there; a store there that remembers the log's
// dives refuses nothing.
TEST(RepairMemory, IsUsedOnlyWhereItIsPrivate) {
  const std::vector<PrivacyCase> cases = {
      {"another user's folder, a link to the user's log planted in it", true,
       [](const fs::path& folder, const fs::path& victim) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
         PlantLink(folder, victim);
         GiveToNobody(folder);
       },
       "it belongs to another user"},
      {"another user's folder remembering the log's dives", true,
       [](const fs::path& folder, const fs::path&) {
         std::vector<Written> dives;
         for (const std::uint8_t code : {2, 3})
           dives.push_back({KeyOfDive(testlog::DiveWithWeather(code, code)), code});
         RepairMemory(folder).Record(dives, {}, 100);
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
         GiveToNobody(folder);
       },
       "it belongs to another user"},
      {"the user's folder, others may write in it", false,
       [](const fs::path& folder, const fs::path& victim) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
         PlantLink(folder, victim);
       },
       "other users may write in it"},
      {"a link in the folder's place", false,
       [](const fs::path& folder, const fs::path& victim) {
         const fs::path elsewhere = folder.parent_path() / "elsewhere";
         fs::create_directory(elsewhere);
         fs::create_directory_symlink(elsewhere, folder);
         PlantLink(elsewhere, victim);
       },
       "it is a symbolic link"},
  };
  for (const PrivacyCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      ADD_FAILURE() << "only root can give a folder to another user";
      continue;
    }
    ScratchFolder scratch;
    // XDG_STATE_HOME as a folder every user may make names in, as /tmp.
    const fs::path state = scratch / "state";
    fs::create_directory(state);
    ::chmod(state.c_str(), 01777);
    const fs::path folder = state / "weather-fix";
    const fs::path log = scratch / "dives.LOG";
    const fs::path victim = scratch / "other.LOG";
    const std::vector<ponor> dives = {testlog::DiveWithWeather(2, 2),
                                      testlog::DiveWithWeather(3, 3),
                                      testlog::DiveWithWeather(1, 1)};
    testlog::WriteFile(log, testlog::LogBytes(dives));
    testlog::WriteFile(victim, testlog::LogBytes({testlog::DiveWithWeather(9, 2)}));
    c.make(folder, victim);
    const auto before = FilesBut(scratch.path(), log);

    testlog::SeamRecorder seams;
    RepairMemory memory(folder);
    const FixReport report = RepairWeather(log, log, {.memory = &memory});

    EXPECT_EQ(report.outcome, foDone);
    EXPECT_EQ(testlog::ReadFile(log), testlog::LogBytes(testlog::WeatherExchanged(dives)));
    EXPECT_TRUE(WarnsOf(memory, folder, c.why));
    EXPECT_TRUE(WarnsOf(memory, folder, "this repair is not remembered"));
    EXPECT_EQ(report.memoryWarnings, memory.Warnings());
    EXPECT_EQ(FilesBut(scratch.path(), log), before);
  }
}

// In the user's own folder a leftover of the rotation's file (a rotation cut off, or a link
// the user made there) is never written through, with unnamed files and without them.
TEST(RepairMemory, RotationNeverWritesThroughALeftover) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "no unnamed files");
    ScratchFolder scratch;
    const fs::path folder = scratch / "state";
    const fs::path victim = scratch / "other.LOG";
    testlog::WriteFile(victim, "the user's own log");
    constexpr std::size_t Capacity = 4;
    RepairMemory memory(folder, Capacity);
    memory.Record(std::vector<Written>{{TestKey(13, 0, 0), 3}, {TestKey(13, 0, 1), 2}}, {}, 1);
    fs::create_symlink(victim, folder / "remembered-dives.new");
    if (!unnamed) ::setenv("WEATHER_FIX_FAULTS", "no-unnamed-files", 1);
    memory.Record(
        std::vector<Written>{
            {TestKey(13, 0, 2), 3}, {TestKey(13, 0, 3), 2}, {TestKey(13, 0, 4), 3}},
        {}, 2);
    memory.Sync();
    ::unsetenv("WEATHER_FIX_FAULTS");
    EXPECT_TRUE(memory.Warnings().empty()) << Joined(memory.Warnings());
    EXPECT_EQ(testlog::ReadFile(victim), "the user's own log");
    EXPECT_EQ(fs::file_size(folder / "remembered-dives"), StoreHeader + 3 * RecordBytes)
        << "a rotated store: three quarters of its room, all of it the new records";
    EXPECT_TRUE(RepairMemory(folder, Capacity).Find(std::vector{TestKey(13, 0, 4)})[0]);
    EXPECT_EQ(testlog::FolderEntries(folder),
              (std::vector<std::string>{"remembered-dives", "remembered-dives.lock"}));
  }
}
#endif

// A store larger than it can hold (damage: gigabytes of zero bytes) is read only as far as
// its capacity's records go: those count, a record past them does not, the rest is said
// once, naming the file, and the next record's rotation drops it.
TEST(RepairMemory, AHugeStoreIsReadOnlyToItsBound) {
  ScratchFolder scratch;
  const fs::path folder = scratch / "state";
  const DiveKey within = TestKey(14, 0, 0), past = TestKey(14, 0, 1), added = TestKey(14, 0, 2);
  RepairMemory(folder).Record(std::vector<Written>{{within, 3}}, {}, 1);
  RepairMemory(scratch / "other").Record(std::vector<Written>{{past, 2}}, {}, 1);
  const std::string record = StoreBytes(scratch / "other").substr(StoreHeader);
  constexpr std::size_t Bound = StoreHeader + RepairMemory::DefaultCapacity * RecordBytes;
  ASSERT_EQ(Bound, 1048608u);
  std::string bytes = StoreBytes(folder);
  bytes.resize(Bound + 4096, '\0');
  bytes += record;
  PutStoreBytes(folder, bytes);

  RepairMemory memory(folder);
  EXPECT_EQ(memory.Find(std::vector{within, past}),
            (std::vector<std::optional<RememberedDive>>{RememberedDive{3, 1}, std::nullopt}));
  memory.Find(std::vector{within, past});
  memory.Record(std::vector<Written>{{added, 2}}, {}, 2);
  const auto tooLong = std::count_if(
      memory.Warnings().begin(), memory.Warnings().end(),
      [&](const std::string& line) { return line.find("more than a store") != std::string::npos; });
  EXPECT_EQ(tooLong, 1) << Joined(memory.Warnings());
  EXPECT_TRUE(WarnsOf(memory, folder / "remembered-dives", std::to_string(bytes.size())));

  EXPECT_EQ(fs::file_size(folder / "remembered-dives"), StoreHeader + 2 * RecordBytes);
  RepairMemory afresh(folder);
  EXPECT_EQ(
      afresh.Find(std::vector{within, added}),
      (std::vector<std::optional<RememberedDive>>{RememberedDive{3, 1}, RememberedDive{2, 2}}));
  EXPECT_TRUE(afresh.Warnings().empty()) << Joined(afresh.Warnings());
}

#ifndef _WIN32
// --- the whole program: killed at every system call, and copies of one log -----------------

// Runs weather-fix-cli in `folder` with its memory in `state`, behind `wrapper` (strace)
// when given, with `environment` added.
testlog::ProgramRun RunCli(std::vector<std::string> args, const fs::path& folder,
                           const fs::path& state, std::vector<std::string> wrapper = {},
                           std::vector<std::string> environment = {}) {
  wrapper.push_back(WEATHER_FIX_CLI);
  wrapper.insert(wrapper.end(), args.begin(), args.end());
  return testlog::RunProgram(wrapper,
                             {.folder = folder, .environment = environment, .memory = state});
}

std::string Strace() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

// A sanitized program cannot check its leaks under strace (the check itself traces).
std::vector<std::string> TracedEnvironment() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
          "detect_leaks=0"};
}

// Where strace can kill a traced run: every system call from the first that names a log on
// (what comes before is the program's start), as its injection counts them: the Nth call of
// that name in its thread. A line of the trace is the thread, blanks, the call and its
// arguments; lines that start no call ("<... read resumed>", a signal, an exit) are not.
std::vector<std::pair<std::string, unsigned>> KillPoints(const std::string& trace) {
  std::map<std::pair<std::string, std::string>, unsigned> made;  // (thread, call): how many
  std::set<std::pair<std::string, unsigned>> points;
  bool begun = false;
  std::size_t start = 0;
  for (std::size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = trace.substr(start, end - start);
    const std::size_t space = line.find(' ');
    std::size_t name = line.find_first_not_of(' ', space), after = name;
    while (space != std::string::npos && after < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[after])) || line[after] == '_'))
      ++after;
    // Not a call's start: "<... read resumed>", a signal, an exit.
    if (space == std::string::npos || name == std::string::npos || after == name ||
        after >= line.size() || line[after] != '(')
      continue;
    const std::string call = line.substr(name, after - name);
    const unsigned nth = ++made[{line.substr(0, space), call}];
    // The program's own start names the logs too, in its arguments.
    begun = begun || (call != "execve" && line.find(".LOG\"") != std::string::npos);
    if (begun) points.insert({call, nth});
  }
  return {points.begin(), points.end()};
}

struct KillCase {
  const char* what;
  std::vector<std::string> options;
  unsigned logs;
};

// The dives of log `i` of a kill case: each log its own, two of them changed by a repair.
std::vector<ponor> KillCaseDives(unsigned i) {
  return {testlog::DiveWithWeather(10 * i + 1, 2), testlog::DiveWithWeather(10 * i + 2, 3),
          testlog::DiveWithWeather(10 * i + 3, 1)};
}

// The program killed at each of its system calls in turn (strace's injection, SIGKILL, as
// the outside probe that found a repaired log unremembered), for one log in place and a
// batch of five with backups: after each kill every log is whole, as it was or repaired,
// and a second repair of every log refuses the repaired ones and repairs the others, so
// that every log ends repaired; never a log swapped back.
TEST(RepairMemory, AKillAtAnySystemCallNeverLeavesARepairUnremembered) {
  const std::string strace = Strace();
  ASSERT_FALSE(strace.empty()) << "strace is not installed (tools/ensure-packages.sh)";
  const std::vector<KillCase> cases = {
      {"one log in place", {"--in-place"}, 1},
      {"a batch of five in place with backups", {"--in-place", "--backup"}, 5},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names, before, repaired;
    for (unsigned i = 0; i < c.logs; ++i) {
      names.push_back("L" + std::to_string(i) + ".LOG");
      before.push_back(testlog::LogBytes(KillCaseDives(i)));
      repaired.push_back(testlog::LogBytes(testlog::WeatherExchanged(KillCaseDives(i))));
    }
    std::vector<std::string> args = c.options;
    args.insert(args.end(), names.begin(), names.end());
    auto fixture = [&](const fs::path& folder) {
      for (unsigned i = 0; i < c.logs; ++i) testlog::WriteFile(folder / names[i], before[i]);
      fs::create_directory(folder / "state");
    };

    std::vector<std::pair<std::string, unsigned>> points;
    {
      ScratchFolder traced;
      fixture(traced.path());
      const fs::path trace = traced / "trace";
      const testlog::ProgramRun run =
          RunCli(args, traced.path(), traced / "state", {strace, "-f", "-qq", "-o", trace.string()},
                 TracedEnvironment());
      ASSERT_EQ(run.status, 0) << run.err;
      points = KillPoints(testlog::ReadFile(trace));
    }
    ASSERT_GT(points.size(), 40u * c.logs) << "the trace holds too few calls to be the repair";

    // Each kill in a folder of its own, a few at once.
    std::mutex guard;
    std::vector<std::string> faults;
    std::size_t killed = 0;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t p; (p = next.fetch_add(1)) < points.size();) {
        const auto& [call, nth] = points[p];
        const std::string point = call + " #" + std::to_string(nth);
        ScratchFolder folder;
        fixture(folder.path());
        const testlog::ProgramRun kill =
            RunCli(args, folder.path(), folder / "state",
                   {strace, "-f", "-qq", "-o", "/dev/null", "-e",
                    "inject=" + call + ":signal=KILL:when=" + std::to_string(nth)},
                   TracedEnvironment());
        std::string fault;
        for (unsigned i = 0; i < c.logs; ++i) {
          const std::string now = testlog::ReadFile(folder / names[i]);
          if (now != before[i] && now != repaired[i]) fault += " " + names[i] + " is not whole;";
        }
        std::vector<std::string> again = {"--in-place"};
        again.insert(again.end(), names.begin(), names.end());
        const testlog::ProgramRun second = RunCli(again, folder.path(), folder / "state");
        if (second.status != 0 && second.status != 6)
          fault += " the second repair ended with " + std::to_string(second.status) + ";";
        for (unsigned i = 0; i < c.logs; ++i)
          if (testlog::ReadFile(folder / names[i]) != repaired[i])
            fault += " " + names[i] + " was swapped back;";
        const std::lock_guard<std::mutex> held(guard);
        killed += kill.signal == SIGKILL;
        if (!fault.empty())
          faults.push_back("killed at " + point + ":" + fault + "\n" + second.err);
      }
    };
    {
      std::vector<std::jthread> workers;
      for (int i = 0; i < 6; ++i) workers.emplace_back(work);
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << points.size() << " kill points:\n"
                                << Joined(faults);
    // The points were found in one run; another's may make fewer calls of a kind.
    EXPECT_GT(killed, points.size() * 9 / 10) << "of " << points.size();
  }
}

struct RunStep {
  std::vector<std::string> args;
  int status;
};

struct CopiesCase {
  const char* what;
  std::vector<std::pair<std::string, std::vector<ponor>>> start, end;  // each log's dives
  std::vector<RunStep> steps;
};

// Runs of the program one after the other on copies of one log, with one memory: --again is
// an override for its run, which records nothing for the dives it swaps back and forgets
// nothing, so the other copies stay repaired and a copy never repaired is repaired as any
// log; the dives it changes that were not remembered (new ones) are remembered.
TEST(RepairMemory, AgainIsAnOverrideForItsRunAlone) {
  const std::vector<ponor> log = KillCaseDives(7);
  const std::vector<ponor> repaired = testlog::WeatherExchanged(log);
  // A copy of the repaired log with a dive added since, and that copy repaired --again.
  std::vector<ponor> grown = repaired, grownAgain = log;
  grown.push_back(testlog::DiveWithWeather(99, 2));
  grownAgain.push_back(testlog::DiveWithWeather(99, 3));
  const std::vector<CopiesCase> cases = {
      {"copies of one log, one repaired again",
       {{"A.LOG", log}, {"B.LOG", log}, {"C.LOG", log}},
       {{"A.LOG", log}, {"B.LOG", repaired}, {"C.LOG", repaired}},
       {{{"--in-place", "A.LOG", "B.LOG"}, 0},
        {{"--again", "A.LOG", "A.LOG"}, 0},
        {{"--only-new", "B.LOG", "B.LOG"}, 0},
        {{"B.LOG", "B.LOG"}, 6},
        {{"C.LOG", "C.LOG"}, 0}}},
      {"a grown copy repaired again: its new dive is remembered",
       {{"A.LOG", grown}, {"B.LOG", log}},
       {{"A.LOG", grownAgain}, {"B.LOG", repaired}},
       {{{"--in-place", "B.LOG"}, 0},
        {{"A.LOG", "A.LOG"}, 6},
        {{"--again", "A.LOG", "A.LOG"}, 0},
        {{"A.LOG", "A.LOG"}, 6},
        {{"B.LOG", "B.LOG"}, 6}}},
  };
  for (const CopiesCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    fs::create_directory(folder / "state");
    for (const auto& [name, dives] : c.start)
      testlog::WriteFile(folder / name, testlog::LogBytes(dives));
    for (const RunStep& step : c.steps) {
      const testlog::ProgramRun run = RunCli(step.args, folder.path(), folder / "state");
      EXPECT_EQ(run.status, step.status) << testing::PrintToString(step.args) << "\n"
                                         << run.out << run.err;
    }
    for (const auto& [name, dives] : c.end)
      EXPECT_EQ(testlog::ReadFile(folder / name), testlog::LogBytes(dives)) << name;
  }
}
#endif
}  // namespace

// The helper of a test's programs (--record FOLDER TAG BATCHES SIZE CAPACITY GATE: RunJob),
// then the tests.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  if (argc == 8 && std::wstring(argv[1]) == L"--record") {
    platform::Handle gate(::OpenEventW(SYNCHRONIZE, FALSE, argv[7]));
    if (!gate || ::WaitForSingleObject(gate.get(), 60000) != WAIT_OBJECT_0) return 90;
    return RunJob(
        fs::path(argv[2]),
        {static_cast<unsigned>(std::stoul(argv[3])), static_cast<unsigned>(std::stoul(argv[4])),
         static_cast<unsigned>(std::stoul(argv[5])), std::stoul(argv[6])});
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
#else
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
#endif
