// The repair as both windows run it: RepairWeather with the user's memory of repairs, what is
// said of a log of dives repaired already before anything is replaced, and what is said after
// the outcome's box. Toolkit-free: everything is shown through ShowHlaska, the own dialog.
#pragma once

#include <filesystem>
#include <string>

#include "app/fix_weather.h"

// Arguments that make no start of the window: the status and what standard error says, as
// the command line says it (the problem, then where the help is).
inline constexpr int WindowExitUsage = 1;
std::string WindowUsageError(const std::string& problem);

// The file a name in the source box stands for: as typed where its last part has a dot or a
// file of that very name exists; else NAME.LOG where a file answers to it (its own case
// first, then the first in any case: the disks the logs come from ignore case); else as
// typed, for the repair to say it cannot be opened.
std::filesystem::path WindowSourceName(const std::filesystem::path& typed);

// The file a name in the target box stands for, `source` being WindowSourceName's answer. A
// bare name (no '/', '\' or drive) goes beside the source, where the user sees it, rather
// than into the working folder; without a dot it gets ".LOG" as the save dialog gives it
// (found in any case as for the source). A name with a folder part, or of blanks only, is
// used as typed.
std::filesystem::path WindowTargetName(const std::filesystem::path& typed,
                                       const std::filesystem::path& source);

// The repair of the window's two names. A remembered dive is never swapped back here: a
// log of such dives alone is left as it is, and the own dialog says so (hkInfo); one with
// new dives too is replaced only when the user answers the own dialog's question
// (hkQuestion) with "Ano", and then has only the new ones repaired. Left as it was, the
// outcome is foRepairedBefore.
FixReport RepairInWindow(const std::filesystem::path& sourceName,
                         const std::filesystem::path& targetName);

// What the window does with a log of remembered dives: the information, or the question
// that names them, when they were repaired, and what "Ano" does. Never RepeatAnswer::Again.
RepeatAnswer AskInWindow(const RepeatQuestion& question);

// What a window shows after the outcome's box, through ShowHlaska as warnings (hkWarning):
// first that the repair may not have reached the disk (the folder could not be synced) and
// how to look, then, in one more dialog, the notes, each said of the source or the target,
// and what went wrong with the memory. The two names as the window gave them to the repair.
void ShowAfterOutcome(const FixReport& report, const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName);
