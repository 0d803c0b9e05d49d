// The codec of the LOG format: the header and one dive, decoded from and encoded to bytes in
// memory.
#include "dive_log/log_format.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace {

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;  // clang 14 deduces no aggregates

// The record's fields in file order, from the mark to the last carried value; the profile
// length and the profile follow them. The decoder, the encoder and the size walk all go
// through this one list, so the order of the fields is written down once.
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

// The little-endian values, read from and written to raw bytes: the one place of the
// format's byte order.
std::uint16_t Word(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
// A 32-bit value is its low word, then its high word.
std::int32_t Long(const std::uint8_t* at) {
  return static_cast<std::int32_t>(std::uint32_t{Word(at)} | std::uint32_t{Word(at + 2)} << 16);
}
void PutWord(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void PutLong(std::uint8_t* at, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  PutWord(at, static_cast<std::uint16_t>(bits & 0xFFFF));
  PutWord(at + 2, static_cast<std::uint16_t>(bits >> 16));
}

// Takes bytes from the front of a span; once a take finds too few, every later one gives
// nothing and `cut` stays true.
class ByteTaker {
 public:
  explicit ByteTaker(std::span<const std::uint8_t> bytes)
      : at_(bytes.data()), left_(bytes.size()) {}
  // The next `count` bytes, or null when fewer are left.
  const std::uint8_t* Take(std::size_t count) {
    if (cut_ || left_ < count) {
      cut_ = true;
      return nullptr;
    }
    const std::uint8_t* taken = at_;
    at_ += count;
    left_ -= count;
    return taken;
  }
  bool cut() const { return cut_; }
  const std::uint8_t* at() const { return at_; }

 private:
  const std::uint8_t* at_;
  std::size_t left_;
  bool cut_ = false;
};

// A profile the room cannot hold, refused alike when it is read and when it is written.
[[noreturn]] void ProfileTooLong(std::size_t length) {
  throw LogFormatError("a profile of " + std::to_string(length) + " bytes, longer than the " +
                       std::to_string(ProfileRoom) + " the format holds");
}

}  // namespace

void DecodeLogHeader(std::span<const std::uint8_t> bytes, hlavicka& header) {
  if (bytes.size() < HeaderSize) throw LogFormatError("the log ends inside its header");
  // Any mark is accepted; the decoded header holds the standard one.
  header.headerMark = HeaderMarkValue;
  header.headerValueA = Long(&bytes[2]);
  header.diveCount = Word(&bytes[6]);
  header.headerValueB = Long(&bytes[8]);
}

void EncodeLogHeader(hlavicka& header, std::span<std::uint8_t, HeaderSize> out) {
  header.headerMark = HeaderMarkValue;
  PutWord(&out[0], header.headerMark);
  PutLong(&out[2], header.headerValueA);
  PutWord(&out[6], header.diveCount);
  PutLong(&out[8], header.headerValueB);
}

std::size_t DecodeDive(std::span<const std::uint8_t> bytes, ponor& dive) {
  ByteTaker in(bytes);
  ForEachDiveField(dive, Overloaded{
                             [&](std::uint8_t& value) {
                               if (const auto* at = in.Take(1)) value = *at;
                             },
                             [&](std::uint16_t& value) {
                               if (const auto* at = in.Take(2)) value = Word(at);
                             },
                             [&](std::int32_t& value) {
                               if (const auto* at = in.Take(4)) value = Long(at);
                             },
                             [&](LogText& text) {
                               const auto* length = in.Take(1);
                               if (length == nullptr) return;
                               if (const auto* at = in.Take(*length))
                                 text.assign(reinterpret_cast<const char*>(at), *length);
                             },
                         });
  dive.mark = DiveMarkValue;  // any mark is accepted; the decoded dive holds the standard one
  const std::uint8_t* length = in.Take(2);
  if (length == nullptr) return 0;
  const std::uint16_t profileLength = Word(length);
  // Checked before anything is stored, so the room is never overrun.
  if (profileLength > ProfileRoom) ProfileTooLong(profileLength);
  const std::uint8_t* profile = in.Take(profileLength);
  if (profile == nullptr) return 0;
  dive.profileLength = profileLength;
  std::memcpy(dive.profile.data(), profile, profileLength);
  return static_cast<std::size_t>(in.at() - bytes.data());
}

std::size_t EncodedDiveSize(const ponor& dive) {
  // A profile that claims more than the room holds is refused rather than read past it.
  if (dive.profileLength > ProfileRoom) ProfileTooLong(dive.profileLength);
  std::size_t size = 0;
  ForEachDiveField(dive, [&](const auto& value) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, LogText>) {
      if (value.size() > MaxLogString)
        throw LogFormatError("a text of " + std::to_string(value.size()) +
                             " bytes, longer than the " + std::to_string(MaxLogString) +
                             " a log string holds");
      size += 1 + value.size();
    } else {
      size += sizeof value;
    }
  });
  return size + 2 + dive.profileLength;
}

std::size_t EncodeDive(ponor& dive, std::span<std::uint8_t> out) {
  const std::size_t size = EncodedDiveSize(dive);
  if (out.size() < size) throw std::length_error("no room to encode a dive");
  dive.mark = DiveMarkValue;
  std::uint8_t* at = out.data();
  ForEachDiveField(std::as_const(dive), Overloaded{
                                            [&](const std::uint8_t& value) { *at++ = value; },
                                            [&](const std::uint16_t& value) {
                                              PutWord(at, value);
                                              at += 2;
                                            },
                                            [&](const std::int32_t& value) {
                                              PutLong(at, value);
                                              at += 4;
                                            },
                                            [&](const LogText& text) {
                                              *at++ = static_cast<std::uint8_t>(text.size());
                                              std::memcpy(at, text.data(), text.size());
                                              at += text.size();
                                            },
                                        });
  PutWord(at, dive.profileLength);
  std::memcpy(at + 2, dive.profile.data(), dive.profileLength);
  return size;
}
