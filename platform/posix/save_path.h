// The file a save writes, on the POSIX calls: the name is resolved to the regular file that
// is finally replaced (links followed one by one, at most as many as the system follows),
// the new content goes into a temporary file in that file's folder, and only Commit() puts
// it in the old file's place. Names are bytes, used exactly as given; the folder is held by
// one descriptor, so no path is ever too long to reach it again. Toolkit-free.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/descriptor.h"
#include "platform/posix/file_state.h"
#include "platform/posix/signal_cleanup.h"
#include "platform/save_protocol.h"

namespace platform {

// Links after which a name counts as a loop: what Linux follows in one path.
inline constexpr int MostLinksFollowed = 40;

// A name of our own in a folder, removed when the object goes unless Released(), and listed
// for removal by the signal handler meanwhile. The folder's descriptor must outlive it.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName();
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Takes over a file that was just made under `name` in `folder`, listed by `listing`
  // since before it was made, so that no signal ever finds it there unlisted.
  void Adopt(int folder, std::string name, RemovedOnSignal listing);
  // The file has been renamed away: the name is no longer ours.
  void Released();
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }

 private:
  int folder_ = -1;
  std::string name_;
  RemovedOnSignal listed_;
};

class ReplacingFile {
 public:
  // Resolves the name, locks the file finally replaced and creates the temporary file.
  // Throws FileError, with the reason a user reads, when the final file may not be replaced
  // (read-only, not writable by us, not a regular file, a folder, too many links), is held
  // by another repair, or the temporary file cannot be made; nothing is changed then.
  // `lockedSource` is a file this process holds locked already (the source it reads): when
  // it is the file replaced, that lock serves, as a second lock on it would be refused.
  // `backup`: a backup will be asked for, so what it needs is checked and set aside now.
  ReplacingFile(const std::filesystem::path& name, const std::optional<FileState>& lockedSource,
                bool backup = false);
  // Without Commit(): the temporary file goes, every other file stays as it was.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Sets room aside for `size` bytes where the file system can (a hint; failures ignored).
  void Reserve(std::uint64_t size);
  // Writes all of `data` or throws FileError.
  void Write(const std::uint8_t* data, std::size_t size);

  // The save's protocol (platform/save_protocol.h) over this side's primitives.
  std::optional<std::string> Commit(bool keepBackup,
                                    const std::function<void(bool inPlace)>& checkSource);
  // What did not stop the save but the user should hear of.
  const std::vector<std::string>& Notes() const { return notes_; }

  // The same commit in steps, for a group of saves (SaveGroup): Prepare() makes the new file
  // what it will be and starts its writeback without waiting for it; then Sync(), then
  // Place() checks and renames it; then SyncFolder(), once for all the group's files in one
  // folder (FolderIdentity: the same for every name of one folder).
  void Prepare();
  void Place(bool keepBackup, const std::function<void(bool inPlace)>& checkSource);
  std::pair<std::uint64_t, std::uint64_t> FolderIdentity() const;

  // The save's primitives, which CommitSave calls in its order (platform/save_protocol.h).
  std::optional<FileState> TargetNow() const;
  void Cut();
  void TakeOver(const FileState& replaced);
  void Sync();
  void KeepBackup(const FileState& replaced);
  std::string BackupName() const { return leaf_ + "~"; }
  void Name();
  void Rename();
  std::optional<std::string> SyncFolder();

 private:
  // The hash of the target's bytes as they are now; nothing where it cannot be read.
  std::optional<ContentHash> ContentNow() const;

  // Declared in this order so that they go in the reverse one: the new file is closed, then
  // its name removed, then the lock let go, then the folder closed.
  Descriptor folder_;                  // the folder of the file finally replaced
  bool folderSyncable_ = true;         // false when the folder could be searched, not read
  std::string leaf_;                   // that file's name in the folder
  std::optional<FileState> replaced_;  // the file being replaced, if there is one
  bool sourceIsTarget_ = false;        // the file replaced is the source, locked already
  bool compareContent_ = false;        // the target's times cannot tell: its bytes are compared
  Descriptor lock_;                    // holds the replaced file's lock, where it is ours
  TemporaryName name_;                 // the new file's name, once it has one
  Descriptor file_;                    // the new content
  bool unnamed_ = false;               // created without a name (O_TMPFILE), not yet linked
  Descriptor unnamedPath_;             // names the unnamed file, for its link
  Descriptor spares_[2];               // held for a backup copy
  std::uint64_t written_ = 0;
  std::uint64_t reserved_ = 0;       // room set aside, perhaps past what is written
  std::uint64_t writebackFrom_ = 0;  // where the range not yet handed to writeback starts
  std::vector<std::string> notes_;
};

}  // namespace platform
