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
  // A folder is not Regular either, so it is tested first; otherwise the next line would refuse it
  // with the vaguer reason.
  if (file.kind == FileKind::Folder) throw FileError(FolderNotFile());
  if (file.kind != FileKind::Regular) throw FileError(NotARegularFile);
  if (file.readOnly) throw FileError(ReadOnlyFile);
}

// PlaceSave wraps a FileError from KeepBackup in this text and throws it again, so the save stops
// there.
std::string NoBackupReason(const std::string& backupName, const std::string& why) {
  return "no backup " + backupName + " can be made: " + why;
}

std::string WithoutLock(const std::string& reason) { return "made without a lock: " + reason; }

std::optional<std::string> OtherNamesNote(const FileState& replaced) {
  // The count includes the replaced name itself; returning below 2 also keeps the unsigned
  // subtraction from wrapping at 0.
  if (replaced.links < 2) return std::nullopt;
  const std::uint64_t others = replaced.links - 1;
  // With 3 links this reads "the other 2 keep", with 2 links "the other 1 keeps".
  return "the log has " + std::to_string(replaced.links) + " names; the other " +
         std::to_string(others) + (others == 1 ? " keeps" : " keep") + " the log as it was";
}

}  // namespace platform
