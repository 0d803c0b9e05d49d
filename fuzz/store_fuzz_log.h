// The small log whose repair the store's fuzz target makes, shared with its seed program:
// the keys of its dives and the two batches of records its repairs make.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/repair_memory.h"
#include "fuzz/store_model.h"
#include "support/log_bytes.h"

namespace storefuzz {

// The keys of the log's three dives.
inline const std::vector<DiveKey>& LogKeys() {
  static const std::vector<DiveKey> keys = [] {
    std::vector<DiveKey> made;
    for (unsigned seed : {1, 2, 3}) made.push_back(KeyOfDive(testlog::SampleDive(seed)));
    return made;
  }();
  return keys;
}

// A key that no dive of the log has.
inline DiveKey StrangerKey() {
  DiveKey key;
  key.bytes.fill(0xA5);
  return key;
}

struct Batch {
  std::vector<std::pair<DiveKey, std::uint8_t>> written;
  std::vector<DiveKey> forgotten;
  std::int64_t when;

  // The records the memory appends for it: the written ones, then the forgotten.
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    for (const auto& [key, code] : written)
      records.push_back(storemodel::Remembered(key, code, when));
    for (const DiveKey& key : forgotten) records.push_back(storemodel::Forgotten(key, when));
    return records;
  }
};

// The first repair: two dives written, the third forgotten (its repair was undone).
inline Batch FirstBatch() {
  const std::vector<DiveKey>& keys = LogKeys();
  return {{{keys[0], 2}, {keys[1], 3}}, {keys[2]}, 1800000000};
}

// The second: the third dive written, the first forgotten.
inline Batch SecondBatch() {
  const std::vector<DiveKey>& keys = LogKeys();
  return {{{keys[2], 3}}, {keys[0]}, 1800000060};
}

}  // namespace storefuzz
