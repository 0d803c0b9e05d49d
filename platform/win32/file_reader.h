// What the Win32 reader keeps of the file it reads, for the writer made from it
// (platform/file_writer.cpp): the handle that holds the lock, and the file's facts when
// opened.
#pragma once

#include <optional>

#include "platform/content_hash.h"
#include "platform/file_services.h"
#include "platform/win32/save_path.h"
#include "platform/win32/win32_files.h"

namespace platform {

struct FileReader::Impl {
  Handle file;
  FileState opened;                 // the file as it was when opened
  std::optional<ContentHash> read;  // what was read, where the times cannot tell a change

  // Throws SourceChanged (`inPlace`: the target's ChangedMeanwhile) when the file, read
  // once more, is not what was read; only where the file's times cannot tell (FAT, exFAT)
  // and the whole file was read.
  void CheckContent(bool inPlace) const;
};

// What this side's ReplacingFile is told of the source it must not lock again, and whose
// handle it closes where the system cannot rename over an open file.
// (A template, since only the writer may name the reader's Impl.)
template <typename ReaderImpl>
Handle* LockedSourceOf(ReaderImpl* source) {
  return source != nullptr ? &source->file : nullptr;
}

}  // namespace platform
