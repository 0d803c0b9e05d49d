// Whole log files moved in large blocks: a reader that decodes the header and each dive where
// it lies in the block just read, and a writer that encodes them into blocks for the file.
// Whatever the size of the log, the reader holds one block and one dive, the writer one
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dive_log/log_format.h"
#include "platform/file_services.h"

// Reads a log from the start: the header, then its dives one by one. A failure is a
// platform::FileError with the system's reason, or a LogFormatError that says what is wrong
// with the log (it holds no dives, it ends inside a dive, a profile is too long).
class LogReader {
 public:
  // Gives the next bytes of a log, valid until it is called again; empty at the end.
  using BlockSource = std::function<std::span<const std::uint8_t>()>;

  explicit LogReader(const std::filesystem::path& name);  // reads a file; throws
  explicit LogReader(BlockSource blocks);                 // reads blocks of any sizes
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // Decodes the header into `header`; throws when the file ends inside it or when it
  // counts no dives.
  void ReadHeader(hlavicka& header);
  // Decodes the next of the header's dives into `dive`; throws when the file ends inside it.
  // Nothing after the last dive is ever read. Once the last dive is read, a file that was
  // changed by another program since it was opened throws platform::SourceChanged: what
  // was read may be a mix of two versions.
  void ReadDive(ponor& dive);
  // The size of the file read, as it was when opened; 0 for blocks or a pipe.
  std::uint64_t FileSize() const { return file_ ? file_->Size() : 0; }
  // The file read, for a writer whose content is made from it; null for blocks.
  const platform::FileReader* File() const { return file_.get(); }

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
// Every failure is a platform::FileError or a LogFormatError (a dive the format cannot hold).
// The dives are encoded into one block, which goes to the file each time it holds a piece
// of platform::BufferSize; the writer holds nothing else.
class LogWriter {
 public:
  // `source`: see platform::FileWriter.
  explicit LogWriter(const std::filesystem::path& name,
                     platform::Backup backup = platform::Backup::None,
                     const platform::FileReader* source = nullptr);  // throws
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // The size the log is expected to reach (the source's), as a hint; any time before Commit().
  void Reserve(std::uint64_t size);
  // Sets the header's mark to 161 and writes it; first, once, before any dive.
  void WriteHeader(hlavicka& header);
  // Sets the dive's mark to 160 and writes its record.
  void WriteDive(ponor& dive);
  // Writes the closing byte 0 and replaces the target with what was written; once it is in
  // place, gives back a warning that did not undo the save (platform::FileWriter::Commit).
  std::optional<std::string> Commit();
  // Writes the closing byte 0 and gives the file, whole, for a platform::SaveGroup to commit
  // with others; Commit() then gives what that commit came to. Throws as a write does.
  platform::FileWriter& Ended();
  // The file written, for what it noted on the way (platform::FileWriter::Notes).
  const platform::FileWriter& File() const { return file_; }

 private:
  bool ended_ = false;  // the closing byte is written
  platform::FileWriter file_;
  platform::Block block_;  // a piece and room for the dive that passes it
  std::size_t used_ = 0;   // bytes in the block
};

inline const char* const ReadErrorText = "Chyba p\xF8i \xE8ten\xED dat";
inline const char* const WriteErrorText = "Chyba p\xF8i z\xE1pisu dat";

// How a failed read and a failed write of a log end, whoever read or wrote it (the ring's
// LoadLog and SaveLog, the streamed repair): "Chyba při čtení dat" or "Chyba při zápisu dat"
// shown with ShowHlaska as an error, then the default cursor. Each gives back the reason a
// front end may say after the file's name: the failure's text.
std::string ShowReadFailure(const std::exception& failure);
std::string ShowWriteFailure(const std::exception& failure);
