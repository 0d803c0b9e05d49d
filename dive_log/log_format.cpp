// Reading and writing the values, the header and the dive records of a LOG file.
#include "dive_log/log_format.h"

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

void ReadDive(platform::FileReader& file, ponor& dive) {
  ReadLogWord(file);  // any mark is accepted; the loaded dive holds the standard one
  dive.mark = DiveMarkValue;
  dive.dayNumber = ReadLogLong(file);
  dive.minutesA = ReadLogWord(file);
  ReadLogString(file, dive.textA);
  ReadLogString(file, dive.textB);
  dive.altitudeClass = file.ReadByte();
  dive.minutesB = ReadLogWord(file);
  dive.weather = file.ReadByte();
  dive.hundredthsA = ReadLogWord(file);
  dive.suit = file.ReadByte();
  dive.hundredthsB = ReadLogWord(file);
  dive.hundredthsC = ReadLogWord(file);
  dive.minutesC = ReadLogWord(file);
  dive.hundredthsD = ReadLogWord(file);
  dive.hundredthsE = ReadLogWord(file);
  dive.kindFlags = ReadLogWord(file);
  dive.purposeFlags = ReadLogWord(file);
  ReadLogString(file, dive.textC);
  ReadLogString(file, dive.textD);
  ReadLogString(file, dive.textE);
  dive.alertFlags = ReadLogWord(file);
  dive.diveNumber = ReadLogWord(file);
  dive.extra1 = ReadLogWord(file);
  dive.extra2 = ReadLogWord(file);
  dive.extra3 = ReadLogWord(file);
  dive.extra4 = ReadLogWord(file);
  dive.extra5 = ReadLogWord(file);
  dive.extra6 = ReadLogWord(file);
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
  WriteLogWord(file, dive.mark);
  WriteLogLong(file, dive.dayNumber);
  WriteLogWord(file, dive.minutesA);
  WriteLogString(file, dive.textA);
  WriteLogString(file, dive.textB);
  file.WriteByte(dive.altitudeClass);
  WriteLogWord(file, dive.minutesB);
  file.WriteByte(dive.weather);
  WriteLogWord(file, dive.hundredthsA);
  file.WriteByte(dive.suit);
  WriteLogWord(file, dive.hundredthsB);
  WriteLogWord(file, dive.hundredthsC);
  WriteLogWord(file, dive.minutesC);
  WriteLogWord(file, dive.hundredthsD);
  WriteLogWord(file, dive.hundredthsE);
  WriteLogWord(file, dive.kindFlags);
  WriteLogWord(file, dive.purposeFlags);
  WriteLogString(file, dive.textC);
  WriteLogString(file, dive.textD);
  WriteLogString(file, dive.textE);
  WriteLogWord(file, dive.alertFlags);
  WriteLogWord(file, dive.diveNumber);
  WriteLogWord(file, dive.extra1);
  WriteLogWord(file, dive.extra2);
  WriteLogWord(file, dive.extra3);
  WriteLogWord(file, dive.extra4);
  WriteLogWord(file, dive.extra5);
  WriteLogWord(file, dive.extra6);
  WriteLogWord(file, dive.profileLength);
  file.WriteBytes(dive.profile.data(), dive.profileLength);
}
