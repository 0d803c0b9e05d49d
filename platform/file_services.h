// File services for the dive log: an existence test, a block-buffered sequential reader
// and an atomic writer. Declared with standard types only, so the toolkit-free core can
// use them; implemented on each platform's own calls, with names used as the bytes they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The sizes of the file services, in one place. Files are read, and written, in blocks of
// BufferSize: one system call per block, never per byte. Early writeback is asked for after
// every WritebackStep bytes written, so that the final sync finds most of the file on its
// way to the disk already.
// A build may choose a smaller block (WEATHER_FIX_READ_BLOCK: the fuzzing build's, so that
// its small inputs are read, and their dives cut, across several blocks).
#ifdef WEATHER_FIX_READ_BLOCK
inline constexpr std::size_t BufferSize = WEATHER_FIX_READ_BLOCK;
#else
inline constexpr std::size_t BufferSize = std::size_t{1} << 20;
#endif
inline constexpr std::size_t WritebackStep = std::size_t{8} << 20;

// Every failure of the file services: cannot open, early end, an error reported by the system.
// what() is the bare reason a user reads after the file's name: the system's text for its
// error ("No space left on device"), or a short plain text where the program itself refuses
// ("read-only file", "not a regular file").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file read was changed by another program while it was read, or before the save made
// from it replaced its target: a failure to read, whoever reports it.
class SourceChanged : public FileError {
 public:
  SourceChanged() : FileError("the log was changed by another program while it was read") {}
};

// The reason given when another repair holds the log: a second one fails at once, never
// waits, so that it can never repair the first one's result.
inline constexpr const char* BeingRepaired = "the log is being repaired by another program";

// The reason when another program changed, replaced, removed or made the file to be
// replaced after the save began: its save is not silently replaced by this one.
inline constexpr const char* ChangedMeanwhile =
    "the file was changed by another program during the repair";

// What went wrong with a file, for front ends that say why after the program's own messages
// (as GNU tools do: "out.LOG: No space left on device").
struct FileProblem {
  std::filesystem::path name;  // as the caller gave it
  std::string reason;          // the system's reason, or what was wrong with the data
};

// True when the name denotes an existing file that is not a folder (a symbolic link counts
// as what it points to).
bool FileExists(const std::filesystem::path& name);

// Blocks for reading and writing start on a page boundary: the system copies whole pages to
// and from them much faster than memory that straddles pages. A block given back may be kept
// for the next one of its size (POSIX): a batch reads and writes one log after another in
// blocks of the same two sizes, and a kept block has its pages already, where a fresh one
// takes a page fault for each page it touches.
struct BlockDeleter {
  std::size_t size = 0;  // the block's whole size, as NewBlock made it
  void operator()(std::uint8_t* block) const noexcept;
};
using Block = std::unique_ptr<std::uint8_t[], BlockDeleter>;
// A block of at least `size` bytes; throws std::bad_alloc.
Block NewBlock(std::size_t size);

// Reads a file from start to end in large blocks. Every error throws FileError; the end of
// the file is an empty block. The file is closed when the reader goes.
// Opening never waits: a named pipe without a writer or a device is opened at once, then
// read as usual, so a pipe that delivers a log is read like a file and one that delivers
// nothing ends at once; a terminal is refused, as no log can come from it.
// A regular file is held, while the reader lives, under an advisory lock that every reader
// and writer of these services takes: one that finds it held fails at once (BeingRepaired).
// What the file was when opened is kept, for CheckUnchanged().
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
  // The caller reads no more: the buffer goes now, while the reader lives on to hold the
  // file's lock until a save made from it is in place (a batch's logs wait in a group), so
  // that the next reader gets the same memory back. NextBlock gives nothing from here on.
  void EndReading() { buffer_.reset(); }
  // The file's size when it was opened; 0 for what is not a regular file (a pipe, a device).
  std::uint64_t Size() const;
  // Throws SourceChanged when the regular file read is no longer what it was when opened.
  void CheckUnchanged() const;
  // What did not stop the reading but the user should hear of, as plain reasons in the
  // manner of FileError's ("made without a lock: Operation not supported"); empty mostly.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  friend class FileWriter;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Block buffer_;  // one block, filled by NextBlock
  std::vector<std::string> notes_;
};

// Whether a save that replaces an existing file first keeps the file's previous content as
// NAME~ beside the file finally replaced (an existing NAME~ is replaced): a second name for
// the old file, or a synced copy where the file system has no hard links. If that backup
// cannot be made, the save fails and the file is not replaced.
enum class Backup { None, Keep };

// Writes a whole file into a temporary file beside the target and replaces the target only
// in Commit(), after every byte was written and synced. A writer destroyed without Commit(),
// or a process ended by any signal whose default action ends it (but SIGKILL), leaves the
// target as it was and no temporary file behind; SIGXFSZ is ignored, so a write past a
// file-size limit fails with EFBIG. The file replaced is held under the readers' lock from
// construction until the writer goes, and Commit() fails when it was changed or replaced
// (or, for a new file, made) by another program meanwhile. A chain of symbolic links is followed to
// the file finally replaced, and every rule is about that file: one that is read-only (no write
// permission bit at all) or not writable by this process, not a regular file, or a folder, a loop
// or a chain of more links than the system follows, or a name in a missing folder, fails at
// construction; so does what only the rename would meet (an append-only or immutable
// folder or target, another user's file in a sticky folder, a mount point, a backup name
// that is a folder or too long, too few descriptors left). The permission bits of a
// replaced file are kept, its ACL and user.* attributes, and its owner and group where the
// system lets this process give them, where the group cannot be kept its bits cleared (a
// note). Where the file system's times cannot tell a change (FAT, exFAT, FUSE), the source
// and the file replaced are read once more before the backup and before the rename and
// compared by content. The sequence of the commit is platform/save_protocol.h's.
// The writer keeps no buffer of its own: what it is given goes to the file as it is, so
// callers hand it large pieces.
class FileWriter {
 public:
  // `source`, when given, is the reader of the file the new content is made from, alive
  // until the writer goes: its lock also serves when it is the file replaced, and Commit()
  // checks it unchanged (SourceChanged) before the target is touched. Throws FileError.
  explicit FileWriter(const std::filesystem::path& name, Backup backup = Backup::None,
                      const FileReader* source = nullptr);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Asks the file system to set room aside for `size` bytes, so that it need not find it
  // piece by piece as the writes come; only a hint, whose failure is ignored. The file holds
  // what was written, whatever was reserved.
  void Reserve(std::uint64_t size);
  void WriteBytes(const void* source, std::size_t count);  // throws FileError
  // Replaces the target with what was written; throws FileError, the target as it was. Once
  // the new file is in place the save stands: a folder that then cannot be synced is given
  // back as the system's reason, a warning, not thrown. For a writer that a SaveGroup
  // committed, gives (or throws) that commit's outcome.
  std::optional<std::string> Commit();
  // What must be on the disk before the new file takes the target's place, the one hook of
  // the save for what records it elsewhere (the memory of repairs): called once the new file
  // is written, before Commit()'s rename, or a SaveGroup's first, beside the group's syncs.
  // It must not throw: what it cannot do is its own to report, and never stops the save.
  void BeforeRename(std::function<void()> hook);
  // What did not stop the save but the user should hear of, as plain reasons in the manner
  // of FileError's ("the log has 2 names; the other 1 keeps the log as it was"); complete
  // once Commit() has returned, empty mostly.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  friend class SaveGroup;
  void CheckSource(bool inPlace) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> notes_;
};

// Commits many writers together, each as its own Commit() would (the same checks, the same
// atomic rename, durable before CommitAll() returns), in a fraction of the time: every new
// file is handed to writeback first, then each is synced, then each checked and renamed,
// then each folder synced once for all of its files; the writers' BeforeRename hooks run, one
// after another, beside the syncs and before the first rename. Every writer's Commit() afterwards
// gives its own outcome: a failure is that writer's alone, and a folder that cannot be synced is
// the reason of every writer in it. On Windows, where there is no folder to sync and each
// flush waits for its own file anyway, the writers are committed one after another.
class SaveGroup {
 public:
  // How many writers a group may hold at once: a few hundred, fewer where the limit on open
  // files (RLIMIT_NOFILE) leaves room for fewer, with what this process holds open now and
  // a margin for what each commit opens for a moment set aside; at least 1. `backup`: the
  // writers keep backups, which hold two descriptors more each.
  static std::size_t MostAtOnce(bool backup);

  // `writer` must outlive CommitAll() and must not be committed otherwise.
  void Add(FileWriter& writer) { writers_.push_back(&writer); }
  std::size_t Size() const { return writers_.size(); }
  void CommitAll();

 private:
  std::vector<FileWriter*> writers_;
};

}  // namespace platform
