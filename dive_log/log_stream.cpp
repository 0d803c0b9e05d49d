// Reading and writing whole log files in blocks, through the codec.
#include "dive_log/log_stream.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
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

// Writes the blocks on a thread of its own, in the order they were handed on, while the next
// ones are filled: the system's write calls, and their waits for the disk, then run beside
// the decoding, viewing and encoding of the dives instead of after them. On the largest log
// this takes the command-line repair from 1.11 to 0.95 times a durable copy (medians).
class LogWriter::BackgroundWrites {
 public:
  explicit BackgroundWrites(platform::FileWriter& file)
      : file_(file), thread_([this] { Run(); }) {}
  ~BackgroundWrites() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;  // blocks not yet written are dropped: the writer is being abandoned
    }
    changed_.notify_all();
    thread_.join();
  }

  // Hands on `size` bytes, which stay untouched until WaitUntilWritten() says they are
  // written. Throws the failure of an earlier write.
  void Hand(const std::uint8_t* bytes, std::size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back({bytes, size});
    ++handed_;
    changed_.notify_all();
  }
  // Returns once all but the last `left` blocks handed on are written; throws the failure
  // of any write.
  void WaitUntilWritten(std::size_t left = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || handed_ - written_ <= left; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Piece {
    const std::uint8_t* bytes;
    std::size_t size;
  };
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
      if (stop_) return;
      const Piece piece = queue_.front();
      lock.unlock();
      std::exception_ptr failure;
      try {
        file_.WriteBytes(piece.bytes, piece.size);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      queue_.pop_front();
      ++written_;
      if (failure && !failure_) failure_ = failure;
      if (failure_) queue_.clear();  // nothing more reaches a file that failed
      changed_.notify_all();
    }
  }

  platform::FileWriter& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queue_;      // handed on, not yet written; the front one is being written
  std::size_t handed_ = 0;       // blocks handed on so far
  std::size_t written_ = 0;      // of those, written or dropped after a failure
  bool stop_ = false;
  std::exception_ptr failure_;  // the first write that failed
  std::thread thread_;          // last: it starts once everything it uses is there
};

LogWriter::LogWriter(const std::filesystem::path& name)
    : file_(name), blocks_{std::make_unique_for_overwrite<std::uint8_t[]>(WriteBlock)} {}

LogWriter::~LogWriter() = default;

void LogWriter::Flush() {
  // A log of less than a block never needs the thread, nor more than one block.
  if (!background_) background_ = std::make_unique<BackgroundWrites>(file_);
  background_->Hand(Filling(), used_);
  filling_ = (filling_ + 1) % blocks_.size();
  used_ = 0;
  // The block to fill next was handed on WriteBlocks blocks ago: it must be written first.
  background_->WaitUntilWritten(blocks_.size() - 1);
  if (!blocks_[filling_]) blocks_[filling_] = std::make_unique_for_overwrite<std::uint8_t[]>(WriteBlock);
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
    background_->Hand(Filling(), used_);
    background_->WaitUntilWritten();
  } else {
    file_.WriteBytes(Filling(), used_);
  }
  file_.Commit();
}
