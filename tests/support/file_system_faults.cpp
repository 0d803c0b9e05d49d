// Faults that no scratch folder can be made to show, put in front of the C library's calls:
// linked into a test, or preloaded into a program (LD_PRELOAD). Each is off unless named in
// the environment variable WEATHER_FIX_FAULTS, read at every call, so a test turns one on
// just around the code it tries:
//   folder-sync    fsync of a folder fails with EIO, as on a failing disk or network share
//   file-sync      fsync of a regular file fails with EIO, as on a disk that fails to
//                  write back what it was given
//   no-hard-links  a second name for an existing file is refused with EPERM, as on vfat or
//                  exFAT; naming an unnamed file through /proc/self/fd is left alone
//   slow-writes    every write to a regular file first waits 100 ms, as on a slow stick:
//                  far longer than the program takes to make the bytes of the next write
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool FaultOn(const char* fault) {
  const char* faults = std::getenv("WEATHER_FIX_FAULTS");
  return faults != nullptr && std::strstr(faults, fault) != nullptr;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The kind of file a descriptor is open on (S_IFREG, S_IFDIR…), 0 when it cannot be told.
mode_t KindOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  if ((FaultOn("folder-sync") && KindOf(fd) == S_IFDIR) ||
      (FaultOn("file-sync") && KindOf(fd) == S_IFREG)) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

extern "C" int linkat(int oldFolder, const char* oldName, int newFolder, const char* newName,
                      int flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (FaultOn("no-hard-links") && std::strncmp(oldName, "/proc/self/fd/", 14) != 0) {
    errno = EPERM;
    return -1;
  }
  return next(oldFolder, oldName, newFolder, newName, flags);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (FaultOn("slow-writes") && KindOf(fd) == S_IFREG) {
    const timespec pause{0, 100'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return next(fd, bytes, count);
}
