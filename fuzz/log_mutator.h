// A mutator that knows the LOG layout: it reads an input as a header, the whole records
// that follow it and the bytes after them, changes one field of one record (or the header,
// the dive count, the bytes after the records) and writes the log back. Byte-level
// mutation mostly breaks the header or the first record's lengths, so most of its inputs
// end at the first failure; changes made field by field mostly keep a log loadable and
// reach what lies behind it.
//
// Standard C++ and the format's constants alone, so that a unit test links it as the fuzz
// target does; it never calls the reader or the writer it feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace logmutator {

// One field of a header or record, as the file holds it.
struct Field {
  enum class Kind {
    U8,       // one byte
    U16,      // two bytes, little-endian
    S32,      // four bytes: the low 16 bits, then the high 16 bits
    Text,     // a length byte, then that many bytes
    Profile,  // a 16-bit length, then that many bytes
  };
  Kind kind;
  // A number's value; for a text or a profile the length written before its bytes, which
  // is bytes.size() unless a mutation made them disagree.
  std::uint32_t value = 0;
  std::string bytes;  // a text's or a profile's bytes
};
using Record = std::vector<Field>;

// The fields of a record in file order, by index.
enum DiveField : std::size_t {
  MarkField = 0,
  DayField = 1,
  FirstTextField = 3,  // textA; textB is 4, textC to textE are 17 to 19
  WeatherField = 7,
  ProfileField = 28,
  DiveFieldCount = 29,
};
// The header's fields: mark, value A, dive count, value B.
inline constexpr std::size_t CountField = 2;

// A log read as far as it goes: the header, the whole records that follow it (at most as
// many as it counts), and every byte after them. Writing it back gives the bytes read.
struct ParsedLog {
  Record header;
  std::vector<Record> dives;
  std::string tail;
};

// Nothing when the bytes do not hold a whole header. A record that is cut, or whose
// profile is longer than a dive can hold, ends the records: it and what follows is tail.
std::optional<ParsedLog> Parse(std::string_view bytes);
std::string Write(const ParsedLog& log);

// What a mutation changed.
enum class Change {
  Header,     // the header's mark or one of its two values
  DiveCount,  // the count alone, or a record added or taken out with it
  Mark,       // a record's mark
  Number,     // a date, a time, a value in hundredths, flags, the dive's number, an extra
  Code,       // altitude class, weather or suit
  Text,       // a text's bytes, its length kept
  Length,     // a text's or a profile's length, its bytes made to match or not
  Profile,    // a profile's bytes, its length kept
  Tail,       // the bytes after the records
};
inline constexpr std::size_t ChangeKinds = 9;

struct Mutation {
  std::string bytes;
  Change change;
};

// One change of one field of `input`, at most `maxSize` bytes long and different from it;
// nothing when the input has no whole header or no such change was found. A few of the
// changes leave a log that cannot be loaded (a length that disagrees with its bytes, a
// count that disagrees with the records), so that the loader's refusals stay reached.
std::optional<Mutation> Mutate(std::string_view input, std::size_t maxSize, std::mt19937& random);

// The first records of `first` and the last ones of `second` under `first`'s header,
// counted anew, then `second`'s tail; nothing when either has no whole header or the
// result would be longer than `maxSize`.
std::optional<std::string> CrossOver(std::string_view first, std::string_view second,
                                     std::size_t maxSize, std::mt19937& random);

}  // namespace logmutator
