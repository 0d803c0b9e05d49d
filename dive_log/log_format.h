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
  std::uint16_t headerMark = 0;   // offset 0: the file's mark; any value is read, 161 is
                                  // held in memory after reading and always written
  std::int32_t headerValueA = 0;  // offset 2: a signed 32-bit value the program gives no
                                  // meaning; carried unchanged from the file read to the one
                                  // written
  std::uint16_t diveCount = 0;    // offset 6: number of dive records that follow, 0 to 65535;
                                  // a log with 0 cannot be loaded
  std::int32_t headerValueB = 0;  // offset 8: as headerValueA, carried unchanged
};

// A text of a dive: Windows-1250 bytes.
using LogText = std::string;

// One dive, fields in file order. A record takes 52 bytes plus its five strings' lengths
// plus `profileLength`. Copying a dive copies its texts.
//
// What each field holds, as far as the format tells it: its unit, the value that stands for
// "none", and the field of the text view (ponorTxt, dive_text.h) that shows it. Texts are
// Windows-1250, 0 to 255 bytes in the file, any byte value kept; the view cuts them. In
// the minutes and hundredths fields 32767 is "no value", shown as the empty text.
struct ponor {
  std::uint16_t mark = 0;          // record mark; any value is read, 160 is held in memory
                                   // after reading and always written
  std::int32_t dayNumber = 0;      // a date, in days from 1 January 1600 (1 January 1980 is
                                   // 138792, the first the view shows): dateText, DD.MM.YYYY
  std::uint16_t minutesA = 0;      // a time in minutes, 0 to 65535, unsigned: minutesAText,
                                   // hh:mm with the hours not wrapped at 24
  LogText textA;                   // free text: textA, cut to 20 characters
  LogText textB;                   // free text: textB, cut to 20 characters
  std::uint8_t altitudeClass = 0;  // altitude class, a code 0 to 4 (1: 0 to 900 m above sea
                                   // level ... 4: 2700 to 4000 m; 0 no name): altitudeText
  std::uint16_t minutesB = 0;      // a time in minutes, as minutesA: minutesBText
  std::uint8_t weather = 0;        // weather, a code 0 to 6 (1 clear, 2 cloudy, 3 foggy, 4
                                   // rain, 5 thunderstorm, 6 snowfall; 0 no name):
                                   // weatherText; the repair exchanges 2 and 3
  std::uint16_t hundredthsA = 0;   // a value in hundredths, read as signed (-327.68 to 327.66):
                                   // hundredthsAText, two decimals with a "." point
  std::uint8_t suit = 0;           // suit, a code 0 to 6 (1 none, 2 short, 3 one-piece wet, 4
                                   // two-piece wet, 5 semi-dry, 6 dry; 0 no name): suitText
  std::uint16_t hundredthsB = 0;   // a value in hundredths, as hundredthsA: hundredthsBText
  std::uint16_t hundredthsC = 0;   // a value in hundredths, as hundredthsA: hundredthsCText
  std::uint16_t minutesC = 0;      // a time in minutes, as minutesA: minutesCText
  std::uint16_t hundredthsD = 0;   // a value in hundredths, as hundredthsA: hundredthsDText
  std::uint16_t hundredthsE = 0;   // a value in hundredths, as hundredthsA: hundredthsEText
  std::uint16_t kindFlags = 0;     // the dive's kind, 16 flags, bit i (value 2^i) flag i (2
                                   // no-decompression ... 8 nitrox): kindText, KindNames
  std::uint16_t purposeFlags = 0;  // purpose and surroundings, 16 flags as kindFlags (0
                                   // sightseeing ... 15 rescue): purposeText, PurposeNames
  LogText textC;                   // free text: textC, cut to 20 characters
  LogText textD;                   // free text: textD, cut to 47 characters
  LogText textE;                   // free text: textE, cut to 254 characters
  std::uint16_t alertFlags = 0;    // alerts, 16 flags as kindFlags (0 ascent, 3 decompression,
                                   // 4 breathing, 5 SOS; the rest unnamed): alertText
  std::uint16_t diveNumber = 0;    // the dive's number, 0 to 65535: diveNumberText, decimal
  std::uint16_t extra1 = 0;        // extra1 to extra6: values the program gives no meaning,
  std::uint16_t extra2 = 0;        // carried unchanged and copied into the view as they are
  std::uint16_t extra3 = 0;
  std::uint16_t extra4 = 0;
  std::uint16_t extra5 = 0;
  std::uint16_t extra6 = 0;
  std::uint16_t profileLength = 0;  // bytes of the profile that follow in the file, at most
                                    // ProfileRoom (a longer one cannot be held: the log is
                                    // refused)
  // The depth profile, raw bytes; the first `profileLength` are the profile. As the view
  // reads it: 22 bytes before the first sample, then samples of two bytes with one byte
  // skipped after every third (three samples to a minute). A sample's first byte holds bits
  // 9 to 2 of a 10-bit raw depth, its second byte bits 1 and 0 in its bits 7 and 6 and four
  // flags in bits 4 to 1; the raw depth times 15.625 is the depth in hundredths (0 to
  // 15984). Decoding leaves the rest of the room as it was, and the encoder never writes it.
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
