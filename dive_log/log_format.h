// The LOG file format: the dive record `ponor`, the header, and the operations that read
// and write one value, the header or one dive on an open log file.
//
// All multi-byte values are little-endian. A 32-bit value is its low 16 bits as a 16-bit
// value, then its high 16 bits. A string is one unsigned length byte n, then n bytes of
// Windows-1250 text, any byte value (0 included) allowed; no terminator.
//
// File layout: the 12-byte header, then `diveCount` dive records back to back, then one
// byte 0. The reader reads the header and exactly `diveCount` records and nothing after.
//
// Every operation lets a platform::FileError pass on a read past the end of the file or
// any error of the file; LoadLog and SaveLog catch them.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "platform/file_services.h"

inline constexpr std::uint16_t HeaderMarkValue = 161;  // written as the header's mark, always
inline constexpr std::uint16_t DiveMarkValue = 160;    // written as each record's mark, always
inline constexpr std::size_t ProfileRoom = 2000;       // bytes a dive's profile can hold
inline constexpr std::size_t MaxLogString = 255;       // longest string the format can hold

// The header of a LOG file, 12 bytes, fields in file order.
struct hlavicka {
  std::uint16_t headerMark = 0;    // offset 0: any value read; 161 in memory and on writing
  std::int32_t headerValueA = 0;   // offset 2: carried unchanged, no meaning
  std::uint16_t diveCount = 0;     // offset 6: number of dive records that follow
  std::int32_t headerValueB = 0;   // offset 8: carried unchanged, no meaning
};

// The header of the loaded log; the system holds one.
extern hlavicka LogHeader;

// A text of a dive: Windows-1250 bytes. Its memory comes from whoever holds the dive, so
// that a whole loaded log can live in one arena.
using LogText = std::pmr::string;

// One dive, fields in file order. A record takes 52 bytes plus its five strings' lengths
// plus `profileLength`. Copying a dive copies its texts into the copy's own memory.
struct ponor {
  ponor() = default;
  // A dive whose texts take their memory from `memory`.
  explicit ponor(std::pmr::memory_resource* memory)
      : textA(memory), textB(memory), textC(memory), textD(memory), textE(memory) {}

  std::uint16_t mark = 0;          // any value read; 160 in memory after reading and on writing
  std::int32_t dayNumber = 0;      // days from 1 January 1600 (1 January 1980 is 138792)
  std::uint16_t minutesA = 0;      // minutes; 32767 = no value
  LogText textA;               // view keeps 20 characters
  LogText textB;               // view keeps 20 characters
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
  LogText textC;               // view keeps 20 characters
  LogText textD;               // view keeps 47 characters
  LogText textE;               // view keeps 254 characters
  std::uint16_t alertFlags = 0;    // bit i = alert flag i
  std::uint16_t diveNumber = 0;
  std::uint16_t extra1 = 0;        // extra1 to extra6: carried unchanged
  std::uint16_t extra2 = 0;
  std::uint16_t extra3 = 0;
  std::uint16_t extra4 = 0;
  std::uint16_t extra5 = 0;
  std::uint16_t extra6 = 0;
  std::uint16_t profileLength = 0;  // profile bytes in the file, at most ProfileRoom
  // The first `profileLength` bytes are the profile. Reading leaves the rest of the room
  // as it was, and the writer never writes it.
  std::array<std::uint8_t, ProfileRoom> profile{};
};

std::uint16_t ReadLogWord(platform::FileReader& file);
void WriteLogWord(platform::FileWriter& file, std::uint16_t value);
std::int32_t ReadLogLong(platform::FileReader& file);
void WriteLogLong(platform::FileWriter& file, std::int32_t value);
// Empties `text`, then reads the length byte and that many bytes into it.
void ReadLogString(platform::FileReader& file, LogText& text);
// Throws platform::FileError for a text longer than 255 bytes: the format cannot hold it.
void WriteLogString(platform::FileWriter& file, std::string_view text);

// Reads the header into LogHeader; its mark becomes 161.
void ReadLogHeader(platform::FileReader& file);
// Sets LogHeader's mark to 161 and writes the header.
void WriteLogHeader(platform::FileWriter& file);
// Reads one record into `dive`; its mark becomes 160. A `profileLength` above the room
// throws platform::FileError: it cannot be held, and cutting it would corrupt the log.
void ReadDive(platform::FileReader& file, ponor& dive);
// Sets the dive's mark to 160 and writes the record.
void WriteDive(platform::FileWriter& file, ponor& dive);
