// File services on the POSIX calls: a reader that never waits in open, and a writer over
// ReplacingFile (platform/save_path.h).
#include "platform/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "platform/posix/save_path.h"

namespace platform {
namespace {

Block NewBlock() {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t alignment = page > 0 ? static_cast<std::size_t>(page) : 4096;
  // The block is a whole number of pages, as aligned_alloc wants.
  const std::size_t size = (BufferSize + alignment - 1) / alignment * alignment;
  void* memory = std::aligned_alloc(alignment, size);
  if (memory == nullptr) throw std::bad_alloc();
  return Block(static_cast<std::uint8_t*>(memory));
}

// One read(2) into `target`: the count it gave, 0 at the end; throws FileError on an error.
std::size_t ReadSome(int fd, std::uint8_t* target, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, target, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailWith(errno);
  }
}

}  // namespace

void BlockDeleter::operator()(std::uint8_t* block) const noexcept { std::free(block); }

bool FileExists(const std::filesystem::path& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// --- reading -------------------------------------------------------------------------

struct FileReader::Impl {
  Descriptor file;
  std::uint64_t size = 0;
};

FileReader::FileReader(const std::filesystem::path& name)
    : impl_(std::make_unique<Impl>()), buffer_(NewBlock()) {
  // Opened by the name's own bytes, so that a name in any encoding can be read. Without
  // O_NONBLOCK, opening a named pipe waits for a writer that may never come, and a device
  // may wait for its line; O_NOCTTY keeps a terminal from becoming ours.
  impl_->file = Descriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const int fd = impl_->file.get();
  if (fd < 0) FailWith(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailWith(errno);
  if (S_ISDIR(st.st_mode)) FailWith(EISDIR);
  if (S_ISREG(st.st_mode)) impl_->size = static_cast<std::uint64_t>(st.st_size);
  // Reading a terminal would wait for someone to type a log.
  if (::isatty(fd)) throw FileError("a terminal gives no log");
  // From here on reads wait as usual: a pipe that is being written is read to its end, and
  // one that has no writer ends at once.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) FailWith(errno);
}

FileReader::~FileReader() = default;

std::span<const std::uint8_t> FileReader::NextBlock() {
  return {buffer_.get(), ReadSome(impl_->file.get(), buffer_.get(), BufferSize)};
}

std::uint64_t FileReader::Size() const { return impl_->size; }

// --- writing -------------------------------------------------------------------------

// Front ends turn backups on before any save; read by every writer's Commit().
namespace {
bool BackupOnReplace = false;
std::vector<FileProblem> Warnings;
}  // namespace

struct FileWriter::Impl {
  explicit Impl(const std::filesystem::path& given) : name(given), file(given) {}
  std::filesystem::path name;  // as the caller gave it, for warnings
  ReplacingFile file;
};

FileWriter::FileWriter(const std::filesystem::path& name)
    : impl_(std::make_unique<Impl>(name)), buffer_(NewBlock()) {}

// Not committed: the temporary file goes with the Impl, the target stays as it was.
FileWriter::~FileWriter() = default;

void FileWriter::Flush() {
  if (used_ == 0) return;
  impl_->file.Write(buffer_.get(), used_);
  used_ = 0;
}

void FileWriter::Reserve(std::uint64_t size) { impl_->file.Reserve(size); }

void FileWriter::WriteBytes(const void* source, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(source);
  // A large piece that finds the buffer empty goes to the file as it is, without a copy.
  if (used_ == 0 && count >= BufferSize) {
    impl_->file.Write(in, count);
    return;
  }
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
  if (std::optional<std::string> unsynced = impl_->file.Commit(BackupOnReplace))
    Warnings.push_back(FileProblem{impl_->name, std::move(*unsynced)});
}

// --- backups, failures and warnings --------------------------------------------------

namespace {
std::optional<FileProblem> LastFailure;
}  // namespace

void SetBackupOnReplace(bool on) { BackupOnReplace = on; }

void NoteFileFailure(const std::filesystem::path& name, const std::exception& failure) {
  LastFailure = FileProblem{name, failure.what()};
}

std::optional<FileProblem> TakeFileFailure() { return std::exchange(LastFailure, std::nullopt); }

std::vector<FileProblem> TakeFileWarnings() { return std::exchange(Warnings, {}); }

}  // namespace platform
