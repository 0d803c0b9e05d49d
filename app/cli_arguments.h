// The command line's arguments: which command they ask for, and the help that lists them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Mode { Repair, DryRun, List, Help, Version };

// What a repair does with a log whose dives this program repaired before.
enum class Repeat {
  Refuse,   // nothing: the log stays as it is (exit status 6)
  Again,    // --again: every dive as always; the remembered ones swap back and are forgotten
  OnlyNew,  // --only-new: the remembered dives stay, the others are repaired
};

struct Command {
  Mode mode = Mode::Repair;
  bool inPlace = false;  // every name is a log repaired into itself
  bool backup = false;   // a replaced target is kept as TARGET~
  Repeat repeat = Repeat::Refuse;
  std::vector<std::string> names;  // file names, exactly as typed
};

// The command the arguments ask for, or the reason they ask for none in `problem`.
std::optional<Command> ParseArguments(const std::vector<std::string>& args, std::string& problem);

// What --help prints.
extern const char* const HelpText;

}  // namespace cli
