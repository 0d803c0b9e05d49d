// What the Win32 side of the file services shares: handles that close themselves, UTF-16
// names in their long form, and the system's reasons as FileError. Names are UTF-16 from
// the caller's path to the system call; no text ever passes through the ANSI code page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>

#include "platform/file_identity.h"

namespace platform {

// A handle that is closed when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  bool Close();  // CloseHandle's result; true when nothing was open

 private:
  HANDLE handle_ = nullptr;
};

// The longest name the system takes, in UTF-16 units, the closing zero included.
inline constexpr std::size_t LongestName = 32768;

std::string Utf8FromWide(std::wstring_view wide);

// Windows' own text for an error code (GetLastError), in UTF-8, without the closing period.
std::string ReasonOf(DWORD error);
// Throws FileError with that text.
[[noreturn]] void FailWithError(DWORD error);
[[noreturn]] inline void FailWithLastError() { FailWithError(::GetLastError()); }

// The name as the system's calls take it past MAX_PATH: made absolute against the current
// folder, then given the \\?\ (or \\?\UNC\) prefix that turns off the length limit and any
// further rewriting. A name that has the prefix already is used as it is.
std::wstring LongPathOf(const std::filesystem::path& name);

// The folder part of a long name (up to its last backslash; a drive's root keeps it) and
// the last part.
std::wstring FolderOf(const std::wstring& longName);
std::wstring LeafOf(const std::wstring& longName);

// The file's state (platform/file_identity.h) as the system gives it: the volume and the
// file's number on it (the same for every name and link of the file), its size, times,
// names and attributes.
FileState StateOf(HANDLE file);  // throws FileError

// Opens a file or folder for its attributes only, following links: such an open asks for
// no data and so never collides with another program's sharing. An empty handle and the
// error in `error` when it cannot be opened.
Handle OpenForAttributes(const std::wstring& longName, DWORD& error);

// Takes the lock that every reader and writer of the file services takes on a log, or
// throws FileError(BeingRepaired) at once when another handle holds it; gives back the note
// that the file goes unlocked where the file system has no such locks. The lock is an
// exclusive byte-range lock far past the end of any file: no program reads or writes
// there, so an editor or a virus scanner reading the log is not hindered, while a second
// repair, which asks for the same byte, is refused (locks belong to their handle, so a
// second handle of this process is refused too). Where the file system has no such locks,
// the file goes unlocked: the checks of its state before the rename still hold.
std::optional<std::string> LockOrFail(HANDLE file);

// The name of the file or folder finally reached through every link and junction, as a
// long name (\\?\C:\... or \\?\UNC\...); `opened` where the system cannot say.
std::wstring FinalNameOf(HANDLE file, const std::wstring& opened);  // throws FileError

}  // namespace platform
