// The repair: read a whole log, exchange the weather codes of "oblačno" (cloudy) and
// "mlhavo" (foggy) in every dive, and write the whole log. Toolkit-free, so the window and
// the command line share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "dive_log/dive_text.h"

enum FixOutcome {
  foNoFiles,
  foCannotOpen,
  foCannotWrite,
  foDone,
};

// The message of each outcome, as the user reads it (ASCII, no diacritics).
const char* FixOutcomeMessage(FixOutcome outcome);

// The view of the dive the repair looked at last; empty until a repair ran.
extern ponorTxt CurrentDiveText;

// What one repair found.
struct FixCounts {
  std::size_t dives = 0;          // dives read and visited
  std::size_t cloudyToFoggy = 0;  // "oblačno" (code 2) given code 3
  std::size_t foggyToCloudy = 0;  // "mlhavo" (code 3) given code 2
};

// The outcome of a repair and what its walk found; the counts stay zero when the walk did
// not run (no names, or a source that cannot be read).
struct FixReport {
  FixOutcome outcome = foNoFiles;
  FixCounts counts;
};

// Told of every dive whose weather the repair changes, in file order: the dive's view as it
// was read (before the change) and the code the dive gets.
using WeatherChangeSink = std::function<void(const ponorTxt& view, std::uint8_t newWeather)>;

// The repair of `sourceName` into `targetName` (the same name repairs in place). Names are
// used exactly as given; an empty name gives foNoFiles (blanks are not empty).
FixReport RepairWeather(const std::filesystem::path& sourceName,
                        const std::filesystem::path& targetName,
                        const WeatherChangeSink& onChange = {});

// The repair as the window runs it: RepairWeather's outcome.
FixOutcome FixWeather(const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName);

// What a repair of `sourceName` would change, with the same messages and outcomes for a
// missing or unreadable source, but nothing written: foDone once the whole log was read.
FixReport PreviewWeather(const std::filesystem::path& sourceName,
                         const WeatherChangeSink& onChange = {});
