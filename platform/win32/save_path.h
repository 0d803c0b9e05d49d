// The file a save writes, on the Win32 calls. The target's name is followed through every
// link and junction to the file finally replaced; the new content goes into a file of our
// own in that file's folder, opened without sharing and marked for deletion from the start,
// so that a killed process, a closed console or a failed save leaves nothing behind; only
// Commit() takes the mark off and renames the file over the old one by its handle. The
// rules are checked here, not left to the system's calls (wine's replace and move calls
// ignore the read-only attribute, and its replace is not atomic). Names are UTF-16, long
// (\\?\) throughout. Toolkit-free.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/save_protocol.h"
#include "platform/win32/win32_files.h"

namespace platform {

// An open file whose name is marked for deletion: the system removes it when the handle
// closes, however the process ends, unless MoveOver() has put it in another file's place.
class PendingFile {
 public:
  // Creates a new, empty file of a fresh name of our own in `folder`, opened for writing,
  // shared with nobody.
  static PendingFile CreateIn(const std::wstring& folder);
  // A second name of `existing`, made in its folder (a hard link). Empty, with the error
  // in `error`, where the file system refuses it.
  static std::optional<PendingFile> LinkTo(const std::wstring& existing, DWORD& error);

  PendingFile(PendingFile&&) noexcept = default;
  PendingFile& operator=(PendingFile&&) noexcept = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  HANDLE get() const { return file_.get(); }
  const std::wstring& name() const { return name_; }

  // Takes the mark off and renames the file to `target`, replacing a file of that name.
  // Where the system can replace a file that is open (a rename of POSIX semantics: Windows
  // 10 on NTFS), handles that hold the target, shared for removal, may stay open; elsewhere
  // (FAT, older Windows, wine) `letGo` closes them just before a plain rename. If the
  // rename fails the mark is put back and FileError thrown. Console events wait.
  void MoveOver(const std::wstring& target, const std::function<void()>& letGo = {});

 private:
  PendingFile(Handle file, std::wstring name) : file_(std::move(file)), name_(std::move(name)) {}
  Handle file_;
  std::wstring name_;
};

class ReplacingFile {
 public:
  // Resolves the name, locks the file finally replaced (LockOrFail) and creates the new
  // file. Throws FileError with the reason a user reads when the final file may not be
  // replaced (read-only, a folder, no disk file, held by another repair) or the new file
  // cannot be made (a missing folder); nothing is changed then. `lockedSource` is the
  // handle by which this process reads, and locks, what the new content is made from:
  // when that is the file replaced, its lock serves (a second one would be refused), and
  // the handle is closed for the rename where the system cannot rename over it.
  // `backup`: a backup will be asked for, so a name for it that cannot be is refused now.
  explicit ReplacingFile(const std::filesystem::path& name, Handle* lockedSource = nullptr,
                         bool backup = false);
  ~ReplacingFile() = default;  // without Commit(): the new file goes with its handle
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Would set room aside for `size` bytes; a hint, which this side does not give yet.
  void Reserve(std::uint64_t size);
  // Writes all of `data` or throws FileError.
  void Write(const std::uint8_t* data, std::size_t size);

  // The save's protocol (platform/save_protocol.h) over this side's primitives. Windows
  // has no folder to sync afterwards: the result is always empty.
  std::optional<std::string> Commit(bool keepBackup,
                                    const std::function<void(bool inPlace)>& checkSource = {});
  // What did not stop the save but the user should hear of.
  const std::vector<std::string>& Notes() const { return notes_; }

  // The save's primitives, which CommitSave calls in its order (platform/save_protocol.h).
  std::optional<FileState> TargetNow() const;
  void Cut() {}  // nothing is reserved
  void TakeOver(const FileState& replaced);
  void Sync();
  void KeepBackup(const FileState& replaced);
  std::string BackupName() const;
  void Name() {}  // the pending file has its name from the start
  void Rename();
  std::optional<std::string> SyncFolder() { return std::nullopt; }

 private:
  // Declared in this order so that they go in the reverse one: the new file goes first,
  // then the lock on the file replaced.
  std::wstring final_;                 // the file finally replaced, or to be created
  std::optional<FileState> replaced_;  // that file as found at the start, if it exists
  Handle lock_;                        // holds that file's lock, where it is not the source's
  Handle* source_ = nullptr;           // the source's handle, when it is the file replaced
  std::optional<PendingFile> file_;    // the new content
  std::vector<std::string> notes_;
};

}  // namespace platform
