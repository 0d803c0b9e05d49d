// Logs that cannot be read, each with the reason the reader gives: one table for the tests
// of the reader over blocks and of loading a file, so that both meet every way a log can be
// damaged.
#pragma once

#include <string>
#include <vector>

#include "support/log_bytes.h"

namespace testlog {

struct DamagedLog {
  const char* name;
  std::string bytes;
  const char* reason;  // the reader's words
};

inline std::vector<DamagedLog> DamagedLogs() {
  const std::string full = LogBytes({SampleDive(7), SampleDive(8)});  // with its closing byte
  const std::string records = full.substr(HeaderSize);
  const std::string tooLong = WithProfileLength(SampleDive(3, 0), 2001);
  return {
      {"empty", "", "the log ends inside its header"},
      {"header cut after 7 bytes", full.substr(0, 7), "the log ends inside its header"},
      {"header cut after 11 bytes", full.substr(0, 11), "the log ends inside its header"},
      {"no dives, records after the header", HeaderBytes(161, 0, 0, 0) + records,
       "the log holds no dives"},
      {"no dives, the closing byte after the header",
       HeaderBytes(161, 0, 0, 0) + std::string(1, '\0'), "the log holds no dives"},
      {"cut in the first dive", full.substr(0, HeaderSize + 1), "the log ends inside dive 1 of 2"},
      {"cut one byte before the last dive's end", full.substr(0, full.size() - 2),
       "the log ends inside dive 2 of 2"},
      {"cut four bytes before the last dive's end", full.substr(0, full.size() - 5),
       "the log ends inside dive 2 of 2"},
      {"more dives counted than there are", HeaderBytes(161, 0, 3, 0) + records,
       "the log ends inside dive 3 of 3"},
      {"profile longer than its room, the only dive",
       HeaderBytes(161, 0, 1, 0) + tooLong + std::string(2001, '\x11') + std::string(1, '\0'),
       "dive 1 of 1: a profile of 2001 bytes, longer than the 2000 the format holds"},
      {"profile longer than its room, after a whole dive",
       HeaderBytes(161, 0, 2, 0) + DiveBytes(SampleDive(4)) + tooLong + std::string(2001, 'p'),
       "dive 2 of 2: a profile of 2001 bytes, longer than the 2000 the format holds"},
  };
}

}  // namespace testlog
