// Reading and writing whole log files in blocks, through the codec.
#include "dive_log/log_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "message_dialog/hlaska.h"
#include "platform/screen_cursor.h"

namespace {
// The writer's block: a piece of the file services' size, and room for the dive that
// passes it.
constexpr std::size_t WriteBlock = platform::BufferSize + MaxDiveSize;
}  // namespace

// --- reading -------------------------------------------------------------------------

LogReader::LogReader(const std::filesystem::path& name) : LogReader(BlockSource{}) {
  file_ = std::make_unique<platform::FileReader>(name);
  blocks_ = [file = file_.get()] { return file->NextBlock(); };
}

LogReader::LogReader(BlockSource blocks) : blocks_(std::move(blocks)) {
  carry_.reserve(MaxDiveSize);
}

void LogReader::Refill() {
  block_ = blocks_();
  pos_ = 0;
  if (!block_.empty()) return;
  if (!headerRead_) throw LogFormatError("the log ends inside its header");
  throw LogFormatError("the log ends inside dive " + std::to_string(divesRead_ + 1) + " of " +
                       std::to_string(diveCount_));
}

template <typename Decode>
void LogReader::Next(Decode&& decode, std::size_t longest) {
  // Most items lie whole inside the block: decoded where they are.
  while (pos_ == block_.size()) Refill();
  const std::span<const std::uint8_t> rest = block_.subspan(pos_);
  if (const std::size_t used = decode(rest)) {
    pos_ += used;
    return;
  }
  // Cut by the block's end, so shorter than `longest`: gathered from the blocks that follow.
  carry_.assign(rest.begin(), rest.end());
  pos_ = block_.size();
  for (;;) {
    while (pos_ == block_.size()) Refill();
    const std::size_t held = carry_.size();
    const std::size_t take = std::min(longest - held, block_.size() - pos_);
    if (take == 0) throw std::logic_error("a log item longer than its longest form");
    carry_.insert(carry_.end(), block_.begin() + pos_, block_.begin() + pos_ + take);
    if (const std::size_t used = decode(std::span<const std::uint8_t>(carry_))) {
      pos_ += used - held;  // the item's bytes that came from this block
      carry_.clear();
      return;
    }
    pos_ += take;
  }
}

void LogReader::ReadHeader(hlavicka& header) {
  Next(
      [&](std::span<const std::uint8_t> bytes) -> std::size_t {
        if (bytes.size() < HeaderSize) return 0;
        DecodeLogHeader(bytes, header);
        return HeaderSize;
      },
      HeaderSize);
  headerRead_ = true;
  diveCount_ = header.diveCount;
  if (diveCount_ == 0) throw LogFormatError("the log holds no dives");
}

void LogReader::ReadDive(ponor& dive) {
  if (divesRead_ == diveCount_) throw std::logic_error("no dive is left to read");
  Next(
      [&](std::span<const std::uint8_t> bytes) {
        try {
          return DecodeDive(bytes, dive);
        } catch (const LogFormatError& failure) {
          // What is wrong with the dive itself: say which one it is.
          throw LogFormatError("dive " + std::to_string(divesRead_ + 1) + " of " +
                               std::to_string(diveCount_) + ": " + failure.what());
        }
      },
      MaxDiveSize);
  ++divesRead_;
  if (divesRead_ == diveCount_ && file_) {
    file_->CheckUnchanged();
    // Every dive read: the block goes, while the file stays open and locked until the save.
    block_ = {};
    pos_ = 0;
    file_->EndReading();
  }
}

// --- writing -------------------------------------------------------------------------

LogWriter::LogWriter(const std::filesystem::path& name, platform::Backup backup,
                     const platform::FileReader* source)
    : file_(name, backup, source), block_(platform::NewBlock(WriteBlock)) {}

void LogWriter::Reserve(std::uint64_t size) { file_.Reserve(size); }

void LogWriter::WriteHeader(hlavicka& header) {
  EncodeLogHeader(header, std::span<std::uint8_t, HeaderSize>(block_.get() + used_, HeaderSize));
  used_ += HeaderSize;
}

void LogWriter::WriteDive(ponor& dive) {
  used_ += EncodeDive(dive, std::span<std::uint8_t>(block_.get() + used_, WriteBlock - used_));
  if (used_ >= platform::BufferSize) {
    file_.WriteBytes(block_.get(), used_);
    used_ = 0;
  }
}

platform::FileWriter& LogWriter::Ended() {
  if (!ended_) {
    block_[used_++] = 0;  // the block always has room: it is written once it holds a piece
    file_.WriteBytes(block_.get(), used_);
    used_ = 0;
    ended_ = true;
    // Nothing more is written: the block goes now, not when the commit is done, so that the
    // next log of a batch gets the same memory back instead of fresh pages, while this one
    // waits in its group.
    block_.reset();
  }
  return file_;
}

std::optional<std::string> LogWriter::Commit() { return Ended().Commit(); }

// --- failures ------------------------------------------------------------------------

namespace {
// The reason a user reads: memory that ran out is said in the system's words, as the other
// reasons are, never as the name of a C++ type.
std::string ReasonOf(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return std::strerror(ENOMEM);
  return failure.what();
}
}  // namespace

std::string ShowReadFailure(const std::exception& failure) {
  ShowHlaska(ReadErrorText, hkError);
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  return ReasonOf(failure);
}

std::string ShowWriteFailure(const std::exception& failure) {
  ShowHlaska(WriteErrorText, hkError);
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  return ReasonOf(failure);
}
