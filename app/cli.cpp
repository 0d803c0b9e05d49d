// The command line's runner: turns the command the arguments ask for into repairs, dry runs
// or a listing on the same core as the window, and their outcomes into an exit status. The
// arguments are read in cli_arguments.cpp, what is said in cli_output.cpp, the listing is
// cli_listing.cpp.
#include "app/cli.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli_arguments.h"
#include "app/cli_listing.h"
#include "app/cli_output.h"
#include "app/fix_weather.h"
#include "dive_log/dive_ring.h"
#include "platform/file_identity.h"
#include "platform/file_services.h"
#include "weather_fix_version.h"

namespace cli {
namespace {

// Repairs or previews one log and says what came of it. The plain forms print what they
// always did: the summary and "Hotovo", or the summary and the preview lines. Under
// --in-place the log's name leads its summary line, and a log that fails gets a line with
// its outcome's message instead, so that each log named has exactly one summary line on
// standard output, in the order named. Failures and warnings go to `err`.
int RepairOne(const Command& command, const std::string& source, const std::string& target,
              std::ostream& out, std::ostream& err) {
  // The walk meets the changed dives before the summary can be said; their lines wait.
  std::vector<std::string> preview;
  const WeatherChangeSink collect = [&](const ponorTxt& view, std::uint8_t newWeather) {
    preview.push_back(PreviewLine(view, newWeather));
  };
  const std::filesystem::path sourceName = platform::PathFromArgument(source);
  const platform::Backup backup = command.backup ? platform::Backup::Keep : platform::Backup::None;
  const FixReport report =
      command.mode == Mode::DryRun
          ? PreviewWeather(sourceName, collect)
          : RepairWeather(sourceName, platform::PathFromArgument(target), {}, backup);

  const std::string lead = command.inPlace ? source + ": " : std::string();
  if (report.outcome != foDone) {
    SayFailure(err, report.outcome, source, report.failure);
    err.flush();
    if (command.inPlace) out << lead << FixOutcomeMessage(report.outcome) << '\n';
  } else {
    out << lead << Summary(report.counts) << '\n';
    if (command.mode == Mode::Repair && !command.inPlace) out << FixOutcomeMessage(foDone) << '\n';
    for (const std::string& line : preview) out << line;
  }
  out.flush();
  // The log is in place by now, and repeating the repair would swap the codes back.
  if (report.warning)
    SayProblem(err, *report.warning, "varovani: oprava je hotova, slozku vsak nelze synchronizovat: ");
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
  int status = CliExitDone;
  if (command.inPlace) {
    for (const std::string& log : command.names)
      status = std::max(status, RepairOne(command, log, log, out, err));
  } else {
    const std::string& target = command.mode == Mode::Repair ? command.names[1] : command.names[0];
    status = RepairOne(command, command.names[0], target, out, err);
  }
  if (command.mode == Mode::DryRun) status = std::max(status, Finish(out, err));
  return status;
}

// Loads the source of --list as the repair would, with the same messages. Gives CliExitDone
// when the log is loaded, else the exit status to end with.
int LoadSource(const std::string& source, std::ostream& err) {
  std::string reason;
  if (source.empty()) {
    SayFailure(err, foNoFiles, source, std::nullopt);
    return ExitStatusOf(foNoFiles);
  }
  if (LoadLog(platform::PathFromArgument(source), &reason)) return CliExitDone;
  // An empty reason: the loader passed over a source that is not there without a word.
  SayFailure(err, foCannotOpen, source,
             reason.empty() ? std::nullopt : std::optional(platform::FileProblem{source, reason}));
  return ExitStatusOf(foCannotOpen);
}

}  // namespace
}  // namespace cli

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  using namespace cli;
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
