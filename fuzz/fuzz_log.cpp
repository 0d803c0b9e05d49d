// libFuzzer target: arbitrary bytes as a log, through the codec in memory and through the
// files: LoadLog, the text view of every dive, SaveLog, and the streamed repair.
//
// Each input must end one of two ways:
// - it is a complete log (by the small independent decoder below): the reader, fed the
//   bytes in blocks of sizes the input chooses, decodes exactly the decoded dives and the
//   encoder gives back the input's records with the standard marks; the file loads to the
//   same dives, every dive can be viewed, the saved file holds the input's records with the
//   standard marks and one closing byte and loads back to the same dives; and the streamed
//   repair writes what loading, exchanging the weather codes 2 and 3 in the ring and saving
//   writes, with the same cursor steps;
// - it is not: the reader fails, the load and the repair fail with "Chyba při čtení dat"
//   (kind hkError) alone, no log is loaded, and nothing is written.
// Anything else aborts, as does every sanitizer report, so libFuzzer keeps the input; a
// failed check first says what it saw (the messages shown, the reason, the cursor's steps,
// the files), since a finding may not repeat when its input runs alone.
//
// The files live in a folder of this process's own (several fuzzing processes may run at
// once), on /dev/shm when there is one: every save syncs its file and folder, which costs
// nothing on a memory file system and would otherwise bound the executions per second.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/fix_weather.h"
#include "dive_log/dive_ring.h"
#include "dive_log/dive_text.h"
#include "dive_log/log_format.h"
#include "dive_log/log_stream.h"
#include "fuzz/log_mutator.h"
#include "message_dialog/hlaska.h"
#include "platform/file_services.h"
#include "platform/screen_cursor.h"
#include "support/log_bytes.h"
#include "fuzz/fuzz_support.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// --- the seams -----------------------------------------------------------------------

struct Shown {
  std::string text;
  HlaskaKind kind;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> Messages;
std::vector<platform::ScreenCursor> Cursors;
// The system's reason of the last load, save or repair that failed, as the command line
// would print it after the messages.
std::string Reason;

const std::vector<platform::ScreenCursor> BusyThenDefault{platform::ScreenCursor::Hourglass,
                                                          platform::ScreenCursor::Default};
// A load followed by a save.
const std::vector<platform::ScreenCursor> LoadThenSave{
    platform::ScreenCursor::Hourglass, platform::ScreenCursor::Default,
    platform::ScreenCursor::Hourglass, platform::ScreenCursor::Default};

void ClearSeams() {
  Messages.clear();
  Cursors.clear();
  Reason.clear();
}

// --- the process's folder ------------------------------------------------------------

fs::path Folder;
fs::path Source;
fs::path Target;

std::vector<std::string> FolderEntries() { return testlog::FolderEntries(Folder); }

// --- a failed check ------------------------------------------------------------------

using fuzzsupport::Printable;

// Says what the check saw: the messages shown and the reason given since the seams were
// last cleared, the cursor's steps and the files in the folder, so that a finding that
// does not repeat alone still says why.
[[noreturn]] void Violated(const char* check, int line) {
  std::fprintf(stderr, "weather-fix-fuzz: check failed (fuzz_log.cpp:%d): %s\n", line, check);
  std::fprintf(stderr, "  messages shown: %zu\n", Messages.size());
  for (const Shown& shown : Messages)
    std::fprintf(stderr, "    kind %d: %s\n", static_cast<int>(shown.kind),
                 Printable(shown.text).c_str());
  std::fprintf(stderr, "  reason: %s\n", Reason.empty() ? "(none)" : Printable(Reason).c_str());
  std::string steps;
  for (const platform::ScreenCursor cursor : Cursors)
    steps += cursor == platform::ScreenCursor::Hourglass ? " hourglass" : " default";
  std::fprintf(stderr, "  cursor:%s\n", steps.empty() ? " (no steps)" : steps.c_str());
  std::error_code ec;
  if (!Folder.empty() && fs::is_directory(Folder, ec)) {
    for (const std::string& entry : FolderEntries()) {
      const fs::file_status status = fs::symlink_status(Folder / entry, ec);
      if (fs::is_regular_file(status)) {
        std::fprintf(stderr, "  file %s: %llu bytes\n", Printable(entry).c_str(),
                     static_cast<unsigned long long>(fs::file_size(Folder / entry, ec)));
      } else {
        std::fprintf(stderr, "  entry %s: not a file\n", Printable(entry).c_str());
      }
    }
  }
  std::abort();
}
#define FUZZ_CHECK(condition)                         \
  do {                                                \
    if (!(condition)) Violated(#condition, __LINE__); \
  } while (false)

void RemoveFolder() {
  std::error_code ec;
  if (!Folder.empty()) fs::remove_all(Folder, ec);
}

fs::path TemporaryBase() {
  if (const char* chosen = std::getenv("WEATHER_FIX_FUZZ_TMP"); chosen && *chosen) return chosen;
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

std::string ReadWhole(const fs::path& name) { return testlog::ReadFile(name); }

// --- an independent decoder ----------------------------------------------------------

// Reads the file layout straight from the bytes; `ok` turns false at the first read past
// the end.
class ByteCursor {
 public:
  ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::uint8_t u8() {
    if (pos_ >= size_) {
      ok_ = false;
      return 0;
    }
    return data_[pos_++];
  }
  std::uint16_t u16() {
    const unsigned low = u8();
    const unsigned high = u8();
    return static_cast<std::uint16_t>(low | high << 8);
  }
  std::int32_t s32() {
    const std::uint32_t low = u16();
    const std::uint32_t high = u16();
    return static_cast<std::int32_t>(low | high << 16);
  }
  std::string_view str() {
    const std::size_t n = u8();
    return bytes(n);
  }
  std::string_view bytes(std::size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return {};
    }
    const std::string_view view(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return view;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

struct DecodedLog {
  bool complete = false;  // header, at least one dive, every record whole and holdable
  hlavicka header;
  std::vector<ponor> dives;
  std::vector<std::size_t> recordStarts;  // offset of each record's mark
  std::vector<std::size_t> weatherAt;     // offset of each record's weather code
  std::size_t end = 0;                    // offset just after the last record
};

DecodedLog Decode(const std::uint8_t* data, std::size_t size) {
  DecodedLog log;
  ByteCursor in(data, size);
  in.u16();
  log.header.headerMark = HeaderMarkValue;
  log.header.headerValueA = in.s32();
  log.header.diveCount = in.u16();
  log.header.headerValueB = in.s32();
  if (!in.ok() || log.header.diveCount == 0) return log;
  for (unsigned i = 0; i < log.header.diveCount; ++i) {
    log.recordStarts.push_back(in.pos());
    ponor d;
    in.u16();
    d.mark = DiveMarkValue;
    d.dayNumber = in.s32();
    d.minutesA = in.u16();
    d.textA = in.str();
    d.textB = in.str();
    d.altitudeClass = in.u8();
    d.minutesB = in.u16();
    log.weatherAt.push_back(in.pos());
    d.weather = in.u8();
    d.hundredthsA = in.u16();
    d.suit = in.u8();
    d.hundredthsB = in.u16();
    d.hundredthsC = in.u16();
    d.minutesC = in.u16();
    d.hundredthsD = in.u16();
    d.hundredthsE = in.u16();
    d.kindFlags = in.u16();
    d.purposeFlags = in.u16();
    d.textC = in.str();
    d.textD = in.str();
    d.textE = in.str();
    d.alertFlags = in.u16();
    d.diveNumber = in.u16();
    d.extra1 = in.u16();
    d.extra2 = in.u16();
    d.extra3 = in.u16();
    d.extra4 = in.u16();
    d.extra5 = in.u16();
    d.extra6 = in.u16();
    d.profileLength = in.u16();
    if (!in.ok() || d.profileLength > ProfileRoom) return log;
    const std::string_view profile = in.bytes(d.profileLength);
    if (!in.ok()) return log;
    std::copy(profile.begin(), profile.end(), d.profile.begin());
    log.dives.push_back(std::move(d));
  }
  log.end = in.pos();
  log.complete = true;
  return log;
}

// The file a save must write for a complete log: the input's header and records with the
// marks 161 and 160, then one byte 0; whatever followed the last record is gone.
std::string ExpectedSave(const std::uint8_t* data, const DecodedLog& log) {
  std::string bytes(reinterpret_cast<const char*>(data), log.end);
  bytes[0] = static_cast<char>(HeaderMarkValue & 0xFF);
  bytes[1] = static_cast<char>(HeaderMarkValue >> 8);
  for (const std::size_t start : log.recordStarts) {
    bytes[start] = static_cast<char>(DiveMarkValue & 0xFF);
    bytes[start + 1] = static_cast<char>(DiveMarkValue >> 8);
  }
  bytes.push_back('\0');
  return bytes;
}

using testlog::SameDive;

// The loaded ring is the decoded log: header, node count, order both ways, every field.
void CheckRingHolds(const DecodedLog& log) {
  FUZZ_CHECK(LogLoaded);
  FUZZ_CHECK(LogHeader.headerMark == HeaderMarkValue);
  FUZZ_CHECK(LogHeader.headerValueA == log.header.headerValueA);
  FUZZ_CHECK(LogHeader.diveCount == log.header.diveCount);
  FUZZ_CHECK(LogHeader.headerValueB == log.header.headerValueB);
  FUZZ_CHECK(FirstDive != nullptr);
  const pam* node = FirstDive;
  for (std::size_t i = 0; i < log.dives.size(); ++i) {
    FUZZ_CHECK(SameDive(node->dive, log.dives[i]));
    FUZZ_CHECK(node->next->prev == node);
    node = node->next;
    FUZZ_CHECK((node == FirstDive) == (i + 1 == log.dives.size()));
  }
}

// Samples the walk reaches in a profile of `length` bytes: sample j (from 0) begins at
// position 23 + 7 (j / 3) + 2 (j % 3), counting positions from 1; the view holds 665.
std::size_t SamplesIn(std::size_t length) {
  std::size_t n = 0;
  while (n < MaxSamples && 23 + 7 * (n / 3) + 2 * (n % 3) <= length) ++n;
  return n;
}

std::string_view Cut(std::string_view text, std::size_t n) { return text.substr(0, n); }

// What the repair and the views rely on, for any dive whatever its bytes.
void CheckView(const ponor& dive, const ponorTxt& view) {
  FUZZ_CHECK(view.mark == DiveMarkValue);
  FUZZ_CHECK((view.weatherText == "obla\xE8no") == (dive.weather == 2));
  FUZZ_CHECK((view.weatherText == "mlhavo") == (dive.weather == 3));
  FUZZ_CHECK(view.weatherCode == dive.weather);
  FUZZ_CHECK(view.textA == Cut(dive.textA, 20) && view.textB == Cut(dive.textB, 20) &&
             view.textC == Cut(dive.textC, 20) && view.textD == Cut(dive.textD, 47) &&
             view.textE == Cut(dive.textE, 254));
  FUZZ_CHECK(view.diveNumberText == std::to_string(dive.diveNumber));
  FUZZ_CHECK(view.profileLength == dive.profileLength);
  FUZZ_CHECK(view.profile == dive.profile);
  FUZZ_CHECK(view.sampleCount == SamplesIn(dive.profileLength));
  for (std::size_t i = 1; i <= MaxSamples; ++i) {
    FUZZ_CHECK(view.sampleDepth[i] >= 0 && view.sampleDepth[i] <= 15984);
    FUZZ_CHECK(i <= view.sampleCount || view.sampleDepth[i] == 0);
  }
}

// --- the codec in memory ----------------------------------------------------------

// The reader over blocks whose sizes the input's last two bytes choose (1 to 64 bytes, then
// 1 to 4081), so that items are cut everywhere, and the encoder after it.
void CheckCodec(const std::string& input, const std::uint8_t* data, const DecodedLog& log) {
  const std::size_t size = input.size();
  const std::vector<std::size_t> sizes = {1 + (size > 0 ? data[size - 1] % 64u : 0u),
                                          1 + (size > 1 ? data[size - 2] * 16u : 0u)};
  testlog::ChoppedBytes blocks(input, sizes);
  LogReader reader(std::ref(blocks));
  std::string encoded;
  bool complete = true;
  try {
    hlavicka header;
    reader.ReadHeader(header);
    std::array<std::uint8_t, HeaderSize> headerBytes{};
    EncodeLogHeader(header, headerBytes);
    encoded.append(headerBytes.begin(), headerBytes.end());
    ponor dive;
    std::vector<std::uint8_t> record(MaxDiveSize);
    for (unsigned i = 0; i < header.diveCount; ++i) {
      reader.ReadDive(dive);
      FUZZ_CHECK(i < log.dives.size() && SameDive(dive, log.dives[i]));
      const std::size_t length = EncodeDive(dive, record);
      encoded.append(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
    }
  } catch (const LogFormatError&) {
    complete = false;
  }
  FUZZ_CHECK(complete == log.complete);
  if (!complete) return;
  encoded.push_back('\0');
  FUZZ_CHECK(encoded == ExpectedSave(data, log));
  // Nothing after the last record is read: at most the rest of the block that holds it.
  FUZZ_CHECK(blocks.handedOut() < log.end + std::max(sizes[0], sizes[1]));
}

// --- the files -----------------------------------------------------------------------

// Held across inputs like the program's own view, so stale contents must not matter.
std::unique_ptr<ponorTxt> View;

// The streamed repair of a complete log writes what loading and saving it writes (checked
// against `saved` before) with the codes 2 and 3 exchanged, with the steps of a load and a
// save, and tells the sink of each changed dive.
void CheckRepair(const std::string& saved, const DecodedLog& log) {
  std::string expected = saved;
  std::size_t changes = 0;
  for (std::size_t i = 0; i < log.dives.size(); ++i) {
    const std::uint8_t code = testlog::ExchangedWeather(log.dives[i].weather);
    changes += code != log.dives[i].weather;
    expected[log.weatherAt[i]] = static_cast<char>(code);
  }

  ClearSeams();
  std::size_t told = 0;
  const FixReport report = RepairWeather(
      Source, Target, {.onChange = [&](const ponorTxt& view, std::uint8_t code) {
        ++told;
        FUZZ_CHECK(code != view.weatherCode && code == testlog::ExchangedWeather(view.weatherCode));
      }});
  if (report.failure) Reason = report.failure->reason;
  FUZZ_CHECK(report.outcome == foDone);
  FUZZ_CHECK(report.counts.dives == log.dives.size());
  FUZZ_CHECK(report.counts.cloudyToFoggy + report.counts.foggyToCloudy == changes);
  FUZZ_CHECK(told == changes);
  FUZZ_CHECK(Messages.empty() && Cursors == LoadThenSave);
  FUZZ_CHECK(ReadWhole(Target) == expected);
  FUZZ_CHECK(!LogLoaded && DiveRing.empty());
  // The view of the last dive as it was read; beyond its profile, the room holds whatever
  // the repair's working record held before.
  ponor last = log.dives.back();
  std::copy(CurrentDiveText.profile.begin() + last.profileLength, CurrentDiveText.profile.end(),
            last.profile.begin() + last.profileLength);
  CheckView(last, CurrentDiveText);
  FUZZ_CHECK(FolderEntries() ==
             (std::vector<std::string>{Source.filename().string(), Target.filename().string()}));
}

void Run(const std::uint8_t* data, std::size_t size) {
  const DecodedLog log = Decode(data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckCodec(input, data, log);

  ClearSeams();
  const bool loaded = LoadLog(Source, &Reason);
  FUZZ_CHECK(Cursors == BusyThenDefault);
  FUZZ_CHECK(ReadWhole(Source) == input);  // loading never touches its file

  if (!log.complete) {
    FUZZ_CHECK(!loaded);
    FUZZ_CHECK(Messages == (std::vector<Shown>{{ReadErrorText, hkError}}));
    FUZZ_CHECK(!LogLoaded && FirstDive == nullptr && DiveRing.empty());
    ClearSeams();
    FUZZ_CHECK(!SaveLog(Target, &Reason));
    FUZZ_CHECK(Messages.empty() && Cursors.empty());
    // The streamed repair fails as the load did, and creates nothing.
    ClearSeams();
    const FixReport report = RepairWeather(Source, Target);
    if (report.failure) Reason = report.failure->reason;
    FUZZ_CHECK(report.outcome == foCannotOpen);
    FUZZ_CHECK(Messages == (std::vector<Shown>{{ReadErrorText, hkError}}));
    FUZZ_CHECK(Cursors == BusyThenDefault);
    FUZZ_CHECK(ReadWhole(Source) == input);
    FUZZ_CHECK(FolderEntries() == std::vector<std::string>{Source.filename().string()});
    return;
  }

  FUZZ_CHECK(loaded);
  FUZZ_CHECK(Messages.empty());
  CheckRingHolds(log);
  const pam* node = FirstDive;
  do {
    DiveToText(node->dive, *View);
    CheckView(node->dive, *View);
    node = node->next;
  } while (node != FirstDive);

  const std::string expected = ExpectedSave(data, log);
  ClearSeams();
  FUZZ_CHECK(SaveLog(Target, &Reason));
  FUZZ_CHECK(Messages.empty() && Cursors == BusyThenDefault);
  FUZZ_CHECK(ReadWhole(Target) == expected);
  FUZZ_CHECK(FolderEntries() ==
             (std::vector<std::string>{Source.filename().string(), Target.filename().string()}));
  CheckRingHolds(log);  // saving changes nothing in memory

  // The saved file loads back to the same log, and saving it over itself is a fixed point.
  ClearSeams();
  FUZZ_CHECK(LoadLog(Target, &Reason));
  FUZZ_CHECK(Messages.empty());
  CheckRingHolds(log);
  FUZZ_CHECK(SaveLog(Target, &Reason));
  FUZZ_CHECK(Messages.empty());
  FUZZ_CHECK(ReadWhole(Target) == expected);
  FUZZ_CHECK(FolderEntries().size() == 2);

  CheckRepair(expected, log);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetHlaskaPresenter([](const std::string& text, HlaskaKind kind) {
    Messages.push_back({text, kind});
    return HlaskaResultOk;
  });
  platform::SetCursorPresenter([](platform::ScreenCursor cursor) { Cursors.push_back(cursor); });
  View = std::make_unique<ponorTxt>();

  std::string pattern = (TemporaryBase() / "weather-fix-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("weather-fix-fuzz: cannot make a temporary folder");
    std::abort();
  }
  Folder = pattern;
  Source = Folder / "source.LOG";
  Target = Folder / "target.LOG";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each input starts from a folder holding its own bytes alone and no loaded log.
  std::error_code ec;
  fs::remove(Target, ec);
  testlog::WriteFile(Source, std::string(reinterpret_cast<const char*>(data), size));
  Run(data, size);
  ReleaseLog();
  return 0;
}

// libFuzzer's own byte-level mutation, for what the log mutator cannot read or leaves alone.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// Field by field where the input reads as a log, byte by byte where it does not, and byte
// by byte for one input in eight anyway: only those cut a record anywhere and put into a
// log what no field change makes.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  std::mt19937 random(seed);
  if (random() % 8 != 0) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto mutation = logmutator::Mutate(input, maxSize, random)) {
      std::memcpy(data, mutation->bytes.data(), mutation->bytes.size());
      return mutation->bytes.size();
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

// Records of two logs joined. libFuzzer picks its custom mutator and this one alike and
// tries again where either gives nothing, so this one gives nothing seven times in eight:
// a join for about one mutation in nine, as often as libFuzzer's own mutators join inputs.
extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* first, std::size_t firstSize,
                                                 const std::uint8_t* second, std::size_t secondSize,
                                                 std::uint8_t* out, std::size_t maxOutSize,
                                                 unsigned int seed) {
  std::mt19937 random(seed);
  if (random() % 8 != 0) return 0;
  const auto joined = logmutator::CrossOver({reinterpret_cast<const char*>(first), firstSize},
                                            {reinterpret_cast<const char*>(second), secondSize},
                                            maxOutSize, random);
  if (!joined) return 0;
  std::memcpy(out, joined->data(), joined->size());
  return joined->size();
}
