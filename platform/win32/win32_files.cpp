// Handles, UTF-16 names and the system's reasons, for the Win32 file services.
#include "platform/win32/win32_files.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/file_services.h"
#include "platform/save_protocol.h"

namespace platform {

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool Handle::Close() {
  if (handle_ == nullptr) return true;
  return ::CloseHandle(std::exchange(handle_, nullptr)) != 0;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

std::string ReasonOf(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L' ' || reason.back() == L'.'))
    reason.pop_back();
  if (reason.empty()) return "Windows error " + std::to_string(error);
  return Utf8FromWide(reason);
}

void FailWithError(DWORD error) { throw FileError(ReasonOf(error)); }

std::wstring LongPathOf(const std::filesystem::path& name) {
  const std::wstring& given = name.native();
  if (given.rfind(LR"(\\?\)", 0) == 0) return given;
  std::vector<wchar_t> full(LongestName);
  const DWORD size =
      ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (size == 0) FailWithLastError();
  if (size >= full.size()) FailWithError(ERROR_FILENAME_EXCED_RANGE);
  full.resize(size);
  const std::wstring absolute(full.begin(), full.end());
  // Devices and pipes (\\.\NUL, \\.\pipe\...) are named as they are.
  if (absolute.rfind(LR"(\\.\)", 0) == 0) return absolute;
  if (absolute.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + absolute.substr(2);
  return LR"(\\?\)" + absolute;
}

std::wstring FolderOf(const std::wstring& longName) {
  const std::size_t slash = longName.find_last_of(L'\\');
  if (slash == std::wstring::npos) return std::wstring();
  // A drive's root folder keeps its backslash: \\?\T: is the volume, \\?\T:\ its root.
  if (slash > 0 && longName[slash - 1] == L':') return longName.substr(0, slash + 1);
  return longName.substr(0, slash);
}

std::wstring LeafOf(const std::wstring& longName) {
  const std::size_t slash = longName.find_last_of(L'\\');
  return slash == std::wstring::npos ? longName : longName.substr(slash + 1);
}

namespace {
std::uint64_t Joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }
std::uint64_t Joined(FILETIME time) { return Joined(time.dwHighDateTime, time.dwLowDateTime); }
}  // namespace

FileState StateOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) FailWithLastError();
  FileState state;
  state.identity = {info.dwVolumeSerialNumber, Joined(info.nFileIndexHigh, info.nFileIndexLow)};
  state.kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
  state.size = Joined(info.nFileSizeHigh, info.nFileSizeLow);
  state.modified = static_cast<std::int64_t>(Joined(info.ftLastWriteTime));
  // The change time, which moves with a rewrite whose last-write time was put back; where
  // the file system has none, the last write stands in.
  FILE_BASIC_INFO basic{};
  state.changed = ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)
                      ? basic.ChangeTime.QuadPart
                      : state.modified;
  state.links = info.nNumberOfLinks;
  state.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  state.attributes = info.dwFileAttributes;
  state.created = Joined(info.ftCreationTime);
  return state;
}

Handle OpenForAttributes(const std::wstring& longName, DWORD& error) {
  // Backup semantics lets a folder be opened too.
  Handle file(::CreateFileW(longName.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  error = file ? ERROR_SUCCESS : ::GetLastError();
  return file;
}

std::optional<std::string> LockOrFail(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return std::nullopt;
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) throw FileError(BeingRepaired);
  return WithoutLock(ReasonOf(error));
}

std::wstring FinalNameOf(HANDLE file, const std::wstring& opened) {
  // As long as any name may be: no second call with a larger buffer.
  std::vector<wchar_t> name(LongestName);
  const DWORD size = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                                 VOLUME_NAME_DOS);
  if (size > 0 && size < name.size()) return std::wstring(name.data(), size);
  const DWORD error = ::GetLastError();
  // Wine 8 cannot give a name past MAX_PATH, whatever the buffer; the name the file was
  // opened by reaches it too.
  if (size == 0 && error == ERROR_MORE_DATA) return opened;
  FailWithError(size == 0 ? error : ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace platform
