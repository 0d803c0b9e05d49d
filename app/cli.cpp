// The command-line front end: reads the arguments, runs the repair, the dry run or the
// listing on the same core as the window, and turns the outcome into text and an exit status.
#include "app/cli.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/fix_weather.h"
#include "dive_log/dive_ring.h"
#include "dive_log/dive_text.h"
#include "message_dialog/hlaska.h"
#include "platform/cp1250.h"
#include "platform/file_identity.h"
#include "platform/file_services.h"
#include "weather_fix_version.h"

namespace {

constexpr const char* ProgramName = "weather-fix-cli";

// Czech without diacritics, like the window's texts, so that any terminal shows it.
constexpr const char* HelpText =
    "weather-fix-cli - oprava pocasi v logu Moskel LOG Editoru\n"
    "Prohodi kody pocasi 2 (oblacno) a 3 (mlhavo) ve vsech ponorech logu.\n"
    "\n"
    "Pouziti:\n"
    "  weather-fix-cli [--backup] ZDROJ CIL     opravi ZDROJ do CIL (stejne jmeno: na miste)\n"
    "  weather-fix-cli [--backup] --in-place LOG...  opravi kazdy LOG na miste\n"
    "  weather-fix-cli --dry-run ZDROJ          souhrn a ponory, ktere by oprava zmenila\n"
    "  weather-fix-cli --dry-run --in-place LOG...  totez pro kazdy LOG\n"
    "  weather-fix-cli --list ZDROJ             vypise ponory jako tabulku (UTF-8, tabulatory)\n"
    "  weather-fix-cli --help | --version\n"
    "\n"
    "  --dry-run   nic nezapise; za souhrnem jeden radek na kazdy meneny ponor:\n"
    "              cislo, datum, dve mista, pocasi pred -> po\n"
    "  --backup    predchozi obsah nahrazeneho CIL zachova jako CIL~\n"
    "  --in-place  jeden souhrnny radek na log; chybny log neprerusi ostatni\n"
    "Druha oprava kody prohodi zpet. Zda log opravu jeste potrebuje, ukaze --dry-run.\n"
    "Jmeno souboru zacinajici '-' uvedte za '--'.\n"
    "\n"
    "Navratovy kod (u vice logu nejvyssi): 0 hotovo, 1 chybi soubory nebo chybne\n"
    "pouziti, 2 nelze otevrit puvodni soubor, 3 nelze zapsat opraveny soubor,\n"
    "4 nelze zapsat vystup.\n";

enum class Mode { Repair, DryRun, List, Help, Version };

struct Command {
  Mode mode = Mode::Repair;
  bool inPlace = false;            // every name is a log repaired into itself
  bool backup = false;             // a replaced target is kept as TARGET~
  std::vector<std::string> names;  // file names, exactly as typed
};

// The command the arguments ask for, or the reason they ask for none in `problem`.
std::optional<Command> ParseArguments(const std::vector<std::string>& args,
                                      std::string& problem) {
  Command command;
  bool modeGiven = false;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    // "-" alone is a name like any other; after "--" every argument is a name.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      command.names.push_back(arg);
      continue;
    }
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
    Mode mode = Mode::Repair;
    if (arg == "--dry-run") mode = Mode::DryRun;
    else if (arg == "--list") mode = Mode::List;
    else if (arg == "--help") mode = Mode::Help;
    else if (arg == "--version") mode = Mode::Version;
    else {
      problem = "neznamy prepinac " + arg;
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
  if ((command.inPlace || command.backup) && !repairs) {
    problem = "prepinace nelze kombinovat";
    return std::nullopt;
  }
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
  if (command.names.size() != wanted) {
    problem = wanted == 0   ? "tento prepinac nebere jmena souboru"
              : wanted == 1 ? "cekam jedno jmeno souboru"
                            : "cekam dve jmena souboru: ZDROJ CIL";
    return std::nullopt;
  }
  return command;
}

// Routes ShowHlaska to a stream while it lives, then puts the previous presenter back.
class MessagesToStream {
 public:
  explicit MessagesToStream(std::ostream& err)
      : previous_(SetHlaskaPresenter([&err](const std::string& text, HlaskaKind kind) {
          err << platform::Cp1250ToUtf8(HlaskaLookFor(kind).caption) << ": "
              << platform::Cp1250ToUtf8(text) << '\n'
              << std::flush;
          // Nobody can press a button here; the answer is the one the dialog offers first.
          return HlaskaLookFor(kind).defaultResult;
        })) {}
  ~MessagesToStream() { SetHlaskaPresenter(std::move(previous_)); }
  MessagesToStream(const MessagesToStream&) = delete;
  MessagesToStream& operator=(const MessagesToStream&) = delete;

 private:
  HlaskaPresenter previous_;
};

int ExitStatusOf(FixOutcome outcome) {
  switch (outcome) {
    case foDone: return CliExitDone;
    case foNoFiles: return CliExitUsage;
    case foCannotOpen: return CliExitCannotOpen;
    case foCannotWrite: return CliExitCannotWrite;
  }
  return CliExitFailure;
}

std::string Summary(const FixCounts& counts) {
  return "Ponoru: " + std::to_string(counts.dives) +
         ", pocasi 2 -> 3: " + std::to_string(counts.cloudyToFoggy) +
         ", pocasi 3 -> 2: " + std::to_string(counts.foggyToCloudy);
}

// Output that is the command's whole product must have reached its stream.
int Finish(std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return CliExitDone;
  err << ProgramName << ": nelze zapsat vystup\n";
  return CliExitFailure;
}

std::string Number(unsigned value) { return std::to_string(value); }

void SayProblem(std::ostream& err, const platform::FileProblem& problem, std::string_view what) {
  err << ProgramName << ": " << problem.name.string() << ": " << what << problem.reason << '\n';
}

// Why a source that the loader passed over without a word (it does not exist, or it is a
// folder) cannot be opened, in the system's words.
std::optional<platform::FileProblem> WhyNotOpened(const std::filesystem::path& source) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(source, error);
  if (error) return platform::FileProblem{source, error.message()};
  if (std::filesystem::is_directory(status))
    return platform::FileProblem{source, std::make_error_code(std::errc::is_a_directory).message()};
  return std::nullopt;
}

// A failed outcome on standard error: its message, then the failure noted (`failure`) or,
// for a source the loader passed over, why it could not be opened.
void SayFailure(std::ostream& err, FixOutcome outcome, const std::string& source,
                std::optional<platform::FileProblem> failure) {
  err << FixOutcomeMessage(outcome) << '\n';
  if (!failure && outcome == foCannotOpen)
    failure = WhyNotOpened(platform::PathFromArgument(source));
  if (failure) SayProblem(err, *failure, "");
}

// Windows-1250 texts of a dive as UTF-8 for one line of output: every control character
// (U+0000 to U+001F, U+007F to U+009F) becomes one space, so that a text stays in its cell
// and a dive on its line.
class CellText {
 public:
  std::string operator()(std::string_view cp1250) {
    std::string text = platform::Cp1250ToUtf8(cp1250);
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x20 || byte == 0x7F) {
        shown += ' ';
      } else if (byte == 0xC2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        shown += ' ';  // U+0080 to U+009F: 0xC2 and a continuation byte of 0x80 to 0x9F
        ++i;
      } else {
        shown += text[i];
      }
    }
    return shown;
  }
  template <std::size_t N>
  std::string operator()(const FixedText<N>& fixed) {
    return (*this)(fixed.view());
  }
};

// One line of a dry run for a dive the repair would change, in UTF-8: its number, its date,
// its two place texts and the weather before and after, two blanks apart. The date's
// trailing blank is dropped; an empty text leaves its place empty.
std::string PreviewLine(const ponorTxt& view, std::uint8_t newWeather, CellText& text) {
  std::string date = text(view.dateText);
  date.erase(date.find_last_not_of(' ') + 1);
  const std::string_view after =
      newWeather < WeatherNames.size() ? WeatherNames[newWeather] : std::string_view();
  return text(view.diveNumberText) + "  " + date + "  " + text(view.textA) + "  " +
         text(view.textB) + "  " + text(view.weatherText) + " \u2192 " + text(after) + '\n';
}

// The listing's columns in their order, each named as the view's field it shows.
struct ListingColumn {
  const char* name;
  std::string (*cell)(const ponorTxt& view, CellText& text);
};

const std::array<ListingColumn, 26> ListingColumns = {{
    {"diveNumberText", [](const ponorTxt& v, CellText& t) { return t(v.diveNumberText); }},
    {"dateText", [](const ponorTxt& v, CellText& t) { return t(v.dateText); }},
    {"minutesAText", [](const ponorTxt& v, CellText& t) { return t(v.minutesAText); }},
    {"textA", [](const ponorTxt& v, CellText& t) { return t(v.textA); }},
    {"textB", [](const ponorTxt& v, CellText& t) { return t(v.textB); }},
    {"altitudeCode", [](const ponorTxt& v, CellText&) { return Number(v.altitudeCode); }},
    {"altitudeText", [](const ponorTxt& v, CellText& t) { return t(v.altitudeText); }},
    {"minutesBText", [](const ponorTxt& v, CellText& t) { return t(v.minutesBText); }},
    {"weatherCode", [](const ponorTxt& v, CellText&) { return Number(v.weatherCode); }},
    {"weatherText", [](const ponorTxt& v, CellText& t) { return t(v.weatherText); }},
    {"hundredthsAText", [](const ponorTxt& v, CellText& t) { return t(v.hundredthsAText); }},
    {"suitCode", [](const ponorTxt& v, CellText&) { return Number(v.suitCode); }},
    {"suitText", [](const ponorTxt& v, CellText& t) { return t(v.suitText); }},
    {"hundredthsBText", [](const ponorTxt& v, CellText& t) { return t(v.hundredthsBText); }},
    {"hundredthsCText", [](const ponorTxt& v, CellText& t) { return t(v.hundredthsCText); }},
    {"minutesCText", [](const ponorTxt& v, CellText& t) { return t(v.minutesCText); }},
    {"hundredthsDText", [](const ponorTxt& v, CellText& t) { return t(v.hundredthsDText); }},
    {"hundredthsEText", [](const ponorTxt& v, CellText& t) { return t(v.hundredthsEText); }},
    {"kindText", [](const ponorTxt& v, CellText& t) { return t(v.kindText); }},
    {"purposeText", [](const ponorTxt& v, CellText& t) { return t(v.purposeText); }},
    {"textC", [](const ponorTxt& v, CellText& t) { return t(v.textC); }},
    {"textD", [](const ponorTxt& v, CellText& t) { return t(v.textD); }},
    {"textE", [](const ponorTxt& v, CellText& t) { return t(v.textE); }},
    {"alertText", [](const ponorTxt& v, CellText& t) { return t(v.alertText); }},
    {"sampleCount", [](const ponorTxt& v, CellText&) { return Number(v.sampleCount); }},
    {"durationText", [](const ponorTxt& v, CellText& t) { return t(v.durationText); }},
}};

// A header row, then one row per dive of the loaded ring, in ring order.
void WriteListing(std::ostream& out) {
  for (std::size_t i = 0; i < ListingColumns.size(); ++i)
    out << (i ? "\t" : "") << ListingColumns[i].name;
  out << '\n';
  // The view holds the whole decoded profile; one on the heap serves every dive.
  auto view = std::make_unique<ponorTxt>();
  CellText text;
  const pam* node = FirstDive;
  do {
    DiveToText(node->dive, *view);
    std::string row;
    for (std::size_t i = 0; i < ListingColumns.size(); ++i) {
      if (i) row += '\t';
      row += ListingColumns[i].cell(*view, text);
    }
    row += '\n';
    out << row;
    node = node->next;
  } while (node != FirstDive);
}

// Repairs or previews one log and says what came of it. The plain forms print what they
// always did: the summary and "Hotovo", or the summary and the preview lines. Under
// --in-place the log's name leads its summary line, and a log that fails gets a line with
// its outcome's message instead, so that each log named has exactly one summary line on
// standard output, in the order named. Failures and warnings go to `err`.
int RepairOne(const Command& command, const std::string& source, const std::string& target,
              CellText& text, std::ostream& out, std::ostream& err) {
  // The walk meets the changed dives before the summary can be said; their lines wait.
  std::vector<std::string> preview;
  const WeatherChangeSink collect = [&](const ponorTxt& view, std::uint8_t newWeather) {
    preview.push_back(PreviewLine(view, newWeather, text));
  };
  const std::filesystem::path sourceName = platform::PathFromArgument(source);
  const FixReport report =
      command.mode == Mode::DryRun
          ? PreviewWeather(sourceName, collect)
          : RepairWeather(sourceName, platform::PathFromArgument(target));
  const std::optional<platform::FileProblem> failure = platform::TakeFileFailure();
  const std::vector<platform::FileProblem> warnings = platform::TakeFileWarnings();

  const std::string lead = command.inPlace ? source + ": " : std::string();
  if (report.outcome != foDone) {
    SayFailure(err, report.outcome, source, failure);
    err.flush();
    if (command.inPlace) out << lead << FixOutcomeMessage(report.outcome) << '\n';
  } else {
    out << lead << Summary(report.counts) << '\n';
    if (command.mode == Mode::Repair && !command.inPlace) out << FixOutcomeMessage(foDone) << '\n';
    for (const std::string& line : preview) out << line;
  }
  out.flush();
  // The log is in place by now, and repeating the repair would swap the codes back.
  for (const platform::FileProblem& warning : warnings)
    SayProblem(err, warning, "varovani: oprava je hotova, slozku vsak nelze synchronizovat: ");
  err.flush();
  return ExitStatusOf(report.outcome);
}

// Two of `names` that are one file (the same name twice, or two names or links of one
// file), or nothing. Names that do not lead to a file are left to the repair to refuse.
std::optional<std::pair<std::string, std::string>> NamedTwice(
    const std::vector<std::string>& names) {
  std::vector<std::pair<platform::FileIdentity, const std::string*>> seen;
  for (const std::string& name : names) {
    const std::optional<platform::FileIdentity> file =
        platform::IdentityOf(platform::PathFromArgument(name));
    if (!file) continue;
    for (const auto& [earlier, earlierName] : seen)
      if (earlier == *file) return std::pair(*earlierName, name);
    seen.emplace_back(*file, &name);
  }
  return std::nullopt;
}

// The repair or dry run of every log named. A failing log does not stop the ones after it;
// the exit status is the highest met. A repair whose files were written is done even when
// its output cannot be delivered; a dry run's output is its whole product.
int RepairAll(const Command& command, std::ostream& out, std::ostream& err) {
  if (command.inPlace) {
    if (const auto twice = NamedTwice(command.names)) {
      err << ProgramName << ": " << twice->first << " a " << twice->second
          << " jsou tentyz log; druha oprava by kody prohodila zpet\nNapoveda: " << ProgramName
          << " --help\n";
      return CliExitUsage;
    }
  }
  // Off again afterwards, so that nothing but this command's own repairs make backups.
  struct BackupSetting {
    explicit BackupSetting(bool on) { platform::SetBackupOnReplace(on); }
    ~BackupSetting() { platform::SetBackupOnReplace(false); }
  } backup(command.backup && command.mode == Mode::Repair);

  CellText text;
  int status = CliExitDone;
  if (command.inPlace) {
    for (const std::string& log : command.names)
      status = std::max(status, RepairOne(command, log, log, text, out, err));
  } else {
    const std::string& target = command.mode == Mode::Repair ? command.names[1] : command.names[0];
    status = RepairOne(command, command.names[0], target, text, out, err);
  }
  if (command.mode == Mode::DryRun) status = std::max(status, Finish(out, err));
  return status;
}

// Loads the source of --list as the repair would, with the same messages. Gives CliExitDone
// when the log is loaded, else the exit status to end with.
int LoadSource(const std::string& source, std::ostream& err) {
  FixOutcome refused;
  if (source.empty()) refused = foNoFiles;
  else if (!LoadLog(platform::PathFromArgument(source))) refused = foCannotOpen;
  else return CliExitDone;
  SayFailure(err, refused, source, platform::TakeFileFailure());
  return ExitStatusOf(refused);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  MessagesToStream messages(err);
  std::string problem;
  const std::optional<Command> command = ParseArguments(args, problem);
  if (!command) {
    err << ProgramName << ": " << problem << "\nNapoveda: " << ProgramName << " --help\n";
    return CliExitUsage;
  }
  switch (command->mode) {
    case Mode::Help:
      out << HelpText;
      return Finish(out, err);
    case Mode::Version:
      out << ProgramName << ' ' << WeatherFixVersion << '\n';
      return Finish(out, err);
    case Mode::Repair:
    case Mode::DryRun:
      return RepairAll(*command, out, err);
    case Mode::List:
      if (const int refused = LoadSource(command->names[0], err); refused != CliExitDone)
        return refused;
      WriteListing(out);
      return Finish(out, err);
  }
  return CliExitFailure;
}
