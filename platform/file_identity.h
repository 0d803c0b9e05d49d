// Which file a name leads to, what it is like at a moment, and names as a command line gives
// them. Declared with standard types; each side implements IdentityOf, and makes a
// FileState from its own calls (posix/save_path.h, win32/win32_files.h).
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/content_hash.h"

namespace platform {

// The same for every name and link of one file, different for any two files: the device
// and inode on POSIX systems, the volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind : std::uint8_t { Regular, Folder, Other };

// What the system says of a file at a moment, in the same terms on every side: which file it
// is, and what tells whether another program changed it since. Another program that writes
// the file changes its times and perhaps its size, one that renames another file over the
// name changes the identity. Times are counted in the system's own units (nanoseconds on
// POSIX systems, 100 ns on Windows) and only ever compared. The last fields are what a
// replaced file passes on to the new one, each side its own.
struct FileState {
  FileIdentity identity;
  FileKind kind = FileKind::Regular;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the last write to the content
  std::int64_t changed = 0;   // the last change of content or attributes (a rename, a link)
  std::uint64_t links = 1;    // names the file has
  bool readOnly = false;      // nobody may write it: no write bit, the read-only attribute
  bool coarseTimes = false;   // its file system's times cannot tell two saves a second apart
  std::uint32_t mode = 0, owner = 0, group = 0;  // POSIX: permission bits, owner, group
  std::uint32_t attributes = 0;                  // Windows: the file's attributes
  std::uint64_t created = 0;                     // Windows: the creation time
  // The bytes, read, where the times cannot tell another program's save of the same size
  // from none (coarseTimes); nothing where they can, or where the file was not read.
  std::optional<ContentHash> content;

  bool SameFile(const FileState& other) const { return identity == other.identity; }
  // The same file with the same content, as far as the system tells, leaving the change
  // time aside: a second name given to the file changes it, and only it.
  bool SameContent(const FileState& other) const {
    return SameFile(other) && size == other.size && modified == other.modified &&
           content == other.content;
  }
  // Nothing at all changed that the system shows.
  bool Unchanged(const FileState& other) const {
    return SameContent(other) && changed == other.changed;
  }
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
