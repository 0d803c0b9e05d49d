// The user's state folder and the store's file calls, on the Win32 calls.
#include "platform/state_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/win32/win32_files.h"

namespace platform {

namespace {

[[noreturn]] void Fail(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    throw NoSuchFile(ReasonOf(error));
  FailWithError(error);
}

bool IsFolder(const std::wstring& longName) {
  const DWORD attributes = ::GetFileAttributesW(longName.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Every program's store file is opened sharing everything: the lock, not the sharing mode,
// keeps them apart, and a replacement must not be refused for a reader's open handle.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Makes the folder and every missing parent.
void MakeFolders(const std::filesystem::path& folder) {
  const std::wstring longName = LongPathOf(folder);
  const DWORD attributes = ::GetFileAttributesW(longName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) FailWithError(ERROR_DIRECTORY);
    return;
  }
  const DWORD missing = ::GetLastError();
  if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) FailWithError(missing);
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && parent != folder.root_path()) MakeFolders(parent);
  if (::CreateDirectoryW(longName.c_str(), nullptr)) return;
  const DWORD error = ::GetLastError();
  // Made by another program meanwhile: as good as made here.
  if (error == ERROR_ALREADY_EXISTS && IsFolder(longName)) return;
  FailWithError(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
}

// All of `bytes` to `file`. A write that takes nothing would be retried for ever: it is a
// full disk.
void WriteAllTo(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(file, bytes.data(), asked, &put, nullptr)) FailWithLastError();
    if (put == 0) FailWithError(ERROR_DISK_FULL);
    bytes = bytes.subspan(put);
  }
}

}  // namespace

std::filesystem::path UserStateFolder() {
  // The variable first, as a user (or a test) sets it; then the system's own answer.
  if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local != nullptr && local[0] != L'\0') {
    const std::filesystem::path folder(local);
    if (folder.is_absolute()) return folder / L"weather-fix";
  }
  wchar_t* known = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known);
  std::filesystem::path folder;
  if (SUCCEEDED(result)) folder = known;
  ::CoTaskMemFree(known);
  if (!SUCCEEDED(result)) FailWithError(static_cast<DWORD>(result));
  return folder / L"weather-fix";
}

// The folder is the user's by its ACL (%LOCALAPPDATA%): it is kept by its name, and each
// file opened by its name in it.
struct StateFolder::Impl {
  std::filesystem::path name;
};

StateFolder::StateFolder(const std::filesystem::path& folder, bool make) : impl_(new Impl) {
  if (make) MakeFolders(folder);
  const std::wstring longName = LongPathOf(folder);
  const DWORD attributes = ::GetFileAttributesW(longName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) Fail(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) FailWithError(ERROR_DIRECTORY);
  impl_->name = folder;
}

StateFolder::~StateFolder() = default;

// A rename is written through (MOVEFILE_WRITE_THROUGH), and a folder cannot be flushed.
void StateFolder::Sync() {}

struct FolderLock::Impl {
  Handle file;
  OVERLAPPED range{};
  bool locked = false;
};

FolderLock::FolderLock(StateFolder& folder, const char* name, Kind kind) : impl_(new Impl) {
  const std::wstring longName = LongPathOf(folder.impl_->name / name);
  Handle file(::CreateFileW(longName.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file && kind == Shared && ::GetLastError() == ERROR_ACCESS_DENIED) {
    file = Handle(::CreateFileW(longName.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && ::GetLastError() == ERROR_FILE_NOT_FOUND) return;  // see the header
  }
  if (!file) Fail(::GetLastError());
  // One byte of the lock file, exclusive or shared; LockFileEx without
  // LOCKFILE_FAIL_IMMEDIATELY waits for it.
  if (!::LockFileEx(file.get(), kind == Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0,
                    &impl_->range)) {
    const DWORD error = ::GetLastError();
    // A file system without such locks leaves the store unlocked rather than unusable.
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) FailWithError(error);
  } else {
    impl_->locked = true;
  }
  impl_->file = std::move(file);
}

FolderLock::~FolderLock() {
  if (impl_->locked) ::UnlockFileEx(impl_->file.get(), 0, 1, 0, &impl_->range);
}

struct StateFile::Impl {
  Handle file;
  FileState opened;
  bool made = false;
};

StateFile::StateFile(StateFolder& folder, const char* name, Mode mode) : impl_(new Impl) {
  const std::wstring longName = LongPathOf(folder.impl_->name / name);
  // Appending: every write goes to the end of the file, whoever wrote there meanwhile (the
  // handle may append, not write elsewhere); reading goes from the start.
  const DWORD access = mode == Read
                           ? GENERIC_READ
                           : FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  const DWORD disposition = mode == Read ? OPEN_EXISTING : OPEN_ALWAYS;
  impl_->file = Handle(::CreateFileW(longName.c_str(), access, ShareAll, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!impl_->file) {
    const DWORD error = ::GetLastError();
    // A folder cannot be opened as a file: say that, not "Access is denied".
    if (error == ERROR_ACCESS_DENIED && IsFolder(longName)) FailWithError(ERROR_DIRECTORY);
    Fail(error);
  }
  // OPEN_ALWAYS says whether the file was there.
  impl_->made = mode == Append && ::GetLastError() != ERROR_ALREADY_EXISTS;
  impl_->opened = StateOf(impl_->file.get());
}

StateFile::~StateFile() = default;

FileIdentity StateFile::Identity() const { return impl_->opened.identity; }
std::uint64_t StateFile::SizeWhenOpened() const { return impl_->opened.size; }
bool StateFile::Made() const { return impl_->made; }

std::size_t StateFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  // A read at an offset moves the file pointer past what it read.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  if (!::ReadFile(impl_->file.get(), bytes.data(), asked, &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    FailWithLastError();
  }
  return got;
}

void StateFile::ReadFrom(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(impl_->file.get(), to, nullptr, FILE_BEGIN)) FailWithLastError();
}

std::size_t StateFile::ReadSome(std::span<std::uint8_t> bytes) {
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  if (!::ReadFile(impl_->file.get(), bytes.data(), asked, &got, nullptr)) FailWithLastError();
  return got;
}

void StateFile::Write(std::span<const std::uint8_t> bytes) { WriteAllTo(impl_->file.get(), bytes); }

void StateFile::Sync() {
  if (!::FlushFileBuffers(impl_->file.get())) FailWithLastError();
}

void ReplaceStateFile(StateFolder& folder, const char* name, const char* temporary,
                      std::span<const std::uint8_t> bytes) {
  const std::filesystem::path temporaryName = folder.impl_->name / temporary;
  const std::wstring longTemporary = LongPathOf(temporaryName);
  try {
    // CREATE_ALWAYS over a leftover of a replacement cut off: a folder of the user's own
    // holds no name of anyone else's.
    Handle file(::CreateFileW(longTemporary.c_str(), GENERIC_WRITE, ShareAll, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) FailWithLastError();
    WriteAllTo(file.get(), bytes);
    if (!::FlushFileBuffers(file.get())) FailWithLastError();
    if (!file.Close()) FailWithLastError();
    if (!::MoveFileExW(longTemporary.c_str(), LongPathOf(folder.impl_->name / name).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      FailWithLastError();
  } catch (...) {
    ::DeleteFileW(longTemporary.c_str());
    throw;
  }
}

}  // namespace platform
