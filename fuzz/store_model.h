// The repair memory's store as app/repair_memory.h describes it, written anew for the store's
// fuzz target and its seeds: the header line, the record of 32 bytes and its check, what a
// pass over a store finds, and the store a Record leaves. Nothing here calls the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/repair_memory.h"

namespace storemodel {

inline constexpr std::size_t HeaderSize = 32;

inline constexpr std::size_t RecordSize = 32;

// "weather-fix repair memory 1", blanks up to 31 bytes, then a newline.
std::string Header();

// The record's check: the low 32 bits of XXH3-64 (seed "weather1") of its first 28 bytes.
std::uint32_t CheckOf(std::string_view record);

std::string Record(char kind, std::uint8_t code, std::int64_t when, const DiveKey& key);

std::string Remembered(const DiveKey& key, std::uint8_t code, std::int64_t when);

std::string Forgotten(const DiveKey& key, std::int64_t when);

bool Intact(std::string_view record);

DiveKey KeyIn(std::string_view record);

RememberedDive WhatItSays(std::string_view record);

// What one pass over a store finds.
struct Pass {
  // Ours: the header is this program's. Unwritten: nothing, or the start of our header (a
  // first write cut off), which holds nothing yet. Foreign: anything else, left as it is.
  enum Kind { Ours, Unwritten, Foreign } kind = Unwritten;
  std::vector<std::size_t> records;  // where each intact record read starts, in file order
  std::size_t damaged = 0;           // damaged stretches passed over, a cut-off end among them
  bool tooLong = false;              // the store holds more than `capacity` records' bytes
  std::vector<DiveKey> keys;         // the first keys met, each once, in the order met
};

// The header's kind, the bound of what is read (the header and `capacity` records), and the
// records in it: each intact record in turn, a damaged stretch passed over byte by byte until
// an intact record starts. Of the keys, the first `keysKept` are kept.
Pass Read(std::string_view store, std::size_t capacity, std::size_t keysKept);

// For each of `keys`, what the newest record of it that `pass` read of `store` says: nothing
// for none, or for a forgotten key.
std::vector<std::optional<RememberedDive>> Answers(std::string_view store, const Pass& pass,
                                                   const std::vector<DiveKey>& keys);

// The store after a Record of `batch` (its records, remembered then forgotten ones) by a
// memory of `capacity`, on a store of `store` that a pass read as `pass`: unchanged when not
// ours; the header and the batch on an empty file; the batch appended when the store with it
// is no longer than the bound of what is read (the header and `capacity` records: stray
// bytes shift what is appended); otherwise rotated: of
// the records read, the newest of each key not in the batch, the remembered ones, up to three
// quarters of the capacity with the batch's, oldest first, then the batch's newest
// `capacity`.
std::string AfterRecord(const std::string& store, const Pass& pass, std::size_t capacity,
                        const std::vector<std::string>& batch);

}  // namespace storemodel
