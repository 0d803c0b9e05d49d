// Where the program keeps what it remembers for the user, and the few file calls a small
// store there needs: its folder opened once (and on POSIX used only when it is private),
// a lock several programs share, a file read and appended to, and a file replaced whole,
// each by its name in that folder. Declared with standard types; each side implements them
// on its own calls. Every failure throws FileError whose what() is the system's own reason
// ("Permission denied"); the caller knows which file and what it tried, and says so.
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

// What the folder, or a file in it, throws when it does not exist: nothing there yet, which
// is no error to a store.
class NoSuchFile : public FileError {
 public:
  using FileError::FileError;
};

// A folder that another user could change, so that what is kept in it could be made to
// refuse repairs, or to overwrite the user's files: what() says why ("other users may write
// in it"). Only where the system has owners and permission bits (POSIX).
class NotPrivate : public FileError {
 public:
  using FileError::FileError;
};

// The store's folder, held open while its files are used: every file is opened by its name
// in it, never through a symbolic link, so that the folder checked is the folder used.
class StateFolder {
 public:
  // Opens the folder; with `make`, makes it first when missing, and every missing parent
  // (private to the user where the system has such permissions: 0700), each new folder
  // synced into its parent. Throws NoSuchFile when it is missing (and not made), NotPrivate
  // on POSIX when it is a symbolic link, belongs to another user than this one or root, or
  // lets group or others write in it; FileError otherwise (something in the way that is no
  // folder throws with the system's reason for that, "Not a directory").
  StateFolder(const std::filesystem::path& folder, bool make);
  ~StateFolder();
  StateFolder(const StateFolder&) = delete;
  StateFolder& operator=(const StateFolder&) = delete;

  // The folder's entries on the disk: a file made or renamed in it survives a power cut. As
  // far as the file system lets it: one that cannot sync a folder (some network and FUSE
  // ones, a failing disk) leaves them to its own time, which no warning would change; the
  // log's own folder sync says so of the repair.
  void Sync();

 private:
  friend class FolderLock;
  friend class StateFile;
  friend void ReplaceStateFile(StateFolder&, const char*, const char*,
                               std::span<const std::uint8_t>);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A lock shared by every program that opens the same lock file: exclusive for one, or shared
// among readers. Taken in the constructor, which waits for it; released when it goes.
class FolderLock {
 public:
  enum Kind { Shared, Exclusive };
  // Opens (for Exclusive, makes when missing) the lock file `name` in `folder` and takes the
  // lock. A Shared lock whose file is missing and cannot be made (a folder this program may
  // not write) holds nothing: no program that could write there has written yet. Throws
  // FileError.
  FolderLock(StateFolder& folder, const char* name, Kind kind);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether a file appended to may stay open until its sync, so that many appends share one:
// not on Windows, where a file held open cannot be replaced, and another program's rotation
// of the store would fail meanwhile; there each append is synced at once.
#ifdef _WIN32
inline constexpr bool SyncedLaterWhileOpen = false;
#else
inline constexpr bool SyncedLaterWhileOpen = true;
#endif

// A small file of the store, opened by its name in the folder for one purpose. Throws
// FileError, NoSuchFile for a file to read that does not exist.
class StateFile {
 public:
  enum Mode {
    Read,    // an existing file, read from its start
    Append,  // made when missing, read from its start, every write at its end
  };
  StateFile(StateFolder& folder, const char* name, Mode mode);
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // Which file was opened (another one put under the name since, as a rotation does, has
  // another identity), and its size then.
  FileIdentity Identity() const;
  std::uint64_t SizeWhenOpened() const;
  // Whether this open made the file (Append): its name reaches the disk with the folder's
  // sync.
  bool Made() const;
  // Up to bytes.size() bytes from where the last read ended; 0 at the end.
  std::size_t ReadSome(std::span<std::uint8_t> bytes);
  // Up to bytes.size() bytes from `offset` on. Where the next ReadSome starts is then the
  // side's own (POSIX leaves it, Windows moves it): ReadFrom says it.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes);
  // The next ReadSome starts `offset` bytes into the file.
  void ReadFrom(std::uint64_t offset);
  // All of `bytes`, as one write where the system takes it whole. A write that takes nothing
  // is a full disk.
  void Write(std::span<const std::uint8_t> bytes);
  // Every byte written is on the disk.
  void Sync();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Puts a file of `bytes` in the place of `name` in `folder`, in one step other programs
// cannot see half done, and on the disk, name and all, before it returns. The new file is
// made without a name where the file system can (POSIX), else as `temporary`: a leftover of
// that name (a replacement cut off) is removed first, and the file made anew, never
// through a name that is there. The caller holds the store's exclusive lock. Throws
// FileError, nothing left behind.
void ReplaceStateFile(StateFolder& folder, const char* name, const char* temporary,
                      std::span<const std::uint8_t> bytes);

}  // namespace platform
