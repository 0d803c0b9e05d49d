// The model of the repair memory's store (store_model.h).
#include "fuzz/store_model.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace storemodel {

std::string Header() {
  std::string line = "weather-fix repair memory 1";
  // Padding to 31 and adding the newline makes exactly 32 bytes, so the first record starts at
  // offset 32.
  line.resize(HeaderSize - 1, ' ');
  return line + '\n';
}

std::uint32_t CheckOf(std::string_view record) {
  return static_cast<std::uint32_t>(XXH3_64bits_withSeed(record.data(), 28, 0x7765617468657231ULL));
}

std::string Record(char kind, std::uint8_t code, std::int64_t when, const DiveKey& key) {
  // Bytes 2 and 3 are never set below but are covered by the check, so they must start as zero.
  std::string record(RecordSize, '\0');
  record[0] = kind;
  record[1] = static_cast<char>(code);
  // Lowest byte first on any host: 1800000000 (0x6B49D200) is stored as 00 D2 49 6B 00 00 00 00.
  for (int i = 0; i < 8; ++i)
    record[4 + i] = static_cast<char>(static_cast<std::uint64_t>(when) >> (8 * i));
  std::copy(key.bytes.begin(), key.bytes.end(), record.begin() + 12);
  // Taken only once kind, code, time and key are in place, since it covers all of them.
  const std::uint32_t check = CheckOf(record);
  for (int i = 0; i < 4; ++i) record[28 + i] = static_cast<char>(check >> (8 * i));
  return record;
}

std::string Remembered(const DiveKey& key, std::uint8_t code, std::int64_t when) {
  return Record('R', code, when, key);
}

std::string Forgotten(const DiveKey& key, std::int64_t when) { return Record('F', 0, when, key); }

// Needs a full 32 bytes. Testing the kind first spares the hash at most offsets of a damaged
// stretch.
bool Intact(std::string_view record) {
  if (record[0] != 'R' && record[0] != 'F') return false;
  std::uint32_t check = 0;
  for (int i = 0; i < 4; ++i)
    check |= std::uint32_t{static_cast<std::uint8_t>(record[28 + i])} << (8 * i);
  return check == CheckOf(record);
}

DiveKey KeyIn(std::string_view record) {
  DiveKey key;
  std::copy(record.begin() + 12, record.begin() + 28, key.bytes.begin());
  return key;
}

RememberedDive WhatItSays(std::string_view record) {
  std::uint64_t when = 0;
  for (int i = 0; i < 8; ++i)
    when |= std::uint64_t{static_cast<std::uint8_t>(record[4 + i])} << (8 * i);
  return {static_cast<std::uint8_t>(record[1]), static_cast<std::int64_t>(when)};
}

Pass Read(std::string_view store, std::size_t capacity, std::size_t keysKept) {
  Pass pass;
  const std::string header = Header();
  if (store.size() < HeaderSize) {
    // An empty store is a prefix of the header too, so it counts as Unwritten.
    pass.kind = header.starts_with(store) ? Pass::Unwritten : Pass::Foreign;
    return pass;
  }
  if (!store.starts_with(header)) {
    pass.kind = Pass::Foreign;
    return pass;
  }
  pass.kind = Pass::Ours;
  const std::size_t bound = HeaderSize + capacity * RecordSize;
  pass.tooLong = store.size() > bound;
  const std::string_view read = store.substr(0, std::min(store.size(), bound));
  std::unordered_set<DiveKey, DiveKeyHash> met;
  std::size_t at = HeaderSize;
  bool inDamage = false;
  // `at` starts within `read` and moves by 32 only when 32 bytes remain, so the unsigned
  // subtraction cannot wrap.
  while (read.size() - at >= RecordSize) {
    const std::string_view record = read.substr(at, RecordSize);
    if (Intact(record)) {
      pass.records.push_back(at);
      // Forgotten records count here too: their keys take up places among the first `keysKept`.
      if (pass.keys.size() < keysKept && met.insert(KeyIn(record)).second)
        pass.keys.push_back(KeyIn(record));
      at += RecordSize;
      inDamage = false;
    } else {
      if (!inDamage) ++pass.damaged;
      inDamage = true;
      ++at;
    }
  }
  // A tail shorter than a record is a stretch of its own unless it continues one: 74 bytes with
  // one intact record leave 10, counted once.
  if (at < read.size() && !inDamage) ++pass.damaged;
  return pass;
}

std::vector<std::optional<RememberedDive>> Answers(std::string_view store, const Pass& pass,
                                                   const std::vector<DiveKey>& keys) {
  std::unordered_map<DiveKey, std::optional<RememberedDive>, DiveKeyHash> newest;
  for (const DiveKey& key : keys) newest.emplace(key, std::nullopt);
  // File order decides which record is newest, not the time stored in it; `pass` must come from
  // this same `store`, as its offsets are used unchecked.
  for (const std::size_t at : pass.records) {
    const std::string_view record = store.substr(at, RecordSize);
    const auto found = newest.find(KeyIn(record));
    if (found == newest.end()) continue;
    if (record[0] == 'R') found->second = WhatItSays(record);
    else found->second.reset();
  }
  std::vector<std::optional<RememberedDive>> answers;
  for (const DiveKey& key : keys) answers.push_back(newest.at(key));
  return answers;
}

std::string AfterRecord(const std::string& store, const Pass& pass, std::size_t capacity,
                        const std::vector<std::string>& batch) {
  if (pass.kind == Pass::Foreign) return store;
  std::string joined;
  for (const std::string& record : batch) joined += record;
  if (store.empty()) return Header() + joined;
  // With capacity 4 the bound is 160 bytes: three records and one more fit exactly, three and two
  // rotate. A cut-off header always rotates, which replaces it with a whole one.
  if (pass.kind == Pass::Ours && store.size() + joined.size() <= HeaderSize + capacity * RecordSize)
    return store + joined;
  const std::size_t addedKept = std::min(batch.size(), capacity);
  // Capacity 4 and a batch of 2 leave room for 3 - 2 = 1 old record; the test keeps a larger batch
  // from wrapping below zero.
  const std::size_t room = capacity * 3 / 4 > addedKept ? capacity * 3 / 4 - addedKept : 0;
  std::unordered_set<DiveKey, DiveKeyHash> seen;
  for (const std::string& record : batch) seen.insert(KeyIn(record));
  std::vector<std::string_view> kept;
  for (auto it = pass.records.rbegin(); it != pass.records.rend() && kept.size() < room; ++it) {
    const std::string_view record = std::string_view(store).substr(*it, RecordSize);
    // The key is marked before the kind is tested, so a forgotten record hides older remembered
    // ones of its key; the other order would bring them back.
    if (seen.insert(KeyIn(record)).second && record[0] == 'R') kept.push_back(record);
  }
  std::string rotated = Header();
  rotated.reserve(HeaderSize + (kept.size() + addedKept) * RecordSize);
  // `kept` was gathered newest first; reversing it keeps later records the newer ones, as Answers
  // relies on.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) rotated += *it;
  for (std::size_t i = batch.size() - addedKept; i < batch.size(); ++i) rotated += batch[i];
  return rotated;
}

}  // namespace storemodel
