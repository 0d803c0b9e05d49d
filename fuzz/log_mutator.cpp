#include "fuzz/log_mutator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include "dive_log/log_format.h"

namespace logmutator {

namespace {

using Kind = Field::Kind;

constexpr std::array HeaderLayout{Kind::U16, Kind::S32, Kind::U16, Kind::S32};

constexpr std::array<Kind, DiveFieldCount> DiveLayout{
    Kind::U16,   // mark
    Kind::S32,   // day number
    Kind::U16,   // minutes A
    Kind::Text,  // text A
    Kind::Text,  // text B
    Kind::U8,    // altitude class
    Kind::U16,   // minutes B
    Kind::U8,    // weather
    Kind::U16,   // hundredths A
    Kind::U8,    // suit
    Kind::U16,   // hundredths B
    Kind::U16,   // hundredths C
    Kind::U16,   // minutes C
    Kind::U16,   // hundredths D
    Kind::U16,   // hundredths E
    Kind::U16,   // kind flags
    Kind::U16,   // purpose flags
    Kind::Text,  // text C
    Kind::Text,  // text D
    Kind::Text,  // text E
    Kind::U16,   // alert flags
    Kind::U16,   // dive number
    Kind::U16,   // extra 1
    Kind::U16,   // extra 2
    Kind::U16,   // extra 3
    Kind::U16,   // extra 4
    Kind::U16,   // extra 5
    Kind::U16,   // extra 6
    Kind::Profile,
};

// --- reading and writing -------------------------------------------------------------

class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}
  std::size_t pos() const { return pos_; }
  std::string_view rest() const { return bytes_.substr(pos_); }

  // The next field of the kind, or nothing when the bytes end first or a profile is longer
  // than a dive holds.
  std::optional<Field> Next(Kind kind) {
    Field field{kind, 0, {}};
    switch (kind) {
      case Kind::U8:
      case Kind::U16:
      case Kind::S32:
        if (!Number(kind == Kind::U8 ? 1 : kind == Kind::U16 ? 2 : 4, field.value)) return {};
        return field;
      case Kind::Text:
      case Kind::Profile:
        if (!Number(kind == Kind::Text ? 1 : 2, field.value)) return {};
        if (kind == Kind::Profile && field.value > ProfileRoom) return {};
        if (rest().size() < field.value) return {};
        field.bytes = bytes_.substr(pos_, field.value);
        pos_ += field.value;
        return field;
    }
    return {};
  }

  std::optional<Record> Next(const auto& layout) {
    Record record;
    for (const Kind kind : layout) {
      std::optional<Field> field = Next(kind);
      if (!field) return {};
      record.push_back(std::move(*field));
    }
    return record;
  }

 private:
  bool Number(std::size_t width, std::uint32_t& value) {
    if (rest().size() < width) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value |= std::uint32_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
    pos_ += width;
    return true;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

void Put(std::string& out, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void Put(std::string& out, const Record& record) {
  for (const Field& field : record) {
    switch (field.kind) {
      case Kind::U8: Put(out, field.value, 1); break;
      case Kind::U16: Put(out, field.value, 2); break;
      case Kind::S32: Put(out, field.value, 4); break;
      case Kind::Text:
        Put(out, field.value, 1);
        out += field.bytes;
        break;
      case Kind::Profile:
        Put(out, field.value, 2);
        out += field.bytes;
        break;
    }
  }
}

// --- choosing ------------------------------------------------------------------------

// Chosen by the generator's own numbers, which every standard library gives alike, so a
// fixed seed makes the same mutations everywhere (the distributions are not specified).
std::uint32_t Word(std::mt19937& random) { return static_cast<std::uint32_t>(random()); }
std::uint32_t Below(std::mt19937& random, std::uint32_t n) { return n == 0 ? 0 : Word(random) % n; }
bool OneIn(std::mt19937& random, std::uint32_t n) { return Below(random, n) == 0; }
template <typename T, std::size_t N>
T OneOf(std::mt19937& random, const std::array<T, N>& choices) {
  return choices[Below(random, N)];
}

std::uint32_t WidthMask(Kind kind) {
  return kind == Kind::U8 ? 0xFFu : kind == Kind::U16 ? 0xFFFFu : 0xFFFFFFFFu;
}

// Dates (days from 1 January 1600) where the view's calendar turns: the day before the
// first it shows (1 January 1980) and that one, the first days of 1900 and 2000, 29 February
// 2000, the last of February 2100 and the day after it, the last day the stamp keeps
// (31 December 2067) and the one after it.
constexpr std::array<std::uint32_t, 9> EdgeDays{138791, 138792, 109573, 146097, 146156,
                                                182680, 182681, 170933, 170934};

// A new value for a number: anything, an edge of its width or of the values the format
// gives meaning to, a step from the old value, or the old value with one bit flipped.
std::uint32_t NewNumber(std::mt19937& random, Kind kind, std::uint32_t old) {
  const std::uint32_t mask = WidthMask(kind);
  constexpr std::array<std::uint32_t, 12> edges{
      0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000};
  switch (Below(random, 4)) {
    case 0: return Word(random) & mask;
    case 1: return OneOf(random, edges) & mask;
    case 2: {
      const std::uint32_t step = 1 + Below(random, 16);
      return (OneIn(random, 2) ? old + step : old - step) & mask;
    }
    default:
      return (old ^ (1u << Below(random, kind == Kind::U8    ? 8
                                         : kind == Kind::U16 ? 16
                                                             : 32))) &
             mask;
  }
}

std::string RandomBytes(std::mt19937& random, std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(Word(random)));
  return bytes;
}

// Bytes the texts of real logs hold: letters of Windows-1250, a space, a zero byte, and
// anything else.
char TextByte(std::mt19937& random) {
  constexpr std::array<char, 8> typical{'a', 'Z', ' ', '\0', '\xE8', '\x8A', '\xF8', '\xFD'};
  return OneIn(random, 2) ? OneOf(random, typical) : static_cast<char>(Word(random));
}

// A new length of a text or a profile, never the old one where another exists.
std::uint32_t NewLength(std::mt19937& random, Kind kind, std::uint32_t old) {
  const std::uint32_t most = kind == Kind::Text ? MaxLogString : ProfileRoom;
  // The profile walk's edges: no sample, the first one, a skipped byte, the last sample the
  // view holds and the one after it.
  constexpr std::array<std::uint32_t, 9> profileEdges{0, 22, 23, 28, 29, 30, 1573, 1574, 2000};
  for (;;) {
    std::uint32_t length;
    switch (Below(random, 4)) {
      case 0: length = Below(random, most + 1); break;
      case 1:
        length = kind == Kind::Text ? OneOf(random, std::array<std::uint32_t, 3>{0, 1, most})
                                    : OneOf(random, profileEdges);
        break;
      case 2: length = OneIn(random, 2) ? old + 1 : old - 1; break;
      default: length = old + 1 + Below(random, 64); break;
    }
    if (length <= most && length != old) return length;
  }
}

// A length that disagrees with the bytes after it: the rest of the log is read from the
// wrong place, or the file ends first, or a profile is longer than a dive holds.
std::uint32_t WrongLength(std::mt19937& random, Kind kind, std::uint32_t old) {
  const std::uint32_t mask = WidthMask(kind == Kind::Text ? Kind::U8 : Kind::U16);
  for (;;) {
    std::uint32_t length;
    switch (Below(random, 3)) {
      case 0: length = Word(random) & mask; break;
      case 1: length = (OneIn(random, 2) ? old + 1 : old - 1) & mask; break;
      default: length = kind == Kind::Profile ? ProfileRoom + 1 : mask; break;
    }
    if (length != old) return length;
  }
}

void Resize(std::mt19937& random, Field& field, std::uint32_t length) {
  const std::size_t old = field.bytes.size();
  if (length < old) {
    // Cut at the end or at the start, so that either part is kept.
    field.bytes =
        OneIn(random, 2) ? field.bytes.substr(0, length) : field.bytes.substr(old - length);
  } else {
    for (std::size_t i = old; i < length; ++i)
      field.bytes.push_back(field.kind == Kind::Text ? TextByte(random)
                                                     : static_cast<char>(Word(random)));
  }
  field.value = length;
}

// A changed text or profile of the same length; false for an empty one.
bool ChangeBytes(std::mt19937& random, Field& field) {
  std::string& bytes = field.bytes;
  if (bytes.empty()) return false;
  const std::size_t at = Below(random, static_cast<std::uint32_t>(bytes.size()));
  if (field.kind == Kind::Text) {
    switch (Below(random, 3)) {
      case 0: bytes[at] = TextByte(random); break;
      case 1:
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), TextByte(random));
        break;
      default: bytes = RandomBytes(random, bytes.size()); break;
    }
    return true;
  }
  switch (Below(random, 3)) {
    case 0: bytes[at] = static_cast<char>(Word(random)); break;
    case 1: {
      // A sample of the walk: two bytes of a depth and its flags.
      bytes[at] = static_cast<char>(Word(random));
      if (at + 1 < bytes.size()) bytes[at + 1] = static_cast<char>(Word(random));
      break;
    }
    default: {
      const std::size_t n = 1 + Below(random, 64);
      for (std::size_t i = at; i < bytes.size() && i < at + n; ++i)
        bytes[i] = static_cast<char>(Word(random));
      break;
    }
  }
  return true;
}

// A record of five empty texts and no profile, for a log that has none to copy.
Record EmptyDive() {
  Record record;
  for (const Kind kind : DiveLayout) record.push_back(Field{kind, 0, {}});
  record[MarkField].value = DiveMarkValue;
  return record;
}

// Changes the dive count: a record added (a copy of one, or an empty one) or taken out
// with the count kept true, or the count alone changed.
bool ChangeCount(std::mt19937& random, ParsedLog& log) {
  Field& count = log.header[CountField];
  auto& dives = log.dives;
  const std::uint32_t choice = Below(random, 10);
  if (choice < 5 && count.value < 0xFFFF) {
    Record added = dives.empty() || OneIn(random, 4)
                       ? EmptyDive()
                       : dives[Below(random, static_cast<std::uint32_t>(dives.size()))];
    dives.insert(dives.begin() + Below(random, static_cast<std::uint32_t>(dives.size() + 1)),
                 std::move(added));
    ++count.value;
    return true;
  }
  if (choice < 8 && dives.size() > 1) {
    dives.erase(dives.begin() + Below(random, static_cast<std::uint32_t>(dives.size())));
    --count.value;
    return true;
  }
  if (choice < 8) return false;
  count.value = OneOf(random, std::array<std::uint32_t, 4>{count.value - 1, count.value + 1, 0,
                                                           Word(random)}) &
                0xFFFF;
  return true;
}

bool ChangeTail(std::mt19937& random, ParsedLog& log) {
  std::string& tail = log.tail;
  switch (Below(random, 5)) {
    case 0: tail.clear(); break;
    case 1: tail.assign(1, '\0'); break;
    case 2: tail = RandomBytes(random, 1 + Below(random, 64)); break;
    case 3: tail += RandomBytes(random, 1 + Below(random, 8)); break;
    default:
      // What looks like one more record, which the reader must never read.
      if (log.dives.empty()) return false;
      tail.clear();
      Put(tail, log.dives[Below(random, static_cast<std::uint32_t>(log.dives.size()))]);
      break;
  }
  return true;
}

// A field of a record. By kind, not one field as likely as another: most fields are
// numbers that the program only shows, while the texts and the profile decide where the
// record ends and what the view's sample walk reads.
std::size_t ChooseField(std::mt19937& random) {
  constexpr std::array<std::size_t, 3> codes{5, WeatherField, 9};
  constexpr std::array<std::size_t, 5> texts{FirstTextField, 4, 17, 18, 19};
  const std::uint32_t pick = Below(random, 20);
  if (pick < 1) return MarkField;
  if (pick < 4) return OneOf(random, codes);
  if (pick < 9) return OneOf(random, texts);
  if (pick < 13) return ProfileField;
  for (;;) {
    const std::size_t index = 1 + Below(random, DiveFieldCount - 1);
    if (DiveLayout[index] == Kind::U16 || DiveLayout[index] == Kind::S32) return index;
  }
}

// Changes one field of one record; false when the field chosen cannot change that way.
bool ChangeDive(std::mt19937& random, Record& dive, Change& change) {
  Field& field = dive[ChooseField(random)];
  const std::size_t index = static_cast<std::size_t>(&field - dive.data());
  switch (field.kind) {
    case Kind::U8:
      change = Change::Code;
      field.value =
          OneIn(random, 2) ? Below(random, 8) : NewNumber(random, field.kind, field.value);
      return true;
    case Kind::U16:
    case Kind::S32:
      if (index == MarkField) {
        change = Change::Mark;
        field.value = OneOf(random, std::array<std::uint32_t, 4>{HeaderMarkValue, DiveMarkValue, 0,
                                                                 Word(random) & 0xFFFF});
      } else {
        change = Change::Number;
        field.value = index == DayField && OneIn(random, 3)
                          ? OneOf(random, EdgeDays)
                          : NewNumber(random, field.kind, field.value);
      }
      return true;
    case Kind::Text:
    case Kind::Profile:
      // Lengths that disagree with their bytes are few: each breaks the record.
      if (OneIn(random, 3)) {
        change = Change::Length;
        if (OneIn(random, 8)) field.value = WrongLength(random, field.kind, field.value);
        else Resize(random, field, NewLength(random, field.kind, field.value));
        return true;
      }
      change = field.kind == Kind::Text ? Change::Text : Change::Profile;
      return ChangeBytes(random, field);
  }
  return false;
}

bool ChangeOnce(std::mt19937& random, ParsedLog& log, Change& change) {
  const std::uint32_t choice = Below(random, 100);
  if (choice < 4) {
    change = Change::Header;
    const std::size_t index = OneOf(random, std::array<std::size_t, 3>{0, 1, 3});
    Field& field = log.header[index];
    field.value =
        index == 0
            ? OneOf(random, std::array<std::uint32_t, 3>{HeaderMarkValue, 0, Word(random) & 0xFFFF})
            : NewNumber(random, field.kind, field.value);
    return true;
  }
  if (choice < 14) {
    change = Change::DiveCount;
    return ChangeCount(random, log);
  }
  if (choice < 20) {
    change = Change::Tail;
    return ChangeTail(random, log);
  }
  if (log.dives.empty()) return false;
  return ChangeDive(random, log.dives[Below(random, static_cast<std::uint32_t>(log.dives.size()))],
                    change);
}

}  // namespace

std::optional<ParsedLog> Parse(std::string_view bytes) {
  Input in(bytes);
  std::optional<Record> header = in.Next(HeaderLayout);
  if (!header) return {};
  ParsedLog log;
  log.header = std::move(*header);
  for (std::uint32_t i = 0; i < log.header[CountField].value; ++i) {
    Input at = in;
    std::optional<Record> dive = at.Next(DiveLayout);
    if (!dive) break;
    log.dives.push_back(std::move(*dive));
    in = at;
  }
  log.tail = in.rest();
  return log;
}

std::string Write(const ParsedLog& log) {
  std::string out;
  Put(out, log.header);
  for (const Record& dive : log.dives) Put(out, dive);
  return out + log.tail;
}

std::optional<Mutation> Mutate(std::string_view input, std::size_t maxSize, std::mt19937& random) {
  const std::optional<ParsedLog> parsed = Parse(input);
  if (!parsed) return {};
  for (int attempt = 0; attempt < 16; ++attempt) {
    ParsedLog log = *parsed;
    Change change{};
    if (!ChangeOnce(random, log, change)) continue;
    std::string bytes = Write(log);
    if (bytes.size() <= maxSize && bytes != input) return Mutation{std::move(bytes), change};
  }
  return {};
}

std::optional<std::string> CrossOver(std::string_view first, std::string_view second,
                                     std::size_t maxSize, std::mt19937& random) {
  std::optional<ParsedLog> log = Parse(first);
  const std::optional<ParsedLog> other = Parse(second);
  if (!log || !other) return {};
  auto& dives = log->dives;
  dives.resize(Below(random, static_cast<std::uint32_t>(dives.size() + 1)));
  const auto& more = other->dives;
  const auto from = Below(random, static_cast<std::uint32_t>(more.size() + 1));
  dives.insert(dives.end(), more.begin() + from, more.end());
  if (dives.empty() || dives.size() > 0xFFFF) return {};
  log->header[CountField].value = static_cast<std::uint32_t>(dives.size());
  log->tail = other->tail;
  std::string bytes = Write(*log);
  if (bytes.size() > maxSize) return {};
  return bytes;
}

}  // namespace logmutator
