// The repair as both windows run it, and what they say around it.
#include "app/window_repair.h"

#include <string>

#include "app/repair_memory.h"
#include "message_dialog/hlaska.h"

FixReport RepairInWindow(const std::filesystem::path& sourceName,
                         const std::filesystem::path& targetName) {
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
  return ShowHlaska(text, hkQuestion) == HlaskaResultYes ? RepeatAnswer::OnlyNew
                                                         : RepeatAnswer::Leave;
}

void ShowAfterOutcome(const FixReport& report, const std::filesystem::path& sourceName,
                      const std::filesystem::path& targetName) {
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
    const char* const of = note.name == sourceName && note.name == targetName ? "Log: "
                           : note.name == sourceName ? "P\xF9vodn\xED soubor: "
                                                     : "Opraven\xFD soubor: ";
    text += std::string("\n") + of + note.reason;
  }
  for (const std::string& warning : report.memoryWarnings)
    text += "\nPam\xEC\x9D oprav: " + warning;
  ShowHlaska(text, hkWarning);
}
