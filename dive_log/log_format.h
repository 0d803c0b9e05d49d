// The LOG file format: the dive record `ponor`, the header, and the codec that decodes and
// encodes the header and one dive on bytes in memory. The codec does no input or output;
// log_stream.h moves its bytes to and from files in large blocks.
//
// All multi-byte values are little-endian. A 32-bit value is its low 16 bits as a 16-bit
// value, then its high 16 bits. A string is one unsigned length byte n, then n bytes of
// Windows-1250 text, any byte value (0 included) allowed; no terminator.
//
// File layout: the 12-byte header, then `diveCount` dive records back to back, then one
// byte 0. The reader reads the header and exactly `diveCount` records and nothing after.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

inline constexpr std::uint16_t HeaderMarkValue = 161;  // written as the header's mark, always
inline constexpr std::uint16_t DiveMarkValue = 160;    // written as each record's mark, always
inline constexpr std::size_t ProfileRoom = 2000;       // bytes a dive's profile can hold
inline constexpr std::size_t MaxLogString = 255;       // longest string the format can hold

inline constexpr std::size_t HeaderSize = 12;  // bytes of the header in the file
// Bytes of a record with five empty strings and no profile, and of the longest record
// the format can hold (five 255-byte strings, a full profile room).
inline constexpr std::size_t MinDiveSize = 52;
inline constexpr std::size_t MaxDiveSize = MinDiveSize + 5 * MaxLogString + ProfileRoom;

// What is wrong with a log's bytes: a file that ends inside its header or a dive, holds no
// dives, or holds what the format has no room for. what() says it in plain words. No file
// error: the system read and wrote every byte asked for; a load still fails with it as with
// any failure to read.
class LogFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The header of a LOG file, 12 bytes, fields in file order.
struct hlavicka {
  std::uint16_t headerMark = 0;    // offset 0: any value read; 161 in memory and on writing
  std::int32_t headerValueA = 0;   // offset 2: carried unchanged, no meaning
  std::uint16_t diveCount = 0;     // offset 6: number of dive records that follow
  std::int32_t headerValueB = 0;   // offset 8: carried unchanged, no meaning
};

// A text of a dive: Windows-1250 bytes.
using LogText = std::string;

// One dive, fields in file order. A record takes 52 bytes plus its five strings' lengths
// plus `profileLength`. Copying a dive copies its texts.
struct ponor {
  std::uint16_t mark = 0;          // any value read; 160 in memory after reading and on writing
  std::int32_t dayNumber = 0;      // days from 1 January 1600 (1 January 1980 is 138792)
  std::uint16_t minutesA = 0;      // minutes; 32767 = no value
  LogText textA;                   // view keeps 20 characters
  LogText textB;                   // view keeps 20 characters
  std::uint8_t altitudeClass = 0;  // altitude class code
  std::uint16_t minutesB = 0;      // minutes; 32767 = no value
  std::uint8_t weather = 0;        // weather code; the repair exchanges 2 and 3
  std::uint16_t hundredthsA = 0;   // hundredths, read as signed by the view; 32767 = no value
  std::uint8_t suit = 0;           // suit code
  std::uint16_t hundredthsB = 0;
  std::uint16_t hundredthsC = 0;
  std::uint16_t minutesC = 0;
  std::uint16_t hundredthsD = 0;
  std::uint16_t hundredthsE = 0;
  std::uint16_t kindFlags = 0;     // bit i = kind flag i
  std::uint16_t purposeFlags = 0;  // bit i = purpose flag i
  LogText textC;                   // view keeps 20 characters
  LogText textD;                   // view keeps 47 characters
  LogText textE;                   // view keeps 254 characters
  std::uint16_t alertFlags = 0;    // bit i = alert flag i
  std::uint16_t diveNumber = 0;
  std::uint16_t extra1 = 0;        // extra1 to extra6: carried unchanged
  std::uint16_t extra2 = 0;
  std::uint16_t extra3 = 0;
  std::uint16_t extra4 = 0;
  std::uint16_t extra5 = 0;
  std::uint16_t extra6 = 0;
  std::uint16_t profileLength = 0;  // profile bytes in the file, at most ProfileRoom
  // The first `profileLength` bytes are the profile. Decoding leaves the rest of the room
  // as it was, and the encoder never writes it.
  std::array<std::uint8_t, ProfileRoom> profile{};
};

// Decoding takes bytes from the front of `bytes`; every failure is a LogFormatError.

// Decodes the first HeaderSize bytes into `header`; its mark becomes 161. Fewer bytes
// throw.
void DecodeLogHeader(std::span<const std::uint8_t> bytes, hlavicka& header);
// Decodes the record at the front of `bytes` into `dive` and gives its length in bytes, or
// 0 when `bytes` end before the record does (the dive is then partly overwritten). Its
// mark becomes 160; its five strings are replaced; `profileLength` bytes go to the start of
// the profile room. A `profileLength` above the room throws as soon as it is read: such a
// dive cannot be held, and cutting it would corrupt the log.
std::size_t DecodeDive(std::span<const std::uint8_t> bytes, ponor& dive);

// Encoding writes at the front of `out`, which must have room for what is written.

// Sets the header's mark to 161 and writes its HeaderSize bytes.
void EncodeLogHeader(hlavicka& header, std::span<std::uint8_t, HeaderSize> out);
// The record's length in the file. Throws LogFormatError for what the format cannot
// hold: a text longer than 255 bytes or a profile longer than the room.
std::size_t EncodedDiveSize(const ponor& dive);
// Sets the dive's mark to 160 and writes its record, EncodedDiveSize(dive) bytes, which it
// gives back; throws as EncodedDiveSize does, before anything is written.
std::size_t EncodeDive(ponor& dive, std::span<std::uint8_t> out);
