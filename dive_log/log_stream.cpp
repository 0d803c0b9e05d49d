// Reading and writing whole log files in blocks, through the codec.
#include "dive_log/log_stream.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {
// The writer hands the file pieces of at least the file services' own block, which they
// write as they are instead of copying them into their buffer; a block has room for the
// dive that passes that size.
constexpr std::size_t WritePiece = platform::BufferSize;
constexpr std::size_t WriteBlock = WritePiece + MaxDiveSize;
}  // namespace

// --- reading -------------------------------------------------------------------------

LogReader::LogReader(const std::filesystem::path& name)
    : LogReader(BlockSource{}) {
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
  if (!headerRead_) throw platform::FileError("the log ends inside its header");
  throw platform::FileError("the log ends inside dive " + std::to_string(divesRead_ + 1) +
                            " of " + std::to_string(diveCount_));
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
  if (diveCount_ == 0) throw platform::FileError("the log holds no dives");
}

void LogReader::ReadDive(ponor& dive) {
  if (divesRead_ == diveCount_) throw std::logic_error("no dive is left to read");
  Next(
      [&](std::span<const std::uint8_t> bytes) {
        try {
          return DecodeDive(bytes, dive);
        } catch (const platform::FileError& failure) {
          // What is wrong with the dive itself: say which one it is.
          throw platform::FileError("dive " + std::to_string(divesRead_ + 1) + " of " +
                                    std::to_string(diveCount_) + ": " + failure.what());
        }
      },
      MaxDiveSize);
  ++divesRead_;
}

// --- writing -------------------------------------------------------------------------

// Writes the blocks on a thread of its own, one at a time, while the next one is filled: the
// system's write calls, and their waits for the disk, then run beside the decoding, viewing
// and encoding of the dives instead of after them. On the largest log this takes the
// repair from 1.39 to about 1.1 times a durable copy (see the README's figures).
class LogWriter::BackgroundWrites {
 public:
  explicit BackgroundWrites(platform::FileWriter& file)
      : file_(file), thread_([this] { Run(); }) {}
  ~BackgroundWrites() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;  // a block not yet written is dropped: the writer is being abandoned
    }
    changed_.notify_all();
    thread_.join();
  }

  // Hands on `size` bytes, which stay untouched until the next Hand() or Wait(), once the
  // block handed before is written. Throws the failure of an earlier write.
  void Hand(const std::uint8_t* bytes, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    pending_ = bytes;
    size_ = size;
    changed_.notify_all();
  }
  // Returns once every block handed on is written; throws the failure of any write.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
  }

 private:
  void WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    if (failure_) std::rethrow_exception(failure_);
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ != nullptr || stop_; });
      if (stop_) return;
      lock.unlock();
      std::exception_ptr failure;
      try {
        file_.WriteBytes(pending_, size_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) failure_ = failure;
      pending_ = nullptr;
      changed_.notify_all();
    }
  }

  platform::FileWriter& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint8_t* pending_ = nullptr;  // the block being written, if any
  std::size_t size_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;  // the first write that failed
  std::thread thread_;          // last: it starts once everything it uses is there
};

LogWriter::LogWriter(const std::filesystem::path& name)
    : file_(name), blocks_{std::make_unique_for_overwrite<std::uint8_t[]>(WriteBlock)} {}

LogWriter::~LogWriter() = default;

void LogWriter::Flush() {
  // A log of less than a block never needs the thread, nor the second block.
  if (!background_) {
    blocks_[1] = std::make_unique_for_overwrite<std::uint8_t[]>(WriteBlock);
    background_ = std::make_unique<BackgroundWrites>(file_);
  }
  background_->Hand(blocks_[filling_].get(), used_);
  filling_ ^= 1;
  used_ = 0;
}

void LogWriter::WriteHeader(hlavicka& header) {
  EncodeLogHeader(header, std::span<std::uint8_t, HeaderSize>(Filling() + used_, HeaderSize));
  used_ += HeaderSize;
}

void LogWriter::WriteDive(ponor& dive) {
  used_ += EncodeDive(dive, std::span<std::uint8_t>(Filling() + used_, WriteBlock - used_));
  if (used_ >= WritePiece) Flush();
}

void LogWriter::Commit() {
  Filling()[used_++] = 0;  // a block always has room: it is handed on once it holds a piece
  if (background_) {
    Flush();
    background_->Wait();
  } else {
    file_.WriteBytes(Filling(), used_);
  }
  file_.Commit();
}
