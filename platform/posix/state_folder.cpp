// The user's state folder and the store's file calls, on the POSIX calls. The folder is used
// only where it is private, as OpenSSH's StrictModes asks of its files: another user who can
// write in it could plant a name there (a link to the user's log, which a rotation would
// overwrite) or remove the store, and so have a repaired log swapped back.
#include "platform/state_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/descriptor.h"

namespace platform {

namespace {

// Call it straight after the failed call: errno is copied before anything else can overwrite it. A
// missing file gets its own type, NoSuchFile, so that a caller can tell it from other failures.
[[noreturn]] void FailWithErrno() {
  const int error = errno;
  if (error == ENOENT) throw NoSuchFile(std::strerror(error));
  FailWith(error);
}

// open(2) and openat(2) again after a signal broke them off.
int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(name, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}
int OpenAtRetrying(int folder, const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::openat(folder, name, flags | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Syncs the folder's entries, as far as the system lets it (see StateFolder::Sync); a folder
// this program may search but not read cannot be opened for that.
void SyncFolderNamed(const std::filesystem::path& folder) {
  const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  Descriptor held(fd);
  (void)::fsync(fd);
}

// Makes the folder and every missing parent, each synced into its parent once made, so
// that the first repair's store is not lost with a folder that never reached the disk.
void MakeFolders(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) FailWith(ENOTDIR);
    return;
  }
  if (errno != ENOENT) FailWithErrno();
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) MakeFolders(parent);
  if (::mkdir(folder.c_str(), 0700) == 0) {
    SyncFolderNamed(parent.empty() ? std::filesystem::path(".") : parent);
    return;
  }
  const int error = errno;
  // Made by another program meanwhile: as good as made here.
  if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  FailWith(error == EEXIST ? ENOTDIR : error);
}

// Why the folder opened as `fd` is not private to this user, or null when it is. Root's own
// folder (left by a repair run with sudo) is trusted, as root could change any folder.
const char* WhyNotPrivate(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::strerror(errno);
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return "it belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write in it";
  return nullptr;
}

}  // namespace

std::filesystem::path UserStateFolder() {
  // The XDG base directories: a relative XDG_STATE_HOME is invalid and ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  // An empty value fails this test too and falls through to HOME.
  if (state != nullptr && state[0] == '/') return std::filesystem::path(state) / "weather-fix";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0')
    throw FileError("neither XDG_STATE_HOME nor HOME names a folder");
  return std::filesystem::path(home) / ".local" / "state" / "weather-fix";
}

struct StateFolder::Impl {
  Descriptor fd;
};

StateFolder::StateFolder(const std::filesystem::path& folder, bool make) : impl_(new Impl) {
  if (make) MakeFolders(folder);
  // The folder itself never through a link: a link in its place could lead anywhere.
  const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if ((error == ELOOP || error == ENOTDIR) && ::lstat(folder.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode))
      throw NotPrivate("it is a symbolic link");
    errno = error;
    FailWithErrno();
  }
  impl_->fd = Descriptor(fd);
  if (const char* why = WhyNotPrivate(fd)) throw NotPrivate(why);
}

StateFolder::~StateFolder() = default;

void StateFolder::Sync() { (void)::fsync(impl_->fd.get()); }

struct FolderLock::Impl {
  Descriptor fd;
};

FolderLock::FolderLock(StateFolder& folder, const char* name, Kind kind) : impl_(new Impl) {
  const int at = folder.impl_->fd.get();
  int fd = OpenAtRetrying(at, name, O_RDWR | O_CREAT, 0600);
  if (fd < 0 && kind == Shared && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = OpenAtRetrying(at, name, O_RDONLY);
    if (fd < 0 && errno == ENOENT) return;  // nothing to lock against: see the header
  }
  if (fd < 0) FailWith(errno);
  impl_->fd = Descriptor(fd);
  // flock belongs to the open file, so it is this object's alone; a file system without
  // such locks (some network ones) leaves the store unlocked rather than unusable.
  while (::flock(fd, kind == Exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP) break;
    FailWith(errno);
  }
}

FolderLock::~FolderLock() = default;  // closing the descriptor releases the lock

struct StateFile::Impl {
  Descriptor fd;
  FileIdentity identity;
  std::uint64_t size = 0;
  bool made = false;
};

StateFile::StateFile(StateFolder& folder, const char* name, Mode mode) : impl_(new Impl) {
  const int at = folder.impl_->fd.get();
  int fd = -1;
  if (mode == Read) {
    fd = OpenAtRetrying(at, name, O_RDONLY);
  } else {
    // Whether this open makes the file: an existing one first, then a new one alone.
    fd = OpenAtRetrying(at, name, O_RDWR | O_APPEND);
    if (fd < 0 && errno == ENOENT) {
      fd = OpenAtRetrying(at, name, O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0600);
      impl_->made = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = OpenAtRetrying(at, name, O_RDWR | O_APPEND);
    }
  }
  if (fd < 0) FailWithErrno();
  impl_->fd = Descriptor(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailWith(errno);
  if (S_ISDIR(st.st_mode)) FailWith(EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileError("not a regular file");
  impl_->identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  impl_->size = static_cast<std::uint64_t>(st.st_size);
}

StateFile::~StateFile() = default;

FileIdentity StateFile::Identity() const { return impl_->identity; }
std::uint64_t StateFile::SizeWhenOpened() const { return impl_->size; }
bool StateFile::Made() const { return impl_->made; }

std::size_t StateFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  for (;;) {
    const ssize_t got =
        ::pread(impl_->fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailWith(errno);
  }
}

void StateFile::ReadFrom(std::uint64_t offset) {
  if (::lseek(impl_->fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) FailWith(errno);
}

std::size_t StateFile::ReadSome(std::span<std::uint8_t> bytes) {
  for (;;) {
    const ssize_t got = ::read(impl_->fd.get(), bytes.data(), bytes.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailWith(errno);
  }
}

namespace {
// All of `bytes` to `fd`. A write that takes nothing would be retried for ever: it is a
// full disk, as the save path treats it.
void WriteAllTo(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      FailWith(errno);
    }
    if (put == 0) FailWith(ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}
}  // namespace

void StateFile::Write(std::span<const std::uint8_t> bytes) { WriteAllTo(impl_->fd.get(), bytes); }

// The data and the size that reaches it: all an appended store needs (its name is the
// folder's), without the times' own journal entry.
void StateFile::Sync() {
  if (::fdatasync(impl_->fd.get()) != 0) FailWith(errno);
}

namespace {

// The new file of a replacement, made without a name and written and synced: then linked
// as `temporary`. False where the file system makes no unnamed files, or this process
// cannot reach one by its /proc name to link it; then nothing was made.
bool MadeUnnamed(int folder, const char* temporary, std::span<const std::uint8_t> bytes) {
  const int unnamed = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) return false;
    FailWith(errno);
  }
  Descriptor file(unnamed);
  WriteAllTo(file.get(), bytes);
  if (::fdatasync(file.get()) != 0) FailWith(errno);
  char name[32];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", file.get());
  for (int tries = 0;; ++tries) {
    if (::linkat(AT_FDCWD, name, folder, temporary, AT_SYMLINK_FOLLOW) == 0) break;
    // A leftover of a replacement cut off: only a holder of the lock makes one.
    if (errno == EEXIST && tries == 0 && (::unlinkat(folder, temporary, 0) == 0 || errno == ENOENT))
      continue;
    if (errno == ENOENT) return false;  // no /proc to reach the file by
    FailWith(errno);
  }
  if (const int error = file.Close()) {
    ::unlinkat(folder, temporary, 0);
    FailWith(error);
  }
  return true;
}

// The same with a name from the start, where there are no unnamed files: a leftover of
// that name removed first, and the file made anew (O_EXCL, no link followed).
void MadeNamed(int folder, const char* temporary, std::span<const std::uint8_t> bytes) {
  if (::unlinkat(folder, temporary, 0) != 0 && errno != ENOENT) FailWith(errno);
  const int fd = OpenAtRetrying(folder, temporary, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) FailWith(errno);
  Descriptor file(fd);
  try {
    WriteAllTo(file.get(), bytes);
    if (::fdatasync(file.get()) != 0) FailWith(errno);
    if (const int error = file.Close()) FailWith(error);
  } catch (...) {
    ::unlinkat(folder, temporary, 0);
    throw;
  }
}

}  // namespace

void ReplaceStateFile(StateFolder& folder, const char* name, const char* temporary,
                      std::span<const std::uint8_t> bytes) {
  const int at = folder.impl_->fd.get();
  if (!MadeUnnamed(at, temporary, bytes)) MadeNamed(at, temporary, bytes);
  if (::renameat(at, temporary, at, name) != 0) {
    const int error = errno;
    ::unlinkat(at, temporary, 0);
    FailWith(error);
  }
  folder.Sync();
}

}  // namespace platform
