// File identities on Windows: the volume serial number and the file index.
#include "platform/file_identity.h"

#include "platform/file_services.h"
#include "platform/win32/win32_files.h"

namespace platform {

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name) {
  if (name.empty()) return std::nullopt;
  try {
    DWORD error = ERROR_SUCCESS;
    const Handle file = OpenForAttributes(LongPathOf(name), error);
    if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
    return StateOf(file.get()).identity;
  } catch (const FileError&) {
    return std::nullopt;
  }
}

}  // namespace platform
