// Saving on the POSIX calls: resolving the file finally replaced, the temporary file beside
// it, the backup, and the rename that makes the new content the file's. What each piece buys:
// - the folder opened one component at a time, and held: a path of any length saves;
// - links followed one by one, at most 40: every rule is about the file finally replaced;
// - the refusals (read-only, not writable by us, not a regular file): a user's protection,
//   another user's file and a device are never replaced;
// - the unnamed temporary file (O_TMPFILE): nothing is left after a kill or a power cut;
// - else a short name of our own, listed for the signal handler: nothing left after a signal;
// - the reservation: the file system finds the file's room once, not at every write;
// - writes in blocks with early writeback: the final sync finds most of the file on its way;
// - the replaced file's owner, group and bits taken over: the log keeps them;
// - fsync before the new file has a name: a power cut never leaves an empty or partial log;
// - close checked: network shares report a failed write only there;
// - the backup as a second name of the old file (a synced copy where there are none);
// - renameat: the old content or the new, never a mix, and no moment without the file;
// - the folder synced after the rename: the rename itself survives a power cut.
#include "platform/posix/save_path.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_services.h"

namespace platform {

namespace {

// Where a rule of ours, not the system, refuses the file.
[[noreturn]] void Refuse(const char* reason) { throw FileError(reason); }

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
  Descriptor current(path.starts_with('/')
                         ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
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
  (void)::getrandom(random, sizeof random, GRND_NONBLOCK);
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

// The replaced file's owner and group where this process may give them (root, or a group it
// belongs to), then its permission bits, which a change of owner may have cleared.
void TakeOverAttributes(int fd, const struct stat& from) {
  if (::fchown(fd, from.st_uid, from.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), from.st_gid);
  (void)::fchmod(fd, from.st_mode & 07777);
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
                             const std::optional<FileState>& lockedSource) {
  InstallSignalCleanup();
  const std::string& given = name.native();
  if (given.empty()) Refuse("no file name");
  auto [folderPart, leafPart] = SplitName(given);
  if (NamesAFolder(leafPart)) FailWith(EISDIR);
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
      replaced_ = st;
      break;
    }
    if (++links > MostLinksFollowed) FailWith(ELOOP);
    const std::string target = ReadLink(folder_.get(), leaf_, static_cast<std::size_t>(st.st_size));
    if (target.empty()) FailWith(ENOENT);
    auto [targetFolder, targetLeaf] = SplitName(target);
    if (NamesAFolder(targetLeaf)) FailWith(EISDIR);
    if (!targetFolder.empty()) {
      bool readable = true;
      Descriptor next = OpenFolder(folder_.get(), targetFolder, readable);
      folder_ = std::move(next);
      folderSyncable_ = readable;
    }
    leaf_.assign(targetLeaf);
  }

  if (replaced_) {
    if (S_ISDIR(replaced_->st_mode)) FailWith(EISDIR);
    // Never rename a log over a device, a pipe or a socket.
    if (!S_ISREG(replaced_->st_mode)) Refuse("not a regular file");
    // A file that grants nobody write permission is read-only, for root too: replacing it
    // would ignore the user's protection.
    if ((replaced_->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Refuse("read-only file");
    if (::faccessat(folder_.get(), leaf_.c_str(), W_OK, AT_EACCESS) != 0) FailWith(errno);
    // Held until this object goes, after the rename: a second repair of the file fails at
    // once. A file that this process may write but not read goes unlocked.
    sourceIsTarget_ = lockedSource && lockedSource->SameFile(FileState::Of(*replaced_));
    if (!sourceIsTarget_) {
      lock_ = Descriptor(::openat(folder_.get(), leaf_.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (lock_) LockOrFail(lock_.get());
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

void ReplacingFile::KeepBackup() {
  const std::string backupName = leaf_ + "~";
  // NAME~ may already be another name of the old file; renaming onto it would then do
  // nothing and leave the temporary name behind. It holds the old content as it is.
  struct stat existing {};
  if (::fstatat(folder_.get(), backupName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      existing.st_dev == replaced_->st_dev && existing.st_ino == replaced_->st_ino)
    return;
  TemporaryName backup;
  // A second name for the old file: nothing is copied, and the old file is whole under both.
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
    TakeOverAttributes(copy.get(), *replaced_);
    if (::fsync(copy.get()) != 0) FailWith(errno);
    if (const int error = copy.Close()) FailWith(error);
  }
  if (::renameat(folder_.get(), backup.name().c_str(), folder_.get(), backupName.c_str()) != 0)
    FailWith(errno);
  backup.Released();
  // A second name, given and renamed, changes the old file's change time, and only that:
  // what is compared before the rename is the file as it is now, provided nothing else
  // changed meanwhile.
  struct stat now {};
  if (::fstatat(folder_.get(), leaf_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) FailWith(errno);
  if (!FileState::Of(now).SameContent(FileState::Of(*replaced_))) Refuse(ChangedMeanwhile);
  replaced_ = now;
}

void ReplacingFile::CheckTargetUnchanged() const {
  struct stat now {};
  const bool there = ::fstatat(folder_.get(), leaf_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (!there && errno != ENOENT) FailWith(errno);
  if (there != replaced_.has_value() || (there && !(FileState::Of(now) == FileState::Of(*replaced_))))
    Refuse(ChangedMeanwhile);
}

std::optional<std::string> ReplacingFile::Commit(bool keepBackup,
                                                 const std::function<void()>& checkSource) {
  // Room reserved past the end goes back: cutting at the size written frees it.
  if (written_ < reserved_ && ::ftruncate(file_.get(), static_cast<off_t>(written_)) != 0)
    FailWith(errno);
  if (replaced_) TakeOverAttributes(file_.get(), *replaced_);
  // Data and attributes on the disk before the new file takes the old one's name.
  if (::fsync(file_.get()) != 0) FailWith(errno);
  // The sync is the long wait: what the content was made from is compared after it. In
  // place, the source is the file replaced, whose check below says it all: what another
  // program saved over it is kept as that program's save, a write failure.
  if (!sourceIsTarget_) checkSource();
  if (keepBackup && replaced_) {
    // Said of the backup, not of the target, which the user would otherwise look at.
    try {
      KeepBackup();
    } catch (const FileError& failure) {
      if (failure.what() == std::string_view(ChangedMeanwhile)) throw;
      throw FileError("no backup " + leaf_ + "~ can be made: " + failure.what());
    }
  }
  // Everything that can fail but the last check comes before the new file has a name, so
  // that the name lives only from the link to the rename: a kill there (SIGKILL, a power cut)
  // is all that could leave it. An unnamed file is closed first and linked through a handle
  // that only names it.
  Descriptor unnamedFile;
  if (unnamed_) {
    unnamedFile = Descriptor(::open(DescriptorName(file_.get()).c_str(), O_PATH | O_CLOEXEC));
    if (!unnamedFile) FailWith(errno);
  }
  // Some file systems (network shares) report a failed write only here.
  if (const int error = file_.Close()) FailWith(error);
  if (unnamed_) {
    const std::string source = DescriptorName(unnamedFile.get());
    const int error = CreateUnderFreshName(folder_.get(), name_, [&](const char* candidate) {
      return ::linkat(AT_FDCWD, source.c_str(), folder_.get(), candidate, AT_SYMLINK_FOLLOW);
    });
    if (error != 0) FailWith(error);
    unnamed_ = false;
  }
  // What another program did to the file to be replaced since the save began is kept: its
  // save is not silently replaced by this one. Checked after the link, which may wait for
  // the file system's journal, so that only the rename follows: a few microseconds, unless
  // the other program's own rename is under way at that moment, which no check can see.
  CheckTargetUnchanged();
  if (::renameat(folder_.get(), name_.name().c_str(), folder_.get(), leaf_.c_str()) != 0)
    FailWith(errno);
  name_.Released();
  // The new file is in place: from here on nothing undoes the save.
  if (!folderSyncable_) return std::strerror(EACCES);
  if (::fsync(folder_.get()) != 0) return std::strerror(errno);
  return std::nullopt;
}

}  // namespace platform
