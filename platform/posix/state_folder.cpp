// The user's state folder and the store's file calls, on the POSIX calls.
#include "platform/state_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// open(2) again after a signal broke it off.
int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(name, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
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

// Climbs until a folder exists, then creates downwards as the calls return. With only /a present,
// /a/b/c recurses to /a/b and then /a, which returns at once; then b is made, then c.
void MakeFolders(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) FailWith(ENOTDIR);
    return;
  }
  if (errno != ENOENT) FailWithErrno();
  const std::filesystem::path parent = folder.parent_path();
  // The root is its own parent and a single relative name has an empty one; either ends the climb.
  if (!parent.empty() && parent != folder) MakeFolders(parent);
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  // Kept because the stat below may overwrite errno.
  const int error = errno;
  // Made by another program meanwhile: as good as made here.
  if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  // EEXIST left over here means the name is taken by something that is not a folder, such as a
  // dangling link, so it is reported as ENOTDIR.
  FailWith(error == EEXIST ? ENOTDIR : error);
}

struct FolderLock::Impl {
  Descriptor fd;
};

FolderLock::FolderLock(const std::filesystem::path& name, Kind kind) : impl_(new Impl) {
  int fd = OpenRetrying(name.c_str(), O_RDWR | O_CREAT, 0600);
  // A shared lock needs no write access, so a reader who may not write or create the lock file
  // tries it read-only. An exclusive lock fails instead.
  if (fd < 0 && kind == Shared && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = OpenRetrying(name.c_str(), O_RDONLY);
    if (fd < 0 && errno == ENOENT) return;  // nothing to lock against: see the header
  }
  if (fd < 0) FailWithErrno();
  // Owned before the flock loop, so a throw from there still closes it.
  impl_->fd = Descriptor(fd);
  // flock belongs to the open file, so it is this object's alone; a file system without
  // such locks (some network ones) leaves the store unlocked rather than unusable.
  while (::flock(fd, kind == Exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP) break;
    FailWithErrno();
  }
}

FolderLock::~FolderLock() = default;  // closing the descriptor releases the lock

struct StateFile::Impl {
  Descriptor fd;
  FileIdentity identity;
  std::uint64_t size = 0;
};

StateFile::StateFile(const std::filesystem::path& name, Mode mode) : impl_(new Impl) {
  // With O_APPEND each write lands at the end of the file, wherever ReadFrom left the offset.
  const int flags = mode == Read     ? O_RDONLY
                    : mode == Append ? O_RDWR | O_APPEND | O_CREAT
                                     : O_WRONLY | O_CREAT | O_TRUNC;
  const int fd = OpenRetrying(name.c_str(), flags, 0600);
  if (fd < 0) FailWithErrno();
  impl_->fd = Descriptor(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailWithErrno();
  // Opening a folder with O_RDONLY succeeds, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) FailWith(EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileError("not a regular file");
  impl_->identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // A snapshot that Write does not update; after O_TRUNC it is 0.
  impl_->size = static_cast<std::uint64_t>(st.st_size);
}

StateFile::~StateFile() = default;

FileIdentity StateFile::Identity() const { return impl_->identity; }
std::uint64_t StateFile::SizeWhenOpened() const { return impl_->size; }

// pread leaves the file offset alone, so this does not disturb a ReadFrom and ReadSome sequence.
// The count may be short, and is 0 at the end of the file.
std::size_t StateFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  for (;;) {
    const ssize_t got =
        ::pread(impl_->fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailWithErrno();
  }
}

void StateFile::ReadFrom(std::uint64_t offset) {
  if (::lseek(impl_->fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) FailWithErrno();
}

std::size_t StateFile::ReadSome(std::span<std::uint8_t> bytes) {
  for (;;) {
    const ssize_t got = ::read(impl_->fd.get(), bytes.data(), bytes.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailWithErrno();
  }
}

void StateFile::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(impl_->fd.get(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      FailWithErrno();
    }
    // write may take only part: if 60 of 100 bytes went out, the next round offers the remaining
    // 40.
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

void StateFile::Sync() {
  if (::fsync(impl_->fd.get()) != 0) FailWithErrno();
}

void StateFile::Close() {
  // Close returns the error itself, hence FailWith and not errno.
  if (const int error = impl_->fd.Close(); error != 0) FailWith(error);
}

// rename replaces an existing `to` in one step, but both names must be on the same file system,
// otherwise it fails with EXDEV.
void PutInPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) FailWithErrno();
}

void RemoveFileQuietly(const std::filesystem::path& name) noexcept { ::unlink(name.c_str()); }

}  // namespace platform
