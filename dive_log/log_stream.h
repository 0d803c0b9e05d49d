// Whole log files moved in large blocks: a reader that decodes the header and each dive where
// it lies in the block just read, and a writer that encodes them into blocks for the file.
// Whatever the size of the log, the reader holds one block and one dive, the writer at most
// eight blocks.
#pragma once

#include <array>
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
// Once the log passes one block, its blocks are written on a second thread while the next
// ones are encoded; every call still comes from one thread, the caller's.
class LogWriter {
 public:
  explicit LogWriter(const std::filesystem::path& name);  // throws
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Sets the header's mark to 161 and writes it; first, once, before any dive.
  void WriteHeader(hlavicka& header);
  // Sets the dive's mark to 160 and writes its record.
  void WriteDive(ponor& dive);
  // Writes the closing byte 0 and replaces the target with what was written.
  void Commit();

 private:
  class BackgroundWrites;
  void Flush();  // hands the block being filled on, and starts filling the other
  std::uint8_t* Filling() { return blocks_[filling_].get(); }

  platform::FileWriter file_;
  // Blocks of encoded dives, taken in turn: one is filled while those handed on before it
  // are written. Eight let the encoding run on across a wait of the disk's for a few
  // megabytes, and cost 8 MiB; each is made when first needed.
  std::array<std::unique_ptr<std::uint8_t[]>, 8> blocks_;
  std::size_t filling_ = 0;
  std::size_t used_ = 0;  // bytes in the block being filled
  std::unique_ptr<BackgroundWrites> background_;  // last: gone before the file and blocks
};
