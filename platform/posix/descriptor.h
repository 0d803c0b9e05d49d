// What the reader and the save path share on the POSIX calls: a descriptor that closes
// itself, the system's reason for an error thrown as the FileError a user reads, and the
// lock that keeps two repairs of one log apart.
#pragma once

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_services.h"
#include "platform/save_protocol.h"

namespace platform {

// Throws FileError with the system's own text for `error`, the reason a user reads.
[[noreturn]] inline void FailWith(int error) { throw FileError(std::strerror(error)); }

// A descriptor that is closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor and gives close(2)'s error, 0 when there was none or nothing was
  // open. On Linux the descriptor is gone whatever close says, so EINTR is no error: the
  // file was closed, and what it reports of earlier writes comes from fsync.
  int Close() {
    if (fd_ < 0) return 0;
    if (::close(std::exchange(fd_, -1)) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

// Takes the advisory lock that every reader and writer of the file services takes on a log
// (flock: it belongs to the open file, so no other descriptor of this process releases it),
// or throws FileError(BeingRepaired) when another holds it. Where the file system has no
// such locks (some network and FUSE ones refuse them: ENOLCK, EOPNOTSUPP, ENOSYS), the file
// goes unlocked, and the note that says so is given back: the checks of its state before
// the rename still hold, but a second repair would not fail at once.
inline std::optional<std::string> LockOrFail(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::nullopt;
  if (errno == EWOULDBLOCK) throw FileError(BeingRepaired);
  return WithoutLock(std::strerror(errno));
}

}  // namespace platform
