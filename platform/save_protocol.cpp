// The save's protocol over one system's primitives (see save_protocol.h).
#include "platform/save_protocol.h"

#include <string_view>

#include "platform/file_services.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#endif

namespace platform {

std::string FolderNotFile() {
#ifdef _WIN32
  return "a folder, not a file";
#else
  return std::strerror(EISDIR);
#endif
}

void CheckMayBeReplaced(const FileState& file) {
  if (file.kind == FileKind::Folder) throw FileError(FolderNotFile());
  if (file.kind != FileKind::Regular) throw FileError(NotARegularFile);
  if (file.readOnly) throw FileError(ReadOnlyFile);
}

std::string WithoutLock(const std::string& reason) { return "made without a lock: " + reason; }

std::optional<std::string> OtherNamesNote(const FileState& replaced) {
  if (replaced.links < 2) return std::nullopt;
  const std::uint64_t others = replaced.links - 1;
  return "the log has " + std::to_string(replaced.links) + " names; the other " +
         std::to_string(others) + (others == 1 ? " keeps" : " keep") + " the log as it was";
}

namespace {

// What another program did to the file to be replaced since the save began is kept: its
// save is not silently replaced by this one. `expected` is the file as this save last saw
// it; `contentOnly` leaves the change time aside, which this save's own backup link moved.
FileState CheckTarget(const SavePrimitives& side, const std::optional<FileState>& expected,
                      bool contentOnly) {
  const std::optional<FileState> now = side.TargetNow();
  if (now.has_value() != expected.has_value()) throw FileError(ChangedMeanwhile);
  if (!now) return {};
  if (!(contentOnly ? now->SameContent(*expected) : now->Unchanged(*expected)))
    throw FileError(ChangedMeanwhile);
  CheckMayBeReplaced(*now);
  return *now;
}

}  // namespace

std::optional<std::string> CommitSave(SavePrimitives& side, const SavePlan& plan,
                                      const std::function<void()>& checkSource) {
  std::optional<FileState> expected = plan.replaced;
  // Cut: room reserved past the end goes back, and the file holds exactly what was written.
  side.Cut();
  // The replaced file's owner, permissions, ACL and attributes, before the sync, so that
  // they reach the disk with the data: a repair never widens who may read or write a log.
  if (expected) side.TakeOver(*expected);
  // Sync: a power cut after the rename never leaves an empty or partial log.
  side.Sync();
  // The sync is the long wait. The target checked before the backup: a file changed, made
  // read-only or (Windows) held by a program that forbids its removal is refused before
  // the user's older NAME~ is replaced by a backup for nothing.
  CheckTarget(side, expected, false);
  if (plan.keepBackup && expected) {
    // Said of the backup, not of the target, which the user would otherwise look at.
    try {
      side.KeepBackup(*expected);
    } catch (const FileError& failure) {
      throw FileError("no backup " + side.BackupName() + " can be made: " + failure.what());
    }
    // The check after the backup: another program's save between the first check and the
    // backup's link is refused, not kept as NAME~ alone. The link moved the change time,
    // and only it; from here on the file is expected as it is now.
    expected = CheckTarget(side, expected, true);
  }
  // What the content was made from, compared after the long wait. In place, the source is
  // the file replaced, whose checks say it all: what another program saved over it is kept
  // as that program's save, a write failure.
  if (!plan.sourceIsTarget && checkSource) checkSource();
  // Everything that can fail but the last check comes before the new file has its name,
  // so that the name lives only from here to the rename.
  side.Name();
  // The last check, after the naming, which may wait for the file system's journal: only
  // the rename follows, a few microseconds in which another program's own rename could
  // still come first, which no check can see.
  CheckTarget(side, expected, false);
  // The rename: the old content or the new, never a mix, and no moment without the file.
  side.Rename();
  // The new file is in place: from here on nothing undoes the save. The folder synced so
  // that the rename itself survives a power cut; where it cannot be, the reason says so.
  return side.SyncFolder();
}

}  // namespace platform
