// The repair memory: dive keys, the store's format, its one-pass lookup and its appends.
#include "app/repair_memory.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/state_folder.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// The store's file and lock, in the memory's folder. The temporary file of a rotation has a
// fixed name: only the holder of the exclusive lock ever makes one.
constexpr const char* StoreName = "remembered-dives";
constexpr const char* LockName = "remembered-dives.lock";
constexpr const char* RotationName = "remembered-dives.new";

// The header: one line of 32 bytes, "weather-fix repair memory V" padded with blanks, a
// newline last, so that a look at the file says what it is.
constexpr std::size_t StoreHeaderSize = 32;
constexpr std::string_view HeaderPrefix = "weather-fix repair memory ";
constexpr unsigned FormatVersion = 1;

// A record, 32 bytes:
//   0      kind: 'R' the dive was repaired to `code`, 'F' it is forgotten
//   1      code: the weather code written (0 for 'F')
//   2-3    0
//   4-11   when: seconds since 1970 UTC, signed 64-bit little-endian
//   12-27  the dive's key
//   28-31  check: the low 32 bits of XXH3-64 of bytes 0 to 27 (CheckSeed), little-endian
constexpr std::size_t RecordSize = 32;
constexpr std::size_t CheckedBytes = 28;
constexpr std::uint8_t Remembered = 'R';
constexpr std::uint8_t Forgotten = 'F';
constexpr XXH64_hash_t CheckSeed = 0x7765617468657231;  // "weather1"
// The key's own seed: a later change of what a key covers takes another, so that keys of
// the two kinds never meet.
constexpr XXH64_hash_t KeySeed = 0x6469766b65793031;  // "divkey01"

// The store is read in blocks of this size: the whole of it is never in memory at once.
constexpr std::size_t ScanBlock = std::size_t{64} << 10;

void PutLe(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLe(const std::uint8_t* at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  return value;
}

std::uint32_t CheckOf(const std::uint8_t* record) {
  return static_cast<std::uint32_t>(XXH3_64bits_withSeed(record, CheckedBytes, CheckSeed));
}

void EncodeRecord(std::uint8_t* at, std::uint8_t kind, std::uint8_t code, std::int64_t when,
                  const DiveKey& key) {
  std::memset(at, 0, RecordSize);
  at[0] = kind;
  at[1] = code;
  PutLe(at + 4, static_cast<std::uint64_t>(when), 8);
  std::memcpy(at + 12, key.bytes.data(), key.bytes.size());
  PutLe(at + CheckedBytes, CheckOf(at), 4);
}

bool IntactRecord(const std::uint8_t* at) {
  return (at[0] == Remembered || at[0] == Forgotten) &&
         static_cast<std::uint32_t>(GetLe(at + CheckedBytes, 4)) == CheckOf(at);
}

DiveKey KeyInRecord(const std::uint8_t* at) {
  DiveKey key;
  std::memcpy(key.bytes.data(), at + 12, key.bytes.size());
  return key;
}

RememberedDive WhatRecordSays(const std::uint8_t* at) {
  return {at[1], static_cast<std::int64_t>(GetLe(at + 4, 8))};
}

std::array<std::uint8_t, StoreHeaderSize> HeaderBytes() {
  std::array<std::uint8_t, StoreHeaderSize> header;
  header.fill(' ');
  const std::string line = std::string(HeaderPrefix) + std::to_string(FormatVersion);
  std::memcpy(header.data(), line.data(), line.size());
  header.back() = '\n';
  return header;
}

// What the start of a store says it is.
struct HeaderFacts {
  enum Kind { Ours, Empty, Foreign, OtherVersion } kind;
  unsigned long version = 0;  // for OtherVersion
};

// `bytes` are the store's first bytes, up to StoreHeaderSize of them.
HeaderFacts ReadHeader(std::span<const std::uint8_t> bytes) {
  const std::array<std::uint8_t, StoreHeaderSize> ours = HeaderBytes();
  // Nothing, or the start of our own header: a store whose first write was cut off.
  if (bytes.size() < StoreHeaderSize)
    return {std::equal(bytes.begin(), bytes.end(), ours.begin()) ? HeaderFacts::Empty
                                                                 : HeaderFacts::Foreign};
  if (std::equal(bytes.begin(), bytes.end(), ours.begin())) return {HeaderFacts::Ours};
  const std::string_view line(reinterpret_cast<const char*>(bytes.data()), StoreHeaderSize);
  if (!line.starts_with(HeaderPrefix) || line.back() != '\n') return {HeaderFacts::Foreign};
  unsigned long version = 0;
  std::size_t at = HeaderPrefix.size();
  const std::size_t digits = at;
  for (; at < StoreHeaderSize - 1 && line[at] >= '0' && line[at] <= '9' && version < 100000; ++at)
    version = version * 10 + static_cast<unsigned long>(line[at] - '0');
  if (at == digits) return {HeaderFacts::Foreign};
  return {HeaderFacts::OtherVersion, version};
}

// Reads up to StoreHeaderSize bytes from the start of the file.
std::size_t ReadHeaderBytes(platform::StateFile& file,
                            std::array<std::uint8_t, StoreHeaderSize>& into) {
  std::size_t held = 0;
  while (held < StoreHeaderSize) {
    const std::size_t got = file.ReadSome(std::span(into).subspan(held));
    if (got == 0) break;
    held += got;
  }
  return held;
}

// Where a pass over the store's records ended.
struct ScanEnd {
  std::size_t damaged = 0;  // damaged stretches passed over
  // The bytes read up to the end of the last whole record or damaged stretch: a record cut
  // off at the end is not, so that a later pass from here reads it whole.
  std::uint64_t end = 0;
  // The last intact record and where it starts; lastAt 0 for none.
  std::uint64_t lastAt = 0;
  std::array<std::uint8_t, RecordSize> last{};
};

// Reads the records from `start` (the end of the header or of an earlier pass) to the end
// of the file, handing each intact one to `each` in file order. A damaged stretch (bytes
// changed, lost or added, a record cut off by a write that did not end) is passed over byte
// by byte until an intact record follows.
// Reads no further than `until`, the file's size when it was opened under the lock: no
// program appends meanwhile, and a read to find the end would be one system call more.
template <class Each>
ScanEnd ScanRecords(platform::StateFile& file, std::uint64_t start, std::uint64_t until,
                    Each&& each) {
  // No bigger than what there is to read: a diver's store is a few hundred records, and a
  // whole block of fresh pages would cost a repair of a real log more than reading them.
  const std::size_t block = static_cast<std::size_t>(
      std::min<std::uint64_t>(until > start ? until - start : 0, ScanBlock));
  std::vector<std::uint8_t> buffer(block + RecordSize);
  ScanEnd scan;
  std::uint64_t bufferAt = start;  // where buffer[0] is in the file
  std::size_t held = 0;
  bool inDamage = false;
  for (;;) {
    const std::uint64_t left = until > bufferAt + held ? until - (bufferAt + held) : 0;
    const std::size_t got =
        left == 0 ? 0
                  : file.ReadSome(std::span(buffer).subspan(
                        held, static_cast<std::size_t>(std::min<std::uint64_t>(left, block))));
    held += got;
    std::size_t at = 0;
    const std::uint8_t* last = nullptr;
    while (held - at >= RecordSize) {
      const std::uint8_t* record = buffer.data() + at;
      if (IntactRecord(record)) {
        each(record);
        last = record;
        at += RecordSize;
        inDamage = false;
      } else {
        if (!inDamage) ++scan.damaged;
        inDamage = true;
        ++at;
      }
    }
    if (last != nullptr) {
      scan.lastAt = bufferAt + static_cast<std::uint64_t>(last - buffer.data());
      std::memcpy(scan.last.data(), last, RecordSize);
    }
    std::memmove(buffer.data(), buffer.data() + at, held - at);
    held -= at;
    bufferAt += at;
    if (got == 0) break;
  }
  scan.end = bufferAt;
  if (held > 0 && !inDamage) ++scan.damaged;
  return scan;
}

// The keys a Find asks for, as a small open-addressing table: one probe per record read.
// For a few keys the table is sparse, so that most probes find an empty slot at once; for
// many it stays small enough for the processor's cache, which every probe of the pass hits.
// It refers to the caller's keys and fills the answers in place: for the largest logs' tens
// of thousands of keys, copies of them would be most of the memory a repair adds.
class AskedKeys {
 public:
  explicit AskedKeys(std::span<const DiveKey> keys) : keys_(keys), answers_(keys.size()) {
    std::size_t size = 64;
    while (size < 8 * keys.size() && size < 4096) size *= 2;
    while (size < 2 * keys.size()) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, Empty);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::size_t slot = Home(keys[i].bytes.data());
      while (slots_[slot] != Empty && keys_[slots_[slot]] != keys[i]) slot = (slot + 1) & mask_;
      if (slots_[slot] == Empty) slots_[slot] = static_cast<std::uint32_t>(i);
      else repeated_.emplace_back(static_cast<std::uint32_t>(i), slots_[slot]);
    }
  }

  // The newest record of a key wins: records come in file order.
  void Note(const std::uint8_t* record) {
    const std::uint8_t* key = record + 12;
    for (std::size_t slot = Home(key); slots_[slot] != Empty; slot = (slot + 1) & mask_) {
      const std::uint32_t first = slots_[slot];
      if (std::memcmp(keys_[first].bytes.data(), key, 16) != 0) continue;
      if (record[0] == Remembered) answers_[first] = WhatRecordSays(record);
      else answers_[first].reset();
      return;
    }
  }

  // Once: the answer for each key asked, in the order asked.
  std::vector<std::optional<RememberedDive>> Answers() {
    for (const auto& [again, first] : repeated_) answers_[again] = answers_[first];
    return std::move(answers_);
  }

 private:
  static constexpr std::uint32_t Empty = ~std::uint32_t{0};
  // A key is a hash already: its first 8 bytes place it.
  std::size_t Home(const std::uint8_t* key) const {
    std::uint64_t front;
    std::memcpy(&front, key, sizeof front);
    return static_cast<std::size_t>(front) & mask_;
  }

  std::span<const DiveKey> keys_;
  std::size_t mask_ = 0;
  std::vector<std::uint32_t> slots_;  // the first place in keys_ of the key there, or Empty
  // A key asked again: its place, and that of its first asking.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> repeated_;
  std::vector<std::optional<RememberedDive>> answers_;  // at each key's first place
};

// The bytes of a store of `capacity` records: no more of a store is read.
std::uint64_t Bound(std::size_t capacity) {
  return StoreHeaderSize + std::uint64_t{capacity} * RecordSize;
}

std::string NameOf(const std::filesystem::path& name) {
  const std::u8string utf8 = name.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// What follows when a repair's records cannot be made to last, said first; what was tried
// and the system's reason last, as in every warning of the memory.
constexpr std::string_view NotRememberedLead =
    "this repair is not remembered, so a repair of the repaired log would not be caught: ";

std::string NotRemembered(const std::string& step, const std::string& reason) {
  return "repair memory: " + std::string(NotRememberedLead) + step + ": " + reason;
}

std::string Damaged(const std::filesystem::path& store, std::size_t stretches) {
  return "repair memory: " + NameOf(store) + ": " + std::to_string(stretches) + " damaged " +
         (stretches == 1 ? "record" : "records") + " passed over";
}

std::string NotOurs(const std::filesystem::path& store, const HeaderFacts& facts) {
  const std::string what = facts.kind == HeaderFacts::OtherVersion
                               ? "is of format version " + std::to_string(facts.version) +
                                     ", which this program "
                                     "does not know"
                               : "is not a repair memory of this program";
  return "repair memory: " + NameOf(store) + " " + what + "; it is left as it is";
}

std::string NotPrivateFolder(const std::filesystem::path& folder, const std::string& why) {
  return NotRemembered("the folder " + NameOf(folder) + " is not used", why);
}

std::string TooLong(const std::filesystem::path& store, std::uint64_t size, std::uint64_t bound) {
  return "repair memory: " + NameOf(store) + " holds " + std::to_string(size) +
         " bytes, more than a store of " + std::to_string(bound) +
         "; what lies past that is passed over, and the next repair drops it";
}

// The records of one Record as one piece, the header before them (for a store that starts
// with them).
std::vector<std::uint8_t> EncodedBatch(std::span<const std::pair<DiveKey, std::uint8_t>> written,
                                       std::span<const DiveKey> forgotten, std::int64_t when) {
  std::vector<std::uint8_t> batch(StoreHeaderSize +
                                  (written.size() + forgotten.size()) * RecordSize);
  const std::array<std::uint8_t, StoreHeaderSize> header = HeaderBytes();
  std::copy(header.begin(), header.end(), batch.begin());
  std::uint8_t* at = batch.data() + StoreHeaderSize;
  for (const auto& [key, code] : written) {
    EncodeRecord(at, Remembered, code, when, key);
    at += RecordSize;
  }
  for (const DiveKey& key : forgotten) {
    EncodeRecord(at, Forgotten, 0, when, key);
    at += RecordSize;
  }
  return batch;
}

// The store a rotation leaves, header and all: of the `old` records the newest of each key,
// none forgotten, up to three quarters of the capacity with the `added` ones, then those
// (their newest `capacity` when they alone are more). The added keys are newer than any old
// record of theirs, which is dropped.
std::vector<std::uint8_t> Rotated(std::span<const std::uint8_t> old,
                                  std::span<const std::uint8_t> added, std::size_t capacity) {
  const std::size_t addedKept = std::min(added.size() / RecordSize, capacity);
  const std::size_t room = capacity * 3 / 4 > addedKept ? capacity * 3 / 4 - addedKept : 0;
  std::unordered_set<DiveKey, DiveKeyHash> seen;
  for (std::size_t at = 0; at < added.size(); at += RecordSize)
    seen.insert(KeyInRecord(&added[at]));
  std::vector<const std::uint8_t*> kept;  // newest first
  for (std::size_t i = old.size() / RecordSize; i-- > 0 && kept.size() < room;) {
    const std::uint8_t* record = &old[i * RecordSize];
    if (seen.insert(KeyInRecord(record)).second && record[0] == Remembered) kept.push_back(record);
  }
  const std::array<std::uint8_t, StoreHeaderSize> header = HeaderBytes();
  std::vector<std::uint8_t> store(header.begin(), header.end());
  store.reserve(StoreHeaderSize + (kept.size() + addedKept) * RecordSize);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    store.insert(store.end(), *it, *it + RecordSize);
  store.insert(store.end(), added.end() - static_cast<std::ptrdiff_t>(addedKept * RecordSize),
               added.end());
  return store;
}

}  // namespace

std::size_t DiveKeyHash::operator()(const DiveKey& key) const noexcept {
  std::uint64_t start;
  std::memcpy(&start, key.bytes.data(), sizeof start);
  return static_cast<std::size_t>(start);
}

DiveKey KeyOfDive(const ponor& dive) {
  // The fields in their file encoding (the date's 4 bytes, nine 2-byte values, the profile's
  // length), then the profile.
  constexpr std::size_t FieldBytes = 4 + 9 * 2 + 2;
  std::array<std::uint8_t, FieldBytes + ProfileBytesInKey> bytes;
  std::uint8_t* at = bytes.data();
  auto put = [&](std::uint64_t value, std::size_t size) {
    PutLe(at, value, size);
    at += size;
  };
  put(static_cast<std::uint32_t>(dive.dayNumber), 4);
  for (const std::uint16_t value :
       {dive.minutesA, dive.minutesB, dive.hundredthsA, dive.hundredthsB, dive.hundredthsC,
        dive.minutesC, dive.hundredthsD, dive.hundredthsE, dive.diveNumber})
    put(value, 2);
  const std::size_t profileLength = std::min<std::size_t>(dive.profileLength, ProfileBytesInKey);
  put(dive.profileLength, 2);
  std::memcpy(at, dive.profile.data(), profileLength);
  at += profileLength;
  // The secret XXH3 derives from the seed for every input of over 240 bytes (most dives'),
  // derived once: the same hash as XXH3_128bits_withSeed, for half the time of a key.
  static const std::array<std::uint8_t, XXH3_SECRET_DEFAULT_SIZE> secret = [] {
    std::array<std::uint8_t, XXH3_SECRET_DEFAULT_SIZE> derived;
    XXH3_generateSecret_fromSeed(derived.data(), KeySeed);
    return derived;
  }();
  const XXH128_hash_t hash =
      XXH3_128bits_withSecretandSeed(bytes.data(), static_cast<std::size_t>(at - bytes.data()),
                                     secret.data(), secret.size(), KeySeed);
  DiveKey key;
  PutLe(key.bytes.data(), hash.low64, 8);
  PutLe(key.bytes.data() + 8, hash.high64, 8);
  return key;
}

RepairMemory RepairMemory::OpenForUser() {
  RepairMemory memory;
  try {
    memory.folder_ = platform::UserStateFolder();
  } catch (const std::exception& error) {
    memory.Warn(std::string("repair memory: no folder to keep it in: ") + error.what());
  }
  return memory;
}

RepairMemory::RepairMemory() = default;

RepairMemory::RepairMemory(std::filesystem::path folder, std::size_t capacity)
    : folder_(std::move(folder)), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::filesystem::path RepairMemory::StoreFile() const { return folder_ / StoreName; }
std::filesystem::path RepairMemory::LockFile() const { return folder_ / LockName; }

void RepairMemory::Warn(std::string line) {
  if (std::find(warnings_.begin(), warnings_.end(), line) == warnings_.end())
    warnings_.push_back(std::move(line));
}

// What the passes over the store so far leave for the next one.
struct RepairMemory::Known {
  platform::FileIdentity store;  // the file they read
  ScanEnd read;                  // how far, and its last record
  // Every key met, with its newest record (nothing for a forgotten one). Built by the second
  // pass: a lone repair makes one pass, and an index of the whole store would cost it more
  // than the pass.
  std::optional<std::unordered_map<DiveKey, std::optional<RememberedDive>, DiveKeyHash>> dives;
};

// What a Record appended, until Sync() makes it last: the store's file, and its folder when
// that append made the file.
struct RepairMemory::Unsynced {
  std::unique_ptr<platform::StateFolder> folder;
  std::unique_ptr<platform::StateFile> file;
  bool folderToo = false;
};

RepairMemory::RepairMemory(RepairMemory&&) noexcept = default;
RepairMemory& RepairMemory::operator=(RepairMemory&&) noexcept = default;
RepairMemory::~RepairMemory() = default;

// Whether the store opened is the one the last pass read, grown only by appends since: the
// same file (a rotation puts another in its place), no shorter, and its last record still
// where it was.
bool RepairMemory::StillKnown(platform::StateFile& file, std::uint64_t size) const {
  if (!known_ || file.Identity() != known_->store || size < known_->read.end) return false;
  if (known_->read.lastAt == 0) return true;
  std::array<std::uint8_t, RecordSize> there{};
  std::size_t held = 0;
  while (held < RecordSize) {
    const std::size_t got = file.ReadAt(known_->read.lastAt + held, std::span(there).subspan(held));
    if (got == 0) break;
    held += got;
  }
  return held == RecordSize && there == known_->read.last;
}

std::vector<std::optional<RememberedDive>> RepairMemory::Find(std::span<const DiveKey> keys) {
  if (keys.empty() || folder_.empty() || unusable_)
    return std::vector<std::optional<RememberedDive>>(keys.size());
  const std::filesystem::path store = StoreFile();
  // What is being done, for the warning when it fails.
  std::string step = "cannot open the folder " + NameOf(folder_);
  try {
    platform::StateFolder folder(folder_, false);
    step = "cannot lock " + NameOf(LockFile());
    const platform::FolderLock lock(folder, LockName, platform::FolderLock::Shared);
    step = "cannot read " + NameOf(store);
    platform::StateFile file(folder, StoreName, platform::StateFile::Read);
    if (known_ && known_->dives && StillKnown(file, file.SizeWhenOpened())) {
      // Only what was appended since the last pass; its header was read then.
      const std::uint64_t size = Readable(file);
      if (size > known_->read.end) {
        file.ReadFrom(known_->read.end);
        Index(file, known_->read.end, size);
      }
      return IndexAnswers(keys);
    }
    std::array<std::uint8_t, StoreHeaderSize> header;
    const HeaderFacts facts = ReadHeader(std::span(header).first(ReadHeaderBytes(file, header)));
    if (facts.kind == HeaderFacts::Foreign || facts.kind == HeaderFacts::OtherVersion) {
      Warn(NotOurs(store, facts));
      unusable_ = true;
      known_.reset();
    } else if (facts.kind == HeaderFacts::Ours) {
      // Only a store of ours is passed over past its bound: another is left as it is.
      const std::uint64_t size = Readable(file);
      if (known_) {
        // A second pass, or the store was replaced: the index, from the start.
        known_->read = {};
        known_->dives.emplace();
        known_->dives->reserve(capacity_);
        Index(file, StoreHeaderSize, size);
        return IndexAnswers(keys);
      }
      // The first pass: only the keys asked are looked for.
      AskedKeys asked(keys);
      const ScanEnd scan = ScanRecords(file, StoreHeaderSize, size,
                                       [&](const std::uint8_t* record) { asked.Note(record); });
      if (scan.damaged > 0) Warn(Damaged(store, scan.damaged));
      known_ = std::make_unique<Known>(Known{file.Identity(), scan, std::nullopt});
      return asked.Answers();
    } else {
      known_.reset();  // a store whose first write was cut off holds nothing yet
    }
  } catch (const platform::NotPrivate& why) {
    Warn(NotPrivateFolder(folder_, why.what()));
    unusable_ = true;
    known_.reset();
  } catch (const platform::NoSuchFile&) {
    // No store yet: nothing remembered.
    known_.reset();
  } catch (const std::exception& error) {
    Warn("repair memory: " + step + ": " + error.what());
    known_.reset();
  }
  return std::vector<std::optional<RememberedDive>>(keys.size());
}

std::vector<std::optional<RememberedDive>> RepairMemory::IndexAnswers(
    std::span<const DiveKey> keys) const {
  std::vector<std::optional<RememberedDive>> answers;
  answers.reserve(keys.size());
  for (const DiveKey& key : keys) {
    const auto found = known_->dives->find(key);
    answers.push_back(found != known_->dives->end() ? found->second : std::nullopt);
  }
  return answers;
}

// Reads the store from `start` into the index, its newest records over what it held.
void RepairMemory::Index(platform::StateFile& file, std::uint64_t start, std::uint64_t until) {
  auto& dives = *known_->dives;
  ScanEnd scan = ScanRecords(file, start, until, [&](const std::uint8_t* record) {
    std::optional<RememberedDive>& dive = dives[KeyInRecord(record)];
    if (record[0] == Remembered) dive = WhatRecordSays(record);
    else dive.reset();
  });
  if (scan.damaged > 0) Warn(Damaged(StoreFile(), scan.damaged));
  // A pass that met no record keeps the last one known.
  if (scan.lastAt == 0) {
    scan.lastAt = known_->read.lastAt;
    scan.last = known_->read.last;
  }
  known_->store = file.Identity();
  known_->read = scan;
}

void RepairMemory::Record(std::span<const std::pair<DiveKey, std::uint8_t>> written,
                          std::span<const DiveKey> forgotten) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  Record(written, forgotten, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void RepairMemory::Record(std::span<const std::pair<DiveKey, std::uint8_t>> written,
                          std::span<const DiveKey> forgotten, std::int64_t when) {
  if ((written.empty() && forgotten.empty()) || folder_.empty() || unusable_) return;
  const std::vector<std::uint8_t> batch = EncodedBatch(written, forgotten, when);
  const std::filesystem::path store = StoreFile();
  std::string step = "cannot open the folder " + NameOf(folder_);
  try {
    std::unique_ptr<platform::StateFolder> folder;
    try {
      folder = std::make_unique<platform::StateFolder>(folder_, false);
    } catch (const platform::NoSuchFile&) {
      // The first repair remembered, or the folder went since (a user emptied it).
      step = "cannot make the folder " + NameOf(folder_);
      folder = std::make_unique<platform::StateFolder>(folder_, true);
    }
    step = "cannot lock " + NameOf(LockFile());
    const platform::FolderLock lock(*folder, LockName, platform::FolderLock::Exclusive);
    step = "cannot write " + NameOf(store);
    auto file =
        std::make_unique<platform::StateFile>(*folder, StoreName, platform::StateFile::Append);
    const std::uint64_t size = file->SizeWhenOpened();
    if (size == 0) {
      file->Write(batch);
      ToSync(std::move(folder), std::move(file));
      return;
    }
    step = "cannot read " + NameOf(store);
    // The store a lookup read is ours: its header is not read again.
    std::array<std::uint8_t, StoreHeaderSize> found;
    const HeaderFacts facts =
        known_ && file->Identity() == known_->store
            ? HeaderFacts{HeaderFacts::Ours}
            : ReadHeader(std::span(found).first(ReadHeaderBytes(*file, found)));
    if (facts.kind == HeaderFacts::Foreign || facts.kind == HeaderFacts::OtherVersion) {
      Warn(NotOurs(store, facts));
      unusable_ = true;
      return;
    }
    const std::span<const std::uint8_t> records = std::span(batch).subspan(StoreHeaderSize);
    // By bytes, not records: stray bytes (a write cut off) shift what follows them, and a
    // record appended to end past the bound would never be read.
    if (facts.kind == HeaderFacts::Ours && size + records.size() <= Bound(capacity_)) {
      step = "cannot write " + NameOf(store);
      file->Write(records);
      ToSync(std::move(folder), std::move(file));
      return;
    }
    // A store of our own to rotate, or the start of one whose first write was cut off.
    std::vector<std::uint8_t> old;
    if (facts.kind == HeaderFacts::Ours) {
      file->ReadFrom(StoreHeaderSize);
      const ScanEnd scan = ScanRecords(
          *file, StoreHeaderSize, Readable(*file),
          [&](const std::uint8_t* record) { old.insert(old.end(), record, record + RecordSize); });
      if (scan.damaged > 0) Warn(Damaged(store, scan.damaged));
    }
    file.reset();
    step = "cannot replace " + NameOf(store) + " with " + NameOf(folder_ / RotationName);
    platform::ReplaceStateFile(*folder, StoreName, RotationName, Rotated(old, records, capacity_));
    // The new store, on the disk, holds every record appended before: nothing is left to sync.
    unsynced_.reset();
  } catch (const platform::NotPrivate& why) {
    Warn(NotPrivateFolder(folder_, why.what()));
    unusable_ = true;
  } catch (const std::exception& error) {
    Warn(NotRemembered(step, error.what()));
  }
}

void RepairMemory::ToSync(std::unique_ptr<platform::StateFolder> folder,
                          std::unique_ptr<platform::StateFile> file) {
  if (!platform::SyncedLaterWhileOpen) {
    file->Sync();
    if (file->Made()) folder->Sync();
    return;
  }
  // Only the newest file needs syncing: a store put in place of an older one since (another
  // program's rotation) was synced by that program with the records appended before.
  const bool folderToo = file->Made() || (unsynced_ && unsynced_->folderToo);
  unsynced_ = std::make_unique<Unsynced>(Unsynced{std::move(folder), std::move(file), folderToo});
}

void RepairMemory::Sync() {
  if (!unsynced_) return;
  const std::unique_ptr<Unsynced> pending = std::move(unsynced_);
  try {
    pending->file->Sync();
    if (pending->folderToo) pending->folder->Sync();
    syncFailure_.reset();
  } catch (const std::exception& error) {
    syncFailure_ = NotRemembered("cannot sync " + NameOf(StoreFile()), error.what());
    Warn(*syncFailure_);
  }
}

// How much of the store is read: no more than a store of this capacity holds, so that a
// huge damaged file costs no more than a full store; the rest is warned of.
std::uint64_t RepairMemory::Readable(platform::StateFile& file) {
  const std::uint64_t bound = Bound(capacity_);
  if (file.SizeWhenOpened() <= bound) return file.SizeWhenOpened();
  Warn(TooLong(StoreFile(), file.SizeWhenOpened(), bound));
  return bound;
}
