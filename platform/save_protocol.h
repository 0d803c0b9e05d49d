// The save's protocol, written once for every system: which checks come when, and what each
// buys. Each side's ReplacingFile (posix/save_path.h, win32/save_path.h) supplies only the
// primitives, on its own calls, as SavePrimitives. The order is the one that lets every check
// hold on both systems. Toolkit-free.
#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_services.h"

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

// The reason of a backup that cannot be made, said of the backup, not of the target, which
// the user would otherwise look at.
std::string NoBackupReason(const std::string& backupName, const std::string& why);

// The notes of a repair that goes on, the same on every side: the lock that the file
// system refused, and the other names of a replaced file, which keep the old content.
std::string WithoutLock(const std::string& reason);
std::optional<std::string> OtherNamesNote(const FileState& replaced);

// What one system supplies for a save, step by step, as members of its ReplacingFile; every
// step throws FileError on failure. A template, not an interface: the primitives are called
// directly, with nothing between the protocol and the system's calls.
//   TargetNow()     the file finally replaced as it is now, nothing when there is none; with
//                   its content where the times cannot tell a change and it is not the
//                   source (whose reader compares it)
//   Cut()           gives back room reserved past what was written
//   TakeOver(old)   gives the new file what the replaced one passes on (owner, permissions,
//                   ACL and extended attributes; attributes and creation time); what cannot
//                   be given is a note
//   Sync()          the new file's data and attributes on the disk
//   KeepBackup(old) keeps the replaced file's content as NAME~ beside it
//   BackupName()    the name of the backup, as the user reads it
//   Name()          gives the new file the name from which it is renamed (and closes it
//                   where that reports a late write failure)
//   Rename()        puts the new file in the target's place
//   SyncFolder()    makes the rename itself durable; the system's reason when it cannot
template <typename Side>
concept SavePrimitives = requires(Side& side, const Side& seen, const FileState& old) {
  { seen.TargetNow() } -> std::same_as<std::optional<FileState>>;
  side.Cut();
  side.TakeOver(old);
  side.Sync();
  side.KeepBackup(old);
  { seen.BackupName() } -> std::convertible_to<std::string>;
  side.Name();
  side.Rename();
  { side.SyncFolder() } -> std::same_as<std::optional<std::string>>;
};

// What a save found at its start.
struct SavePlan {
  std::optional<FileState> replaced;  // the file finally replaced, if there is one
  bool sourceIsTarget = false;        // in place: the source is the file replaced
  bool keepBackup = false;
};

namespace save_steps {

// What another program did to the file to be replaced since the save began is kept: its
// save is not silently replaced by this one. `expected` is the file as this save last saw
// it; `contentOnly` leaves the change time aside, which this save's own backup link moved.
template <typename Side>
FileState CheckTarget(const Side& side, const std::optional<FileState>& expected,
                      bool contentOnly) {
  const std::optional<FileState> now = side.TargetNow();
  if (now.has_value() != expected.has_value()) throw FileError(ChangedMeanwhile);
  if (!now) return {};
  if (!(contentOnly ? now->SameContent(*expected) : now->Unchanged(*expected)))
    throw FileError(ChangedMeanwhile);
  CheckMayBeReplaced(*now);
  return *now;
}

}  // namespace save_steps

// A save's commit comes in three steps, so that a batch can take each step for many files
// before the next (SaveGroup, file_services.h): BeginSave, the new file's Sync(), PlaceSave;
// then SyncFolder(). CommitSave runs them for one file.

// The new file made what it will be on the disk, before its sync.
template <SavePrimitives Side>
void BeginSave(Side& side, const SavePlan& plan) {
  // Cut: room reserved past the end goes back, and the file holds exactly what was written.
  side.Cut();
  // The replaced file's owner, permissions, ACL and attributes, before the sync, so that
  // they reach the disk with the data: a repair never widens who may read or write a log.
  if (plan.replaced) side.TakeOver(*plan.replaced);
}

// Once the new file is synced: every check, the backup, and the rename. `checkSource` throws
// when what the content was made from has changed; it is told whether that is the file
// replaced, whose state the target's checks compare already. Throws FileError, the target
// whole (a backup already made stays).
template <SavePrimitives Side>
void PlaceSave(Side& side, const SavePlan& plan,
               const std::function<void(bool inPlace)>& checkSource) {
  std::optional<FileState> expected = plan.replaced;
  // The sync is the long wait. The target checked before the backup: a file changed, made
  // read-only or (Windows) held by a program that forbids its removal is refused before
  // the user's older NAME~ is replaced by a backup for nothing.
  save_steps::CheckTarget(side, expected, false);
  // What the content was made from, compared after the long wait, and before the backup
  // too. In place, the source is the file replaced, whose state the target's checks compare
  // (what another program saved over it is kept as that program's save, a write failure);
  // only where the file system's times cannot tell is its content compared here, and that
  // comparison alone sees a save of the same size there: it too comes before the backup.
  if (checkSource) checkSource(plan.sourceIsTarget);
  if (plan.keepBackup && expected) {
    try {
      side.KeepBackup(*expected);
    } catch (const FileError& failure) {
      throw FileError(NoBackupReason(side.BackupName(), failure.what()));
    }
    // The check after the backup: another program's save between the first check and the
    // backup's link is refused, not kept as NAME~ alone. The link moved the change time,
    // and only it; from here on the file is expected as it is now. A backup copied where
    // there are no links took as long as its reading: the source is compared once more.
    expected = save_steps::CheckTarget(side, expected, true);
    if (checkSource) checkSource(plan.sourceIsTarget);
  }
  // Everything that can fail but the last check comes before the new file has its name,
  // so that the name lives only from here to the rename.
  side.Name();
  // The last check, after the naming, which may wait for the file system's journal: only
  // the rename follows, a few microseconds in which another program's own rename could
  // still come first, which no check can see.
  save_steps::CheckTarget(side, expected, false);
  // The rename: the old content or the new, never a mix, and no moment without the file.
  side.Rename();
}

// Runs a save's commit over one system's primitives: everything is checked before the
// rename, and once the new file is in place nothing undoes the save. Throws FileError as
// PlaceSave does; gives back the reason when the folder could not be synced.
template <SavePrimitives Side>
std::optional<std::string> CommitSave(Side& side, const SavePlan& plan,
                                      const std::function<void(bool inPlace)>& checkSource) {
  BeginSave(side, plan);
  // Sync: a power cut after the rename never leaves an empty or partial log.
  side.Sync();
  PlaceSave(side, plan, checkSource);
  // The new file is in place: from here on nothing undoes the save. The folder synced so
  // that the rename itself survives a power cut; where it cannot be, the reason says so.
  return side.SyncFolder();
}

}  // namespace platform
