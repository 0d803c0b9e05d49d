// What the POSIX reader keeps of the file it reads, for the writer made from it
// (platform/file_writer.cpp): the descriptor that holds the lock, and the file's state
// when opened.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/content_hash.h"
#include "platform/file_services.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_state.h"
#include "platform/posix/save_path.h"

namespace platform {

struct FileReader::Impl {
  Descriptor file;
  std::uint64_t size = 0;
  std::optional<FileState> opened;  // a regular file as it was when opened
  std::optional<ContentHash> read;  // what was read, where the times cannot tell a change

  // Throws SourceChanged (`inPlace`: the target's ChangedMeanwhile) when the file, read
  // once more, is not what was read; only where the file's times cannot tell and the whole
  // file was read.
  void CheckContent(bool inPlace) const;
};

// What this side's ReplacingFile is told of the source it must not lock again.
// (A template, since only the writer may name the reader's Impl.)
template <typename ReaderImpl>
std::optional<FileState> LockedSourceOf(ReaderImpl* source) {
  return source != nullptr ? source->opened : std::nullopt;
}

}  // namespace platform
