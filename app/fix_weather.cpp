// The weather repair, streamed: each dive is read, repaired and written before the next is
// read, so a repair holds one block and one dive whatever the size of the log.
#include "app/fix_weather.h"

#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "dive_log/dive_ring.h"
#include "dive_log/log_stream.h"
#include "platform/screen_cursor.h"

ponorTxt CurrentDiveText;

namespace {
constexpr std::string_view Cloudy = "obla\xE8no";  // Windows-1250, as the view names code 2
constexpr std::string_view Foggy = "mlhavo";       // as the view names code 3
constexpr std::uint8_t CloudyCode = 2;
constexpr std::uint8_t FoggyCode = 3;
}  // namespace

const char* FixOutcomeMessage(FixOutcome outcome) {
  switch (outcome) {
    case foNoFiles: return "Nejsou uvedeny soubory s ponory k oprave";
    case foCannotOpen: return "Nelze otevrit puvodni soubor";
    case foCannotWrite: return "Nelze zapsat opraveny soubor";
    case foDone: return "Hotovo";
  }
  return "";
}

namespace {

using platform::ScreenCursor;
using platform::SetScreenCursor;

// The code a dive gets, decided by its weather name as the user reads it, not by its code.
std::uint8_t RepairedWeather(std::uint8_t weather, FixCounts& counts) {
  const std::string_view name = WeatherName(weather);
  if (name == Cloudy) {
    ++counts.cloudyToFoggy;
    return FoggyCode;
  }
  if (name == Foggy) {
    ++counts.foggyToCloudy;
    return CloudyCode;
  }
  return weather;
}

// Ends a failed pass as a failed load or save ends: ShowReadFailure or ShowWriteFailure.
void ShowFailure(void (*show)(const std::filesystem::path&, const std::exception&),
                 const std::filesystem::path& name, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& what) {
    show(name, what);
  }
}

// The target side of a pass. Its first failure is kept, and the temporary file removed at
// once, while the source is read on to its end: a damaged source wins over an unwritable
// target, as it did when the whole log was read before anything was written.
class TargetSide {
 public:
  explicit TargetSide(const std::filesystem::path& name) {
    Guarded([&] { file_.emplace(name); });
  }
  template <typename Step>
  void Write(Step&& write) {
    if (file_) Guarded([&] { write(*file_); });
  }
  void Abandon() { file_.reset(); }  // nothing reaches the target
  const std::exception_ptr& failure() const { return failure_; }

 private:
  template <typename Work>
  void Guarded(Work&& work) {
    try {
      work();
    } catch (const std::exception&) {
      failure_ = std::current_exception();
      file_.reset();
    }
  }
  std::optional<LogWriter> file_;
  std::exception_ptr failure_;
};

// One pass over the source: every dive read, viewed and repaired in file order, and written
// to the target when there is one. The messages, outcomes and cursor steps are those of a
// load of the whole log, its walk and its save, one after the other.
FixReport StreamRepair(const std::filesystem::path& sourceName,
                       const std::filesystem::path* targetName,
                       const WeatherChangeSink& onChange) {
  if (!platform::FileExists(sourceName)) return {foCannotOpen, {}};
  SetScreenCursor(ScreenCursor::Hourglass);
  ReleaseLog();  // as a load would: the earlier log goes, and no other takes its place

  std::exception_ptr readFailure;
  auto read = [&](auto&& step) {
    try {
      step();
      return true;
    } catch (const std::exception&) {
      readFailure = std::current_exception();
      return false;
    }
  };

  std::optional<LogReader> source;
  hlavicka header;
  bool whole = read([&] {
    source.emplace(sourceName);
    source->ReadHeader(header);
  });
  std::optional<TargetSide> target;
  if (whole && targetName != nullptr) {
    target.emplace(*targetName);
    target->Write([&](LogWriter& file) {
      file.Reserve(source->FileSize());
      file.WriteHeader(header);
    });
  }

  FixCounts counts;
  // The call's own dive and view, empty at the start and reused for every dive; on the
  // heap because each holds a whole profile (and the view its decoded samples).
  const auto dive = std::make_unique<ponor>();
  const auto diveText = std::make_unique<ponorTxt>();
  try {
    for (unsigned i = 0; whole && i < header.diveCount; ++i) {
      whole = read([&] { source->ReadDive(*dive); });
      if (!whole) break;
      const std::uint8_t newWeather = RepairedWeather(dive->weather, counts);
      const bool changed = newWeather != dive->weather;
      // The whole view only where it is shown: for the sink, and for the last dive, which
      // stays in CurrentDiveText. Built for every dive, it made reading the largest log take
      // 0.13 s instead of 0.04.
      if ((changed && onChange) || i + 1 == header.diveCount) DiveToText(*dive, *diveText);
      if (changed) {
        dive->weather = newWeather;
        if (onChange) onChange(*diveText, newWeather);
      }
      ++counts.dives;
      if (target) target->Write([&](LogWriter& file) { file.WriteDive(*dive); });
    }
  } catch (...) {
    // The view or the caller's sink failed, not a file: it passes on, as it did from the
    // walk over a loaded log, with the walk's cursor; the temporary file goes with `target`.
    CurrentDiveText = *diveText;
    SetScreenCursor(ScreenCursor::Default);
    throw;
  }
  source.reset();  // closed before the target may take its name

  if (!whole) {
    if (target) target->Abandon();
    ShowFailure(ShowReadFailure, sourceName, readFailure);
    return {foCannotOpen, {}};
  }
  CurrentDiveText = *diveText;
  SetScreenCursor(ScreenCursor::Default);  // where the load of the whole log ended
  if (!target) return {foDone, counts};

  SetScreenCursor(ScreenCursor::Hourglass);  // where its save began
  target->Write([](LogWriter& file) { file.Commit(); });
  if (target->failure()) {
    ShowFailure(ShowWriteFailure, *targetName, target->failure());
    return {foCannotWrite, counts};
  }
  SetScreenCursor(ScreenCursor::Default);
  return {foDone, counts};
}

}  // namespace

FixReport RepairWeather(const std::filesystem::path& sourceName,
                        const std::filesystem::path& targetName,
                        const WeatherChangeSink& onChange) {
  if (sourceName.empty() || targetName.empty()) return {foNoFiles, {}};
  return StreamRepair(sourceName, &targetName, onChange);
}

FixOutcome FixWeather(const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName) {
  return RepairWeather(sourceName, targetName).outcome;
}

FixReport PreviewWeather(const std::filesystem::path& sourceName,
                         const WeatherChangeSink& onChange) {
  if (sourceName.empty()) return {foNoFiles, {}};
  return StreamRepair(sourceName, nullptr, onChange);
}
