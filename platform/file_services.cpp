// File services on Qt Core: QFile for reading, QSaveFile for atomic replacement.
#include "platform/file_services.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace platform {
namespace {

QString QtName(const std::filesystem::path& name) {
  return QFile::decodeName(QByteArray::fromStdString(name.native()));
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& name,
                       const QString& detail = {}) {
  std::string message = what + ": " + name.native();
  if (!detail.isEmpty()) message += " (" + detail.toStdString() + ")";
  throw FileError(message);
}

// Makes sure that the folder's entry for a renamed file reaches the disk.
void SyncFolderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the file itself is synced; a folder we cannot open cannot be synced
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool FileExists(const std::filesystem::path& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// --- reading -------------------------------------------------------------------------

struct FileReader::Impl {
  QFile file;
  std::filesystem::path name;
};

FileReader::FileReader(const std::filesystem::path& name)
    : impl_(std::make_unique<Impl>()), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)) {
  impl_->name = name;
  // Opened by the name's own bytes, so that a name in any encoding can be read.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", name, QString::fromLocal8Bit(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail("cannot read a folder", name);
  }
  if (!impl_->file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                        QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail("cannot open", name, impl_->file.errorString());
  }
}

FileReader::~FileReader() = default;

void FileReader::Refill() {
  const qint64 got = impl_->file.read(reinterpret_cast<char*>(buffer_.get()),
                                      static_cast<qint64>(BufferSize));
  if (got < 0) Fail("cannot read", impl_->name, impl_->file.errorString());
  if (got == 0) Fail("unexpected end of file", impl_->name);
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
}

void FileReader::ReadBytes(void* target, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(target);
  while (count > 0) {
    if (pos_ == end_) Refill();
    const std::size_t take = std::min(count, end_ - pos_);
    std::memcpy(out, buffer_.get() + pos_, take);
    pos_ += take;
    out += take;
    count -= take;
  }
}

std::span<const std::uint8_t> FileReader::NextBlock() {
  if (pos_ == end_) {
    const qint64 got = impl_->file.read(reinterpret_cast<char*>(buffer_.get()),
                                        static_cast<qint64>(BufferSize));
    if (got < 0) Fail("cannot read", impl_->name, impl_->file.errorString());
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  const std::span<const std::uint8_t> block(buffer_.get() + pos_, end_ - pos_);
  pos_ = end_;
  return block;
}

// --- writing -------------------------------------------------------------------------

struct FileWriter::Impl {
  QSaveFile file;
  std::filesystem::path name;
  std::optional<struct stat> replaced;  // the file being replaced: its owner and permissions
};

FileWriter::FileWriter(const std::filesystem::path& name)
    : impl_(std::make_unique<Impl>()), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)) {
  impl_->name = name;
  if (name.empty()) Fail("no file name", name);

  struct stat existing {};
  if (::stat(name.c_str(), &existing) == 0) {  // follows a symbolic link to its target
    if (S_ISDIR(existing.st_mode)) Fail("a folder cannot be replaced by a log", name);
    // Never rename a log over a device, a pipe or a socket.
    if (!S_ISREG(existing.st_mode)) Fail("not a regular file", name);
    // A file that grants nobody write permission is read-only, for root too: replacing it
    // would ignore the user's protection.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Fail("read-only file", name);
    if (::access(name.c_str(), W_OK) != 0) Fail("no permission to write", name);
    impl_->replaced = existing;
  }

  // Qt names files by Unicode text; a name whose bytes that text cannot give back would
  // be written under another name, so it is refused.
  const QString qtName = QtName(name);
  if (QFile::encodeName(qtName).toStdString() != name.native())
    Fail("the name is not valid in this system's encoding", name);

  // The temporary file goes beside the target; without a direct-write fallback a folder
  // we cannot create files in is a failure, never a half-written target.
  impl_->file.setFileName(qtName);
  impl_->file.setDirectWriteFallback(false);
  if (!impl_->file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    Fail("cannot create", name, impl_->file.errorString());
}

FileWriter::~FileWriter() {
  // Not committed: the temporary file goes, the target stays as it was.
  if (impl_->file.isOpen()) impl_->file.cancelWriting();
}

void FileWriter::Flush() {
  if (used_ == 0) return;
  // Qt's file engine keeps writing until the block is done or the system refuses, so a
  // short count means the disk is full or failing: it must never pass for success.
  const qint64 wrote = impl_->file.write(reinterpret_cast<const char*>(buffer_.get()),
                                         static_cast<qint64>(used_));
  if (wrote != static_cast<qint64>(used_))
    Fail("cannot write", impl_->name, impl_->file.errorString());
  used_ = 0;
}

void FileWriter::WriteBytes(const void* source, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(source);
  while (count > 0) {
    if (used_ == BufferSize) Flush();
    const std::size_t take = std::min(count, BufferSize - used_);
    std::memcpy(buffer_.get() + used_, in, take);
    used_ += take;
    in += take;
    count -= take;
  }
}

void FileWriter::Commit() {
  Flush();
  if (impl_->file.error() != QFileDevice::NoError)
    Fail("cannot write", impl_->name, impl_->file.errorString());
  const int fd = impl_->file.handle();
  if (fd < 0) Fail("cannot sync", impl_->name);
  if (impl_->replaced) {
    // The repaired log stays the user's file: same owner and group where this process may
    // give them (root, or a group it belongs to), then the same permission bits, which a
    // change of owner may have cleared.
    if (::fchown(fd, impl_->replaced->st_uid, impl_->replaced->st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), impl_->replaced->st_gid);
    ::fchmod(fd, impl_->replaced->st_mode & 07777);
  }
  // Data and attributes on the disk before the new file takes the old one's name.
  if (::fsync(fd) != 0) Fail("cannot sync", impl_->name);
  if (!impl_->file.commit()) Fail("cannot replace", impl_->name, impl_->file.errorString());

  std::error_code ec;
  const std::filesystem::path written = std::filesystem::canonical(impl_->name, ec);
  SyncFolderOf(ec ? std::filesystem::absolute(impl_->name) : written);
}

// --- backups, failures and warnings --------------------------------------------------

namespace {
bool BackupOnReplace = false;
std::optional<FileProblem> LastFailure;
std::vector<FileProblem> Warnings;
}  // namespace

void SetBackupOnReplace(bool on) { BackupOnReplace = on; }

void NoteFileFailure(const std::filesystem::path& name, const std::exception& failure) {
  LastFailure = FileProblem{name, failure.what()};
}

std::optional<FileProblem> TakeFileFailure() { return std::exchange(LastFailure, std::nullopt); }

std::vector<FileProblem> TakeFileWarnings() { return std::exchange(Warnings, {}); }

}  // namespace platform
