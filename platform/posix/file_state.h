// A file's state (platform/file_identity.h) as the POSIX calls give it. Since Linux 6.13 a
// file whose times were looked at gets times to the nanosecond at its next change; on older
// kernels a change within one clock tick (a few ms) of the one before keeps the times, and
// only the size may tell. FAT and exFAT keep whole or even seconds, and FUSE file systems
// what their program chooses: there the times cannot tell a second save from the first, and
// the bytes are compared (ContentOf).
#pragma once

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/content_hash.h"
#include "platform/file_identity.h"
#include "platform/file_services.h"
#include "platform/posix/descriptor.h"

namespace platform {

inline std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

inline FileState StateOf(const struct stat& st) {
  FileState state;
  state.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  state.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
               : S_ISDIR(st.st_mode) ? FileKind::Folder
                                     : FileKind::Other;
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modified = Nanoseconds(st.st_mtim);
  state.changed = Nanoseconds(st.st_ctim);
  state.links = static_cast<std::uint64_t>(st.st_nlink);
  state.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  state.mode = st.st_mode & 07777;
  state.owner = st.st_uid;
  state.group = st.st_gid;
  return state;
}

// Whether the file system of `fd` keeps times too coarse to tell two saves apart.
inline bool HasCoarseTimes(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  constexpr long Msdos = 0x4d44, Exfat = 0x2011BAB0, Fuse = 0x65735546;
  return fs.f_type == Msdos || fs.f_type == Exfat || fs.f_type == Fuse;
}

// The hash of every byte of the file `fd` is open on, read from its start in blocks whatever
// the descriptor's offset; throws FileError when it cannot be read.
inline ContentHash ContentOf(int fd) {
  ContentHash hash;
  const Block block = NewBlock(BufferSize);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, block.get(), BufferSize, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailWith(errno);
    }
    if (got == 0) return hash;
    hash.Add({block.get(), static_cast<std::size_t>(got)});
    at += got;
  }
}

}  // namespace platform
