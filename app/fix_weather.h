// The repair: load a whole log, exchange the weather codes of "oblačno" (cloudy) and
// "mlhavo" (foggy) in every dive, and save the whole log. Toolkit-free, so the window and
// the command line share it.
#pragma once

#include <cstddef>
#include <filesystem>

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

// What one repair found, for callers that report more than the outcome.
struct FixCounts {
  std::size_t dives = 0;          // dives read and visited
  std::size_t cloudyToFoggy = 0;  // "oblačno" (code 2) given code 3
  std::size_t foggyToCloudy = 0;  // "mlhavo" (code 3) given code 2
};

// Names are used exactly as given; an empty name gives foNoFiles (blanks are not empty).
FixOutcome FixWeather(const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName, FixCounts* counts = nullptr);

// The walk of the repair on the loaded ring, without loading or saving: for --dry-run.
// Requires LogLoaded.
FixCounts FixLoadedWeather();
