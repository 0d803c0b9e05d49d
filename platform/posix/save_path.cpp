// Saving on the POSIX calls: the primitives of the save's protocol (platform/save_protocol.cpp
// holds the order and the checks). What each piece here buys:
// - the folder opened one component at a time, and held: a path of any length saves;
// - links followed one by one, at most 40: every rule is about the file finally replaced;
// - the refusals (read-only, not writable by us, not a regular file): a user's protection,
//   another user's file and a device are never replaced;
// - the unnamed temporary file (O_TMPFILE): nothing is left after a kill or a power cut;
// - else a short name of our own, listed for the signal handler: nothing left after a signal;
// - the reservation: the file system finds the file's room once, not at every write;
// - writes in blocks with early writeback: the final sync finds most of the file on its way;
// - the replaced file's owner, group, bits, ACL and user.* attributes taken over;
// - close checked: network shares report a failed write only there;
// - the backup as a second name of the old file (a synced copy where there are none);
// - renameat: the old content or the new, never a mix, and no moment without the file.
#include "platform/posix/save_path.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/stat.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_services.h"

namespace platform {

namespace {

// Where a rule of ours, not the system, refuses the file.
// A name cut at its last slash: the folder part ("" for none, "/" for the root) and the
// last component.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), name};
  return {name.substr(0, slash == 0 ? 1 : slash), name.substr(slash + 1)};
}

bool NamesAFolder(std::string_view leaf) { return leaf.empty() || leaf == "." || leaf == ".."; }

// Opens a folder one component at a time, each relative to the one before, so that a path
// of any length works; components are looked up as the system looks them up (links
// followed, ".." taken physically). `base` is where a relative path starts. The result is
// readable (it can be synced) where the folder may be read, else only searchable, and
// `readable` says which.
Descriptor OpenFolder(int base, std::string_view path, bool& readable) {
  Descriptor current(path.starts_with('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                           : ::openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) FailWith(errno);
  std::string component;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    component.assign(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (component.empty()) continue;
    Descriptor next(::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next) FailWith(errno);
    current = std::move(next);
  }
  Descriptor opened(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened) {
    readable = true;
    return opened;
  }
  // A folder one may write in but not list: files can still be made in it, it cannot be
  // synced.
  if (errno != EACCES) FailWith(errno);
  readable = false;
  return current;
}

std::string ReadLink(int folder, const std::string& name, std::size_t sizeHint) {
  std::string target(std::max<std::size_t>(sizeHint, 64) + 1, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (got < 0) FailWith(errno);
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);  // the link grew since it was looked at
  }
}

// A short name of our own for a file beside the target: it fits wherever any file name of
// more than a few bytes fits, whatever the target is called. A clash is unlikely, never
// unsafe: the name is made exclusively, and a name that is taken is tried again.
std::string TemporaryNameCandidate() {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  // Without the kernel's random bytes (a kernel too old for getrandom, a pool not ready), a
  // counter and the clock still give each try a name of its own, so the retries end.
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<std::uint64_t> tries{0};
    std::uint64_t mixed = (++tries * 0x9E3779B97F4A7C15u) ^ static_cast<std::uint64_t>(::clock()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 20);
    for (unsigned char& r : random) {
      r = static_cast<unsigned char>(mixed);
      mixed >>= 8;
    }
  }
  std::string name = ".weather-fix-";
  for (unsigned char r : random) name.push_back(Alphabet[r % (sizeof Alphabet - 1)]);
  return name;
}

// Makes a file appear under a fresh name of our own in `folder` with `create` (given the
// name; 0 when it made it, else -1 with errno set) and has `name` take it over, listed for
// removal. A name that is taken already is tried again under another; any other error is
// given back, with `name` left empty.
template <typename Create>
int CreateUnderFreshName(int folder, TemporaryName& name, Create&& create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TemporaryNameCandidate();
    // Listed before the file is made, so that no signal finds it unlisted; a listing whose
    // file could not be made goes with `listing`.
    RemovedOnSignal listing(folder, candidate);
    if (create(candidate.c_str()) == 0) {
      name.Adopt(folder, std::move(candidate), std::move(listing));
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Creates a new file of our own name in `folder`, exclusively, listed for removal.
Descriptor CreateNamed(int folder, mode_t mode, TemporaryName& name) {
  Descriptor file;
  const int error = CreateUnderFreshName(folder, name, [&](const char* candidate) {
    file = Descriptor(::openat(folder, candidate, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
    return file ? 0 : -1;
  });
  if (error != 0) FailWith(error);
  return file;
}

// The name by which a process reaches one of its own descriptors, which is how a file made
// without a name gets one (linkat with AT_EMPTY_PATH would need a privilege).
std::string DescriptorName(int fd) {
  char name[32];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  return name;
}

// True when a file made without a name can be given one later: the descriptor's name under
// /proc reaches it. Without /proc (a private mount hides it, a minimal container lacks it)
// the unnamed file could be written but never put in place.
bool CanBeNamedLater(int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::stat(DescriptorName(fd).c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The errors of an O_TMPFILE open that mean "not here", not "not allowed": the file system
// (vfat, exFAT, network shares, FUSE) or the kernel cannot make files without names.
bool NoUnnamedFilesHere(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// The extended attributes a replaced file passes on: its ACL (kept by Linux as the
// attribute system.posix_acl_access, so no ACL library is needed) and the user's own. Others
// belong to the file system or the security module, which give the new file its own.
bool PassedOn(std::string_view attribute) {
  return attribute.starts_with("user.") || attribute == "system.posix_acl_access";
}

// Copies the extended attributes that pass on from `from` (a descriptor, or a name under
// /proc/self/fd when the file cannot be opened) to `to`; what cannot be copied is a note.
void CopyExtendedAttributes(int from, const std::string& fromName, int to,
                            std::vector<std::string>& notes) {
  auto list = [&](char* names, std::size_t size) {
    return from >= 0 ? ::flistxattr(from, names, size)
                     : ::llistxattr(fromName.c_str(), names, size);
  };
  auto get = [&](const char* name, void* value, std::size_t size) {
    return from >= 0 ? ::fgetxattr(from, name, value, size)
                     : ::lgetxattr(fromName.c_str(), name, value, size);
  };
  ssize_t size = list(nullptr, 0);
  std::vector<char> names;
  while (size > 0) {
    names.resize(static_cast<std::size_t>(size));
    size = list(names.data(), names.size());
    if (size >= 0 || errno != ERANGE) break;
    size = list(nullptr, 0);  // grew meanwhile
  }
  if (size < 0) {
    // A file system without extended attributes has none to pass on.
    if (errno != ENOTSUP && errno != ENOSYS)
      notes.push_back(std::string("its ACL and extended attributes could not be read: ") +
                      std::strerror(errno));
    return;
  }
  names.resize(static_cast<std::size_t>(size));
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (!PassedOn(name)) continue;
    ssize_t length = get(name.c_str(), nullptr, 0);
    if (length >= 0) {
      value.resize(static_cast<std::size_t>(length));
      length = get(name.c_str(), value.data(), value.size());
    }
    if (length >= 0 &&
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) == 0)
      continue;
    const std::string what =
        name == "system.posix_acl_access" ? "its ACL" : "its extended attribute " + name;
    notes.push_back(what + " could not be copied: " + std::strerror(errno));
  }
}

// The replaced file's owner and group where this process may give them (root, or a group it
// belongs to), its ACL and user.* attributes, then its permission bits, which a change of
// owner may have cleared. A group that cannot be given leaves the new file in this user's
// group, whose members had no access the old group had: the group's bits are cleared then,
// with a note. `from` reaches the replaced file (-1 where it cannot be opened: `fromName`
// then).
void TakeOverAttributes(int fd, const FileState& replaced, int from, const std::string& fromName,
                        std::vector<std::string>& notes) {
  mode_t mode = replaced.mode;
  if (::fchown(fd, replaced.owner, replaced.group) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), replaced.group) != 0) {
    const int why = errno;
    struct stat now {};
    if ((mode & S_IRWXG) != 0 && (::fstat(fd, &now) != 0 || now.st_gid != replaced.group)) {
      mode &= ~static_cast<mode_t>(S_IRWXG);
      notes.push_back(std::string("its group could not be kept (") + std::strerror(why) +
                      "): the repaired log gives its group no access");
    }
  }
  CopyExtendedAttributes(from, fromName, fd, notes);
  (void)::fchmod(fd, mode);
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, std::min<std::size_t>(size, SSIZE_MAX));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      FailWith(errno);
    }
    // A regular file that takes nothing has no room left.
    if (wrote == 0) FailWith(ENOSPC);
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// Whether linkat's error means the file system cannot hold a second name for a file.
bool NoHardLinksHere(int error) {
  return error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == EXDEV;
}

// The longest name the folder takes, in bytes.
std::size_t NameLimit(int folder) {
  const long limit = ::fpathconf(folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// The inode flags of a file (FS_APPEND_FL, FS_IMMUTABLE_FL), 0 where they cannot be read.
unsigned FlagsOf(int folder, const char* name) {
  Descriptor file(
      ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  int flags = 0;
  if (!file || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) return 0;
  return static_cast<unsigned>(flags);
}

// Refuses, with the reason the rename would give, what lets a file be written but not
// renamed over: an append-only or immutable folder or target (the names in them cannot be
// removed; the new file could be made, never put in place or taken away), a sticky folder
// whose target belongs to another user, and a target that is a mount point (a bind mount).
void CheckRenameAllowed(int folder, const std::string& leaf,
                        const std::optional<FileState>& target) {
  constexpr unsigned Fixed = FS_APPEND_FL | FS_IMMUTABLE_FL;
  if (FlagsOf(folder, ".") & Fixed) FailWith(EPERM);
  if (!target) return;
  if (FlagsOf(folder, leaf.c_str()) & Fixed) FailWith(EPERM);
  struct stat folderState {};
  const uid_t us = ::geteuid();
  if (::fstat(folder, &folderState) == 0 && (folderState.st_mode & S_ISVTX) && us != 0 &&
      target->owner != us && folderState.st_uid != us)
    FailWith(EPERM);
  struct statx mount {};
  if (::statx(folder, leaf.c_str(), AT_SYMLINK_NOFOLLOW, 0, &mount) == 0 &&
      (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
      (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    FailWith(EBUSY);
}

}  // namespace

// --- TemporaryName ------------------------------------------------------------------------

TemporaryName::~TemporaryName() {
  if (name_.empty()) return;
  ::unlinkat(folder_, name_.c_str(), 0);
  listed_.Forget();  // only now: a signal in between finds the name gone, which costs nothing
}

void TemporaryName::Adopt(int folder, std::string name, RemovedOnSignal listing) {
  folder_ = folder;
  name_ = std::move(name);
  listed_ = std::move(listing);
}

void TemporaryName::Released() {
  listed_.Forget();
  name_.clear();
}

// --- ReplacingFile -----------------------------------------------------------------------

ReplacingFile::ReplacingFile(const std::filesystem::path& name,
                             const std::optional<FileState>& lockedSource, bool backup) {
  InstallSignalCleanup();
  const std::string& given = name.native();
  if (given.empty()) throw FileError("no file name");
  auto [folderPart, leafPart] = SplitName(given);
  if (NamesAFolder(leafPart)) throw FileError(FolderNotFile());
  folder_ = OpenFolder(AT_FDCWD, folderPart, folderSyncable_);
  leaf_.assign(leafPart);

  // The chain of links, one at a time: every rule below is about the file at its end, and a
  // chain longer than the system would follow is a loop, as it is for the system.
  for (int links = 0;;) {
    struct stat st {};
    if (::fstatat(folder_.get(), leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) break;  // a new file (also at the end of a dangling link)
      FailWith(errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      replaced_ = StateOf(st);
      break;
    }
    if (++links > MostLinksFollowed) FailWith(ELOOP);
    const std::string target = ReadLink(folder_.get(), leaf_, static_cast<std::size_t>(st.st_size));
    if (target.empty()) FailWith(ENOENT);
    auto [targetFolder, targetLeaf] = SplitName(target);
    if (NamesAFolder(targetLeaf)) throw FileError(FolderNotFile());
    if (!targetFolder.empty()) {
      bool readable = true;
      Descriptor next = OpenFolder(folder_.get(), targetFolder, readable);
      folder_ = std::move(next);
      folderSyncable_ = readable;
    }
    leaf_.assign(targetLeaf);
  }

  if (replaced_) {
    CheckMayBeReplaced(*replaced_);
    if (::faccessat(folder_.get(), leaf_.c_str(), W_OK, AT_EACCESS) != 0) FailWith(errno);
  }
  // What would refuse the rename only after the whole log was written, asked now.
  CheckRenameAllowed(folder_.get(), leaf_, replaced_);
  if (backup && replaced_) {
    if (leaf_.size() + 1 > NameLimit(folder_.get()))
      throw FileError(NoBackupReason(BackupName(), std::strerror(ENAMETOOLONG)));
    struct stat backupState {};
    if (::fstatat(folder_.get(), BackupName().c_str(), &backupState, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(backupState.st_mode))
      throw FileError(NoBackupReason(BackupName(), FolderNotFile()));
    // A backup copy needs two descriptors; kept from now on, so that a tight limit on
    // open files refuses the save here, not after the log was written.
    for (Descriptor& spare : spares_) {
      spare = Descriptor(::fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0));
      if (!spare) FailWith(errno);
    }
  }
  if (replaced_) {
    // Held until this object goes, after the rename: a second repair of the file fails at
    // once. A file that this process may write but not read goes unlocked.
    sourceIsTarget_ = lockedSource && lockedSource->SameFile(*replaced_);
    if (!sourceIsTarget_) {
      lock_ = Descriptor(::openat(folder_.get(), leaf_.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (lock_) {
        if (auto note = LockOrFail(lock_.get())) notes_.push_back(*note);
      }
    }
    // The other names of the file go on reaching the old content: the user hears of them.
    if (auto note = OtherNamesNote(*replaced_)) notes_.push_back(*note);
    // Where the times cannot tell another program's save of the same size, the bytes tell:
    // read now, and again at each check of the target. In place the reader has them already.
    if (!sourceIsTarget_ && HasCoarseTimes(folder_.get())) {
      compareContent_ = true;
      replaced_->content = ContentNow();
    }
  }

  // While it is written the new content is readable by its owner alone when it is to take
  // over a file that has its own permissions; a new file gets the usual ones.
  const mode_t mode = replaced_ ? 0600 : 0666;
  const int unnamed = ::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (unnamed >= 0) {
    Descriptor file(unnamed);
    if (CanBeNamedLater(file.get())) {
      file_ = std::move(file);
      unnamed_ = true;
    }
  } else if (!NoUnnamedFilesHere(errno)) {
    FailWith(errno);
  }
  // Where files cannot be made without a name, a short one of our own, which the signal
  // handler removes if the process is interrupted.
  if (!file_) file_ = CreateNamed(folder_.get(), mode, name_);
  // The handle that only names the unnamed file, by which it is linked: taken now, so that
  // no descriptor is needed once the log is written.
  if (unnamed_) {
    unnamedPath_ = Descriptor(::open(DescriptorName(file_.get()).c_str(), O_PATH | O_CLOEXEC));
    if (!unnamedPath_) FailWith(errno);
  }
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::Reserve(std::uint64_t size) {
  // The file system then finds the room once, not a piece at every write (on ext4 about half
  // of the writes' time on the largest log). Never posix_fallocate: where the file system
  // cannot reserve, it writes zeros over the whole size. FALLOC_FL_KEEP_SIZE leaves the file's
  // size to the writes, so a file-size limit is met by a write, as without the hint.
  if (size == 0) return;
  if (::fallocate(file_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
    reserved_ = std::max(reserved_, size);
}

void ReplacingFile::Write(const std::uint8_t* data, std::size_t size) {
  // A large piece goes in blocks, so that writeback starts while the rest is still written
  // (one write of a whole log would start it only at the end: measured 1.3 times slower);
  // a piece of less than two blocks, as the log writer hands them, goes in one.
  while (size > 0) {
    const std::size_t step = size < 2 * BufferSize ? size : BufferSize;
    WriteAll(file_.get(), data, step);
    data += step;
    size -= step;
    written_ += step;
    if (written_ - writebackFrom_ >= WritebackStep) {
      // Only a hint to start writing back; where it is not supported, the final sync does it.
      (void)::sync_file_range(file_.get(), static_cast<off_t>(writebackFrom_),
                              static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
      writebackFrom_ = written_;
    }
  }
}

std::optional<FileState> ReplacingFile::TargetNow() const {
  struct stat now {};
  if (::fstatat(folder_.get(), leaf_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) FailWith(errno);
    return std::nullopt;
  }
  FileState state = StateOf(now);
  if (compareContent_ && state.kind == FileKind::Regular) state.content = ContentNow();
  return state;
}

std::optional<ContentHash> ReplacingFile::ContentNow() const {
  // Not through the lock's descriptor: another program's rename over the name shows here.
  Descriptor file(::openat(folder_.get(), leaf_.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // A file this process may write but not read is compared by its times alone.
  if (!file) return std::nullopt;
  return ContentOf(file.get());
}

void ReplacingFile::Cut() {
  if (written_ < reserved_ && ::ftruncate(file_.get(), static_cast<off_t>(written_)) != 0)
    FailWith(errno);
}

void ReplacingFile::TakeOver(const FileState& replaced) {
  Descriptor old(::openat(folder_.get(), leaf_.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  TakeOverAttributes(file_.get(), replaced, old.get(), DescriptorName(folder_.get()) + "/" + leaf_,
                     notes_);
}

void ReplacingFile::Sync() {
  if (::fsync(file_.get()) != 0) FailWith(errno);
}

void ReplacingFile::KeepBackup(const FileState& replaced) {
  for (Descriptor& spare : spares_) spare.Close();  // what a copy needs
  const std::string backupName = BackupName();
  // NAME~ may already be another name of the old file; renaming onto it would then do
  // nothing and leave the temporary name behind. It holds the old content as it is.
  struct stat existing {};
  const bool taken =
      ::fstatat(folder_.get(), backupName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (taken && StateOf(existing).SameFile(replaced)) return;
  // Where the name is free, the second name is made under it directly: no name of our own
  // is ever left beside the old file, even by a kill.
  if (!taken) {
    if (::linkat(folder_.get(), leaf_.c_str(), folder_.get(), backupName.c_str(), 0) == 0) return;
    if (errno != EEXIST && !NoHardLinksHere(errno)) FailWith(errno);
  }
  TemporaryName backup;
  // A second name for the old file: nothing is copied, and the old file is whole under both.
  // Renamed over the older backup at once: a kill in these microseconds, as in the new
  // file's, is all that could leave the name of our own.
  const int error = CreateUnderFreshName(folder_.get(), backup, [&](const char* candidate) {
    return ::linkat(folder_.get(), leaf_.c_str(), folder_.get(), candidate, 0);
  });
  if (error != 0 && !NoHardLinksHere(error)) FailWith(error);
  if (backup.empty()) {
    // Where a file cannot have two names: a synced copy with the old file's attributes.
    Descriptor old(::openat(folder_.get(), leaf_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!old) FailWith(errno);
    Descriptor copy = CreateNamed(folder_.get(), 0600, backup);
    std::vector<std::uint8_t> block(BufferSize);
    for (;;) {
      const ssize_t got = ::read(old.get(), block.data(), block.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        FailWith(errno);
      }
      if (got == 0) break;
      WriteAll(copy.get(), block.data(), static_cast<std::size_t>(got));
    }
    std::vector<std::string> ignored;  // the new file's notes say it already
    TakeOverAttributes(copy.get(), replaced, old.get(), std::string(), ignored);
    if (::fsync(copy.get()) != 0) FailWith(errno);
    if (const int error = copy.Close()) FailWith(error);
  }
  if (::renameat(folder_.get(), backup.name().c_str(), folder_.get(), backupName.c_str()) != 0)
    FailWith(errno);
  backup.Released();
}

void ReplacingFile::Name() {
  // An unnamed file is closed first and linked through the handle that only names it.
  // Some file systems (network shares) report a failed write only at the close.
  if (const int error = file_.Close()) FailWith(error);
  if (unnamed_) {
    const std::string source = DescriptorName(unnamedPath_.get());
    const int error = CreateUnderFreshName(folder_.get(), name_, [&](const char* candidate) {
      return ::linkat(AT_FDCWD, source.c_str(), folder_.get(), candidate, AT_SYMLINK_FOLLOW);
    });
    if (error != 0) FailWith(error);
    unnamed_ = false;
  }
}

void ReplacingFile::Rename() {
  if (::renameat(folder_.get(), name_.name().c_str(), folder_.get(), leaf_.c_str()) != 0)
    FailWith(errno);
  name_.Released();
}

std::optional<std::string> ReplacingFile::SyncFolder() {
  if (!folderSyncable_) return std::strerror(EACCES);
  if (::fsync(folder_.get()) != 0) return std::strerror(errno);
  return std::nullopt;
}

void ReplacingFile::Prepare() {
  BeginSave(*this, {replaced_, sourceIsTarget_, false});
  // Only a hint, as in Write(): the whole file handed to writeback now, so that the syncs
  // that follow for the group's files find their data on its way to the disk together,
  // not one file after another.
  (void)::sync_file_range(file_.get(), static_cast<off_t>(writebackFrom_), 0,
                          SYNC_FILE_RANGE_WRITE);
  writebackFrom_ = written_;
}

void ReplacingFile::Place(bool keepBackup, const std::function<void(bool inPlace)>& checkSource) {
  PlaceSave(*this, {replaced_, sourceIsTarget_, keepBackup}, checkSource);
}

std::pair<std::uint64_t, std::uint64_t> ReplacingFile::FolderIdentity() const {
  struct stat folder {};
  if (::fstat(folder_.get(), &folder) != 0) return {0, 0};  // never seen: every folder has one
  return {folder.st_dev, folder.st_ino};
}

std::optional<std::string> ReplacingFile::Commit(
    bool keepBackup, const std::function<void(bool inPlace)>& checkSource) {
  return CommitSave(*this, {replaced_, sourceIsTarget_, keepBackup}, checkSource);
}

}  // namespace platform
