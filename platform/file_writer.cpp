// The writer of the file services, the same on every side: each side's ReplacingFile
// (posix/save_path.h, win32/save_path.h) does the work, told by the side's own reader
// which source it holds locked already.
#include "platform/file_services.h"

#ifdef _WIN32
#include "platform/win32/file_reader.h"
#else
#include "platform/posix/file_reader.h"
#endif

namespace platform {

struct FileWriter::Impl {
  Impl(const std::filesystem::path& name, Backup backup, const FileReader* source)
      : file(name, LockedSourceOf(source != nullptr ? source->impl_.get() : nullptr),
             backup == Backup::Keep),
        backup(backup),
        source(source) {}
  ReplacingFile file;
  Backup backup;
  const FileReader* source;
};

FileWriter::FileWriter(const std::filesystem::path& name, Backup backup, const FileReader* source)
    : impl_(std::make_unique<Impl>(name, backup, source)), notes_(impl_->file.Notes()) {}

// Not committed: the new file goes with the Impl, the target stays as it was.
FileWriter::~FileWriter() = default;

void FileWriter::Reserve(std::uint64_t size) { impl_->file.Reserve(size); }

void FileWriter::WriteBytes(const void* source, std::size_t count) {
  impl_->file.Write(static_cast<const std::uint8_t*>(source), count);
}

std::optional<std::string> FileWriter::Commit() {
  // The notes of a commit that fails are the file's too: what it found still holds.
  struct Noted {
    FileWriter& writer;
    ~Noted() { writer.notes_ = writer.impl_->file.Notes(); }
  } noted{*this};
  return impl_->file.Commit(impl_->backup == Backup::Keep, [this](bool inPlace) {
    if (impl_->source == nullptr) return;
    if (inPlace) {
      impl_->source->impl_->CheckContent(true);
    } else {
      impl_->source->CheckUnchanged();
    }
  });
}

}  // namespace platform
