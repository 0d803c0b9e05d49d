// Whole log files moved in large blocks: a reader that decodes the header and each dive where
// it lies in the block just read, and a writer that encodes them into blocks for the file.
// Whatever the size of the log, the reader holds one block and one dive, the writer one
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "dive_log/log_format.h"
#include "platform/file_services.h"

// Reads a log from the start: the header, then its dives one by one. Every failure is a
// platform::FileError whose text says what is wrong: the system's reason, or what is wrong
// with the log (it holds no dives, it ends inside a dive, a profile is too long).
class LogReader {
 public:
  // Gives the next bytes of a log, valid until it is called again; empty at the end.
  using BlockSource = std::function<std::span<const std::uint8_t>()>;

  explicit LogReader(const std::filesystem::path& name);  // reads a file; throws
  explicit LogReader(BlockSource blocks);                  // reads blocks of any sizes
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // Decodes the header into `header`; throws when the file ends inside it or when it
  // counts no dives.
  void ReadHeader(hlavicka& header);
  // Decodes the next of the header's dives into `dive`; throws when the file ends inside it.
  // Nothing after the last dive is ever read.
  void ReadDive(ponor& dive);
  // The size of the file read, as it was when opened; 0 for blocks or a pipe.
  std::uint64_t FileSize() const { return file_ ? file_->Size() : 0; }

 private:
  // Decodes the next item with `decode` (bytes -> length used, 0 when they are too few), at
  // most `longest` bytes long. An item cut by the end of a block is carried over: its start
  // is copied and the next block's bytes appended until it is whole.
  template <typename Decode>
  void Next(Decode&& decode, std::size_t longest);
  void Refill();  // the next block, or throws at the end of the file

  std::unique_ptr<platform::FileReader> file_;  // the file read, if it is one
  BlockSource blocks_;
  std::span<const std::uint8_t> block_;  // the block read last, in the source's memory
  std::size_t pos_ = 0;                  // the first byte of block_ not yet decoded
  std::vector<std::uint8_t> carry_;      // the start of an item cut by a block's end
  bool headerRead_ = false;
  unsigned diveCount_ = 0;
  unsigned divesRead_ = 0;
};

// Writes a log into a temporary file beside `name` that replaces the file only in Commit(),
// as platform::FileWriter does: destroyed without Commit(), it leaves everything as it was.
// Every failure is a platform::FileError (a write's failure may come from a later call).
// The dives are encoded into one block, which goes to the file each time it holds a piece of
// the file services' size.
class LogWriter {
 public:
  explicit LogWriter(const std::filesystem::path& name);  // throws
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // The size the log is expected to reach (the source's), as a hint; any time before Commit().
  void Reserve(std::uint64_t size);
  // Sets the header's mark to 161 and writes it; first, once, before any dive.
  void WriteHeader(hlavicka& header);
  // Sets the dive's mark to 160 and writes its record.
  void WriteDive(ponor& dive);
  // Writes the closing byte 0 and replaces the target with what was written.
  void Commit();

 private:
  platform::FileWriter file_;
  std::unique_ptr<std::uint8_t[]> block_;  // a piece and room for the dive that passes it
  std::size_t used_ = 0;                   // bytes in the block
};
