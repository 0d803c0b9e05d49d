// Faults that no scratch folder can be made to show, put in front of the C library's calls:
// linked into a test, or preloaded into a program (LD_PRELOAD). Each is off unless named in
// the environment variable WEATHER_FIX_FAULTS, read at every call, so a test turns one on
// just around the code it tries:
//   folder-sync    fsync of a folder fails with EIO, as on a failing disk or network share
//   no-hard-links  a second name for an existing file is refused with EPERM, as on vfat or
//                  exFAT; naming an unnamed file through /proc/self/fd is left alone
#include <dlfcn.h>
#include <sys/stat.h>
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

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  struct stat st {};
  if (FaultOn("folder-sync") && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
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
