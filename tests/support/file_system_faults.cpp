// Faults that no scratch folder can be made to show, put in front of the C library's calls:
// linked into a test, or preloaded into a program (LD_PRELOAD). Each is off unless named in
// the environment variable WEATHER_FIX_FAULTS, read at every call, so a test turns one on
// just around the code it tries:
//   folder-sync    fsync of a folder fails with EIO, as on a failing disk or network share
//   file-sync      fsync of a regular file fails with EIO, as on a disk that fails to
//                  write back what it was given
//   a-sync-fails   the first fsync of a regular file in the process fails with EIO, the
//                  others do not: one file of a group of saves that fails to be written back
//   no-hard-links  a second name for an existing file is refused with EPERM, as on vfat or
//                  exFAT; naming an unnamed file through /proc/self/fd is left alone
//   no-unnamed-files  a file without a name (O_TMPFILE) is refused with EOPNOTSUPP, as on
//                  vfat, exFAT and network shares, so a save's new file has a name
//   slow-writes    every write to a regular file first waits 100 ms, as on a slow stick:
//                  far longer than the program takes to make the bytes of the next write
//   close-eintr    closing a regular file open for writing closes it, then reports EINTR,
//                  as Linux may when a signal arrives during the close
//   no-memory      aligned_alloc finds no memory, as under a tight `ulimit -v`
//   pause-read     the second read of 64 KiB or more from a regular file waits for the test
//   pause-sync     the first fsync of a regular file waits for the test
//   pause-at-folder  the first fsync of a folder waits for the test, before it syncs
//   pause-link     naming an unnamed file through /proc/self/fd waits for the test, as the
//                  link may wait for a busy file system's journal
//   pause-backup   giving an existing file a second name (a backup) waits for the test
//   no-locks-enolck, no-locks-eopnotsupp, no-locks-enosys  flock is refused with that error,
//                  as by network and FUSE file systems that have no locks
//   attributes-refused  setting an extended attribute (an ACL too) is refused with EPERM
//   frozen-times   a file's times are reported as they were never set (0), as where a
//                  change within one clock tick keeps them: only the size can tell
//   coarse-file-system  every file system looks like FAT or exFAT through FUSE (fstatfs), and
//                  times are frozen as in frozen-times: neither times nor the file system's
//                  kind can tell a rewrite of the same size
//   no-change-time a file's change time is reported as 0, as where the file system keeps
//                  none: a rewrite shows only in the modification time and the size
//   renames-synced a rename of a file written since its last fsync fails with EIO: a power
//                  cut just after such a rename could leave the name on a file not all there
//   signal-at-install  the signal WEATHER_FIX_SIGNAL names is sent to the process the moment
//                  a handler of its own is put in place for it, as strace's
//                  inject=rt_sigaction:signal= sends it
//   fail-nth       one call fails with EIO: the call WEATHER_FIX_FAIL_AT says ("write 3",
//                  the third write to a regular file; "sync", "link" and "rename" count
//                  every fsync, every second name and every rename), counted over the
//                  process; the file WEATHER_FIX_FAILED names is made when it has failed, so
//                  that a test sweeping N from 1 up sees where the calls ran out
// A pause is a meeting with the test through two named pipes in the folder that
// WEATHER_FIX_PAUSE names: the program writes a byte to "paused", then waits for one on
// "resume". The test does what it tries meanwhile (writes the log, starts a second repair,
// sends a signal); nothing depends on timing. Each pause happens once in a process for each
// pause folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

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

// The C library's own read and write, found when first needed: a call may come before this
// library's globals are made.
ssize_t NextRead(int fd, void* bytes, size_t count) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  return next(fd, bytes, count);
}
ssize_t NextWrite(int fd, const void* bytes, size_t count) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, bytes, count);
}

// Meets the test at a pause, the first time `once` is met; the errno of the call paused is
// kept for it.
// A test that runs the code itself meets each pause in a folder of its own.
struct PauseSeen {
  std::mutex deciding;  // a group of saves syncs its files from several threads at once
  bool once = false;
  char folder[4096] = {};
};

void PauseOnce(PauseSeen& seen) {
  const char* folder = std::getenv("WEATHER_FIX_PAUSE");
  if (folder == nullptr) return;
  {
    const std::lock_guard<std::mutex> held(seen.deciding);
    if (std::strncmp(seen.folder, folder, sizeof seen.folder - 1) != 0) {
      std::strncpy(seen.folder, folder, sizeof seen.folder - 1);
      seen.once = false;
    }
    if (std::exchange(seen.once, true)) return;
  }
  const int savedErrno = errno;
  char byte = 'p';
  const int paused = ::open((std::string(folder) + "/paused").c_str(), O_WRONLY | O_CLOEXEC);
  if (paused >= 0) {
    (void)NextWrite(paused, &byte, 1);
    ::close(paused);
  }
  // A signal that the program handles itself interrupts the wait, which goes on: the pause
  // ends when the test says so, whatever came meanwhile.
  int resume;
  while ((resume = ::open((std::string(folder) + "/resume").c_str(), O_RDONLY | O_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  if (resume >= 0) {
    while (NextRead(resume, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(resume);
  }
  errno = savedErrno;
}

// fail-nth: true for the call that is to fail, counting calls of `kind`; the marker made.
bool FailsNow(const char* kind) {
  static std::mutex counting;
  static std::array<std::pair<const char*, unsigned>, 4> counts = {
      {{"write", 0}, {"sync", 0}, {"link", 0}, {"rename", 0}}};
  if (!FaultOn("fail-nth")) return false;
  const char* at = std::getenv("WEATHER_FIX_FAIL_AT");
  char wanted[16] = {};
  unsigned nth = 0;
  if (at == nullptr || std::sscanf(at, "%15s %u", wanted, &nth) != 2 ||
      std::strcmp(wanted, kind) != 0)
    return false;
  {
    const std::lock_guard<std::mutex> held(counting);
    for (auto& [name, count] : counts) {
      if (std::strcmp(name, kind) == 0 && ++count != nth) return false;
    }
  }
  if (const char* marker = std::getenv("WEATHER_FIX_FAILED")) {
    const int made = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) ::close(made);
  }
  errno = EIO;
  return true;
}

// renames-synced: the files written since their last fsync, by device and inode.
class Unsynced {
 public:
  void Written(int fd) { Mark(fd, true); }
  void Synced(int fd) { Mark(fd, false); }
  bool Holds(const struct stat& st) {
    const std::lock_guard<std::mutex> held(guard_);
    for (const auto& [device, inode] : files_)
      if (inode != 0 && device == st.st_dev && inode == st.st_ino) return true;
    return false;
  }

 private:
  void Mark(int fd, bool written) {
    if (!FaultOn("renames-synced")) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::lock_guard<std::mutex> held(guard_);
    std::pair<dev_t, ino_t>* free = nullptr;
    for (auto& file : files_) {
      if (file.second == st.st_ino && file.first == st.st_dev) {
        if (!written) file = {};
        return;
      }
      if (file.second == 0 && free == nullptr) free = &file;
    }
    if (written && free != nullptr) *free = {st.st_dev, st.st_ino};
  }
  std::mutex guard_;
  std::array<std::pair<dev_t, ino_t>, 1024> files_{};
};
Unsynced& UnsyncedFiles() {
  static Unsynced files;
  return files;
}

// renames-synced: refuses the rename of `name` (in `folder`) while it holds unsynced writes.
bool RenameRefused(int folder, const char* name) {
  if (!FaultOn("renames-synced")) return false;
  struct stat st {};
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (next(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !UnsyncedFiles().Holds(st)) return false;
  errno = EIO;
  return true;
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  static PauseSeen paused;
  static PauseSeen pausedAtFolder;
  if (FaultOn("pause-at-folder") && KindOf(fd) == S_IFDIR) PauseOnce(pausedAtFolder);
  static std::atomic<bool> failedOne{false};
  if ((FaultOn("folder-sync") && KindOf(fd) == S_IFDIR) ||
      (FaultOn("file-sync") && KindOf(fd) == S_IFREG) ||
      (FaultOn("a-sync-fails") && KindOf(fd) == S_IFREG && !failedOne.exchange(true))) {
    errno = EIO;
    return -1;
  }
  if (FaultOn("pause-sync") && KindOf(fd) == S_IFREG) PauseOnce(paused);
  if (FailsNow("sync")) return -1;
  const int result = next(fd);
  if (result == 0) UnsyncedFiles().Synced(fd);
  return result;
}

extern "C" int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  if (FailsNow("sync")) return -1;
  const int result = next(fd);
  if (result == 0) UnsyncedFiles().Synced(fd);
  return result;
}

extern "C" int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  if (RenameRefused(oldFolder, oldName) || FailsNow("rename")) return -1;
  return next(oldFolder, oldName, newFolder, newName);
}

extern "C" int rename(const char* oldName, const char* newName) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (RenameRefused(AT_FDCWD, oldName) || FailsNow("rename")) return -1;
  return next(oldName, newName);
}

extern "C" int sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
  static const auto next =
      Next<int (*)(int, const struct sigaction*, struct sigaction*)>("sigaction");
  const int result = next(signal, action, old);
  const char* wanted = std::getenv("WEATHER_FIX_SIGNAL");
  if (result == 0 && action != nullptr && FaultOn("signal-at-install") && wanted != nullptr &&
      std::atoi(wanted) == signal && !(action->sa_flags & SA_SIGINFO) &&
      action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN)
    ::raise(signal);
  return result;
}

extern "C" int openat(int folder, const char* name, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  if (FaultOn("no-unnamed-files") && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next(folder, name, flags, mode);
}

extern "C" ssize_t read(int fd, void* bytes, size_t count) {
  static std::atomic<int> largeReads{0};
  static PauseSeen paused;
  if (FaultOn("pause-read") && count >= 65536 && KindOf(fd) == S_IFREG && ++largeReads == 2)
    PauseOnce(paused);
  return NextRead(fd, bytes, count);
}

extern "C" int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  const bool interrupted = FaultOn("close-eintr") && KindOf(fd) == S_IFREG &&
                           (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
  const int result = next(fd);
  if (interrupted && result == 0) {
    errno = EINTR;
    return -1;
  }
  return result;
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  static const auto next = Next<void* (*)(size_t, size_t)>("aligned_alloc");
  if (FaultOn("no-memory")) {
    errno = ENOMEM;
    return nullptr;
  }
  return next(alignment, size);
}

extern "C" int linkat(int oldFolder, const char* oldName, int newFolder, const char* newName,
                      int flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  static PauseSeen paused;
  static PauseSeen pausedBackup;
  const bool naming = std::strncmp(oldName, "/proc/self/fd/", 14) == 0;
  if (FaultOn("no-hard-links") && !naming) {
    errno = EPERM;
    return -1;
  }
  if (FaultOn("pause-link") && naming) PauseOnce(paused);
  if (FaultOn("pause-backup") && !naming) PauseOnce(pausedBackup);
  if (FailsNow("link")) return -1;
  return next(oldFolder, oldName, newFolder, newName, flags);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (FaultOn("slow-writes") && KindOf(fd) == S_IFREG) {
    const timespec pause{0, 100'000'000};
    ::nanosleep(&pause, nullptr);
  }
  if ((FaultOn("fail-nth") || FaultOn("renames-synced")) && KindOf(fd) == S_IFREG) {
    if (FailsNow("write")) return -1;
    UnsyncedFiles().Written(fd);
  }
  return NextWrite(fd, bytes, count);
}

extern "C" int flock(int fd, int operation) {
  static const auto next = Next<int (*)(int, int)>("flock");
  for (const auto& [fault, error] :
       {std::pair{"no-locks-enolck", ENOLCK}, std::pair{"no-locks-eopnotsupp", EOPNOTSUPP},
        std::pair{"no-locks-enosys", ENOSYS}}) {
    if (FaultOn(fault)) {
      errno = error;
      return -1;
    }
  }
  return next(fd, operation);
}

namespace {

// The times of a file as the faults on show them.
int ShownTimes(int result, struct stat* st) {
  if (result != 0 || st == nullptr) return result;
  if (FaultOn("frozen-times") || FaultOn("coarse-file-system"))
    st->st_atim = st->st_mtim = st->st_ctim = timespec{};
  if (FaultOn("no-change-time")) st->st_ctim = timespec{};
  return result;
}

}  // namespace

extern "C" int fstat(int fd, struct stat* st) {
  static const auto next = Next<int (*)(int, struct stat*)>("fstat");
  return ShownTimes(next(fd, st), st);
}

extern "C" int fstatat(int folder, const char* name, struct stat* st, int flags) {
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return ShownTimes(next(folder, name, st, flags), st);
}

extern "C" int stat(const char* name, struct stat* st) {
  static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
  return ShownTimes(next(name, st), st);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static const auto next = Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  if (FaultOn("attributes-refused")) {
    errno = EPERM;
    return -1;
  }
  return next(fd, name, value, size, flags);
}

extern "C" int fstatfs(int fd, struct statfs* fs) {
  static const auto next = Next<int (*)(int, struct statfs*)>("fstatfs");
  const int result = next(fd, fs);
  if (result == 0 && FaultOn("coarse-file-system")) fs->f_type = 0x65735546;  // FUSE
  return result;
}
