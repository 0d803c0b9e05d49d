// The repair as both windows run it, and what they say around it.
#include "app/window_repair.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/form_main_layout.h"
#include "app/repair_memory.h"
#include "message_dialog/hlaska.h"

namespace {

using Native = std::filesystem::path::string_type;
using NativeChar = std::filesystem::path::value_type;

// Both slashes count on each platform, so "logs/JUNE" and "logs\JUNE" split alike even where the
// system itself knows just one of them.
bool IsSeparator(NativeChar c) { return c == '/' || c == '\\'; }
bool IsAsciiLetter(NativeChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Folds A to Z alone and needs no locale: 'G' (71) gives 71 - 65 + 97 = 103, 'g'. Accented letters
// pass through unchanged.
NativeChar AsciiLower(NativeChar c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A folder part as either desktop reads one, so that a name means the same on both.
bool HasFolderPart(const Native& name) {
  // The size test comes first so that name[1] exists. "C:JUNE" has a folder part although it holds
  // no separator.
  if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0])) return true;
  return std::any_of(name.begin(), name.end(), IsSeparator);
}

// Searches backwards from the end to the nearest separator, so dots in folder names do not count:
// "dives.old/JUNE" gives false, "JUNE." gives true.
bool LastPartHasDot(const Native& name) {
  const auto last = std::find_if(name.rbegin(), name.rend(), IsSeparator);
  return std::find(name.rbegin(), last, NativeChar('.')) != last;
}

bool OnlyBlanks(const Native& name) {
  // all_of is true for an empty range, hence the separate test: an empty name is not "blanks".
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](NativeChar c) { return c == ' ' || c == '\t'; });
}

bool SameIgnoringCase(const Native& a, const Native& b) {
  // The sizes are compared first because std::equal takes its length from `a` alone and would read
  // past a shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto x, auto y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Always gives a name, whether or not such a file exists; a caller that needs an existing file
// must check again.
std::filesystem::path WithLogExtension(const std::filesystem::path& name) {
  std::filesystem::path wanted = name;
  wanted += ".";
  // Appended one character at a time because the native character may be wider than char.
  for (const char c : form_main_layout::DefaultExtension) wanted += Native(1, NativeChar(c));
  std::error_code error;
  if (std::filesystem::exists(wanted, error)) return wanted;
  // The first in the order of names, whatever order the folder lists them in.
  const std::filesystem::path folder = name.parent_path();
  std::optional<Native> found;
  // A bare name has an empty parent path, which cannot be listed, so "." stands in. A folder that
  // cannot be read ends the loop without throwing.
  for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
       !error && entry != end; entry.increment(error)) {
    const Native entryName = entry->path().filename().native();
    // Compares by character value, so of "june.log" and "June.log" the second wins: 'J' (74) is
    // below 'j' (106).
    if (SameIgnoringCase(entryName, wanted.filename().native()) && (!found || entryName < *found))
      found = entryName;
  }
  // Joined to the original `folder`, not to ".", so a bare name stays bare.
  return found ? folder / *found : wanted;
}

}  // namespace

std::string WindowUsageError(const std::string& problem) {
  return "weather-fix: " + problem + "\nNapoveda: weather-fix --help\n";
}

std::filesystem::path WindowSourceName(const std::filesystem::path& typed) {
  std::error_code error;
  // An empty name must stop here, or it would become the extension alone and might match a file
  // called that.
  if (typed.empty() || LastPartHasDot(typed.native()) || std::filesystem::exists(typed, error))
    return typed;
  const std::filesystem::path withExtension = WithLogExtension(typed);
  return std::filesystem::exists(withExtension, error) ? withExtension : typed;
}

std::filesystem::path WindowTargetName(const std::filesystem::path& typed,
                                       const std::filesystem::path& source) {
  const Native& name = typed.native();
  if (name.empty() || OnlyBlanks(name) || HasFolderPart(name)) return typed;
  // With source "logs/JUNE.LOG", a typed "fixed" becomes "logs/fixed" and then "logs/fixed.LOG".
  // If "logs/Fixed.log" is there already, that name is taken instead.
  const std::filesystem::path beside = source.parent_path() / typed;
  return LastPartHasDot(name) ? beside : WithLogExtension(beside);
}

FixReport RepairInWindow(const std::filesystem::path& sourceName,
                         const std::filesystem::path& targetName) {
  // Must outlive the call below, which is handed a pointer to it.
  RepairMemory memory = RepairMemory::OpenForUser();
  return RepairWeather(sourceName, targetName, {.memory = &memory, .ask = AskInWindow});
}

RepeatAnswer AskInWindow(const RepeatQuestion& question) {
  // A log of remembered dives alone: any repair of it would swap them back, so the window
  // offers none, only says so; the command line's override is for one who means it.
  if (question.newDives == 0) {
    ShowHlaska("Tento log u\x9E byl t\xEDmto programem opraven (naposledy " +
                   RepairDateText(question.when) +
                   ") a z\xF9st\xE1v\xE1, jak byl. Znovu jej oprav\xED p\xF8\xEDkaz "
                   "weather-fix-cli --again.",
               hkInfo);
    return RepeatAnswer::Leave;
  }
  // Either answer is safe: "Ano" leaves the remembered dives as they are.
  const std::string text = "Tento program u\x9E opravil ponory tohoto logu (" +
                           std::to_string(question.repairedBefore) + ", naposledy " +
                           RepairDateText(question.when) +
                           "); nov\xE1 oprava by je prohodila zp\xECt. Log m\xE1 i nov\xE9 "
                           "ponory (" +
                           std::to_string(question.newDives) + "). Opravit jen ty nov\xE9?";
  // Whatever the dialog returns other than Yes counts as Leave, so nothing is repaired without a
  // clear consent.
  return ShowHlaska(text, hkQuestion) == HlaskaResultYes ? RepeatAnswer::OnlyNew
                                                         : RepeatAnswer::Leave;
}

void ShowAfterOutcome(const FixReport& report, const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName) {
  // The literal is broken before "e" because a hex escape takes in every hex digit after it:
  // unbroken, \x9E would swallow that letter.
  if (report.notSynced)
    ShowHlaska("Oprava mo\x9En\xE1 nedo\x9Ala na disk: slo\x9Eku nelze synchronizovat (" +
                   report.notSynced->reason +
                   "). Zda je opraven\xFD log na disku, uk\xE1\x9E"
                   "e p\xF8\xEDkaz "
                   "weather-fix-cli --dry-run.",
               hkWarning);
  if (report.notes.empty() && report.memoryWarnings.empty()) return;
  std::string text = "Upozorn\xECn\xED k oprav\xEC:";
  for (const platform::FileProblem& note : report.notes) {
    // Equal names mean a repair in place, where source and target cannot be told apart. A note
    // whose name is not the source's is put down to the target.
    const char* const of = note.name == sourceName && note.name == targetName ? "Log: "
                           : note.name == sourceName ? "P\xF9vodn\xED soubor: "
                                                     : "Opraven\xFD soubor: ";
    text += std::string("\n") + of + note.reason;
  }
  for (const std::string& warning : report.memoryWarnings)
    text += "\nPam\xEC\x9D oprav: " + warning;
  ShowHlaska(text, hkWarning);
}
