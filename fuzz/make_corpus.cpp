// Writes the fuzzer's seed corpus: small logs of every shape the tests use, good and bad,
// encoded with the tests' byte builder (tests/support/log_bytes.h), which is written
// independently of the reader and writer under test.
//
// Usage: weather-fix-make-corpus FOLDER   (the folder is created; files in it are replaced)
#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_services.h"
#include "support/log_bytes.h"
#include "fuzz/fuzz_support.h"
#include "support/scratch_folder.h"

namespace {

using testlog::LogBytes;
using testlog::LogShape;
using testlog::SampleDive;

ponor EmptyDive() {
  ponor d;
  d.mark = DiveMarkValue;
  return d;
}

std::vector<ponor> Dives(unsigned count, std::uint16_t profileLength = 40) {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < count; ++i) dives.push_back(SampleDive(i + 1, profileLength));
  return dives;
}

// A log of one dive whose profileLength is beyond the room, followed by the room's bytes
// and one more: for 2001 the record is complete in the file but cannot be held; for more,
// the file also ends inside the profile.
std::string OversizedProfileLog(std::uint16_t length) {
  const ponor full = SampleDive(5, ProfileRoom);
  const std::string record =
      testlog::WithProfileLength(full, length) +
      std::string(reinterpret_cast<const char*>(full.profile.data()), ProfileRoom) + '\x5A';
  return testlog::HeaderBytes(HeaderMarkValue, 0, 1, 0) + record + std::string(1, '\0');
}

// Records of no texts whose sizes add up to `bytes` (at least MinDiveSize), as few as
// their profiles allow, to put what follows them where a seed needs it.
std::vector<ponor> Filler(std::size_t bytes) {
  constexpr std::size_t largest = MinDiveSize + ProfileRoom;
  std::vector<ponor> dives;
  while (bytes > 0) {
    std::size_t size = std::min(bytes, largest);
    if (bytes - size != 0 && bytes - size < MinDiveSize) size = bytes - MinDiveSize;
    ponor d = SampleDive(100 + static_cast<unsigned>(dives.size()),
                         static_cast<std::uint16_t>(size - MinDiveSize));
    d.textA.clear();
    d.textB.clear();
    d.textC.clear();
    d.textD.clear();
    d.textE.clear();
    dives.push_back(d);
    bytes -= size;
  }
  return dives;
}

// A log whose record `cut` starts `before` bytes ahead of the end of the file services'
// first block, so that the reader gets its first bytes in one read and the rest in the
// next; `after` follow it.
std::string CutAtBlock(const ponor& cut, std::size_t before, const std::vector<ponor>& after) {
  std::vector<ponor> dives = Filler(platform::BufferSize - before - HeaderSize);
  std::size_t start = HeaderSize;
  for (const ponor& d : dives) start += testlog::DiveBytes(d).size();
  if (start != platform::BufferSize - before) throw std::logic_error("a filler of the wrong size");
  dives.push_back(cut);
  dives.insert(dives.end(), after.begin(), after.end());
  return LogBytes(dives);
}

// Logs read in more than one block: a record of every kind of field cut by the block's end
// before each of its bytes, the longest record the format holds cut in its texts and its
// profile, a log that ends where a block does, and one of several blocks. Only for a build
// with a small block (the fuzzing build's): the program's own, 1 MiB, is far beyond the
// inputs the fuzzer tries.
void AddBlockSeeds(const std::function<void(std::string, std::string)>& add) {
  if (platform::BufferSize > 16 * 1024) return;
  ponor small = SampleDive(9, 30);
  small.textA = "ab";
  small.textB = "Lom";
  small.textC = "x";
  small.textD = "dd";
  small.textE = "eee";
  const std::size_t smallSize = testlog::DiveBytes(small).size();
  const std::vector<ponor> next{SampleDive(2, 24)};
  for (std::size_t before = 0; before <= smallSize; ++before)
    add("block-cut-at-" + std::to_string(before), CutAtBlock(small, before, next));

  ponor longest = SampleDive(12, ProfileRoom);
  for (auto* text :
       {&longest.textA, &longest.textB, &longest.textC, &longest.textD, &longest.textE})
    text->assign(255, 't');
  const std::size_t longestSize = testlog::DiveBytes(longest).size();
  for (std::size_t before : {std::size_t{1}, std::size_t{9}, std::size_t{300}, std::size_t{1200},
                             std::size_t{2000}, longestSize - 1})
    add("block-cut-longest-at-" + std::to_string(before), CutAtBlock(longest, before, next));

  // The last record ends with the block, and the closing byte is the next block's only one.
  add("block-ends-with-the-last-record", CutAtBlock(small, smallSize, {}));
  std::vector<ponor> many;
  for (unsigned i = 0; i < 16; ++i) many.push_back(SampleDive(30 + i, ProfileRoom - 100 * i));
  add("several-blocks", LogBytes(many));
}

fuzzsupport::Seeds Seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&](std::string name, std::string bytes) {
    seeds.emplace_back(std::move(name), std::move(bytes));
  };

  add("one-dive", LogBytes(Dives(1)));
  add("several-dives", LogBytes(Dives(5)));
  add("empty-strings-no-profile", LogBytes({EmptyDive()}));  // 65 bytes

  ponor longest = SampleDive(3);
  for (auto* text :
       {&longest.textA, &longest.textB, &longest.textC, &longest.textD, &longest.textE})
    text->assign(255, 'x');
  add("strings-of-255", LogBytes({longest}));

  ponor zeros = SampleDive(4);
  zeros.textA.assign("a\0b", 3);
  zeros.textD.assign(5, '\0');
  zeros.textE.assign("\0obla\xE8no\0", 9);
  add("zero-bytes-in-strings", LogBytes({zeros}));

  // The profile walk's edges: no samples, the first one, a skipped byte, the 665th sample
  // and the one after it, the full room, and one byte more than it holds.
  for (std::uint16_t length : {0, 22, 23, 28, 29, 30, 1573, 1574, 2000})
    add("profile-" + std::to_string(length), LogBytes({SampleDive(5, length)}));
  add("profile-2001", OversizedProfileLog(2001));
  add("profile-65535", OversizedProfileLog(65535));
  add("profiles-full-room", LogBytes(Dives(3, 2000)));

  // Every weather code the names know, and some they do not.
  std::vector<ponor> weathers;
  for (unsigned code : {0, 1, 2, 3, 4, 5, 6, 7, 255}) {
    ponor d = SampleDive(10 + code, 24);
    d.weather = static_cast<std::uint8_t>(code);
    weathers.push_back(d);
  }
  add("weather-codes", LogBytes(weathers));

  std::vector<ponor> extremes;
  for (std::int32_t day : {INT_MIN, -1, 0, 138792, 170933, 170934, INT_MAX}) {
    ponor d = SampleDive(20, 23);
    d.dayNumber = day;
    d.minutesA = d.minutesB = d.minutesC = 32767;
    d.hundredthsA = d.hundredthsB = 32767;
    d.hundredthsC = d.hundredthsD = 65535;
    d.hundredthsE = 32768;
    d.kindFlags = d.purposeFlags = d.alertFlags = 65535;
    d.altitudeClass = d.suit = 255;
    d.diveNumber = 65535;
    extremes.push_back(d);
  }
  add("extreme-values", LogBytes(extremes));

  LogShape foreign;
  foreign.headerMark = 7;
  foreign.diveMark = 9;
  add("foreign-marks", LogBytes(Dives(2), foreign));

  LogShape unclosed;
  unclosed.tail = "";
  add("no-closing-byte", LogBytes(Dives(2), unclosed));

  LogShape trailing;
  trailing.tail = std::string("\0\xA0\0more bytes after the log", 27);
  add("trailing-bytes", LogBytes(Dives(2), trailing));

  add("dive-count-0", LogBytes({}));
  add("dive-count-0-with-a-record", testlog::HeaderBytes(161, 0, 0, 0) +
                                        testlog::DiveBytes(SampleDive(6)) + std::string(1, '\0'));

  // Ends inside the header, inside a record's fixed fields, inside a string, inside the
  // profile, and a header that promises one record more than the file holds.
  const std::string whole = LogBytes(Dives(2));
  for (std::size_t keep : {std::size_t{0}, std::size_t{5}, std::size_t{11}, std::size_t{12},
                           std::size_t{20}, std::size_t{40}, whole.size() - 20, whole.size() - 2})
    add("truncated-at-" + std::to_string(keep), whole.substr(0, keep));
  const std::vector<ponor> two = Dives(2);
  add("count-beyond-records", testlog::HeaderBytes(161, 1, 3, 2) + testlog::DiveBytes(two[0]) +
                                  testlog::DiveBytes(two[1]) + std::string(1, '\0'));
  AddBlockSeeds(add);
  return seeds;
}

}  // namespace

int main(int argc, char** argv) { return fuzzsupport::WriteSeeds(argc, argv, Seeds, ".LOG"); }
