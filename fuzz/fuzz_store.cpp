// libFuzzer target: arbitrary bytes as the repair memory's store (`remembered-dives`), then
// what a repair of a small log does with it: a look-up of its dives, a record of what it
// wrote and forgot, a look-up again, a second record and look-up (the memory's reading of
// only what was appended), and a look-up by a fresh memory. Each input runs twice: with the
// program's capacity, and with one of a few records, so that small inputs already fill the
// store, rotate it and run past the bound of what is read.
//
// Each input must leave (by fuzz/store_model.h, written from the format's description):
// - every look-up's answers those of a pass over the store's bytes as they are then: the
//   newest intact record of each key within the header and `capacity` records, damaged
//   stretches passed over, nothing past the bound;
// - after each record, the store the model says, byte for byte: untouched when its header is
//   not this program's, the batch appended when it fits, or rotated; and in a store of ours
//   the batch's keys answer its codes and time, forgotten ones nothing;
// - warnings only of the documented kinds, naming the store: a foreign format left as it
//   is, damaged records passed over, a store longer than the bound (the first look-up's
//   exactly those of its pass, each once); never one that a record failed;
// - no file in the folder but the store and its lock.
// Anything else aborts after saying what it saw, as does every sanitizer report and any
// exception out of the memory, so libFuzzer keeps the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/repair_memory.h"
#include "fuzz/store_fuzz_log.h"
#include "fuzz/store_model.h"
#include "fuzz/fuzz_support.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Answers = std::vector<std::optional<RememberedDive>>;

// A store of this many records is full after two or three of the log's batches.
constexpr std::size_t SmallCapacity = 8;
// Keys of the store itself asked at most, besides the log's.
constexpr std::size_t MostKeysAsked = 512;

fs::path Base;    // this process's own folder, on /dev/shm when there is one
fs::path Folder;  // the memory's, made anew for each input
fs::path Store;

// What the current run is, for a failed check.
std::size_t Capacity = 0;
const char* Step = "";
const RepairMemory* Memory = nullptr;

using fuzzsupport::Printable;

[[noreturn]] void Violated(const char* check, int line) {
  std::fprintf(stderr, "weather-fix-fuzz-store: check failed (fuzz_store.cpp:%d): %s\n", line,
               check);
  std::fprintf(stderr, "  capacity %zu, %s\n", Capacity, Step);
  if (Memory != nullptr)
    for (const std::string& warning : Memory->Warnings())
      std::fprintf(stderr, "  warning: %s\n", Printable(warning).c_str());
  std::error_code ec;
  if (!Folder.empty() && fs::is_directory(Folder, ec))
    for (const std::string& entry : testlog::FolderEntries(Folder))
      std::fprintf(stderr, "  file %s: %llu bytes\n", Printable(entry).c_str(),
                   static_cast<unsigned long long>(fs::file_size(Folder / entry, ec)));
  std::abort();
}
#define FUZZ_CHECK(condition)                         \
  do {                                                \
    if (!(condition)) Violated(#condition, __LINE__); \
  } while (false)

fs::path TemporaryBase() {
  if (const char* chosen = std::getenv("WEATHER_FIX_FUZZ_TMP"); chosen && *chosen) return chosen;
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

void RemoveBase() {
  std::error_code ec;
  if (!Base.empty()) fs::remove_all(Base, ec);
}

// The keys a look-up asks: the log's, then those the store's records name (the first
// MostKeysAsked), then one no store holds.
std::vector<DiveKey> KeysToAsk(const storemodel::Pass& pass) {
  std::vector<DiveKey> keys = storefuzz::LogKeys();
  keys.insert(keys.end(), pass.keys.begin(), pass.keys.end());
  keys.push_back(storefuzz::StrangerKey());
  return keys;
}

// The lines a pass's findings give, as the memory words them.
std::vector<std::string> ExpectedWarnings(const storemodel::Pass& pass, std::size_t size) {
  const std::string store = Store.string();
  std::vector<std::string> lines;
  if (pass.tooLong)
    lines.push_back("repair memory: " + store + " holds " + std::to_string(size) +
                    " bytes, more than a store of " +
                    std::to_string(storemodel::HeaderSize + Capacity * storemodel::RecordSize) +
                    "; what lies past that is passed over, and the next repair drops it");
  if (pass.damaged > 0)
    lines.push_back("repair memory: " + store + ": " + std::to_string(pass.damaged) + " damaged " +
                    (pass.damaged == 1 ? "record" : "records") + " passed over");
  return lines;
}

bool Documented(const std::string& line) {
  const std::string lead = "repair memory: " + Store.string();
  if (!line.starts_with(lead)) return false;
  const std::string_view rest = std::string_view(line).substr(lead.size());
  if (rest == " is not a repair memory of this program; it is left as it is") return true;
  if (rest.starts_with(" is of format version ")) return rest.ends_with("; it is left as it is");
  if (rest.starts_with(": "))
    return rest.ends_with(" damaged record passed over") ||
           rest.ends_with(" damaged records passed over");
  return rest.starts_with(" holds ") && rest.ends_with("and the next repair drops it");
}

// Whether the store holds `expected`, byte for byte, read in pieces: a store of the
// program's capacity is a megabyte, and a whole copy of it for each check would cost more
// than the memory's own work.
bool StoreHolds(std::string_view expected) {
  std::FILE* file = std::fopen(Store.c_str(), "rb");
  if (file == nullptr) return false;
  static std::vector<char> piece(64 * 1024);
  std::size_t at = 0;
  bool same = true;
  while (same) {
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), file);
    if (got == 0) break;
    same = expected.size() - at >= got && expected.compare(at, got, {piece.data(), got}) == 0;
    at += got;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return same && !failed && at == expected.size();
}

void CheckFolder() {
  for (const std::string& entry : testlog::FolderEntries(Folder))
    FUZZ_CHECK(entry == "remembered-dives" || entry == "remembered-dives.lock");
}

// The store as the checks so far found it, and what a pass over it finds.
struct Expected {
  std::string bytes;
  storemodel::Pass pass;
};

Expected Expect(std::string bytes) {
  storemodel::Pass pass = storemodel::Read(bytes, Capacity, MostKeysAsked);
  return {std::move(bytes), std::move(pass)};
}

// A look-up by `memory` answers what a pass over the store finds, and writes nothing. After
// a record into a store of ours (`recorded`), the batch's own keys answer what it said, as
// of its time, whatever the model says.
void CheckLookUp(RepairMemory& memory, const Expected& store, const char* step,
                 const storefuzz::Batch* recorded = nullptr) {
  Step = step;
  const std::vector<DiveKey> keys = KeysToAsk(store.pass);
  const Answers answers = memory.Find(keys);
  FUZZ_CHECK(answers == storemodel::Answers(store.bytes, store.pass, keys));
  FUZZ_CHECK(StoreHolds(store.bytes));
  if (recorded == nullptr || store.pass.kind == storemodel::Pass::Foreign) return;
  for (const auto& [key, code] : recorded->written)
    FUZZ_CHECK(memory.Find(std::vector{key})[0] == (RememberedDive{code, recorded->when}));
  for (const DiveKey& key : recorded->forgotten) FUZZ_CHECK(!memory.Find(std::vector{key})[0]);
}

// A record of `batch` leaves the store the model says, and makes it last without a failure.
Expected CheckRecord(RepairMemory& memory, const Expected& store, const storefuzz::Batch& batch,
                     const char* step) {
  Step = step;
  std::string after = storemodel::AfterRecord(store.bytes, store.pass, Capacity, batch.Records());
  memory.Record(batch.written, batch.forgotten, batch.when);
  memory.Sync();
  FUZZ_CHECK(!memory.SyncFailure());
  FUZZ_CHECK(StoreHolds(after));
  CheckFolder();
  return Expect(std::move(after));
}

void Run(const std::string& input, std::size_t capacity) {
  Capacity = capacity;
  std::error_code ec;
  fs::remove_all(Folder, ec);
  fs::create_directory(Folder);
  fs::permissions(Folder, fs::perms::owner_all);
  testlog::WriteFile(Store, input);

  const Expected given = Expect(input);
  RepairMemory memory(Folder, capacity);
  Memory = &memory;
  CheckLookUp(memory, given, "the first look-up");
  if (given.pass.kind == storemodel::Pass::Foreign) {
    FUZZ_CHECK(memory.Warnings().size() == 1 && Documented(memory.Warnings()[0]));
  } else {
    FUZZ_CHECK(memory.Warnings() == ExpectedWarnings(given.pass, input.size()));
  }

  const storefuzz::Batch batch1 = storefuzz::FirstBatch();
  const Expected first = CheckRecord(memory, given, batch1, "the first record");
  CheckLookUp(memory, first, "the look-up after the first record", &batch1);
  const storefuzz::Batch batch2 = storefuzz::SecondBatch();
  const Expected second = CheckRecord(memory, first, batch2, "the second record");
  CheckLookUp(memory, second, "the look-up after the second record", &batch2);
  for (const std::string& line : memory.Warnings()) FUZZ_CHECK(Documented(line));

  RepairMemory fresh(Folder, capacity);
  Memory = &fresh;
  CheckLookUp(fresh, second, "a fresh memory's look-up");
  for (const std::string& line : fresh.Warnings()) FUZZ_CHECK(Documented(line));
  Memory = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (TemporaryBase() / "weather-fix-fuzz-store-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("weather-fix-fuzz-store: cannot make a temporary folder");
    std::abort();
  }
  Base = pattern;
  // The memory refuses a folder others may write in: /dev/shm is, its own below it is not.
  Folder = Base / "memory";
  Store = Folder / "remembered-dives";
  std::atexit(RemoveBase);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    Run(input, RepairMemory::DefaultCapacity);
    Run(input, SmallCapacity);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "weather-fix-fuzz-store: %s: an exception escaped: %s\n", Step,
                 error.what());
    std::abort();
  }
  return 0;
}
