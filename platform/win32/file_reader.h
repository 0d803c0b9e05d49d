// What the Win32 reader keeps of the file it reads, for the writer made from it
// (platform/file_writer.cpp): the handle that holds the lock, and the file's facts when
// opened.
#pragma once

#include "platform/file_services.h"
#include "platform/win32/save_path.h"
#include "platform/win32/win32_files.h"

namespace platform {

struct FileReader::Impl {
  Handle file;
  FileState opened;  // the file as it was when opened
};

// What this side's ReplacingFile is told of the source it must not lock again, and whose
// handle it closes where the system cannot rename over an open file.
// (A template, since only the writer may name the reader's Impl.)
template <typename ReaderImpl>
Handle* LockedSourceOf(ReaderImpl* source) {
  return source != nullptr ? &source->file : nullptr;
}

}  // namespace platform
