// The repair as both windows run it: RepairWeather with the user's memory of repairs, the
// question before a log of dives repaired already is repaired again, and what is said after
// the outcome's box. Toolkit-free: everything is shown through ShowHlaska, the own dialog.
#pragma once

#include <filesystem>

#include "app/fix_weather.h"

// The repair of the window's two names. A log holding dives this program repaired before
// is replaced only when the user answers the own dialog's question (hkQuestion) with "Ano":
// a log of such dives alone is then repaired again, one with new dives too has only those
// repaired. "Ne" leaves it as it is (foRepairedBefore).
FixReport RepairInWindow(const std::filesystem::path& sourceName,
                         const std::filesystem::path& targetName);

// The question itself: the dives repaired before, when, and what "Ano" does.
RepeatAnswer AskInWindow(const RepeatQuestion& question);

// What a window shows after the outcome's box, through ShowHlaska as warnings (hkWarning):
// first that the repair may not have reached the disk (the folder could not be synced) and
// how to look, then, in one more dialog, the notes, each said of the source or the target,
// and what went wrong with the memory. The two names as the window gave them to the repair.
void ShowAfterOutcome(const FixReport& report, const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName);
