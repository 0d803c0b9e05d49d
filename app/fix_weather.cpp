// The weather repair over the loaded ring.
#include "app/fix_weather.h"

#include <memory>
#include <string_view>

#include "dive_log/dive_ring.h"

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

// The repair's walk over the loaded ring: every dive once, in file order, its view built
// before its code is changed.
FixCounts FixLoadedWeather(const WeatherChangeSink& onChange) {
  FixCounts counts;
  // The call's own view, empty at the start and reused for every dive; on the heap because
  // it holds a whole profile and its decoded samples. Released however the call ends.
  const auto diveText = std::make_unique<ponorTxt>();
  CurrentDive = FirstDive;
  do {
    DiveToText(CurrentDive->dive, *diveText);
    CurrentDiveText = *diveText;
    // Decided by the dive's weather name, as the user reads it, not by its code.
    std::uint8_t newWeather = CurrentDive->dive.weather;
    if (CurrentDiveText.weatherText == Cloudy) {
      newWeather = FoggyCode;
      ++counts.cloudyToFoggy;
    } else if (CurrentDiveText.weatherText == Foggy) {
      newWeather = CloudyCode;
      ++counts.foggyToCloudy;
    }
    if (newWeather != CurrentDive->dive.weather) {
      CurrentDive->dive.weather = newWeather;
      if (onChange) onChange(CurrentDiveText, newWeather);
    }
    ++counts.dives;
    CurrentDive = CurrentDive->next;
  } while (CurrentDive != FirstDive);
  return counts;
}

}  // namespace

FixReport RepairWeather(const std::filesystem::path& sourceName,
                        const std::filesystem::path& targetName,
                        const WeatherChangeSink& onChange) {
  if (sourceName.empty() || targetName.empty()) return {foNoFiles, {}};
  if (!LoadLog(sourceName)) return {foCannotOpen, {}};
  const FixCounts counts = FixLoadedWeather(onChange);
  return {SaveLog(targetName) ? foDone : foCannotWrite, counts};
}

FixOutcome FixWeather(const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName) {
  return RepairWeather(sourceName, targetName).outcome;
}

FixReport PreviewWeather(const std::filesystem::path& sourceName,
                         const WeatherChangeSink& onChange) {
  if (sourceName.empty()) return {foNoFiles, {}};
  if (!LoadLog(sourceName)) return {foCannotOpen, {}};
  return {foDone, FixLoadedWeather(onChange)};
}
