// File services on the POSIX calls: a reader that never waits in open (the writer, over
// this side's ReplacingFile, is platform/file_writer.cpp).
#include "platform/file_services.h"

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/posix/descriptor.h"
#include "platform/posix/file_reader.h"
#include "platform/posix/file_state.h"
#include "platform/save_protocol.h"

namespace platform {

namespace {
// The blocks given back and kept, one of each of the two sizes in use at once (a reader's
// and a log writer's); a thread's own, freed when it ends. A kept block is out of bounds to
// the address sanitizer, as a freed one would be, so that a use after it was given back is
// still caught.
struct KeptBlocks {
  std::array<std::pair<std::size_t, std::uint8_t*>, 2> blocks{};
  ~KeptBlocks();
};
thread_local KeptBlocks kept;
// Whether `kept` may still keep: a block given back after it was destroyed, as the thread
// or the program ends, is freed at once. (A plain flag, which outlives it.)
thread_local bool keeping = true;

KeptBlocks::~KeptBlocks() {
  keeping = false;
  for (const auto& [size, block] : blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    std::free(block);
  }
}
}  // namespace

Block NewBlock(std::size_t size) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t alignment = page > 0 ? static_cast<std::size_t>(page) : 4096;
  // A whole number of pages, as aligned_alloc wants.
  const std::size_t whole = (size + alignment - 1) / alignment * alignment;
  for (auto& [keptSize, block] : kept.blocks) {
    if (keeping && block != nullptr && keptSize == whole) {
      ASAN_UNPOISON_MEMORY_REGION(block, whole);
      return Block(std::exchange(block, nullptr), {whole});
    }
  }
  void* memory = std::aligned_alloc(alignment, whole);
  if (memory == nullptr) throw std::bad_alloc();
  return Block(static_cast<std::uint8_t*>(memory), {whole});
}

void BlockDeleter::operator()(std::uint8_t* block) const noexcept {
  if (!keeping) {
    std::free(block);
    return;
  }
  for (auto& [keptSize, slot] : kept.blocks) {
    if (slot == nullptr) {
      ASAN_POISON_MEMORY_REGION(block, size);
      keptSize = size;
      slot = block;
      return;
    }
  }
  std::free(block);
}

bool FileExists(const std::filesystem::path& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// --- reading -------------------------------------------------------------------------

FileReader::FileReader(const std::filesystem::path& name)
    : impl_(std::make_unique<Impl>()), buffer_(NewBlock(BufferSize)) {
  // Opened by the name's own bytes, so that a name in any encoding can be read. Without
  // O_NONBLOCK, opening a named pipe waits for a writer that may never come, and a device
  // may wait for its line; O_NOCTTY keeps a terminal from becoming ours.
  impl_->file = Descriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const int fd = impl_->file.get();
  if (fd < 0) FailWith(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailWith(errno);
  if (S_ISDIR(st.st_mode)) throw FileError(FolderNotFile());
  if (S_ISREG(st.st_mode)) {
    impl_->size = static_cast<std::uint64_t>(st.st_size);
    impl_->opened = StateOf(st);
    if (HasCoarseTimes(fd)) impl_->read.emplace();
    if (auto note = LockOrFail(fd)) notes_.push_back(*note);
  }
  // Reading a terminal would wait for someone to type a log.
  if (::isatty(fd)) throw FileError("a terminal gives no log");
  // From here on reads wait as usual: a pipe that is being written is read to its end, and
  // one that has no writer ends at once.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) FailWith(errno);
}

FileReader::~FileReader() = default;

std::span<const std::uint8_t> FileReader::NextBlock() {
  if (!buffer_) return {};  // EndReading() was called
  for (;;) {
    const ssize_t got = ::read(impl_->file.get(), buffer_.get(), BufferSize);
    if (got >= 0) {
      const std::span<const std::uint8_t> block(buffer_.get(), static_cast<std::size_t>(got));
      if (impl_->read) impl_->read->Add(block);
      return block;
    }
    if (errno != EINTR) FailWith(errno);
  }
}

std::uint64_t FileReader::Size() const { return impl_->size; }

void FileReader::CheckUnchanged() const {
  if (!impl_->opened) return;  // a pipe or a device: there is nothing to compare
  struct stat st {};
  if (::fstat(impl_->file.get(), &st) != 0) FailWith(errno);
  if (!StateOf(st).Unchanged(*impl_->opened)) throw SourceChanged();
  impl_->CheckContent(false);
}

void FileReader::Impl::CheckContent(bool inPlace) const {
  if (!read || read->length() != size) return;
  if (ContentOf(file.get()) == *read) return;
  if (inPlace) throw FileError(ChangedMeanwhile);
  throw SourceChanged();
}

}  // namespace platform
