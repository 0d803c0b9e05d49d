// weather-fix-cli end to end: each test writes its logs into a scratch folder, runs the real
// program on them and checks its exit status, both output streams and the files it left.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_messages.h"
#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/run_program.h"
#include "weather_fix_version.h"

namespace {

namespace fs = std::filesystem;
using testlog::DiveWithWeather;
using testlog::ElbaDive;
using testlog::LogBytes;
using testlog::LogShape;
using testlog::ReadFile;
using testlog::SampleDive;
using testlog::ScratchFolder;
using testlog::UntidyShape;
using testlog::WriteFile;

using CliRun = testlog::ProgramRun;
using RunOptions = testlog::ProgramOptions;

// Runs weather-fix-cli with `args` and collects both streams until it ends.
CliRun RunCli(const std::vector<std::string>& args, const RunOptions& options = {}) {
  std::vector<std::string> argv{WEATHER_FIX_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return testlog::RunProgram(std::move(argv), options);
}

// Everything a folder holds, name by name, to show that a command left it as it was.
struct FileState {
  std::string bytes;
  fs::file_time_type written;
  bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> Snapshot(const fs::path& folder) {
  std::map<std::string, FileState> state;
  for (const auto& entry : fs::directory_iterator(folder))
    state[entry.path().filename().string()] = {
        entry.is_directory() ? "(folder)" : ReadFile(entry.path()),
        fs::last_write_time(entry.path())};
  return state;
}

// Weather codes with the two that are exchanged several times and every other once.
const std::vector<std::uint8_t> MixedWeather = {2, 3, 2, 0, 1, 4, 5, 6, 3, 2};

std::vector<ponor> MixedDives(bool repaired) {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < MixedWeather.size(); ++i)
    dives.push_back(DiveWithWeather(i + 1, MixedWeather[i]));
  return repaired ? testlog::WeatherExchanged(dives) : dives;
}

const std::string MixedSummary = "Ponoru: 10, pocasi 2 -> 3: 3, pocasi 3 -> 2: 2\n";

// --- exit statuses and messages -----------------------------------------------------

using testlog::cli::CannotOpen;
using testlog::cli::CannotWrite;
using testlog::cli::NoFiles;
using testlog::cli::OfLog;
using testlog::cli::ReadError;
using testlog::cli::WriteError;

// Standard error of a failure: exactly `messages`, then one line that names `file` and says
// why, in the system's words (`reason`) or, where the data was wrong, in any words.
::testing::AssertionResult SaysWhyAfter(const std::string& err, const std::string& messages,
                                        const std::string& file, const char* reason = nullptr) {
  const std::string lead = messages + "weather-fix-cli: " + file + ": ";
  const bool good = reason != nullptr
                        ? err == lead + reason + "\n"
                        : err.starts_with(lead) && err.size() > lead.size() + 1 &&
                              err.ends_with('\n') &&
                              std::count(err.begin() + static_cast<std::ptrdiff_t>(lead.size()),
                                         err.end(), '\n') == 1;
  if (good) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error:\n"
                                       << err << "expected:\n"
                                       << lead << (reason ? reason : "(a reason)") << "\n";
}

// The line after a failure's messages that names the file and says why.
struct Reason {
  const char* file;  // as in the case's arguments
  const char* text;  // the system's words; nullptr: any, as long as there are some
};

struct OutcomeCase {
  const char* name;
  std::vector<std::string> args;  // "@x" stands for the scratch folder's file x; "@" for it
  int status;
  std::string out;
  std::string err;  // exact, before the reason; a usage error only has to start with it
  std::optional<Reason> reason = std::nullopt;
};

Reason NoSuchFile(const char* file) { return {file, "No such file or directory"}; }
Reason IsAFolder(const char* file) { return {file, "Is a directory"}; }
Reason BadData(const char* file) { return {file, nullptr}; }

// The dive of good.LOG (ElbaDive) and the line a dry run shows for it.
const std::string ElbaPreview = "1460  04.10.1993  Elba  Capo d'Arco  mlhavo \u2192 obla\u010Dno\n";

// good.LOG: one dive of weather 3 (ElbaDive); short.LOG ends inside its record; empty.LOG
// has a header that promises no dives. Nothing else is in the folder.
const std::vector<OutcomeCase> OutcomeCases = {
    {"repair",
     {"@good.LOG", "@out.LOG"},
     0,
     "Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\nHotovo\n",
     ""},
    {"repair, names after --",
     {"--", "@good.LOG", "@out.LOG"},
     0,
     "Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\nHotovo\n",
     ""},
    {"empty source", {"", "@out.LOG"}, 1, "", NoFiles},
    {"empty target", {"@good.LOG", ""}, 1, "", NoFiles},
    {"missing source", {"@none.LOG", "@out.LOG"}, 2, "", CannotOpen, NoSuchFile("@none.LOG")},
    {"source ends inside a record",
     {"@short.LOG", "@out.LOG"},
     2,
     "",
     ReadError + CannotOpen,
     BadData("@short.LOG")},
    {"source of no dives",
     {"@empty.LOG", "@out.LOG"},
     2,
     "",
     ReadError + CannotOpen,
     BadData("@empty.LOG")},
    {"source is a folder", {"@", "@out.LOG"}, 2, "", CannotOpen, IsAFolder("@")},
    {"target in a missing folder",
     {"@good.LOG", "@nowhere/out.LOG"},
     3,
     "",
     WriteError + CannotWrite,
     NoSuchFile("@nowhere/out.LOG")},
    {"target is a folder", {"@good.LOG", "@"}, 3, "", WriteError + CannotWrite, IsAFolder("@")},
    {"dry run",
     {"--dry-run", "@good.LOG"},
     0,
     "Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n" + ElbaPreview,
     ""},
    {"dry run, empty source", {"--dry-run", ""}, 1, "", NoFiles},
    {"dry run, missing source",
     {"--dry-run", "@none.LOG"},
     2,
     "",
     CannotOpen,
     NoSuchFile("@none.LOG")},
    {"dry run, short source",
     {"--dry-run", "@short.LOG"},
     2,
     "",
     ReadError + CannotOpen,
     BadData("@short.LOG")},
    {"dry run with --backup writes nothing",
     {"--backup", "--dry-run", "@good.LOG"},
     0,
     "Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n" + ElbaPreview,
     ""},
    {"list, empty source", {"--list", ""}, 1, "", NoFiles},
    {"list, missing source", {"--list", "@none.LOG"}, 2, "", CannotOpen, NoSuchFile("@none.LOG")},
    {"list, short source",
     {"--list", "@short.LOG"},
     2,
     "",
     ReadError + CannotOpen,
     BadData("@short.LOG")},
    {"in place, empty name", {"--in-place", ""}, 1, "'': " + NoFiles, OfLog("''", NoFiles)},
    {"version", {"--version"}, 0, std::string("weather-fix-cli ") + WeatherFixVersion + "\n", ""},
    {"no arguments", {}, 1, "", "weather-fix-cli: "},
    {"one name", {"@good.LOG"}, 1, "", "weather-fix-cli: "},
    {"three names", {"@good.LOG", "@out.LOG", "@x.LOG"}, 1, "", "weather-fix-cli: "},
    {"unknown option", {"--fix", "@good.LOG", "@out.LOG"}, 1, "", "weather-fix-cli: "},
    {"two modes", {"--list", "--dry-run", "@good.LOG"}, 1, "", "weather-fix-cli: "},
    {"dry run of two names", {"--dry-run", "@good.LOG", "@out.LOG"}, 1, "", "weather-fix-cli: "},
    {"list without a name", {"--list"}, 1, "", "weather-fix-cli: "},
    {"help with a name", {"--help", "@good.LOG"}, 1, "", "weather-fix-cli: "},
    {"in place without a name", {"--in-place"}, 1, "", "weather-fix-cli: "},
    {"in place with --list", {"--in-place", "--list", "@good.LOG"}, 1, "", "weather-fix-cli: "},
    {"backup with --list", {"--backup", "--list", "@good.LOG"}, 1, "", "weather-fix-cli: "},
    {"backup with --version", {"--version", "--backup"}, 1, "", "weather-fix-cli: "},
};

TEST(CliOutcome, ExitStatusAndMessagesOfEachCase) {
  for (const OutcomeCase& c : OutcomeCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string good = LogBytes({ElbaDive()});
    WriteFile(folder / "good.LOG", good);
    WriteFile(folder / "short.LOG", good.substr(0, good.size() - 20));
    WriteFile(folder / "empty.LOG", LogBytes({}));
    auto name = [&](const std::string& a) {
      if (a == "@") return folder.path().string();
      if (a.starts_with('@')) return (folder / a.substr(1)).string();
      return a;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(name(a));

    const CliRun run = RunCli(args);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    if (c.err == "weather-fix-cli: ") {  // a usage error: its reason and the help's name
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    } else if (!c.reason) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_TRUE(SaysWhyAfter(run.err, c.err, name(c.reason->file), c.reason->text));
    }
    // Only a repair that succeeded may create its target, and nothing makes a backup
    // unless it replaces a file.
    EXPECT_EQ(fs::exists(folder / "out.LOG"), c.status == 0 && c.out.ends_with("Hotovo\n"));
    EXPECT_FALSE(fs::exists(folder / "good.LOG~"));
  }
}

TEST(CliOutcome, HelpIsShortAsciiAndNamesEveryCommand) {
  const CliRun run = RunCli({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const char* word : {"--dry-run", "--list", "--in-place", "--backup", "--help", "--version"})
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  for (char c : run.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 30);
  // An 80-column terminal or console shows every line whole (ASCII: a byte a column).
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// A failed write leaves an existing target exactly as it was.
TEST(CliOutcome, FailedRepairKeepsTheTarget) {
  ScratchFolder folder;
  WriteFile(folder / "src.LOG", LogBytes(MixedDives(false)));
  const std::string kept = LogBytes({DiveWithWeather(7, 2)});
  WriteFile(folder / "target.LOG", kept);
  fs::permissions(folder / "target.LOG", fs::perms::owner_read | fs::perms::group_read);

  const CliRun run = RunCli({(folder / "src.LOG").string(), (folder / "target.LOG").string()});

  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(SaysWhyAfter(run.err, WriteError + CannotWrite, (folder / "target.LOG").string()));
  EXPECT_EQ(ReadFile(folder / "target.LOG"), kept);
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"src.LOG", "target.LOG"}));
}

// --- the repair's files -----------------------------------------------------------------

TEST(CliRepair, WritesTheExchangedCodesAndNothingElseChanges) {
  ScratchFolder folder;
  WriteFile(folder / "src.LOG", LogBytes(MixedDives(false), UntidyShape()));
  const std::string source = ReadFile(folder / "src.LOG");
  // A target that exists and is longer than the result: it must be replaced, not patched.
  WriteFile(folder / "dst.LOG", std::string(100000, 'x'));

  const CliRun run = RunCli({(folder / "src.LOG").string(), (folder / "dst.LOG").string()});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, MixedSummary + "Hotovo\n");
  EXPECT_EQ(run.err, "");
  LogShape written = UntidyShape();
  written.headerMark = HeaderMarkValue;
  written.diveMark = DiveMarkValue;
  written.tail = std::string(1, '\0');
  EXPECT_EQ(ReadFile(folder / "dst.LOG"), LogBytes(MixedDives(true), written));
  EXPECT_EQ(ReadFile(folder / "src.LOG"), source);
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"dst.LOG", "src.LOG"}));
}

TEST(CliRepair, SameNameRepairsInPlaceAndTwiceRestoresTheCodes) {
  ScratchFolder folder;
  const fs::path log = folder / "dives.LOG";
  WriteFile(log, LogBytes(MixedDives(false)));
  const std::string original = ReadFile(log);

  const CliRun first = RunCli({log.string(), log.string()});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, MixedSummary + "Hotovo\n");
  EXPECT_EQ(ReadFile(log), LogBytes(MixedDives(true)));

  const CliRun second = RunCli({log.string(), log.string()});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "Ponoru: 10, pocasi 2 -> 3: 2, pocasi 3 -> 2: 3\nHotovo\n");
  EXPECT_EQ(ReadFile(log), original);
  EXPECT_EQ(testlog::FolderEntries(folder.path()), std::vector<std::string>{"dives.LOG"});
}

// Names are the file system's: relative to the working folder, blanks and all.
TEST(CliRepair, NamesAreUsedAsTyped) {
  ScratchFolder folder;
  const std::string source = " src .LOG ";  // blanks are part of the name
  const std::string target = "-dst";        // looks like an option; "--" makes it a name
  WriteFile(folder / source, LogBytes(MixedDives(false)));

  const CliRun run = RunCli({"--", source, target}, {.folder = folder.path()});

  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(fs::exists(folder / target));
  EXPECT_EQ(ReadFile(folder / target), LogBytes(MixedDives(true)));
  EXPECT_EQ(testlog::FolderEntries(folder.path()), (std::vector<std::string>{source, target}));
}

// A name need not be UTF-8 (a Windows-1250 name from an old disk, say): the bytes the
// shell passed are the file's name, for reading and for writing.
TEST(CliRepair, NamesThatAreNotUtf8) {
  ScratchFolder folder;
  const std::string source = "\xF8.LOG";  // "ř" in Windows-1250, not valid UTF-8
  WriteFile(folder / source, LogBytes(MixedDives(false)));

  const CliRun read = RunCli({source, "out.LOG"}, {.folder = folder.path()});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(ReadFile(folder / "out.LOG"), LogBytes(MixedDives(true)));

  const std::string target = "out\xE8.LOG";  // "č"
  const CliRun write = RunCli({"out.LOG", target}, {.folder = folder.path()});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(ReadFile(folder / target), LogBytes(MixedDives(false)));  // exchanged back
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"out.LOG", target, source}));
}

// --- dry run ---------------------------------------------------------------------------

TEST(CliDryRun, CountsLikeTheRepairAndLeavesTheFolderAsItWas) {
  ScratchFolder folder;
  WriteFile(folder / "src.LOG", LogBytes(MixedDives(false), UntidyShape()));
  WriteFile(folder / "other.LOG", LogBytes({DiveWithWeather(3, 2)}));
  const auto before = Snapshot(folder.path());

  // Run in the folder with a relative name, so that anything written beside the log or
  // into the working folder would show.
  const CliRun run = RunCli({"--dry-run", "src.LOG"}, {.folder = folder.path()});

  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with(MixedSummary)) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 5);  // one per change
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(folder.path()), before);
}

struct PreviewCase {
  std::uint8_t weather;
  std::uint16_t diveNumber;
  std::int32_t dayNumber;
  std::string textA;  // Windows-1250, as in the log
  std::string textB;
  std::string line;  // what the dry run shows after the summary, UTF-8; empty: nothing
};

// A dive of each weather code, one past the table, and more of the two exchanged codes.
// Only those two give a line; the place texts are decoded, their control characters shown
// as blanks, an empty one leaves its place empty, and a text cut by the view stays cut.
const std::vector<PreviewCase> PreviewCases = {
    {0, 1, 138792, "Jasn\xE1 voda", "", ""},
    {1, 2, 141773, "Jasn\xE1 voda", "Mol", ""},
    {2, 1460, 143817, "Elba", "Capo d'Arco",
     "1460  04.10.1993  Elba  Capo d'Arco  obla\u010Dno \u2192 mlhavo\n"},
    {3, 65535, 146493,
     "P\xF8\xED"
     "bram",
     "Lom\tHorn\xED\nB\xEDl\xE1",
     "65535  31.01.2001  P\u0159\u00EDbram  Lom Horn\u00ED B\u00EDl\u00E1  mlhavo \u2192 "
     "obla\u010Dno\n"},
    {4, 5, 150107, "Rab", "Kampor", ""},
    {5, 6, 145883, "", "", ""},
    {6, 7, 147985, "Krk", "", ""},
    {7, 8, 153622, "Krk", "Baska", ""},
    {2, 0, 145883, "", "", "0  01.06.1999      obla\u010Dno \u2192 mlhavo\n"},
    {3, 9, 153622, std::string(25, 'a'), "\x8A\x9A\x80",
     "9  08.08.2020  " + std::string(20, 'a') +
         "  \u0160\u0161\u20AC  mlhavo \u2192 obla\u010Dno\n"},
};

TEST(CliDryRun, ShowsOneLinePerChangedDiveAfterTheSummary) {
  ScratchFolder folder;
  std::vector<ponor> dives;
  std::string lines;
  int cloudy = 0;
  int foggy = 0;
  for (const PreviewCase& c : PreviewCases) {
    ponor d = DiveWithWeather(static_cast<unsigned>(dives.size()) + 1, c.weather);
    d.diveNumber = c.diveNumber;
    d.dayNumber = c.dayNumber;
    d.textA = c.textA;
    d.textB = c.textB;
    dives.push_back(d);
    lines += c.line;
    cloudy += c.weather == 2;
    foggy += c.weather == 3;
  }
  WriteFile(folder / "dives.LOG", LogBytes(dives));
  const std::string summary = "Ponoru: " + std::to_string(dives.size()) +
                              ", pocasi 2 -> 3: " + std::to_string(cloudy) +
                              ", pocasi 3 -> 2: " + std::to_string(foggy) + "\n";

  const CliRun run = RunCli({"--dry-run", (folder / "dives.LOG").string()});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, summary + lines);
  // What the preview promises is what the repair then does.
  const CliRun repair = RunCli({(folder / "dives.LOG").string(), (folder / "out.LOG").string()});
  EXPECT_EQ(repair.out, summary + "Hotovo\n");
  EXPECT_EQ(ReadFile(folder / "out.LOG"), LogBytes(testlog::WeatherExchanged(dives)));
}

// --- several logs in place ----------------------------------------------------------------

TEST(CliInPlace, RepairsEachLogAndAFailureStopsNoneOfTheOthers) {
  ScratchFolder folder;
  const std::vector<ponor> first = MixedDives(false);
  const std::vector<ponor> third = {DiveWithWeather(20, 2), DiveWithWeather(21, 2)};
  const std::string damaged = LogBytes({DiveWithWeather(30, 3)}).substr(0, 40);
  WriteFile(folder / "a.LOG", LogBytes(first));
  WriteFile(folder / "b.LOG", damaged);
  WriteFile(folder / "c.LOG", LogBytes(third));

  const CliRun run = RunCli({"--in-place", "a.LOG", "b.LOG", "c.LOG"}, {.folder = folder.path()});

  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "a.LOG: " + MixedSummary + "b.LOG: " + CannotOpen +
                         "c.LOG: Ponoru: 2, pocasi 2 -> 3: 2, pocasi 3 -> 2: 0\n");
  EXPECT_TRUE(SaysWhyAfter(run.err, OfLog("b.LOG", ReadError + CannotOpen), "b.LOG"));
  EXPECT_EQ(ReadFile(folder / "a.LOG"), LogBytes(testlog::WeatherExchanged(first)));
  EXPECT_EQ(ReadFile(folder / "b.LOG"), damaged);
  EXPECT_EQ(ReadFile(folder / "c.LOG"), LogBytes(testlog::WeatherExchanged(third)));
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"a.LOG", "b.LOG", "c.LOG"}));
}

TEST(CliInPlace, DryRunShowsEachLogsChangesAndWritesNothing) {
  ScratchFolder folder;
  WriteFile(folder / "a.LOG", LogBytes({ElbaDive(), DiveWithWeather(2, 5)}));
  WriteFile(folder / "b.LOG", LogBytes({DiveWithWeather(3, 4)}));
  WriteFile(folder / "c.LOG", LogBytes({ElbaDive()}).substr(0, 30));
  const auto before = Snapshot(folder.path());

  const CliRun run = RunCli({"--dry-run", "--in-place", "--backup", "a.LOG", "b.LOG", "c.LOG"},
                            {.folder = folder.path()});

  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "a.LOG: Ponoru: 2, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n" + ElbaPreview +
                         "b.LOG: Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 0\n"
                         "c.LOG: " +
                         CannotOpen);
  EXPECT_TRUE(SaysWhyAfter(run.err, OfLog("c.LOG", ReadError + CannotOpen), "c.LOG"));
  EXPECT_EQ(Snapshot(folder.path()), before);
}

// Repairing a log twice would swap its codes back, so a log named twice, under any of its
// names, stops the command before anything is written; a dry run says the same.
TEST(CliInPlace, ALogNamedTwiceIsRefused) {
  ScratchFolder folder;
  WriteFile(folder / "a.LOG", LogBytes(MixedDives(false)));
  WriteFile(folder / "b.LOG", LogBytes(MixedDives(false)));
  fs::create_symlink("a.LOG", folder / "link.LOG");
  fs::create_hard_link(folder / "b.LOG", folder / "hard.LOG");
  const auto before = Snapshot(folder.path());
  const std::vector<std::vector<std::string>> commands = {
      {"--in-place", "a.LOG", "a.LOG"},
      {"--in-place", "a.LOG", "b.LOG", "./a.LOG"},
      {"--in-place", "link.LOG", "b.LOG", "a.LOG"},
      {"--in-place", "--backup", "b.LOG", "hard.LOG"},
      {"--dry-run", "--in-place", "a.LOG", "link.LOG"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.back());
    const CliRun run = RunCli(args, {.folder = folder.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("weather-fix-cli: ")) << run.err;
    EXPECT_EQ(Snapshot(folder.path()), before);
  }
}

// The exit status is the worst met, wherever in the list it was met.
TEST(CliInPlace, ExitStatusIsTheHighestMet) {
  ScratchFolder folder;
  WriteFile(folder / "good.LOG", LogBytes({DiveWithWeather(1, 2)}));
  WriteFile(folder / "locked.LOG", LogBytes({DiveWithWeather(2, 3)}));
  fs::permissions(folder / "locked.LOG", fs::perms::owner_read);  // read-only, also for root
  WriteFile(folder / "last.LOG", LogBytes({DiveWithWeather(3, 3)}));

  const CliRun run = RunCli({"--in-place", "good.LOG", "locked.LOG", "none.LOG", "last.LOG"},
                            {.folder = folder.path()});

  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out,
            "good.LOG: Ponoru: 1, pocasi 2 -> 3: 1, pocasi 3 -> 2: 0\n"
            "locked.LOG: " +
                CannotWrite + "none.LOG: " + CannotOpen +
                "last.LOG: Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n");
  EXPECT_NE(run.err.find(OfLog("locked.LOG", CannotWrite) + "weather-fix-cli: locked.LOG: "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(OfLog("none.LOG", CannotOpen + "No such file or directory\n")),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(folder / "locked.LOG"), LogBytes({DiveWithWeather(2, 3)}));
  EXPECT_EQ(ReadFile(folder / "last.LOG"), LogBytes({DiveWithWeather(3, 2)}));
}

// --- backups ------------------------------------------------------------------------------

struct BackupCase {
  const char* name;
  bool inPlace;          // --in-place dst.LOG, else src.LOG dst.LOG
  bool targetExists;     // dst.LOG holds OldTarget
  bool oldBackupExists;  // dst.LOG~ holds an older backup
};

const BackupCase BackupCases[] = {
    {"replaced target", false, true, false},
    {"replaced target and an older backup", false, true, true},
    {"new target", false, false, false},
    {"new target beside a backup of another", false, false, true},
    {"in place", true, true, false},
    {"in place over an older backup", true, true, true},
};

TEST(CliBackup, KeepsWhatTheTargetHeldAsTargetTilde) {
  const std::string source = LogBytes(MixedDives(false));
  const std::string oldTarget = LogBytes({DiveWithWeather(40, 6)});
  const std::string oldBackup = "an older backup";
  for (const BackupCase& c : BackupCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    if (!c.inPlace) WriteFile(folder / "src.LOG", source);
    if (c.targetExists) WriteFile(folder / "dst.LOG", c.inPlace ? source : oldTarget);
    if (c.oldBackupExists) WriteFile(folder / "dst.LOG~", oldBackup);
    const std::vector<std::string> args =
        c.inPlace ? std::vector<std::string>{"--backup", "--in-place", "dst.LOG"}
                  : std::vector<std::string>{"--backup", "src.LOG", "dst.LOG"};

    const CliRun run = RunCli(args, {.folder = folder.path()});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(folder / "dst.LOG"), LogBytes(MixedDives(true)));
    if (c.targetExists) {
      EXPECT_EQ(ReadFile(folder / "dst.LOG~"), c.inPlace ? source : oldTarget);
    } else if (c.oldBackupExists) {
      EXPECT_EQ(ReadFile(folder / "dst.LOG~"), oldBackup);  // nothing was replaced
    } else {
      EXPECT_FALSE(fs::exists(folder / "dst.LOG~"));
    }
    std::vector<std::string> entries{"dst.LOG"};
    if (c.targetExists || c.oldBackupExists) entries.push_back("dst.LOG~");
    if (!c.inPlace) entries.push_back("src.LOG");
    EXPECT_EQ(testlog::FolderEntries(folder.path()), entries);
  }
}

// A backup that cannot be made stops the repair before the target is touched.
TEST(CliBackup, ABackupThatCannotBeMadeIsAWriteFailure) {
  ScratchFolder folder;
  WriteFile(folder / "src.LOG", LogBytes(MixedDives(false)));
  const std::string oldTarget = LogBytes({DiveWithWeather(40, 6)});
  WriteFile(folder / "dst.LOG", oldTarget);
  // A folder in the backup's place, with something in it, cannot be replaced by a file.
  fs::create_directory(folder / "dst.LOG~");
  WriteFile(folder / "dst.LOG~/kept.txt", "kept");
  const auto before = Snapshot(folder.path());

  const CliRun run = RunCli({"--backup", "src.LOG", "dst.LOG"}, {.folder = folder.path()});

  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  // The reason is said of the backup: the target itself was never the trouble.
  EXPECT_TRUE(SaysWhyAfter(run.err, WriteError + CannotWrite, "dst.LOG",
                           "no backup dst.LOG~ can be made: Is a directory"));
  EXPECT_EQ(Snapshot(folder.path()), before);
  EXPECT_EQ(ReadFile(folder / "dst.LOG~/kept.txt"), "kept");
}

// A backup that would replace a log named in the same command (another log of a batch, or
// the source itself) would lose it before its turn: refused before anything is written.
// The backup lies beside the file finally replaced, and any name of it counts.
TEST(CliBackup, ABackupThatWouldReplaceALogNamedIsRefused) {
  ScratchFolder folder;
  WriteFile(folder / "A.LOG", LogBytes(MixedDives(false)));
  WriteFile(folder / "A.LOG~", LogBytes({DiveWithWeather(7, 2)}));
  fs::create_hard_link(folder / "A.LOG~", folder / "other.LOG");
  fs::create_directory(folder / "sub");
  fs::create_symlink("../A.LOG", folder / "sub/link.LOG");
  const auto before = Snapshot(folder.path());
  const std::vector<std::vector<std::string>> commands = {
      {"--in-place", "--backup", "A.LOG", "A.LOG~"},
      {"--in-place", "--backup", "A.LOG~", "A.LOG"},
      {"--backup", "A.LOG~", "A.LOG"},
      {"--backup", "other.LOG", "A.LOG"},
      {"--backup", "A.LOG~", "sub/link.LOG"},
      {"--in-place", "--backup", "sub/link.LOG", "other.LOG"},
      {"--dry-run", "--in-place", "--backup", "A.LOG", "A.LOG~"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CliRun run = RunCli(args, {.folder = folder.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("weather-fix-cli: ") &&
                run.err.find("--backup") != std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(folder.path()), before);
  }
  // Without --backup, or with a target whose backup is no log named, they are repaired.
  EXPECT_EQ(RunCli({"--in-place", "A.LOG", "A.LOG~"}, {.folder = folder.path()}).status, 0);
  EXPECT_EQ(RunCli({"--backup", "A.LOG~", "new.LOG"}, {.folder = folder.path()}).status, 0);
  EXPECT_EQ(ReadFile(folder / "A.LOG"), LogBytes(MixedDives(true)));
}

TEST(CliBackup, WithoutTheOptionNoBackupIsMade) {
  ScratchFolder folder;
  WriteFile(folder / "src.LOG", LogBytes(MixedDives(false)));
  WriteFile(folder / "dst.LOG", LogBytes({DiveWithWeather(40, 6)}));

  const CliRun run = RunCli({"src.LOG", "dst.LOG"}, {.folder = folder.path()});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"dst.LOG", "src.LOG"}));
}

// --- listing ----------------------------------------------------------------------------

const std::string ListingHeader =
    "diveNumberText\tdateText\tminutesAText\ttextA\ttextB\taltitudeCode\taltitudeText\t"
    "minutesBText\tweatherCode\tweatherText\thundredthsAText\tsuitCode\tsuitText\t"
    "hundredthsBText\thundredthsCText\tminutesCText\thundredthsDText\thundredthsEText\t"
    "kindText\tpurposeText\ttextC\ttextD\ttextE\talertText\tsampleCount\tdurationText\n";

// A dive whose texts hold Czech letters, control characters (a tab, a newline, a 0 byte,
// DEL and the undefined byte 0x81) and bytes of 0x80 to 0x9F that are letters (€, ž, ť).
ponor CzechDive() {
  ponor d;
  d.dayNumber = 138851;  // 29.02.1980
  d.minutesA = 1439;
  d.textA =
      "P\xF8\xED"
      "bram\t1";
  d.textB = std::string("a\nb\0c", 5);
  d.altitudeClass = 2;
  d.minutesB = 32767;
  d.weather = 2;
  d.hundredthsA = 65535;
  d.suit = 4;
  d.hundredthsB = 150;
  d.hundredthsC = 32767;
  d.minutesC = 60;
  d.hundredthsD = 32768;
  d.hundredthsE = 0;
  d.kindFlags = (1 << 2) | (1 << 9);
  d.purposeFlags = (1 << 0) | (1 << 4);
  d.textC = "\x7F\x80\x81x\r";
  d.textD = "\x9Elu\x9Dou\xE8k\xFD k\xF9\xF2";
  d.textE = std::string(255, 'e');
  d.alertFlags = (1 << 1) | (1 << 3) | (1 << 5);
  d.diveNumber = 65535;
  d.profileLength = 30;  // four samples
  return d;
}

ponor PlainDive() {
  ponor d;
  d.weather = 3;
  d.diveNumber = 0;
  return d;
}

TEST(CliList, OneTabSeparatedRowPerDiveInFileOrder) {
  ScratchFolder folder;
  WriteFile(folder / "czech.LOG", LogBytes({CzechDive(), PlainDive(), CzechDive()}));
  const auto before = Snapshot(folder.path());

  const CliRun run = RunCli({"--list", (folder / "czech.LOG").string()});

  const std::string czechRow =
      "65535\t29.02.1980 \t23:59\tPříbram 1\ta b c\t2\t900 až 1700 m.n.m\t\t2\toblačno\t"
      "-0.01\t4\tdvoudílný mokrý\t1.50\t\t01:00\t-327.68\t0.00\tbezdekompresní, \t"
      "vyhlídkový, noční\t € x \tžluťoučký kůň\t" +
      std::string(254, 'e') + "\tdekomprese, SOS\t4\t00:01\n";
  const std::string plainRow =
      "0\t01.01.1980 \t00:00\t\t\t0\t\t00:00\t3\tmlhavo\t0.00\t0\t\t0.00\t0.00\t00:00\t"
      "0.00\t0.00\t\t\t\t\t\t\t0\t00:00\n";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, ListingHeader + czechRow + plainRow + czechRow);
  EXPECT_EQ(Snapshot(folder.path()), before);
}

// A listing that cannot reach its reader is a failure, not a silent success.
TEST(CliList, UnwritableOutputFails) {
  ScratchFolder folder;
  WriteFile(folder / "dives.LOG", LogBytes(MixedDives(false)));

  const CliRun run = RunCli({"--list", (folder / "dives.LOG").string()}, {.stdoutTo = "/dev/full"});

  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err, "");
}

// --- a repair whose folder cannot be synced -------------------------------------------------

std::string NotSynced(const std::string& log) {
  return "weather-fix-cli: " + log +
         ": oprava nemusi byt na disku, slozku nelze synchronizovat (Input/output error); "
         "overte: weather-fix-cli --dry-run " +
         log + "\n";
}

// Once the repaired log has taken the target's place the repair stands, but a folder that
// then cannot be synced means it may not have reached the disk (a stick pulled): a status
// of its own, never 0, and a line that says how to look; the other logs of a batch are
// repaired all the same, and a worse status met elsewhere wins.
TEST(CliNotSynced, AFolderThatCannotBeSyncedIsAStatusOfItsOwn) {
  ScratchFolder folder;
  WriteFile(folder / "src.LOG", LogBytes(MixedDives(false)));
  WriteFile(folder / "a.LOG", LogBytes(MixedDives(false)));
  WriteFile(folder / "b.LOG", LogBytes({DiveWithWeather(5, 2)}));
  const RunOptions syncFails{.folder = folder.path(),
                             .environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, "folder-sync")};

  const CliRun one = RunCli({"src.LOG", "out.LOG"}, syncFails);
  EXPECT_EQ(one.status, 5);
  EXPECT_EQ(one.out, MixedSummary + "Hotovo\n");
  EXPECT_EQ(one.err, NotSynced("out.LOG"));
  EXPECT_EQ(ReadFile(folder / "out.LOG"), LogBytes(MixedDives(true)));

  const CliRun several = RunCli({"--in-place", "a.LOG", "b.LOG"}, syncFails);
  EXPECT_EQ(several.status, 5);
  EXPECT_EQ(several.out,
            "a.LOG: " + MixedSummary + "b.LOG: Ponoru: 1, pocasi 2 -> 3: 1, pocasi 3 -> 2: 0\n");
  EXPECT_EQ(several.err, NotSynced("a.LOG") + NotSynced("b.LOG"));
  EXPECT_EQ(ReadFile(folder / "a.LOG"), LogBytes(MixedDives(true)));
  EXPECT_EQ(ReadFile(folder / "b.LOG"), LogBytes({DiveWithWeather(5, 3)}));

  const CliRun worse = RunCli({"--in-place", "none.LOG", "a.LOG"}, syncFails);
  EXPECT_EQ(worse.status, 5) << "the highest status met, above a source that cannot be opened";
}

// What did not stop a repair is one line each on standard error, in the warning's style,
// after the log's summary, and the exit status is as without it.
TEST(CliNotes, WhatDidNotStopTheRepairIsAWarningLineEach) {
  struct Case {
    const char* name;
    bool secondName;      // dives.LOG has a second name, other.LOG
    const char* faults;   // the file system's faults turned on
    std::string warning;  // after "weather-fix-cli: dives.LOG: varovani: "
  };
  const Case cases[] = {
      {"a second name of the log", true, nullptr,
       "the log has 2 names; the other 1 keeps the log as it was"},
      {"a file system without locks", false, "no-locks-eopnotsupp",
       "made without a lock: Operation not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "dives.LOG", LogBytes(MixedDives(false)));
    if (c.secondName) fs::create_hard_link(folder / "dives.LOG", folder / "other.LOG");
    RunOptions options{.folder = folder.path()};
    if (c.faults != nullptr)
      options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, c.faults);

    const CliRun run = RunCli({"dives.LOG", "dives.LOG"}, options);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, MixedSummary + "Hotovo\n");
    EXPECT_EQ(run.err, "weather-fix-cli: dives.LOG: varovani: " + c.warning + "\n");
    EXPECT_EQ(ReadFile(folder / "dives.LOG"), LogBytes(MixedDives(true)));
  }
}

// --- remembered repairs -------------------------------------------------------------------

// Every file under `folder`, by path, with its bytes: a memory of repairs as it stands.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
  return files;
}

// The day as the program's clock reads it, DD.MM.YYYY.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

// The line that refuses a log of dives repaired before, for a repair made `day`.
std::string RepairedBefore(const std::string& log, std::size_t before, std::size_t added,
                           const std::string& day) {
  return "weather-fix-cli: " + log +
         ": ponoru uz opravenych timto programem: " + std::to_string(before) + " (naposledy " +
         day + "), novych: " + std::to_string(added) +
         "; log zustava, jak byl (--again opravi vse znovu, --only-new jen nove)\n";
}

// Standard error is that line for a repair made today (or, across midnight, yesterday's
// today).
::testing::AssertionResult RefusedWith(const std::string& err, const std::string& log,
                                       std::size_t before, std::size_t added,
                                       const std::string& dayBefore) {
  if (err == RepairedBefore(log, before, added, dayBefore) ||
      err == RepairedBefore(log, before, added, Today()))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error:\n"
                                       << err << "expected:\n"
                                       << RepairedBefore(log, before, added, Today());
}

const char* const LeftAsItWas = "Ponory uz byly opraveny, log zustava, jak byl\n";

// A log this program repaired is never repaired back unasked: every form of the command
// refuses it with status 6 and one line, and leaves the log, the folder and the memory as
// they were.
TEST(CliMemory, ARepairedLogIsRefusedInEachForm) {
  ScratchFolder folder;
  ScratchFolder memory;
  WriteFile(folder / "dives.LOG", LogBytes(MixedDives(false)));
  const RunOptions options{.folder = folder.path(), .memory = memory.path()};
  const std::string day = Today();
  ASSERT_EQ(RunCli({"dives.LOG", "dives.LOG"}, options).status, 0);
  const auto before = Snapshot(folder.path());
  const auto remembered = FilesUnder(memory.path());
  ASSERT_FALSE(remembered.empty());

  struct Form {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Form> forms = {
      {{"dives.LOG", "dives.LOG"}, ""},
      {{"dives.LOG", "out.LOG"}, ""},
      {{"--backup", "dives.LOG", "dives.LOG"}, ""},
      {{"--in-place", "dives.LOG"}, std::string("dives.LOG: ") + LeftAsItWas},
      {{"--dry-run", "dives.LOG"}, ""},
      {{"--dry-run", "--in-place", "dives.LOG"}, std::string("dives.LOG: ") + LeftAsItWas},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(testing::PrintToString(form.args));
    const CliRun run = RunCli(form.args, options);
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.out, form.out);
    EXPECT_TRUE(RefusedWith(run.err, "dives.LOG", 5, 0, day));
    EXPECT_EQ(Snapshot(folder.path()), before);
    EXPECT_EQ(FilesUnder(memory.path()), remembered);
  }
}

// Only the dives remembered with the very code they have now count: a log edited in its
// notes or grown by a dive is still caught (the new dive is new), a log restored from its
// backup holds the codes from before the repair and is repaired as always, and the same
// content under another name is caught too.
TEST(CliMemory, OnlyTheRememberedDivesWithTheirCodesCount) {
  struct Case {
    const char* name;
    std::vector<ponor> (*log)();  // what the log named holds after the first repair
    const char* log2;             // its name
    int status;
    std::size_t before;
    std::size_t added;
  };
  const Case cases[] = {
      {"repaired", [] { return MixedDives(true); }, "A.LOG", 6, 5, 0},
      {"note edited",
       [] {
         std::vector<ponor> dives = MixedDives(true);
         dives[0].textA = "Elba, opraveno";
         dives[8].textE = "";
         return dives;
       },
       "A.LOG", 6, 5, 0},
      {"dive added",
       [] {
         std::vector<ponor> dives = MixedDives(true);
         dives.push_back(DiveWithWeather(40, 2));
         return dives;
       },
       "A.LOG", 6, 5, 1},
      {"backup restored", [] { return MixedDives(false); }, "A.LOG", 0, 0, 0},
      {"another log of the same content", [] { return MixedDives(true); }, "B.LOG", 6, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    ScratchFolder memory;
    const RunOptions options{.folder = folder.path(), .memory = memory.path()};
    WriteFile(folder / "A.LOG", LogBytes(MixedDives(false)));
    const std::string day = Today();
    ASSERT_EQ(RunCli({"--backup", "A.LOG", "A.LOG"}, options).status, 0);
    if (std::string(c.log2) != "A.LOG") fs::copy_file(folder / "A.LOG", folder / c.log2);
    WriteFile(folder / c.log2, LogBytes(c.log()));
    const std::string held = ReadFile(folder / c.log2);
    const auto remembered = FilesUnder(memory.path());

    const CliRun run = RunCli({c.log2, c.log2}, options);

    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 6) {
      EXPECT_TRUE(RefusedWith(run.err, c.log2, c.before, c.added, day));
      EXPECT_EQ(ReadFile(folder / c.log2), held);
      EXPECT_EQ(FilesUnder(memory.path()), remembered);
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadFile(folder / c.log2), LogBytes(testlog::WeatherExchanged(c.log())));
    }
  }
}

// --only-new repairs the new dives and leaves the remembered ones, --again repairs every
// dive; the ones it swapped back hold the codes from before their repair again, which
// their records do not refuse, so a repair after it is not refused; a dry run with either
// shows what that repair would change.
TEST(CliMemory, AgainAndOnlyNew) {
  ScratchFolder folder;
  ScratchFolder memory;
  const RunOptions options{.folder = folder.path(), .memory = memory.path()};
  WriteFile(folder / "dives.LOG", LogBytes(MixedDives(false)));
  const std::string day = Today();
  ASSERT_EQ(RunCli({"dives.LOG", "dives.LOG"}, options).status, 0);
  std::vector<ponor> grown = MixedDives(true);
  grown.push_back(DiveWithWeather(40, 2));
  WriteFile(folder / "dives.LOG", LogBytes(grown));

  const CliRun preview = RunCli({"--dry-run", "--only-new", "dives.LOG"}, options);
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(preview.err, "");
  ASSERT_TRUE(preview.out.starts_with("Ponoru: 11, pocasi 2 -> 3: 1, pocasi 3 -> 2: 0\n"))
      << preview.out;
  EXPECT_EQ(std::count(preview.out.begin(), preview.out.end(), '\n'), 2) << preview.out;
  EXPECT_EQ(ReadFile(folder / "dives.LOG"), LogBytes(grown));

  const CliRun onlyNew = RunCli({"--only-new", "dives.LOG", "dives.LOG"}, options);
  EXPECT_EQ(onlyNew.status, 0) << onlyNew.err;
  EXPECT_EQ(onlyNew.out, "Ponoru: 11, pocasi 2 -> 3: 1, pocasi 3 -> 2: 0\nHotovo\n");
  std::vector<ponor> repaired = MixedDives(true);
  repaired.push_back(DiveWithWeather(40, 3));
  EXPECT_EQ(ReadFile(folder / "dives.LOG"), LogBytes(repaired));
  EXPECT_TRUE(RefusedWith(RunCli({"dives.LOG", "dives.LOG"}, options).err, "dives.LOG", 6, 0, day));

  const CliRun again = RunCli({"--again", "dives.LOG", "dives.LOG"}, options);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "Ponoru: 11, pocasi 2 -> 3: 2, pocasi 3 -> 2: 4\nHotovo\n");
  EXPECT_EQ(ReadFile(folder / "dives.LOG"), LogBytes(testlog::WeatherExchanged(repaired)));
  const CliRun after = RunCli({"dives.LOG", "dives.LOG"}, options);
  EXPECT_EQ(after.status, 0) << "the dives --again swapped back hold their old codes: "
                             << after.err;
  EXPECT_EQ(ReadFile(folder / "dives.LOG"), LogBytes(repaired));

  EXPECT_EQ(RunCli({"--again", "--only-new", "dives.LOG", "dives.LOG"}, options).status, 1);
  EXPECT_EQ(RunCli({"--list", "--again", "dives.LOG"}, options).status, 1);
}

// In a batch each log is judged alone: one repaired before is refused, the others are
// repaired, and the status is the highest met.
TEST(CliMemory, EachLogOfABatchIsJudgedAlone) {
  ScratchFolder folder;
  ScratchFolder memory;
  const RunOptions options{.folder = folder.path(), .memory = memory.path()};
  WriteFile(folder / "old.LOG", LogBytes(MixedDives(false)));
  const std::string day = Today();
  ASSERT_EQ(RunCli({"old.LOG", "old.LOG"}, options).status, 0);
  WriteFile(folder / "new.LOG", LogBytes({DiveWithWeather(50, 3)}));

  const CliRun run = RunCli({"--in-place", "old.LOG", "new.LOG"}, options);

  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.out, std::string("old.LOG: ") + LeftAsItWas +
                         "new.LOG: Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n");
  EXPECT_TRUE(RefusedWith(run.err, "old.LOG", 5, 0, day));
  EXPECT_EQ(ReadFile(folder / "old.LOG"), LogBytes(MixedDives(true)));
  EXPECT_EQ(ReadFile(folder / "new.LOG"), LogBytes({DiveWithWeather(50, 2)}));
}

// A log that holds dives of a log before it in the batch is judged once that log's repair
// is remembered, as if they were repaired one after the other: here the second log is the
// first one as repaired already (a copy), which the first one's repair makes a log repaired
// before, so it is refused and not swapped back; a third log of other dives is repaired.
TEST(CliMemory, ALogOfABatchIsJudgedAfterTheLogsBeforeIt) {
  ScratchFolder folder;
  ScratchFolder memory;
  const RunOptions options{.folder = folder.path(), .memory = memory.path()};
  WriteFile(folder / "a.LOG", LogBytes(MixedDives(false)));
  WriteFile(folder / "copy.LOG", LogBytes(MixedDives(true)));
  WriteFile(folder / "new.LOG", LogBytes({DiveWithWeather(50, 3)}));
  const std::string day = Today();

  const CliRun run = RunCli({"--in-place", "a.LOG", "copy.LOG", "new.LOG"}, options);

  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_EQ(run.out, "a.LOG: " + MixedSummary + "copy.LOG: " + LeftAsItWas +
                         "new.LOG: Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n");
  EXPECT_TRUE(RefusedWith(run.err, "copy.LOG", 5, 0, day)) << run.err;
  EXPECT_EQ(ReadFile(folder / "a.LOG"), LogBytes(MixedDives(true)));
  EXPECT_EQ(ReadFile(folder / "copy.LOG"), LogBytes(MixedDives(true)));
  EXPECT_EQ(ReadFile(folder / "new.LOG"), LogBytes({DiveWithWeather(50, 2)}));
}

// A batch of logs that meet different ends. Its status is the worst met: a log left as it
// was (6) is worse than one done and better than every failure, wherever in the list each
// was met. Each line on standard error that belongs to a log, the message dialog's too,
// begins with "weather-fix-cli: NAME: " and stands beside that log's summary line, in the
// order the logs were named: both streams are read here from one pipe, as a terminal shows
// them.
TEST(CliInPlace, BatchStatusIsTheWorstMetAndEachLogsLinesStandTogether) {
  // In the folder: old.LOG repaired before, new.LOG of one dive, damaged.LOG cut inside its
  // record, locked.LOG read-only (a write failure, also for root); missing.LOG is not there.
  // In `said`, @NAME stands for the system's reason for the log NAME, ~ for the day old.LOG
  // was repaired.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  const std::string refused =
      "weather-fix-cli: old.LOG: ponoru uz opravenych timto programem: 5 (naposledy ~), novych: "
      "0; log zustava, jak byl (--again opravi vse znovu, --only-new jen nove)\n" +
      std::string("old.LOG: ") + LeftAsItWas;
  const std::string newDone = "new.LOG: Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n";
  const std::string missing = OfLog("missing.LOG", CannotOpen + "No such file or directory\n") +
                              "missing.LOG: " + CannotOpen;
  const std::string damaged = OfLog("damaged.LOG", ReadError + CannotOpen + "@damaged.LOG\n") +
                              "damaged.LOG: " + CannotOpen;
  const std::string locked = OfLog("locked.LOG", WriteError + CannotWrite + "@locked.LOG\n") +
                             "locked.LOG: " + CannotWrite;
  const std::vector<Case> cases = {
      {"failures after a log left as it was",
       {"--in-place", "old.LOG", "missing.LOG", "damaged.LOG"},
       2,
       refused + missing + damaged},
      {"a log left as it was after a failure",
       {"--in-place", "damaged.LOG", "old.LOG"},
       2,
       damaged + refused},
      {"a write failure and a read failure",
       {"--in-place", "locked.LOG", "damaged.LOG"},
       3,
       locked + damaged},
      {"a read failure after a write failure",
       {"--in-place", "damaged.LOG", "locked.LOG"},
       3,
       damaged + locked},
      {"a log left as it was beside one done",
       {"--in-place", "new.LOG", "old.LOG"},
       6,
       newDone + refused},
      {"an empty name after a log left as it was",
       {"--in-place", "old.LOG", ""},
       1,
       refused + OfLog("''", NoFiles) + "'': " + NoFiles},
      {"a dry run", {"--dry-run", "--in-place", "damaged.LOG", "old.LOG"}, 2, damaged + refused},
  };
  const std::string damagedBytes = LogBytes({DiveWithWeather(30, 3)}).substr(0, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    ScratchFolder memory;
    const RunOptions options{.folder = folder.path(), .memory = memory.path()};
    WriteFile(folder / "old.LOG", LogBytes(MixedDives(false)));
    const std::string day = Today();
    ASSERT_EQ(RunCli({"old.LOG", "old.LOG"}, options).status, 0);
    WriteFile(folder / "new.LOG", LogBytes({DiveWithWeather(50, 3)}));
    WriteFile(folder / "damaged.LOG", damagedBytes);
    WriteFile(folder / "locked.LOG", LogBytes({DiveWithWeather(60, 2)}));
    fs::permissions(folder / "locked.LOG", fs::perms::owner_read);
    const auto before = Snapshot(folder.path());
    // The system's reason for each failing log, as a repair of it alone says it last.
    std::map<std::string, std::string> reasons;
    for (const char* log : {"damaged.LOG", "locked.LOG"}) {
      const CliRun alone = RunCli({"--in-place", log}, options);
      const std::string lead = std::string("weather-fix-cli: ") + log + ": ";
      const std::size_t last = alone.err.rfind(lead);
      ASSERT_NE(last, std::string::npos) << alone.err;
      reasons[log] =
          alone.err.substr(last + lead.size(), alone.err.size() - last - lead.size() - 1);
      ASSERT_FALSE(reasons[log].empty());
    }
    ASSERT_EQ(Snapshot(folder.path()), before);
    auto expected = [&](const std::string& repairDay) {
      std::string said = c.said;
      if (const std::size_t at = said.find('~'); at != std::string::npos)
        said.replace(at, 1, repairDay);
      for (const auto& [log, reason] : reasons)
        for (std::size_t at; (at = said.find("@" + log)) != std::string::npos;)
          said.replace(at, log.size() + 1, reason);
      return said;
    };

    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", WEATHER_FIX_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CliRun run = testlog::RunProgram(argv, options);

    EXPECT_EQ(run.status, c.status);
    if (run.out != expected(day)) EXPECT_EQ(run.out, expected(Today()));
    EXPECT_EQ(ReadFile(folder / "old.LOG"), LogBytes(MixedDives(true)));
    EXPECT_EQ(ReadFile(folder / "damaged.LOG"), damagedBytes);
    EXPECT_EQ(ReadFile(folder / "locked.LOG"), LogBytes({DiveWithWeather(60, 2)}));
    const bool newRepaired = c.args.front() != "--dry-run" &&
                             std::find(c.args.begin(), c.args.end(), "new.LOG") != c.args.end();
    EXPECT_EQ(ReadFile(folder / "new.LOG"), LogBytes({DiveWithWeather(50, newRepaired ? 2 : 3)}));
  }
}

// A memory that cannot be used never stops a repair: it is done, with a warning.
TEST(CliMemory, AnUnusableMemoryIsAWarning) {
  ScratchFolder folder;
  WriteFile(folder / "dives.LOG", LogBytes(MixedDives(false)));
  WriteFile(folder / "state", "a file where the memory's folder should be");
  const CliRun run =
      RunCli({"dives.LOG", "dives.LOG"}, {.folder = folder.path(), .memory = folder / "state"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, MixedSummary + "Hotovo\n");
  EXPECT_TRUE(run.err.starts_with("weather-fix-cli: varovani: ") &&
              run.err.ends_with("Not a directory\n"))
      << run.err;
  EXPECT_EQ(ReadFile(folder / "dives.LOG"), LogBytes(MixedDives(true)));
}

// --- names in output ----------------------------------------------------------------------

// Names a shell or a terminal would take apart: each must be said as GNU ls says it in a
// UTF-8 locale (its output is UTF-8, as ours always is), on both streams; a name ls leaves
// alone is said as it is.
const std::vector<std::string> TrickyNames = {
    "plain.LOG",
    "a b.LOG",
    "it's.LOG",
    "it's $x.LOG",
    "a\"b.LOG",
    "new\nline.LOG",
    "a\tb.LOG",
    "\351\377.LOG",
    "po\xc4\x8d\x61s\xc3\xad.LOG" /* valid Czech */,
    "-old.LOG",
    "~home.LOG",
    "a~.LOG",
    "=x.LOG",
    "a=b.LOG",
    "#x.LOG",
    "a#.LOG",
    "a\\b.LOG",
    "{",
    "}",
    "{a}.LOG",
    "a?.LOG",
    "a*.LOG",
    "x!.LOG",
    "a:b,c%+@]-_.LOG",
    "[x].LOG",
    "a;b&c|d<e>f(g)h^i`j.LOG",
    "del\x7f.LOG",
    "c1\xc2\x85.LOG",
    "nbsp\xc2\xa0.LOG",
    "sep\xe2\x80\xa8.LOG",
    "surrogate\xed\xa0\x80.LOG",
    "overlong\xc0\xaf.LOG",
    "cut\xe2\x82",
    "\x1b[31m.LOG",
    "\x01\x02.LOG",
    "'\n.LOG",
    "a'\tb.LOG",
    "\n'.LOG",
    "#'.LOG",
    "a#'.LOG",
    "~'.LOG",
    "it's\x7f.LOG",
    "x\n",
};

TEST(CliOutput, NamesAreQuotedAsGnuLsQuotesThem) {
  for (const std::string& name : TrickyNames) {
    SCOPED_TRACE(testing::PrintToString(name));
    ScratchFolder folder;
    WriteFile(folder / name, LogBytes(MixedDives(false)));
    WriteFile(folder / "empty.LOG", "");
    const CliRun ls = testlog::RunProgram(
        {"/usr/bin/env", "LC_ALL=C.UTF-8", "ls", "--quoting-style=shell-escape", "-d", "--", name},
        {.folder = folder.path()});
    ASSERT_EQ(ls.status, 0) << ls.err;
    ASSERT_TRUE(ls.out.ends_with('\n'));
    const std::string quoted = ls.out.substr(0, ls.out.size() - 1);

    const CliRun batch = RunCli({"--dry-run", "--in-place", "--", name}, {.folder = folder.path()});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(batch.out.starts_with(quoted + ": " + MixedSummary)) << batch.out;

    // A failure names the log on standard error: in a batch every line, else the reason's.
    fs::rename(folder / name, folder / "valid.LOG");
    fs::rename(folder / "empty.LOG", folder / name);
    const CliRun failed = RunCli({"--in-place", "--", name}, {.folder = folder.path()});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, quoted + ": " + CannotOpen);
    std::istringstream lines(failed.err);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
      EXPECT_TRUE(line.starts_with("weather-fix-cli: " + quoted + ": ")) << line;
    EXPECT_GE(count, 2) << failed.err;
    const CliRun alone = RunCli({"--", name, "out.LOG"}, {.folder = folder.path()});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("\nweather-fix-cli: " + quoted + ": "), std::string::npos)
        << alone.err;
    // Named twice, refused before anything is read.
    const CliRun twice = RunCli({"--in-place", "--", name, "./" + name}, {.folder = folder.path()});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(twice.err.starts_with("weather-fix-cli: " + quoted + " a ")) << twice.err;
  }
}

// --- output that cannot be delivered ---------------------------------------------------

// What happens to standard output: a pipe whose reader closes it before the program starts,
// one whose reader takes the first line and goes (`| head -1`), no standard output at all
// (`>&-`), or a full disk (/dev/full). The program starts with SIGPIPE at its default, so
// that one that did not ignore it would die of it even where the test runner ignores it.
// Output that is the command's whole product ends with exit status 4; a reader that went
// away is not told why, every other failure is.
using GoneOutput = testlog::StandardOutput;

struct GoneOutputCase {
  const char* name;
  std::vector<std::string> args;
  GoneOutput output;
  int status;
  bool repairs;  // out.LOG (or, in place, dives.LOG) must hold the repaired log afterwards
  bool said;     // "nelze zapsat vystup" on standard error
  const char* stdoutTo = "";
};

const std::vector<GoneOutputCase> GoneOutputCases = {
    {"repair, reader gone", {"dives.LOG", "out.LOG"}, GoneOutput::ReaderGone, 0, true, false},
    {"repair, no output", {"dives.LOG", "out.LOG"}, GoneOutput::Closed, 0, true, false},
    {"in place, reader gone", {"--in-place", "dives.LOG"}, GoneOutput::ReaderGone, 0, true, false},
    {"in place and backup, no output",
     {"--backup", "--in-place", "dives.LOG"},
     GoneOutput::Closed,
     0,
     true,
     false},
    {"list, reader gone", {"--list", "dives.LOG"}, GoneOutput::ReaderGone, 4, false, false},
    {"list, reader takes one line",
     {"--list", "dives.LOG"},
     GoneOutput::ReaderTakesOneLine,
     4,
     false,
     false},
    {"list, no output", {"--list", "dives.LOG"}, GoneOutput::Closed, 4, false, true},
    {"list, full disk",
     {"--list", "dives.LOG"},
     GoneOutput::Collected,
     4,
     false,
     true,
     "/dev/full"},
    {"dry run, reader gone", {"--dry-run", "dives.LOG"}, GoneOutput::ReaderGone, 4, false, false},
    {"dry run, reader takes one line",
     {"--dry-run", "dives.LOG"},
     GoneOutput::ReaderTakesOneLine,
     4,
     false,
     false},
    {"dry run in place, no output",
     {"--dry-run", "--in-place", "dives.LOG"},
     GoneOutput::Closed,
     4,
     false,
     true},
    {"dry run in place, full disk",
     {"--dry-run", "--in-place", "dives.LOG"},
     GoneOutput::Collected,
     4,
     false,
     true,
     "/dev/full"},
    {"help, reader gone", {"--help"}, GoneOutput::ReaderGone, 4, false, false},
    {"version, full disk", {"--version"}, GoneOutput::Collected, 4, false, true, "/dev/full"},
};

TEST(CliOutput, OutputThatCannotBeDeliveredIsNeverASignalDeath) {
  // A listing and a preview far larger than a pipe holds, so that a reader that takes one
  // line leaves while they are being written.
  std::vector<ponor> dives;
  for (unsigned i = 0; i < 3000; ++i) dives.push_back(DiveWithWeather(i, i % 2 ? 2 : 3));
  const std::string log = LogBytes(dives);
  for (const GoneOutputCase& c : GoneOutputCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "dives.LOG", log);

    const CliRun run =
        RunCli(c.args, {.folder = folder.path(), .stdoutTo = c.stdoutTo, .output = c.output});

    EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal;
    if (run.signal != 0) continue;
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.said ? "weather-fix-cli: nelze zapsat vystup\n" : "");
    if (c.output == GoneOutput::ReaderTakesOneLine) {
      EXPECT_TRUE(run.out.ends_with('\n')) << run.out;
    }
    const bool inPlace = std::ranges::find(c.args, "--in-place") != c.args.end();
    const std::string repaired = LogBytes(testlog::WeatherExchanged(dives));
    if (c.repairs && inPlace) {
      EXPECT_EQ(ReadFile(folder / "dives.LOG"), repaired);
    } else if (c.repairs) {
      EXPECT_EQ(ReadFile(folder / "out.LOG"), repaired);
    } else {
      EXPECT_EQ(ReadFile(folder / "dives.LOG"), log);
    }
  }
}

// --- the documentation ----------------------------------------------------------------------

// Every "--word" a text names, in a manual page with its escaped hyphens read as hyphens.
std::set<std::string> OptionsNamed(std::string text) {
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
  std::set<std::string> options;
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  return options;
}

// The exit statuses a manual lists: the rows of docs/cli.md's table, the .B lines of the
// manual page's EXIT STATUS section.
std::set<std::string> StatusesInMarkdown(const std::string& text) {
  std::set<std::string> statuses;
  const std::regex row(R"(\n\| ([0-9]+) \|)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator();
       ++it)
    statuses.insert((*it)[1].str());
  return statuses;
}
std::set<std::string> StatusesInManualPage(const std::string& text) {
  const std::size_t section = text.find(".SH EXIT STATUS");
  const std::size_t next = text.find(".SH", section + 1);
  const std::string part = text.substr(section, next - section);
  std::set<std::string> statuses;
  const std::regex item(R"(\.TP\n\.B ([0-9]+)\n)");
  for (auto it = std::sregex_iterator(part.begin(), part.end(), item); it != std::sregex_iterator();
       ++it)
    statuses.insert((*it)[1].str());
  return statuses;
}

TEST(CliDocumentation, HelpManualAndManualPageNameTheSameOptionsAndStatuses) {
  const std::string help = RunCli({"--help"}).out;
  const std::string manual = ReadFile(fs::path(WEATHER_FIX_SOURCE_DIR) / "docs/cli.md");
  const std::string page =
      ReadFile(fs::path(WEATHER_FIX_SOURCE_DIR) / "docs/man/weather-fix-cli.1");

  const std::set<std::string> options = OptionsNamed(help);
  EXPECT_EQ(options, (std::set<std::string>{"--again", "--backup", "--dry-run", "--help",
                                            "--in-place", "--list", "--only-new", "--version"}));
  EXPECT_EQ(OptionsNamed(manual), options);
  EXPECT_EQ(OptionsNamed(page), options);
  const std::set<std::string> statuses{"0", "1", "2", "3", "4", "5", "6"};
  EXPECT_EQ(StatusesInMarkdown(manual), statuses);
  EXPECT_EQ(StatusesInManualPage(page), statuses);
}

}  // namespace
