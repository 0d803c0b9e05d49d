// The command-line front end: reads the arguments, runs the repair, the dry run or the
// listing on the same core as the window, and turns the outcome into text and an exit status.
#include "app/cli.h"

#include <QString>
#include <QStringDecoder>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/fix_weather.h"
#include "dive_log/dive_ring.h"
#include "dive_log/dive_text.h"
#include "message_dialog/hlaska.h"
#include "platform/cp1250.h"
#include "weather_fix_version.h"


namespace {

constexpr const char* ProgramName = "weather-fix-cli";

constexpr const char* HelpText =
    "weather-fix-cli - oprava pocasi v logu Moskel LOG Editoru\n"
    "Prohodi kody pocasi 2 (oblacno) a 3 (mlhavo) ve vsech ponorech logu.\n"
    "\n"
    "Pouziti:\n"
    "  weather-fix-cli ZDROJ CIL        opravi ZDROJ do CIL (stejne jmeno: oprava na miste)\n"
    "  weather-fix-cli --dry-run ZDROJ  vypise, co by oprava zmenila; nic nezapise\n"
    "  weather-fix-cli --list ZDROJ     vypise ponory jako tabulku (UTF-8, tabulatory)\n"
    "  weather-fix-cli --help | --version\n"
    "Jmeno souboru zacinajici '-' uvedte za '--'.\n"
    "\n"
    "Navratovy kod: 0 hotovo, 1 chybi soubory nebo chybne pouziti,\n"
    "2 nelze otevrit puvodni soubor, 3 nelze zapsat opraveny soubor, 4 nelze zapsat vystup.\n";

enum class Mode { Repair, DryRun, List, Help, Version };

struct Command {
  Mode mode = Mode::Repair;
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

// Turns the view's Windows-1250 texts into cells: decoded with Qt's decoder, and every
// control character (U+0000 to U+001F, U+007F to U+009F) made one space, so that a text
// stays in its cell and a row on its line. One decoder serves the whole listing: opening
// the converter costs far more than decoding a field.
class CellText {
 public:
  CellText() : decoder_("windows-1250") {
    if (!decoder_.isValid()) throw std::runtime_error("Qt has no Windows-1250 decoder");
  }
  std::string operator()(std::string_view cp1250) {
    QString text = decoder_.decode(QByteArrayView(cp1250.data(), qsizetype(cp1250.size())));
    for (QChar& c : text) {
      const char16_t u = c.unicode();
      if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) c = u' ';
    }
    return text.toStdString();
  }
  template <std::size_t N>
  std::string operator()(const FixedText<N>& fixed) {
    return (*this)(fixed.view());
  }

 private:
  QStringDecoder decoder_;
};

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

int Repair(const Command& command, std::ostream& out, std::ostream& err) {
  const FixReport report = RepairWeather(command.names[0], command.names[1]);
  if (report.outcome != foDone) {
    err << FixOutcomeMessage(report.outcome) << '\n';
    return ExitStatusOf(report.outcome);
  }
  out << Summary(report.counts) << '\n' << FixOutcomeMessage(report.outcome) << '\n';
  out.flush();
  return CliExitDone;  // the target is written; a lost line of output does not undo that
}

int DryRun(const Command& command, std::ostream& out, std::ostream& err) {
  const FixReport report = PreviewWeather(command.names[0]);
  if (report.outcome != foDone) {
    err << FixOutcomeMessage(report.outcome) << '\n';
    return ExitStatusOf(report.outcome);
  }
  out << Summary(report.counts) << '\n';
  return Finish(out, err);
}

// Loads the source of --list as the repair would, with the same messages. Gives CliExitDone when the log is loaded, else the exit status to end with.
int LoadSource(const std::string& source, std::ostream& err) {
  FixOutcome refused;
  if (source.empty()) refused = foNoFiles;
  else if (!LoadLog(source)) refused = foCannotOpen;
  else return CliExitDone;
  err << FixOutcomeMessage(refused) << '\n';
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
      return Repair(*command, out, err);
    case Mode::DryRun:
      return DryRun(*command, out, err);
    case Mode::List:
      if (const int refused = LoadSource(command->names[0], err); refused != CliExitDone)
        return refused;
      WriteListing(out);
      return Finish(out, err);
  }
  return CliExitFailure;
}
