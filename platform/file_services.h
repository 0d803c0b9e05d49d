// File services for the dive log: an existence test, a block-buffered sequential reader
// and an atomic writer. Declared with standard types only, so the toolkit-free core can
// use them; implemented on the POSIX calls, with names used as the bytes they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Reads and writes go through blocks this large: one system call per block, never per byte.
inline constexpr std::size_t BufferSize = std::size_t{1} << 20;

// Every failure of the file services: cannot open, early end, an error reported by the system.
// what() is the bare reason a user reads after the file's name: the system's text for its
// error ("No space left on device"), or a short plain text where the program itself refuses
// ("read-only file", "not a regular file").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the name denotes an existing file that is not a folder (a symbolic link counts
// as what it points to).
bool FileExists(const std::filesystem::path& name);

// The buffers of the readers and writers start on a page boundary: the system copies whole
// pages into them much faster than into memory that straddles pages.
struct BlockDeleter {
  void operator()(std::uint8_t* block) const noexcept;
};
using Block = std::unique_ptr<std::uint8_t[], BlockDeleter>;

// Reads a file from start to end in large blocks. Every error throws FileError; the end of
// the file is an empty block. The file is closed when the reader goes.
// Opening never waits: a named pipe without a writer or a device is opened at once, then
// read as usual, so a pipe that delivers a log is read like a file and one that delivers
// nothing ends at once; a terminal is refused, as no log can come from it.
class FileReader {
 public:
  explicit FileReader(const std::filesystem::path& name);  // throws FileError
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The next bytes of the file, as many as one read gives (at most BufferSize), in the
  // reader's own buffer and valid until the next call; empty at the end of the file.
  // Throws FileError on an error, never at the end.
  std::span<const std::uint8_t> NextBlock();
  // The file's size when it was opened; 0 for what is not a regular file (a pipe, a device).
  std::uint64_t Size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Block buffer_;  // one block, filled by NextBlock
};

// Writes a whole file into a temporary file beside the target and replaces the target only
// in Commit(), after every byte was written and synced. A writer destroyed without Commit(),
// or a process ended by SIGINT, SIGTERM or SIGHUP, leaves the target as it was and no
// temporary file behind. A chain of symbolic links is followed to the file finally replaced,
// and every rule is about that file: one that is read-only (no write permission bit at all)
// or not writable by this process, not a regular file, or a folder, a loop or a chain of
// more links than the system follows, or a name in a missing folder, fails at construction.
// The owner, group and permission bits of a replaced file are kept. After the rename the
// folder is synced; if that fails, the save stands and the failure is a warning
// (TakeFileWarnings).
class FileWriter {
 public:
  explicit FileWriter(const std::filesystem::path& name);  // throws FileError
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Asks the file system to set room aside for `size` bytes, so that it need not find it
  // piece by piece as the writes come; only a hint, whose failure is ignored. The file holds
  // what was written, whatever was reserved.
  void Reserve(std::uint64_t size);
  void WriteBytes(const void* source, std::size_t count);
  void Commit();  // throws FileError; afterwards the target holds exactly what was written

 private:
  void Flush();  // hands the buffer to the file; throws FileError on any short write

  struct Impl;
  std::unique_ptr<Impl> impl_;
  Block buffer_;  // one block, handed on by Flush
  std::size_t used_ = 0;
};

// When on, a writer that replaces an existing file first keeps the file's previous content
// as NAME~ beside the file finally replaced (an existing NAME~ is replaced): a second name
// for the old file, or a synced copy where the file system has no hard links. If that
// backup cannot be made, the writer's Commit() fails and the file is not replaced. Off
// unless a front end turns it on.
void SetBackupOnReplace(bool on);

// What went wrong with a file, for front ends that say why after the program's own
// messages (as GNU tools do: "out.LOG: No space left on device"). The window does not.
struct FileProblem {
  std::filesystem::path name;  // as the caller gave it
  std::string reason;          // the system's reason, or what was wrong with the data
};
// Called where a load or save catches its failure; replaces any failure noted before.
void NoteFileFailure(const std::filesystem::path& name, const std::exception& failure);
// The failure noted last, once; empty when none was noted since the last call.
std::optional<FileProblem> TakeFileFailure();
// Problems that did not fail the save they happened in (the folder could not be synced
// after the new file had taken the old one's place), in the order they happened; each is
// given once.
std::vector<FileProblem> TakeFileWarnings();

}  // namespace platform
