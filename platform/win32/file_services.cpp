// File services on the Win32 calls: a reader that keeps writers out of the file while it
// reads (the writer, over this side's ReplacingFile, is platform/file_writer.cpp).
#include "platform/file_services.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "platform/save_protocol.h"
#include "platform/win32/file_reader.h"
#include "platform/win32/win32_files.h"

namespace platform {
namespace {

// Page-aligned; Windows pages are 4 KiB.
constexpr std::size_t PageSize = 4096;

}  // namespace

Block NewBlock(std::size_t size) {
  void* memory = ::_aligned_malloc((size + PageSize - 1) / PageSize * PageSize, PageSize);
  if (memory == nullptr) throw std::bad_alloc();
  return Block(static_cast<std::uint8_t*>(memory));
}

void BlockDeleter::operator()(std::uint8_t* block) const noexcept { ::_aligned_free(block); }

bool FileExists(const std::filesystem::path& name) {
  if (name.empty()) return false;
  try {
    DWORD error = ERROR_SUCCESS;
    const Handle file = OpenForAttributes(LongPathOf(name), error);
    return file && StateOf(file.get()).kind != FileKind::Folder;
  } catch (const FileError&) {
    return false;
  }
}

// --- reading -------------------------------------------------------------------------

FileReader::FileReader(const std::filesystem::path& name)
    : impl_(std::make_unique<Impl>()), buffer_(NewBlock(BufferSize)) {
  const std::wstring longName = LongPathOf(name);
  // Shared for reading: no program of this system can change the log while it is read,
  // and one that is writing it now keeps this open out. Removal is shared, so that an
  // in-place repair can put its result in the log's place while this handle still holds
  // the lock (see PendingFile::MoveOver).
  impl_->file =
      Handle(::CreateFileW(longName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!impl_->file) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(longName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw FileError(FolderNotFile());
    FailWithError(error);
  }
  // A pipe, a console or a device gives no log a user could repair; none is waited for.
  if (::GetFileType(impl_->file.get()) != FILE_TYPE_DISK) throw FileError(NotARegularFile);
  impl_->opened = StateOf(impl_->file.get());
  // FAT keeps the last write to 2 s, exFAT to 10 ms at best and often to 2 s.
  wchar_t system[MAX_PATH + 1] = {};
  if (::GetVolumeInformationByHandleW(impl_->file.get(), nullptr, 0, nullptr, nullptr, nullptr,
                                      system, MAX_PATH + 1)) {
    const std::wstring_view name = system;
    if (name == L"FAT" || name == L"FAT32" || name == L"exFAT") impl_->read.emplace();
  }
  if (auto note = LockOrFail(impl_->file.get())) notes_.push_back(*note);
}

FileReader::~FileReader() = default;

std::span<const std::uint8_t> FileReader::NextBlock() {
  if (!buffer_) return {};  // EndReading() was called
  DWORD got = 0;
  if (!::ReadFile(impl_->file.get(), buffer_.get(), static_cast<DWORD>(BufferSize), &got,
                  nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF) FailWithError(error);
  }
  const std::span<const std::uint8_t> block(buffer_.get(), got);
  if (impl_->read) impl_->read->Add(block);
  return block;
}

std::uint64_t FileReader::Size() const { return impl_->opened.size; }

// Share modes bind the programs of this system only: the server's own programs write a
// file on a network share whatever a client asked for (so do Linux programs under wine).
void FileReader::CheckUnchanged() const {
  if (!StateOf(impl_->file.get()).Unchanged(impl_->opened)) throw SourceChanged();
  impl_->CheckContent(false);
}

void FileReader::Impl::CheckContent(bool inPlace) const {
  if (!read || read->length() != opened.size) return;
  ContentHash now;
  const Block block = NewBlock(BufferSize);
  for (std::uint64_t at = 0;;) {
    OVERLAPPED from{};
    from.Offset = static_cast<DWORD>(at);
    from.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(file.get(), block.get(), static_cast<DWORD>(BufferSize), &got, &from)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_HANDLE_EOF) FailWithError(error);
    }
    if (got == 0) break;
    now.Add({block.get(), got});
    at += got;
  }
  if (now == *read) return;
  if (inPlace) throw FileError(ChangedMeanwhile);
  throw SourceChanged();
}

}  // namespace platform
