// What the system says of a file's content at a moment: which file it is (device, inode),
// its size and its modification and change times. Another program that writes the file
// changes the times, one that renames another file over its name changes the inode. Since
// Linux 6.13 a file whose times were looked at gets times to the nanosecond at its next
// change; on older kernels a change within one clock tick (a few ms) of the one before
// keeps the times, and only the size may tell.
#pragma once

#include <sys/stat.h>

namespace platform {

struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileState Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool SameFile(const FileState& other) const {
    return device == other.device && inode == other.inode;
  }
  // The same file with the same content, as far as the system tells, leaving the change
  // time aside (a second name given to the file changes it, and only it).
  bool SameContent(const FileState& other) const {
    return SameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
  bool operator==(const FileState& other) const {
    return SameContent(other) && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

}  // namespace platform
