// Reading and writing the values, the header and the dive records of a LOG file.
#include "dive_log/log_format.h"

#include <utility>

hlavicka LogHeader;

std::uint16_t ReadLogWord(platform::FileReader& file) {
  const std::uint16_t low = file.ReadByte();
  const std::uint16_t high = file.ReadByte();
  return static_cast<std::uint16_t>(low | (high << 8));
}

void WriteLogWord(platform::FileWriter& file, std::uint16_t value) {
  file.WriteByte(static_cast<std::uint8_t>(value & 0xFF));
  file.WriteByte(static_cast<std::uint8_t>(value >> 8));
}

std::int32_t ReadLogLong(platform::FileReader& file) {
  const std::uint32_t low = ReadLogWord(file);
  const std::uint32_t high = ReadLogWord(file);
  return static_cast<std::int32_t>(low | (high << 16));
}

void WriteLogLong(platform::FileWriter& file, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  WriteLogWord(file, static_cast<std::uint16_t>(bits & 0xFFFF));
  WriteLogWord(file, static_cast<std::uint16_t>(bits >> 16));
}

void ReadLogString(platform::FileReader& file, LogText& text) {
  text.clear();
  const std::size_t length = file.ReadByte();
  text.resize(length);
  file.ReadBytes(text.data(), length);
}

void WriteLogString(platform::FileWriter& file, std::string_view text) {
  if (text.size() > MaxLogString)
    throw platform::FileError("a text of " + std::to_string(text.size()) +
                              " bytes does not fit a log string");
  file.WriteByte(static_cast<std::uint8_t>(text.size()));
  file.WriteBytes(text.data(), text.size());
}

void ReadLogHeader(platform::FileReader& file) {
  ReadLogWord(file);  // any mark is accepted; the loaded header holds the standard one
  LogHeader.headerMark = HeaderMarkValue;
  LogHeader.headerValueA = ReadLogLong(file);
  LogHeader.diveCount = ReadLogWord(file);
  LogHeader.headerValueB = ReadLogLong(file);
}

void WriteLogHeader(platform::FileWriter& file) {
  LogHeader.headerMark = HeaderMarkValue;
  WriteLogWord(file, LogHeader.headerMark);
  WriteLogLong(file, LogHeader.headerValueA);
  WriteLogWord(file, LogHeader.diveCount);
  WriteLogLong(file, LogHeader.headerValueB);
}

namespace {

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;  // clang 14 deduces no aggregates

// The record's fields in file order, from the mark to the last carried value; the profile
// length and the profile follow them. Both the reader and the writer walk this one list,
// so the order of the fields is written down once.
template <typename Dive, typename Field>
void ForEachDiveField(Dive& dive, Field&& field) {
  field(dive.mark);
  field(dive.dayNumber);
  field(dive.minutesA);
  field(dive.textA);
  field(dive.textB);
  field(dive.altitudeClass);
  field(dive.minutesB);
  field(dive.weather);
  field(dive.hundredthsA);
  field(dive.suit);
  field(dive.hundredthsB);
  field(dive.hundredthsC);
  field(dive.minutesC);
  field(dive.hundredthsD);
  field(dive.hundredthsE);
  field(dive.kindFlags);
  field(dive.purposeFlags);
  field(dive.textC);
  field(dive.textD);
  field(dive.textE);
  field(dive.alertFlags);
  field(dive.diveNumber);
  field(dive.extra1);
  field(dive.extra2);
  field(dive.extra3);
  field(dive.extra4);
  field(dive.extra5);
  field(dive.extra6);
}

}  // namespace

void ReadDive(platform::FileReader& file, ponor& dive) {
  ForEachDiveField(dive, Overloaded{
                             [&](std::uint8_t& value) { value = file.ReadByte(); },
                             [&](std::uint16_t& value) { value = ReadLogWord(file); },
                             [&](std::int32_t& value) { value = ReadLogLong(file); },
                             [&](LogText& text) { ReadLogString(file, text); },
                         });
  dive.mark = DiveMarkValue;  // any mark is accepted; the loaded dive holds the standard one
  const std::uint16_t profileLength = ReadLogWord(file);
  // Checked before anything is stored, so the room is never overrun.
  if (profileLength > ProfileRoom)
    throw platform::FileError("a profile of " + std::to_string(profileLength) +
                              " bytes does not fit the profile room");
  dive.profileLength = profileLength;
  file.ReadBytes(dive.profile.data(), profileLength);
}

void WriteDive(platform::FileWriter& file, ponor& dive) {
  // A profile that claims more than the room holds is refused rather than read past it.
  if (dive.profileLength > ProfileRoom)
    throw platform::FileError("a profile does not fit the profile room");
  dive.mark = DiveMarkValue;
  ForEachDiveField(std::as_const(dive),
                   Overloaded{
                       [&](const std::uint8_t& value) { file.WriteByte(value); },
                       [&](const std::uint16_t& value) { WriteLogWord(file, value); },
                       [&](const std::int32_t& value) { WriteLogLong(file, value); },
                       [&](const LogText& text) { WriteLogString(file, text); },
                   });
  WriteLogWord(file, dive.profileLength);
  file.WriteBytes(dive.profile.data(), dive.profileLength);
}
