// Writes the seed corpus of the store's fuzz target: repair memory stores of every size and
// shape a user's disk may hold, encoded by fuzz/store_model.h (written from the format's
// description, not by the memory): empty, a few records, near and past the bound of what is
// read (of the program's capacity and of the target's small one), full ones that a record
// rotates, damaged records and a cut-off end, and headers of another format or version.
//
// Usage: weather-fix-make-store-corpus FOLDER   (the folder is created; files are replaced)
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/store_fuzz_log.h"
#include "fuzz/store_model.h"
#include "fuzz/fuzz_support.h"
#include "support/scratch_folder.h"

namespace {

using storemodel::Forgotten;
using storemodel::Header;
using storemodel::Remembered;

constexpr std::int64_t When = 1700000000;

// A key of no dive of the log, its first bytes spread as a hash's are.
DiveKey OtherKey(std::uint64_t n) {
  std::uint64_t mix = n + 0x9E3779B97F4A7C15ULL;  // splitmix64
  mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ULL;
  mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBULL;
  mix ^= mix >> 31;
  DiveKey key;
  for (int i = 0; i < 8; ++i) key.bytes[i] = static_cast<std::uint8_t>(mix >> (8 * i));
  for (int i = 0; i < 8; ++i) key.bytes[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return key;
}

// `count` records of other keys, one in five forgotten and one in seven naming a key again.
std::string OtherRecords(std::size_t count, std::uint64_t first = 0) {
  std::string records;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t n = first + (i % 7 == 6 ? i / 2 : i);
    const std::int64_t when = When + static_cast<std::int64_t>(i);
    records += i % 5 == 4 ? Forgotten(OtherKey(n), when)
                          : Remembered(OtherKey(n), static_cast<std::uint8_t>(2 + i % 2), when);
  }
  return records;
}

// Records of the log's dives, older than any batch of the target's: codes of their own,
// the newest of each what the memory remembers.
std::string LogRecords() {
  const std::vector<DiveKey>& keys = storefuzz::LogKeys();
  return Remembered(keys[0], 3, When) + Remembered(keys[1], 2, When) +
         Forgotten(keys[0], When + 1) + Remembered(keys[2], 2, When + 2) +
         Remembered(keys[0], 2, When + 3);
}

std::string HeaderOf(std::string line) {
  line.resize(storemodel::HeaderSize - 1, ' ');
  return line + '\n';
}

fuzzsupport::Seeds Seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&](std::string name, std::string bytes) {
    seeds.emplace_back(std::move(name), std::move(bytes));
  };
  constexpr std::size_t Capacity = RepairMemory::DefaultCapacity;

  add("empty", "");
  add("header-only", Header());
  add("header-cut-off", Header().substr(0, 11));
  const std::string few = Header() + LogRecords() + OtherRecords(6);
  add("a-few-records", few);

  // Damage: a changed byte in a record's key, a lost byte, bytes between two records, a
  // record cut off at the end, a kind of no record, and bytes of no record at all.
  std::string changed = few;
  changed[storemodel::HeaderSize + 2 * storemodel::RecordSize + 14] ^= 0x40;
  add("damaged-key", changed);
  std::string lost = few;
  lost.erase(storemodel::HeaderSize + storemodel::RecordSize + 5, 1);
  add("damaged-lost-byte", lost);
  std::string between = few;
  between.insert(storemodel::HeaderSize + 3 * storemodel::RecordSize, "\x52\x02\0\0\x01", 5);
  add("damaged-bytes-between", between);
  add("damaged-cut-off-end", few + Remembered(storefuzz::LogKeys()[1], 7, When).substr(0, 20));
  std::string kind = few;
  kind[storemodel::HeaderSize] = 'X';
  add("damaged-kind", kind);
  add("damaged-all", Header() + std::string(200, '\x52'));

  // Not this program's: another format, another version, a header without its newline.
  add("foreign-format", HeaderOf("some other program's data") + LogRecords());
  add("foreign-short", "weather-fix repair");
  add("other-version", HeaderOf("weather-fix repair memory 2") + LogRecords());
  add("other-version-long", HeaderOf("weather-fix repair memory 123456789") + LogRecords());
  std::string unended = Header();
  unended.back() = ' ';
  add("header-without-newline", unended + LogRecords());

  // The target's small capacity (8 records): full, rotated with repeats, past the bound.
  add("small-full", Header() + LogRecords() + OtherRecords(3));
  add("small-rotation", Header() + OtherRecords(14) + LogRecords());
  add("small-past-bound",
      Header() + OtherRecords(8) + Remembered(storefuzz::LogKeys()[0], 7, When + 9));
  // Stray bytes before the end shift what a record appends: here the first batch would end
  // past the bound. And another program's file past the bound, which is left as it is.
  add("small-stray-bytes", Header() + OtherRecords(5) + std::string(5, 'R'));
  add("foreign-past-small-bound", HeaderOf("some other program's data") + OtherRecords(12));

  // The program's capacity: room for the first batch alone, full, and past the bound with
  // records of the log's dives there that no look-up may see; a full one cut off at its end.
  add("near-bound", Header() + LogRecords() + OtherRecords(Capacity - 8));
  add("bound-full", Header() + LogRecords() + OtherRecords(Capacity - 5));
  add("bound-past", Header() + OtherRecords(Capacity) + LogRecords());
  add("bound-cut-off-end",
      Header() + OtherRecords(Capacity - 1) + Remembered(OtherKey(1), 2, When).substr(0, 16));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) { return fuzzsupport::WriteSeeds(argc, argv, Seeds, ""); }
