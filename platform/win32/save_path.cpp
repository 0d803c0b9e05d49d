// The save path on Win32: a delete-pending file of our own beside the target, renamed over
// it by its handle once every byte is on the disk.
#include "platform/win32/save_path.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/file_services.h"
#include "platform/win32/console_events.h"

namespace platform {
namespace {

// The most UTF-16 units one name in a folder may have (NTFS, FAT and exFAT alike).
constexpr std::size_t LongestLeaf = 255;

// Attributes a replaced file passes on: what the user or a program set on purpose.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A short name of our own for a file beside the target: ".weather-fix-" and six letters
// or digits. Uniqueness comes from creating it exclusively, and another try when taken.
std::wstring TemporaryNameCandidate() {
  static constexpr wchar_t Alphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  std::uint64_t mix = static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^
                      (std::uint64_t{::GetCurrentProcessId()} << 32) ^ ++counter;
  std::wstring name = L".weather-fix-";
  for (int i = 0; i < 6; ++i) {
    mix ^= mix >> 29;
    mix *= 0xBF58476D1CE4E5B9ull;
    name.push_back(Alphabet[(mix >> 40) % (std::size(Alphabet) - 1)]);
  }
  return name;
}

std::wstring InFolder(const std::wstring& folder, const std::wstring& leaf) {
  return !folder.empty() && folder.back() == L'\\' ? folder + leaf : folder + L'\\' + leaf;
}

// The delete mark of an open file, which needs DELETE access.
bool MarkForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Gives `file` the attributes and creation time that `old` passes on.
void TakeOverFacts(HANDLE file, const FileState& old) {
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.CreationTime.QuadPart = static_cast<LONGLONG>(old.created);
  const DWORD kept = old.attributes & KeptAttributes;
  basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) FailWithLastError();
}

void WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD step = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    DWORD wrote = 0;
    if (!::WriteFile(file, data, step, &wrote, nullptr)) FailWithLastError();
    if (wrote == 0) FailWithError(ERROR_DISK_FULL);
    data += wrote;
    size -= wrote;
  }
}

// Errors that say the file system cannot give a file a second name (FAT, some shares).
bool NoHardLinksHere(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED;
}

}  // namespace

// --- the pending file ----------------------------------------------------------------

PendingFile PendingFile::CreateIn(const std::wstring& folder) {
  for (int attempt = 0;; ++attempt) {
    std::wstring name = InFolder(folder, TemporaryNameCandidate());
    // Between the creation and the mark a console event waits; only a kill in that
    // instant leaves the empty file.
    ConsoleEventsHeld held;
    Handle file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD error = ::GetLastError();
      if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      FailWithError(error);
    }
    if (!MarkForDeletion(file.get(), true)) {
      const DWORD error = ::GetLastError();
      // Closed first: opened without sharing, it could not be deleted by name.
      file.Close();
      ::DeleteFileW(name.c_str());
      FailWithError(error);
    }
    return PendingFile(std::move(file), std::move(name));
  }
}

std::optional<PendingFile> PendingFile::LinkTo(const std::wstring& existing, DWORD& error) {
  const std::wstring folder = FolderOf(existing);
  for (int attempt = 0;; ++attempt) {
    std::wstring name = InFolder(folder, TemporaryNameCandidate());
    ConsoleEventsHeld held;  // as in CreateIn: the name is marked before an event ends us
    if (!::CreateHardLinkW(name.c_str(), existing.c_str(), nullptr)) {
      error = ::GetLastError();
      if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      return std::nullopt;
    }
    Handle link(::CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    if (!link || !MarkForDeletion(link.get(), true)) {
      error = ::GetLastError();
      link.Close();
      ::DeleteFileW(name.c_str());
      FailWithError(error);
    }
    error = ERROR_SUCCESS;
    return PendingFile(std::move(link), std::move(name));
  }
}

namespace {

// FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS (Windows 10 1607
// on): the name is replaced even while the old file is open, and its handles go on
// reaching the old file.
constexpr DWORD ReplaceOpenFile = 0x1 | 0x2;
// FileRenameInfoEx, which the headers name only for a Windows 10 build.
constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A rename of the file `file` to `target`, replacing a file of that name; `flags` as
// FILE_RENAME_INFO_EX takes them, or none for the plain FileRenameInfo.
bool RenameByHandle(HANDLE file, const std::wstring& target, std::optional<DWORD> flags) {
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The same layout for both: the flags share their place with ReplaceIfExists.
  if (flags) {
    std::memcpy(buffer.data(), &*flags, sizeof *flags);
  } else {
    rename->ReplaceIfExists = TRUE;
  }
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, target.data(), nameBytes);
  return ::SetFileInformationByHandle(file, flags ? RenameInfoEx : FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

void PendingFile::MoveOver(const std::wstring& target, const std::function<void()>& letGo) {
  ConsoleEventsHeld held;
  // A file marked for deletion cannot be renamed; from here to the rename a kill would
  // leave it under our name, which is why the step is this short.
  if (!MarkForDeletion(file_.get(), false)) FailWithLastError();
  // Where the system cannot replace an open file (it refuses the class, or the flag), the
  // handles that hold the target go first: for the microseconds to the rename, another
  // repair could take the lock (and would then fail at its own rename).
  bool moved = RenameByHandle(file_.get(), target, ReplaceOpenFile);
  if (!moved) {
    if (letGo) letGo();
    moved = RenameByHandle(file_.get(), target, std::nullopt);
  }
  if (!moved) {
    const DWORD error = ::GetLastError();
    MarkForDeletion(file_.get(), true);
    FailWithError(error);
  }
  name_ = target;
}

// --- the replacing file --------------------------------------------------------------

ReplacingFile::ReplacingFile(const std::filesystem::path& name, Handle* lockedSource, bool backup) {
  if (name.empty()) FailWithError(ERROR_PATH_NOT_FOUND);
  const std::wstring given = LongPathOf(name);
  DWORD error = ERROR_SUCCESS;
  if (Handle existing = OpenForAttributes(given, error)) {
    // A device or a pipe has no file state either.
    if (::GetFileType(existing.get()) != FILE_TYPE_DISK) throw FileError(NotARegularFile);
    const FileState state = StateOf(existing.get());
    CheckMayBeReplaced(state);
    final_ = FinalNameOf(existing.get(), given);
    replaced_ = state;
    // Held until this object goes (or the rename): a second repair of the file fails at
    // once. In place, the source's lock serves. A file that another program holds without
    // letting others read it goes unlocked; the check before the rename refuses it then.
    if (lockedSource != nullptr && *lockedSource && StateOf(lockedSource->get()).SameFile(state)) {
      source_ = lockedSource;
    } else {
      lock_ = Handle(::CreateFileW(final_.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
      if (lock_) {
        if (auto note = LockOrFail(lock_.get())) notes_.push_back(*note);
      }
    }
    if (auto note = OtherNamesNote(state)) notes_.push_back(*note);
    // A backup name that is a folder, or longer than a name may be, is known now: refused
    // before the log is written.
    if (backup) {
      if (LeafOf(final_).size() + 1 > LongestLeaf)
        throw FileError(NoBackupReason(BackupName(), ReasonOf(ERROR_FILENAME_EXCED_RANGE)));
      if (Handle taken = OpenForAttributes(final_ + L"~", error)) {
        if (StateOf(taken.get()).kind == FileKind::Folder)
          throw FileError(NoBackupReason(BackupName(), FolderNotFile()));
      }
    }
  } else if (error == ERROR_FILE_NOT_FOUND) {
    // A link that leads nowhere is not a file to create in the link's place.
    if (::GetFileAttributesW(given.c_str()) != INVALID_FILE_ATTRIBUTES) FailWithError(error);
    Handle folder = OpenForAttributes(FolderOf(given), error);
    if (!folder) FailWithError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
    if (StateOf(folder.get()).kind != FileKind::Folder) FailWithError(ERROR_PATH_NOT_FOUND);
    final_ = InFolder(FinalNameOf(folder.get(), FolderOf(given)), LeafOf(given));
  } else {
    FailWithError(error);
  }
  file_ = PendingFile::CreateIn(FolderOf(final_));
}

// Wine 8 refuses the system's reservation (FileAllocationInfo: "not implemented"), so its
// worth cannot be measured here, nor the cut back to what was written tried: until it can,
// the file system finds the room as the writes come.
void ReplacingFile::Reserve(std::uint64_t) {}

void ReplacingFile::Write(const std::uint8_t* data, std::size_t size) {
  WriteAll(file_->get(), data, size);
}

std::optional<FileState> ReplacingFile::TargetNow() const {
  // Asking for the right to remove the file shows a program that holds it open and
  // forbids that, before anything is renamed.
  Handle now(::CreateFileW(final_.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (now) return StateOf(now.get());
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
  // Made meanwhile, and held by the program that made it.
  if (!replaced_ && ::GetFileAttributesW(final_.c_str()) != INVALID_FILE_ATTRIBUTES)
    throw FileError(ChangedMeanwhile);
  FailWithError(error);
}

void ReplacingFile::TakeOver(const FileState& replaced) { TakeOverFacts(file_->get(), replaced); }

void ReplacingFile::Sync() {
  if (!::FlushFileBuffers(file_->get())) FailWithLastError();
}

std::string ReplacingFile::BackupName() const { return Utf8FromWide(LeafOf(final_)) + "~"; }

void ReplacingFile::KeepBackup(const FileState& replaced) {
  const std::wstring backupName = final_ + L"~";
  // NAME~ may already be another name of the old file, holding the old content as it is.
  DWORD error = ERROR_SUCCESS;
  if (Handle existing = OpenForAttributes(backupName, error)) {
    if (StateOf(existing.get()).SameFile(replaced)) return;
  }
  // A second name for the old file: nothing is copied, and the old file is whole under both.
  std::optional<PendingFile> backup = PendingFile::LinkTo(final_, error);
  if (!backup && !NoHardLinksHere(error)) FailWithError(error);
  if (!backup) {
    // Where a file cannot have two names: a flushed copy with the old file's attributes.
    Handle old(::CreateFileW(final_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!old) FailWithLastError();
    backup = PendingFile::CreateIn(FolderOf(final_));
    std::vector<std::uint8_t> block(BufferSize);
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(old.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
        FailWithLastError();
      if (got == 0) break;
      WriteAll(backup->get(), block.data(), got);
    }
    TakeOverFacts(backup->get(), replaced);
    if (!::FlushFileBuffers(backup->get())) FailWithLastError();
  }
  backup->MoveOver(backupName);
}

void ReplacingFile::Rename() {
  file_->MoveOver(final_, [this] {
    lock_.Close();
    if (source_ != nullptr) source_->Close();
  });
}

std::optional<std::string> ReplacingFile::Commit(
    bool keepBackup, const std::function<void(bool inPlace)>& checkSource) {
  return CommitSave(*this, {replaced_, source_ != nullptr, keepBackup}, checkSource);
}

}  // namespace platform
