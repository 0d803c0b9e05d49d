// The repair memory: which dives this program changed, per user, so that a repaired log is
// never silently repaired back. Toolkit-free; the command line and both windows share it.
//
// A dive is known by its key, a 128-bit hash of the facts that identify it and that no later
// edit of its notes changes (KeyOfDive). The memory keeps, per key, the code the repair wrote
// and when. It lives in one small file in the user's state folder
// (platform/state_folder.h) and is never a reason for a repair to fail: whatever goes wrong
// with it (a file where its folder should be, a folder it may not write, a damaged record,
// a format it does not know) becomes a warning a user reads, and the memory then simply
// knows less.
//
// The file: a 32-byte header line naming the format and its version, then records of 32
// bytes each, appended in the order they were made; the newest record of a key is what is
// remembered of it. Binary records of a fixed size rather than text lines, because a repair
// reads the whole file once before it writes: 32 bytes a record keep that pass within a
// fraction of a millisecond for the store at its bound, where hex lines would be twice the
// bytes and a parse each. Every record carries a check of its own, so a damaged one is
// found, skipped and the reading picks up at the next intact record.
//
// Two programs at once: every append and every rotation holds an exclusive lock on a lock
// file beside the store, every reading a shared one, and a repair's records go in one write.
// The store is bounded: when an append would take it past its capacity, the newest records
// (one per key) are rewritten with the new ones into a temporary file, which then replaces
// the store, all under the lock, so no record made meanwhile is lost; the new store is synced
// and its folder after the rename.
//
// A repair's records are made before the repaired log takes the old one's place, and are on
// the disk by then (Record, then Sync from the save's hook): a kill or a power cut at any
// moment never leaves a repaired log unremembered. An early record is safe: a record refuses
// only a dive that holds the very code it names, so the records of a repair whose rename
// then failed refuse nothing. A crash in the middle of an append at worst leaves a damaged
// end, which the next reading passes over. A store is read no further than its capacity's
// worth of records: a larger file (damage) costs no more than a full store.
//
// On POSIX the folder is used only where it is private (platform::StateFolder); elsewhere
// the repair goes on unremembered, with a warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dive_log/log_format.h"

namespace platform {
class StateFile;
class StateFolder;
}  // namespace platform

// What identifies a dive across edits of its notes. Equal keys are the same dive.
struct DiveKey {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const DiveKey&, const DiveKey&) = default;
};

// For hash containers of keys: the key is a hash already, so its first 8 bytes serve.
struct DiveKeyHash {
  std::size_t operator()(const DiveKey& key) const noexcept;
};

// The key of a dive: XXH3-128 over the fields that identify it, each in its file encoding
// (little-endian, in record order): dayNumber, minutesA, minutesB, hundredthsA, hundredthsB,
// hundredthsC, minutesC, hundredthsD, hundredthsE, diveNumber, profileLength and the first
// ProfileBytesInKey bytes of the profile (all of a shorter one). That is the date, the three
// times, the five measured values, the number and the depth profile: what the dive computer
// or the dive itself gave. Of the profile its length and its first half hour or so: with the
// date and times in the key, that much tells any two real dives apart, and the whole room of
// the largest logs' dives would make the keys 4 % of their repair.
// Left out, so that a dive stays the same dive when they change:
//   - the five texts: the diver's notes, edited at will after a repair;
//   - weather: the very code the repair changes;
//   - mark: rewritten with a fixed value on every save;
//   - altitudeClass, suit and the kind, purpose and alert flags: choices the diver makes
//     in the editor like the notes, as liable to be corrected later; with the profile and
//     the times in the key they add nothing to telling two dives apart;
//   - extra1 to extra6: values of no known meaning, which an editor may rewrite on a save.
// Nothing of the log (its name, its place in it) is in the key: a copy of the log under
// another name holds the same dives.
inline constexpr std::size_t ProfileBytesInKey = 256;
DiveKey KeyOfDive(const ponor& dive);

// What the memory holds of one dive.
struct RememberedDive {
  std::uint8_t code;  // the weather code the repair wrote
  std::int64_t when;  // when, in seconds since 1 January 1970 UTC
  friend bool operator==(const RememberedDive&, const RememberedDive&) = default;
};

class RepairMemory {
 public:
  // Records the store holds at most before a rotation makes room: 1 MB of file, which one
  // pass reads in about 0.2 ms. It holds the changed dives of a log of 32768 dives with code
  // 2 or 3, far more than any real diver's; a repair that changes more is remembered for the
  // newest that many.
  static constexpr std::size_t DefaultCapacity = std::size_t{1} << 15;

  // The memory in the user's state folder (platform::UserStateFolder). When there is none
  // (no home to put it in), a memory that remembers nothing, with the reason as a warning.
  // Never throws; touches no file.
  static RepairMemory OpenForUser();
  // The memory kept in `folder`, which is made (with its missing parents) by the first
  // Record. `capacity` (at least 1) bounds the records kept: a rotation keeps the newest
  // records, one per key and none forgotten, up to three quarters of it, then the new ones.
  // Never throws; touches no file.
  explicit RepairMemory(std::filesystem::path folder, std::size_t capacity = DefaultCapacity);
  RepairMemory(RepairMemory&&) noexcept;
  RepairMemory& operator=(RepairMemory&&) noexcept;
  ~RepairMemory();

  // For each key, what is remembered of it (its newest record), or nothing when it is not
  // remembered or was forgotten since. One pass over the store; a store that does not exist
  // yet remembers nothing, without a warning. From its second call on, the memory keeps an
  // index of the store and reads only what was appended to it since the last call (the
  // whole store again when another file took its place), so that a batch's logs do not
  // each read the whole store.
  std::vector<std::optional<RememberedDive>> Find(std::span<const DiveKey> keys);

  // Once a repair's new file is written, before it takes the old one's place: remembers each
  // of `written` (a key and the code written), and forgets each of `forgotten`, all as of
  // `when` (seconds since 1970 UTC; the overload without it takes the clock's). One write to
  // the store; nothing when both are empty. The write is made to last by Sync().
  //
  void Record(std::span<const std::pair<DiveKey, std::uint8_t>> written,
              std::span<const DiveKey> forgotten);
  void Record(std::span<const std::pair<DiveKey, std::uint8_t>> written,
              std::span<const DiveKey> forgotten, std::int64_t when);
  // Every record made so far on the disk: the store's appends synced, and its folder where an
  // append made the store. Nothing when there is nothing to sync; what fails is a warning.
  // A batch calls it once for all its logs' records. (On Windows each Record syncs its own.)
  void Sync();
  // The warning of the last Sync that had records to sync, when it failed: for every repair
  // whose records it was to sync (a batch's group shares one).
  const std::optional<std::string>& SyncFailure() const { return syncFailure_; }

  // What went wrong with the store so far, each a line a user reads: the file or folder,
  // what was tried, and the system's own reason. A line is given once however often it
  // happened.
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // The folder the memory is kept in; empty for a memory that has none.
  const std::filesystem::path& Folder() const { return folder_; }
  // The store itself and the lock file beside it, as named in warnings.
  std::filesystem::path StoreFile() const;
  std::filesystem::path LockFile() const;

 private:
  struct Known;
  struct Unsynced;

  RepairMemory();
  void Warn(std::string line);
  bool StillKnown(platform::StateFile& file, std::uint64_t size) const;
  std::uint64_t Readable(platform::StateFile& file);
  void ToSync(std::unique_ptr<platform::StateFolder> folder,
              std::unique_ptr<platform::StateFile> file);
  void Index(platform::StateFile& file, std::uint64_t start, std::uint64_t until);
  std::vector<std::optional<RememberedDive>> IndexAnswers(std::span<const DiveKey> keys) const;

  std::filesystem::path folder_;
  std::size_t capacity_ = DefaultCapacity;
  // The store cannot be used at all (its folder is no folder, it is of a format this
  // program does not know): said once, then left alone.
  bool unusable_ = false;
  std::vector<std::string> warnings_;
  std::unique_ptr<Known> known_;        // what the last Find read of the store
  std::unique_ptr<Unsynced> unsynced_;  // what Record appended since the last Sync
  std::optional<std::string> syncFailure_;
};
