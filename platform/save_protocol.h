// The save's protocol, written once for every system: which checks come when, and what each
// buys. Each side's ReplacingFile (posix/save_path.h, win32/save_path.h) supplies only the
// primitives, on its own calls, as SavePrimitives. The order is the one that lets every check
// hold on both systems. Toolkit-free.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace platform {

// The reasons of the program's own refusals, the same on every side.
inline constexpr const char* NotARegularFile = "not a regular file";
inline constexpr const char* ReadOnlyFile = "read-only file";
// A folder where a file belongs: the system's own words where it has them (POSIX:
// strerror(EISDIR)); Windows says only "Access is denied", so plain words there.
std::string FolderNotFile();

// Refuses, with the reason a user reads, a file that a save must never replace: a folder,
// a device, a pipe or a socket, or a file nobody may write (for root too: replacing it
// would ignore the user's protection). Called at the start and again before the rename.
void CheckMayBeReplaced(const FileState& file);  // throws FileError

// The notes of a repair that goes on, the same on every side: the lock that the file
// system refused, and the other names of a replaced file, which keep the old content.
std::string WithoutLock(const std::string& reason);
std::optional<std::string> OtherNamesNote(const FileState& replaced);

// What one system does for a save, step by step; every step throws FileError on failure.
class SavePrimitives {
 public:
  // The file finally replaced as it is now, nothing when there is none of its name.
  virtual std::optional<FileState> TargetNow() const = 0;
  // Gives back room reserved past what was written.
  virtual void Cut() = 0;
  // Gives the new file what the replaced one passes on (owner, permissions, ACL and
  // extended attributes; attributes and creation time); what cannot be given is a note.
  virtual void TakeOver(const FileState& replaced) = 0;
  // Data and attributes of the new file on the disk.
  virtual void Sync() = 0;
  // Keeps the replaced file's content as NAME~ beside it.
  virtual void KeepBackup(const FileState& replaced) = 0;
  // The name of the backup, as the user reads it.
  virtual std::string BackupName() const = 0;
  // Gives the new file the name from which it is renamed (and closes it where that
  // reports a late write failure).
  virtual void Name() = 0;
  // Puts the new file in the target's place.
  virtual void Rename() = 0;
  // Makes the rename itself durable; the system's reason when it cannot.
  virtual std::optional<std::string> SyncFolder() = 0;

 protected:
  ~SavePrimitives() = default;
};

// What a save found at its start.
struct SavePlan {
  std::optional<FileState> replaced;  // the file finally replaced, if there is one
  bool sourceIsTarget = false;        // in place: the source is the file replaced
  bool keepBackup = false;
};

// Runs a save's commit over one system's primitives: everything is checked before the
// rename, and once the new file is in place nothing undoes the save. `checkSource` throws
// when what the content was made from has changed. Throws FileError, the target whole (a
// backup already made stays); gives back the reason when the folder could not be synced.
std::optional<std::string> CommitSave(SavePrimitives& side, const SavePlan& plan,
                                      const std::function<void()>& checkSource);

}  // namespace platform
