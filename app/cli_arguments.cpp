// The command line's arguments, read the way the manual (docs/cli.md) describes them.
#include "app/cli_arguments.h"

#include <cstddef>

#include "app/cli_output.h"

namespace cli {

// Czech without diacritics, like the window's texts, so that any terminal shows it.
const char* const HelpText =
    "weather-fix-cli - oprava pocasi v logu Moskel LOG Editoru\n"
    "Prohodi kody pocasi 2 (oblacno) a 3 (mlhavo) ve vsech ponorech logu.\n"
    "\n"
    "Pouziti:\n"
    "  weather-fix-cli [--backup] ZDROJ CIL     opravi ZDROJ do CIL\n"
    "                                           (stejne jmeno: na miste)\n"
    "  weather-fix-cli [--backup] --in-place LOG...  opravi kazdy LOG na miste\n"
    "  weather-fix-cli --dry-run ZDROJ          souhrn a ponory, ktere by oprava\n"
    "                                           zmenila\n"
    "  weather-fix-cli --dry-run --in-place LOG...  totez pro kazdy LOG\n"
    "  weather-fix-cli --list ZDROJ             vypise ponory jako tabulku\n"
    "                                           (UTF-8, tabulatory)\n"
    "  weather-fix-cli --help | --version\n"
    "\n"
    "  --dry-run   nic nezapise; za souhrnem jeden radek na kazdy meneny ponor:\n"
    "              cislo, datum, dve mista, pocasi pred -> po\n"
    "  --backup    predchozi obsah nahrazeneho CIL zachova jako CIL~\n"
    "  --in-place  jeden souhrnny radek na log; chybny log neprerusi ostatni\n"
    "  --again     opravi i ponory, ktere uz tento program opravil (prohodi je zpet)\n"
    "  --only-new  ponory, ktere uz tento program opravil, necha, opravi jen nove\n"
    "Log s ponory, ktere uz tento program opravil, bez --again ci --only-new\n"
    "nezmeni.\n"
    "Jmeno souboru zacinajici '-' uvedte za '--'.\n"
    "\n"
    "Navratovy kod (u vice logu nejvyssi): 0 hotovo, 1 chybi soubory nebo chybne\n"
    "pouziti, 2 nelze otevrit puvodni soubor, 3 nelze zapsat opraveny soubor,\n"
    "4 nelze zapsat vystup, 5 oprava nemusi byt na disku (slozku nelze\n"
    "synchronizovat), 6 ponory uz byly opraveny (log nezmenen).\n";

// One pass sorts the arguments into names, modifiers and a mode; what depends on their combination
// is checked after the loop, so options and names may come in any order. The first argument that
// cannot be accepted ends the reading, with `problem` set, so even --help beside an unknown option
// gives the error. On success `problem` is left untouched.
std::optional<Command> ParseArguments(const std::vector<std::string>& args, std::string& problem) {
  Command command;
  bool modeGiven = false;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    // "-" alone is a name like any other; after "--" every argument is a name.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // An empty argument lands here too: the size test comes before arg[0] is looked at.
      command.names.push_back(arg);
      continue;
    }
    // Only the first "--" is dropped. After `-- -- -x` the names are "--" and "-x", since
    // optionsEnded is tested before this.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // The two modifiers may be given more than once; a mode only once.
    if (arg == "--in-place") {
      command.inPlace = true;
      continue;
    }
    if (arg == "--backup") {
      command.backup = true;
      continue;
    }
    if (arg == "--again" || arg == "--only-new") {
      const Repeat repeat = arg == "--again" ? Repeat::Again : Repeat::OnlyNew;
      // Repeating the same choice passes; the other one after it is refused, because `repeat` has
      // already left Refuse.
      if (command.repeat != Repeat::Refuse && command.repeat != repeat) {
        problem = "prepinace nelze kombinovat";
        return std::nullopt;
      }
      command.repeat = repeat;
      continue;
    }
    // No option selects Repair: it is what remains when no mode is given. This starting value is
    // never stored, as each branch below sets another mode or returns.
    Mode mode = Mode::Repair;
    if (arg == "--dry-run") mode = Mode::DryRun;
    else if (arg == "--list") mode = Mode::List;
    else if (arg == "--help") mode = Mode::Help;
    else if (arg == "--version") mode = Mode::Version;
    else {
      // Options are compared whole, so a shortened `--dry` or a joined `--list=x` ends here.
      problem = "neznamy prepinac " + QuotedName(arg);
      return std::nullopt;
    }
    if (modeGiven) {
      problem = "prepinace nelze kombinovat";
      return std::nullopt;
    }
    command.mode = mode;
    modeGiven = true;
  }
  // --in-place and --backup shape a repair; a dry run takes them too, so that adding
  // --dry-run to a repair's command shows what that very command would change.
  const bool repairs = command.mode == Mode::Repair || command.mode == Mode::DryRun;
  // Tested only now because the mode may follow the modifier, as in `--backup --list LOG`.
  if ((command.inPlace || command.backup || command.repeat != Repeat::Refuse) && !repairs) {
    problem = "prepinace nelze kombinovat";
    return std::nullopt;
  }
  // Returns before the exact count below, since a batch takes one name or more. A log named twice
  // is not noticed here; RefusedUpFront compares the files themselves.
  if (command.inPlace) {
    if (command.names.empty()) {
      problem = "cekam aspon jedno jmeno logu";
      return std::nullopt;
    }
    return command;
  }
  std::size_t wanted = 0;
  switch (command.mode) {
    case Mode::Repair: wanted = 2; break;
    case Mode::DryRun:
    case Mode::List: wanted = 1; break;
    case Mode::Help:
    case Mode::Version: wanted = 0; break;
  }
  // The runner indexes names[0], and for a repair names[1], without looking at the size; this
  // check is what makes that valid. A new mode needs its count in the switch above, or it stays at
  // 0 and every name is refused.
  if (command.names.size() != wanted) {
    problem = wanted == 0   ? "tento prepinac nebere jmena souboru"
              : wanted == 1 ? "cekam jedno jmeno souboru"
                            : "cekam dve jmena souboru: ZDROJ CIL";
    return std::nullopt;
  }
  return command;
}

}  // namespace cli
