// The command line's runner: turns the command the arguments ask for into repairs, dry runs
// or a listing on the same core as the window, and their outcomes into an exit status. The
// arguments are read in cli_arguments.cpp, what is said in cli_output.cpp, the listing is
// cli_listing.cpp.
#include "app/cli.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/cli_arguments.h"
#include "app/cli_listing.h"
#include "app/cli_output.h"
#include "app/fix_weather.h"
#include "app/repair_memory.h"
#include "dive_log/dive_ring.h"
#include "platform/file_identity.h"
#include "platform/file_services.h"
#include "weather_fix_version.h"

namespace cli {
namespace {

// How a log is repaired or previewed under `command`; the dry run's lines go to `preview`.
RepairOptions OptionsOf(const Command& command, RepairMemory& memory,
                        std::vector<std::string>& preview) {
  return {
      .onChange =
          command.mode == Mode::DryRun
              ? WeatherChangeSink([&preview](const ponorTxt& view, std::uint8_t newWeather) {
                  preview.push_back(PreviewLine(view, newWeather));
                })
              : WeatherChangeSink(),
      .backup = command.backup ? platform::Backup::Keep : platform::Backup::None,
      .memory = &memory,
      // Nobody is asked here: what the options say, and without them nothing replaced.
      .ask =
          [&command, &preview](const RepeatQuestion&) {
            switch (command.repeat) {
              case Repeat::Again: return RepeatAnswer::Again;
              case Repeat::OnlyNew:
                preview.clear();  // the log is read once more, without the remembered dives
                return RepeatAnswer::OnlyNew;
              case Repeat::Refuse: break;
            }
            return RepeatAnswer::Leave;
          },
  };
}

// Says what came of one log and gives its exit status. The plain forms print what they
// always did: the summary and "Hotovo", or the summary and the preview lines. Under
// --in-place the log's name leads its summary line, and a log that fails gets a line with
// its outcome's message instead, so that each log named has exactly one summary line on
// standard output, in the order named; and every line said of the log on `err` begins with
// "weather-fix-cli: NAME: ", the messages the repair showed (`messages`, held back until
// now) too, so that each stands beside its log's summary line. Failures and warnings go to
// `err`.
int SayOutcome(const Command& command, const std::string& source, const FixReport& report,
               const std::vector<std::string>& preview, const std::vector<std::string>& messages,
               std::ostream& out, std::ostream& err) {
  const std::string lead = command.inPlace ? QuotedName(source) + ": " : std::string();
  const std::string errLead = command.inPlace ? ProgramName + (": " + lead) : std::string();
  for (const std::string& message : messages) err << errLead << message << '\n';
  if (report.outcome == foRepairedBefore) {
    SayRepairedBefore(err, source, *report.repairedBefore);
    err.flush();
    if (command.inPlace) out << lead << FixOutcomeMessage(report.outcome) << '\n';
  } else if (report.outcome != foDone) {
    SayFailure(err, report.outcome, source, report.failure, errLead);
    err.flush();
    if (command.inPlace) out << lead << FixOutcomeMessage(report.outcome) << '\n';
  } else {
    err.flush();
    out << lead << Summary(report.counts) << '\n';
    if (command.mode == Mode::Repair && !command.inPlace) out << FixOutcomeMessage(foDone) << '\n';
    for (const std::string& line : preview) out << line;
  }
  out.flush();
  for (const platform::FileProblem& note : report.notes) {
    if (command.inPlace) err << errLead << "varovani: " << note.reason << '\n';
    else SayProblem(err, note, "varovani: ");
  }
  for (const std::string& warning : report.memoryWarnings)
    err << (command.inPlace ? errLead : ProgramName + std::string(": ")) << "varovani: " << warning
        << '\n';
  int status = ExitStatusOf(report.outcome);
  if (report.notSynced) {
    SayNotSynced(err, *report.notSynced);
    status = CliExitNotSynced;
  }
  err.flush();
  return status;
}

// Repairs or previews one log and says what came of it.
int RepairOne(const Command& command, const std::string& source, const std::string& target,
              RepairMemory& memory, std::ostream& out, std::ostream& err) {
  // The walk meets the changed dives before the summary can be said; their lines wait, and
  // so, in a batch, do the messages shown meanwhile.
  std::vector<std::string> preview;
  std::vector<std::string> messages;
  const RepairOptions options = OptionsOf(command, memory, preview);
  const std::filesystem::path sourceName = platform::PathFromArgument(source);
  std::optional<MessagesToLines> heldBack;
  if (command.inPlace) heldBack.emplace(messages);
  const FixReport report =
      command.mode == Mode::DryRun
          ? PreviewWeather(sourceName, options)
          : RepairWeather(sourceName, platform::PathFromArgument(target), options);
  heldBack.reset();
  return SayOutcome(command, source, report, preview, messages, out, err);
}

// Repairs the logs in place in groups (platform::SaveGroup): every log of a group is read
// and written, then all are synced and put in place together, and only then is each log's
// line said, in the order named, so that a line still means its log is on the disk. Each
// log is judged as alone: what fails is its own, with its own line; and a log that shares a
// dive with one waiting in the group is judged only once that one is done and remembered,
// as one after another would.
int RepairInPlace(const Command& command, RepairMemory& memory, std::ostream& out,
                  std::ostream& err) {
  struct Member {
    std::string name;
    std::vector<std::string> preview;
    std::vector<std::string> messages;  // what the repair showed, said with its line
    std::optional<PendingRepair> repair;
  };
  const std::size_t atOnce = platform::SaveGroup::MostAtOnce(command.backup);
  std::vector<std::unique_ptr<Member>> waiting;  // each where the options point
  std::unordered_set<DiveKey, DiveKeyHash> waitingDives;
  platform::SaveGroup group;
  int status = CliExitDone;
  auto finishWaiting = [&] {
    group.CommitAll();
    for (const std::unique_ptr<Member>& member : waiting) {
      std::optional<MessagesToLines> heldBack(std::in_place, member->messages);
      const FixReport report = member->repair->Finish();
      heldBack.reset();
      status = WorseExitStatus(status, SayOutcome(command, member->name, report, member->preview,
                                                  member->messages, out, err));
    }
    waiting.clear();
    waitingDives.clear();
  };
  for (const std::string& name : command.names) {
    if (waiting.size() >= atOnce) finishWaiting();
    auto member = std::make_unique<Member>();
    member->name = name;
    RepairOptions options = OptionsOf(command, memory, member->preview);
    options.beforeLookup = [&](const std::vector<DiveKey>& keys) {
      if (std::any_of(keys.begin(), keys.end(),
                      [&](const DiveKey& key) { return waitingDives.contains(key); }))
        finishWaiting();
      waitingDives.insert(keys.begin(), keys.end());
    };
    const std::filesystem::path log = platform::PathFromArgument(name);
    {
      // Its messages wait for its line; the logs it makes finish first hold back their own.
      const MessagesToLines heldBack(member->messages);
      member->repair.emplace(log, &log, std::move(options));
    }
    if (platform::FileWriter* ready = member->repair->Waiting()) group.Add(*ready);
    waiting.push_back(std::move(member));
  }
  finishWaiting();
  return status;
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

// A target of `targets` whose backup (--backup) would replace a file among `names`, and
// that name, or nothing: the log would be lost before its own turn, or the source before it
// was read. Compared by file, so another name or link of the backup is caught too.
std::optional<std::pair<std::string, std::string>> BackupOfAnother(
    const std::vector<std::string>& targets, const std::vector<std::string>& names) {
  for (const std::string& target : targets) {
    const std::optional<std::filesystem::path> backup =
        BackupNameOf(platform::PathFromArgument(target));
    const std::optional<platform::FileIdentity> replaced =
        backup ? platform::IdentityOf(*backup) : std::nullopt;
    if (!replaced) continue;
    for (const std::string& name : names)
      if (platform::IdentityOf(platform::PathFromArgument(name)) == replaced)
        return std::pair(target, name);
  }
  return std::nullopt;
}

// Why the logs named cannot be repaired as asked, found before anything is touched, or
// nothing.
std::optional<std::string> RefusedUpFront(const Command& command) {
  if (command.inPlace) {
    if (const auto twice = NamedTwice(command.names))
      return QuotedName(twice->first) + " a " + QuotedName(twice->second) +
             " jsou tentyz log; druha oprava by kody prohodila zpet";
  }
  if (!command.backup) return std::nullopt;
  // The targets: every log in place, else the second name of a repair.
  std::vector<std::string> targets;
  if (command.inPlace) targets = command.names;
  else if (command.mode == Mode::Repair) targets = {command.names[1]};
  if (const auto lost = BackupOfAnother(targets, command.names))
    return QuotedName(lost->second) + " je jmeno zalohy logu " + QuotedName(lost->first) +
           " (--backup); oprava by ho prepsala";
  return std::nullopt;
}

// The repair or dry run of every log named. A failing log does not stop the ones after it;
// the exit status is the worst met (WorseExitStatus). A repair whose files were written is done
// even when its output cannot be delivered; a dry run's output is its whole product.
int RepairAll(const Command& command, std::ostream& out, std::ostream& err,
              const ReaderGoneCheck& readerGone) {
  if (const std::optional<std::string> refused = RefusedUpFront(command)) {
    err << ProgramName << ": " << *refused << "\nNapoveda: " << ProgramName << " --help\n";
    return CliExitUsage;
  }
  // One memory for the whole batch: each log is judged alone, against what was remembered
  // before it, the logs repaired earlier in the batch included.
  RepairMemory memory = RepairMemory::OpenForUser();
  int status = CliExitDone;
  if (command.inPlace && command.mode == Mode::Repair) {
    status = RepairInPlace(command, memory, out, err);
  } else if (command.inPlace) {
    for (const std::string& log : command.names)
      status = WorseExitStatus(status, RepairOne(command, log, log, memory, out, err));
  } else {
    const std::string& target = command.mode == Mode::Repair ? command.names[1] : command.names[0];
    status = RepairOne(command, command.names[0], target, memory, out, err);
  }
  if (command.mode == Mode::DryRun) status = WorseExitStatus(status, Finish(out, err, readerGone));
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

int WorseExitStatus(int a, int b) {
  // Ranked by how much the user must hear of it: done, left as it was, then the failures.
  auto rank = [](int status) {
    return status == CliExitDone ? 0 : status == CliExitRepairedBefore ? 1 : status + 1;
  };
  return rank(a) >= rank(b) ? a : b;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::function<bool()>& outputReaderGone) {
  using namespace cli;
  MessagesToStream messages(err);
  std::string problem;
  const std::optional<Command> command = ParseArguments(args, problem);
  if (!command) {
    err << ProgramName << ": " << problem << "\nNapoveda: " << ProgramName << " --help\n";
    return CliExitUsage;
  }
  switch (command->mode) {
    case Mode::Help: out << HelpText; return Finish(out, err, outputReaderGone);
    case Mode::Version:
      out << ProgramName << ' ' << WeatherFixVersion << '\n';
      return Finish(out, err, outputReaderGone);
    case Mode::Repair:
    case Mode::DryRun: return RepairAll(*command, out, err, outputReaderGone);
    case Mode::List:
      if (const int refused = LoadSource(command->names[0], err); refused != CliExitDone)
        return refused;
      WriteListing(out);
      return Finish(out, err, outputReaderGone);
  }
  return CliExitFailure;
}
