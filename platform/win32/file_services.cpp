// File services on the Win32 calls: a reader that keeps writers out of the file while it
// reads, and a writer over ReplacingFile (platform/win32/save_path.h).
#include "platform/file_services.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "platform/win32/save_path.h"
#include "platform/win32/win32_files.h"

namespace platform {
namespace {

// Page-aligned; Windows pages are 4 KiB, and the size is a whole number of them.
constexpr std::size_t PageSize = 4096;

Block NewBlock() {
  void* memory = ::_aligned_malloc(BufferSize, PageSize);
  if (memory == nullptr) throw std::bad_alloc();
  return Block(static_cast<std::uint8_t*>(memory));
}

}  // namespace

void BlockDeleter::operator()(std::uint8_t* block) const noexcept { ::_aligned_free(block); }

bool FileExists(const std::filesystem::path& name) {
  if (name.empty()) return false;
  try {
    DWORD error = ERROR_SUCCESS;
    const Handle file = OpenForAttributes(LongPathOf(name), error);
    return file && !(FactsOf(file.get()).attributes & FILE_ATTRIBUTE_DIRECTORY);
  } catch (const FileError&) {
    return false;
  }
}

// --- reading -------------------------------------------------------------------------

struct FileReader::Impl {
  Handle file;
};

FileReader::FileReader(const std::filesystem::path& name)
    : impl_(std::make_unique<Impl>()), buffer_(NewBlock()) {
  const std::wstring longName = LongPathOf(name);
  // Shared for reading only: no program can change the log while it is read, and one
  // that is writing it now keeps this open out.
  impl_->file = Handle(::CreateFileW(longName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!impl_->file) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(longName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw FileError("a folder, not a file");
    FailWithError(error);
  }
  // A pipe, a console or a device gives no log a user could repair; none is waited for.
  if (::GetFileType(impl_->file.get()) != FILE_TYPE_DISK) throw FileError("not a regular file");
}

FileReader::~FileReader() = default;

std::span<const std::uint8_t> FileReader::NextBlock() {
  DWORD got = 0;
  if (!::ReadFile(impl_->file.get(), buffer_.get(), static_cast<DWORD>(BufferSize), &got,
                  nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF) FailWithError(error);
  }
  return {buffer_.get(), got};
}

// --- writing: the same buffering over the platform's ReplacingFile as on POSIX ---------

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

FileWriter::~FileWriter() = default;

void FileWriter::Flush() {
  if (used_ == 0) return;
  impl_->file.Write(buffer_.get(), used_);
  used_ = 0;
}

void FileWriter::WriteBytes(const void* source, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(source);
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
