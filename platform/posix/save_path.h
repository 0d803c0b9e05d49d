// The file a save writes, on the POSIX calls: the name is resolved to the regular file that
// is finally replaced (links followed one by one, at most as many as the system follows),
// the new content goes into a temporary file in that file's folder, and only Commit() puts
// it in the old file's place. Names are bytes, used exactly as given; the folder is held by
// one descriptor, so no path is ever too long to reach it again. Toolkit-free.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/signal_cleanup.h"

namespace platform {

// Throws FileError with the system's own text for `error`, the reason a user reads.
[[noreturn]] void FailWith(int error);

// A descriptor that is closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Close();  // the result of close(2), 0 when nothing was open

 private:
  int fd_ = -1;
};

// Links after which a name counts as a loop: what Linux follows in one path.
inline constexpr int MostLinksFollowed = 40;

// Early writeback is asked for after every this many bytes, so that the final sync finds
// most of the file on its way to the disk already.
inline constexpr std::size_t WritebackStep = std::size_t{8} << 20;

// A name of our own in a folder, removed when the object goes unless Released(), and listed
// for removal by the signal handler meanwhile. The folder's descriptor must outlive it.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName();
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Takes over a name that was just created in `folder` (call under SignalsHeld). If it
  // cannot be listed, the file is removed again and FileError thrown.
  void Adopt(int folder, std::string name);
  // The file has been renamed away: the name is no longer ours.
  void Released();
  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }

 private:
  int folder_ = -1;
  std::string name_;
  RemovedOnSignal listed_;
};

class ReplacingFile {
 public:
  // Resolves the name and creates the temporary file. Throws FileError, with the reason a
  // user reads, when the final file may not be replaced (read-only, not a regular file, a
  // folder, too many links) or the temporary file cannot be made; nothing is changed then.
  explicit ReplacingFile(const std::filesystem::path& name);
  // Without Commit(): the temporary file goes, every other file stays as it was.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Sets room aside for `size` bytes where the file system can (a hint; failures ignored).
  void Reserve(std::uint64_t size);
  // Writes all of `data` or throws FileError.
  void Write(const std::uint8_t* data, std::size_t size);

  // Gives the new file the replaced file's owner, group and permission bits, syncs it, keeps
  // the old content as NAME~ when `keepBackup` and there is an old file, and renames the new
  // file into place. Throws FileError, leaving the old file (and any NAME~) whole, if any of
  // that fails. Once the new file is in place the save is done: a folder that then cannot be
  // synced is given back as the reason, not thrown.
  std::optional<std::string> Commit(bool keepBackup);

 private:
  void NameTheUnnamedFile();
  void KeepBackup();

  // Declared in this order so that they go in the reverse one: the new file is closed, then
  // its name removed, then the folder closed.
  Descriptor folder_;                    // the folder of the file finally replaced
  bool folderSyncable_ = true;           // false when the folder could be searched, not read
  std::string leaf_;                     // that file's name in the folder
  std::optional<struct stat> replaced_;  // the file being replaced, if there is one
  TemporaryName name_;                   // the new file's name, once it has one
  Descriptor file_;                      // the new content
  bool unnamed_ = false;                 // created without a name (O_TMPFILE), not yet linked
  std::uint64_t written_ = 0;
  std::uint64_t reserved_ = 0;           // room set aside, perhaps past what is written
  std::uint64_t writebackFrom_ = 0;      // where the range not yet handed to writeback starts
};

}  // namespace platform
