// Where the program keeps what it remembers for the user, and the few file calls a small
// store there needs: folders made, a lock several programs share, a file read, appended to
// and replaced. Declared with standard types; each side implements them on its own calls.
// Every failure throws FileError whose what() is the system's own reason ("Permission
// denied"); the caller knows which file and what it tried, and says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/file_identity.h"
#include "platform/file_services.h"

namespace platform {

// The program's folder for the user's state: on Linux $XDG_STATE_HOME/weather-fix (an
// XDG_STATE_HOME that is not absolute is ignored), else $HOME/.local/state/weather-fix; on
// Windows the local application data folder's weather-fix (%LOCALAPPDATA%). Not made here.
// Throws FileError when there is no such folder to name (no home at all).
std::filesystem::path UserStateFolder();

// Makes the folder and every missing parent (private to the user where the system has
// such permissions: 0700). Nothing when it exists. Something in the way that is no folder
// throws with the system's reason for that ("Not a directory"), never a misleading one.
void MakeFolders(const std::filesystem::path& folder);

// What StateFile(name, Read) throws for a file that does not exist, and FolderLock for a
// lock file in a folder that does not exist: nothing there yet, which is no error to a store.
class NoSuchFile : public FileError {
 public:
  using FileError::FileError;
};

// A lock shared by every program that opens the same lock file: exclusive for one, or shared
// among readers. Taken in the constructor, which waits for it; released when it goes.
class FolderLock {
 public:
  enum Kind { Shared, Exclusive };
  // Opens (for Exclusive, makes when missing) the lock file and takes the lock. A Shared lock
  // whose file is missing and cannot be made (a folder this program may not write) holds
  // nothing: no program that could write there has written yet. Throws FileError, NoSuchFile
  // when the folder does not exist.
  FolderLock(const std::filesystem::path& name, Kind kind);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A small file of the store, opened for one purpose. Throws FileError.
class StateFile {
 public:
  enum Mode {
    Read,    // an existing file, read from its start
    Append,  // made when missing, read from its start, every write at its end
    Create,  // made, or emptied when it exists, written from its start
  };
  StateFile(const std::filesystem::path& name, Mode mode);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Which file was opened (another one put under the name since, as a rotation does, has
  // another identity), and its size then; for Read and Append.
  FileIdentity Identity() const;
  std::uint64_t SizeWhenOpened() const;
  // Up to bytes.size() bytes from where the last read ended; 0 at the end.
  std::size_t ReadSome(std::span<std::uint8_t> bytes);
  // Up to bytes.size() bytes from `offset` on. Where the next ReadSome starts is then the
  // side's own (POSIX leaves it, Windows moves it): ReadFrom says it.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes);
  // The next ReadSome starts `offset` bytes into the file.
  void ReadFrom(std::uint64_t offset);
  // All of `bytes`, as one write where the system takes it whole.
  void Write(std::span<const std::uint8_t> bytes);
  // Every byte written is on the disk.
  void Sync();
  // Closes the file, with the system's reason when that fails.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Puts `from` in the place of `to`, replacing it, in one step other programs cannot see
// half done. Throws FileError.
void PutInPlace(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the file; nothing when it does not exist. Never throws.
void RemoveFileQuietly(const std::filesystem::path& name) noexcept;

}  // namespace platform
