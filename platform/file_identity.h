// Which file a name leads to, and names as a command line gives them. Declared with
// standard types; each side implements IdentityOf on its own calls.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The same for every name and link of one file, different for any two files: the device
// and inode on POSIX systems, the volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file the name leads to (links followed), or nothing when it leads
// to none.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name);

// A file name as the program's arguments hold it: the bytes typed on POSIX systems; on
// Windows the UTF-8 that the entry made of the system's UTF-16 (a plain std::string would
// be read in the ANSI code page there, and every other letter lost).
inline std::filesystem::path PathFromArgument(const std::string& argument) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
  return std::filesystem::path(argument);
#endif
}

}  // namespace platform
