// A running hash of a file's bytes, kept while it is read where the file system's times
// cannot tell another program's save from none (FAT, exFAT, FUSE): the file read once more
// before the rename must give the same. FNV-1a over 64 bits: byte by byte, so the blocks
// may fall anywhere; two different logs agree by chance once in 2^64.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

class ContentHash {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = hash_;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
    hash_ = hash;
    length_ += bytes.size();
  }
  std::uint64_t length() const { return length_; }
  bool operator==(const ContentHash&) const = default;

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
  std::uint64_t length_ = 0;
};

}  // namespace platform
