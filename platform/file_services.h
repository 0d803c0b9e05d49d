// File services for the dive log: an existence test, a block-buffered sequential reader
// and an atomic writer. Declared with standard types only, so the toolkit-free core can
// use them; implemented on Qt Core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// Reads and writes go through blocks this large: one system call per block, never per byte.
inline constexpr std::size_t BufferSize = std::size_t{1} << 20;

// Every failure of the file services: cannot open, early end, an error reported by the system.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the name denotes an existing file that is not a folder (a symbolic link counts
// as what it points to).
bool FileExists(const std::filesystem::path& name);

// Reads a file from start to end in large blocks. Every read that passes the end of the
// file, and every error, throws FileError. The file is closed when the reader goes.
class FileReader {
 public:
  explicit FileReader(const std::filesystem::path& name);  // throws FileError
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  std::uint8_t ReadByte() {
    if (pos_ == end_) Refill();
    return buffer_[pos_++];
  }
  // Reads exactly `count` bytes into `target`.
  void ReadBytes(void* target, std::size_t count);

 private:
  void Refill();  // at least one more byte in the buffer, or throws FileError

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // one block, filled by Refill
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Writes a whole file into a temporary file beside the target and replaces the target only
// in Commit(), after every byte was written and synced. A writer destroyed without Commit()
// leaves the target as it was and no temporary file behind. An existing target that is
// read-only (no write permission bit at all) or not writable by this process, a folder, or
// a name in a missing folder fails at construction. A symbolic link is written through;
// the permission bits of a replaced file are kept.
class FileWriter {
 public:
  explicit FileWriter(const std::filesystem::path& name);  // throws FileError
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void WriteByte(std::uint8_t value) {
    if (used_ == BufferSize) Flush();
    buffer_[used_++] = value;
  }
  void WriteBytes(const void* source, std::size_t count);
  void Commit();  // throws FileError; afterwards the target holds exactly what was written

 private:
  void Flush();  // hands the buffer to the file; throws FileError on any short write

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // one block, handed on by Flush
  std::size_t used_ = 0;
};

}  // namespace platform
