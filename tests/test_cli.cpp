// weather-fix-cli end to end: each test writes its logs into a scratch folder, runs the real
// program on them and checks its exit status, both output streams and the files it left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/run_program.h"
#include "weather_fix_version.h"

namespace {

namespace fs = std::filesystem;
using testlog::LogBytes;
using testlog::LogShape;
using testlog::ReadFile;
using testlog::SampleDive;
using testlog::ScratchFolder;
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
    state[entry.path().filename().string()] = {ReadFile(entry.path()),
                                               fs::last_write_time(entry.path())};
  return state;
}

ponor DiveWithWeather(unsigned seed, std::uint8_t weather) {
  ponor d = SampleDive(seed);
  d.weather = weather;
  return d;
}

// A log as another program may have left it: marks that are not the written ones and
// bytes after the last record, which a repair must normalise.
LogShape UntidyShape() {
  LogShape shape;
  shape.headerMark = 7;
  shape.diveMark = 9;
  shape.tail = std::string("\0\xFFgarbage", 9);
  return shape;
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

const std::string ReadError = "Chyba: Chyba při čtení dat\n";
const std::string WriteError = "Chyba: Chyba při zápisu dat\n";
const std::string NoFiles = "Nejsou uvedeny soubory s ponory k oprave\n";
const std::string CannotOpen = "Nelze otevrit puvodni soubor\n";
const std::string CannotWrite = "Nelze zapsat opraveny soubor\n";

struct OutcomeCase {
  const char* name;
  std::vector<std::string> args;  // "@x" stands for the scratch folder's file x; "@" for it
  int status;
  std::string out;
  std::string err;  // exact; a usage error only has to start with the program's name
};

// good.LOG: one dive of weather 3; short.LOG ends inside its record; empty.LOG has a
// header that promises no dives. Nothing else is in the folder.
const std::vector<OutcomeCase> OutcomeCases = {
    {"repair", {"@good.LOG", "@out.LOG"}, 0,
     "Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\nHotovo\n", ""},
    {"repair, names after --", {"--", "@good.LOG", "@out.LOG"}, 0,
     "Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\nHotovo\n", ""},
    {"empty source", {"", "@out.LOG"}, 1, "", NoFiles},
    {"empty target", {"@good.LOG", ""}, 1, "", NoFiles},
    {"missing source", {"@none.LOG", "@out.LOG"}, 2, "", CannotOpen},
    {"source ends inside a record", {"@short.LOG", "@out.LOG"}, 2, "", ReadError + CannotOpen},
    {"source of no dives", {"@empty.LOG", "@out.LOG"}, 2, "", ReadError + CannotOpen},
    {"source is a folder", {"@", "@out.LOG"}, 2, "", CannotOpen},
    {"target in a missing folder", {"@good.LOG", "@nowhere/out.LOG"}, 3, "",
     WriteError + CannotWrite},
    {"target is a folder", {"@good.LOG", "@"}, 3, "", WriteError + CannotWrite},
    {"dry run", {"--dry-run", "@good.LOG"}, 0, "Ponoru: 1, pocasi 2 -> 3: 0, pocasi 3 -> 2: 1\n",
     ""},
    {"dry run, empty source", {"--dry-run", ""}, 1, "", NoFiles},
    {"dry run, missing source", {"--dry-run", "@none.LOG"}, 2, "", CannotOpen},
    {"dry run, short source", {"--dry-run", "@short.LOG"}, 2, "", ReadError + CannotOpen},
    {"list, empty source", {"--list", ""}, 1, "", NoFiles},
    {"list, missing source", {"--list", "@none.LOG"}, 2, "", CannotOpen},
    {"list, short source", {"--list", "@short.LOG"}, 2, "", ReadError + CannotOpen},
    {"version", {"--version"}, 0, std::string("weather-fix-cli ") + WeatherFixVersion + "\n", ""},
    {"no arguments", {}, 1, "", "weather-fix-cli: "},
    {"one name", {"@good.LOG"}, 1, "", "weather-fix-cli: "},
    {"three names", {"@good.LOG", "@out.LOG", "@x.LOG"}, 1, "", "weather-fix-cli: "},
    {"unknown option", {"--fix", "@good.LOG", "@out.LOG"}, 1, "", "weather-fix-cli: "},
    {"two modes", {"--list", "--dry-run", "@good.LOG"}, 1, "", "weather-fix-cli: "},
    {"dry run of two names", {"--dry-run", "@good.LOG", "@out.LOG"}, 1, "", "weather-fix-cli: "},
    {"list without a name", {"--list"}, 1, "", "weather-fix-cli: "},
    {"help with a name", {"--help", "@good.LOG"}, 1, "", "weather-fix-cli: "},
};

TEST(CliOutcome, ExitStatusAndMessagesOfEachCase) {
  for (const OutcomeCase& c : OutcomeCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string good = LogBytes({DiveWithWeather(1, 3)});
    WriteFile(folder / "good.LOG", good);
    WriteFile(folder / "short.LOG", good.substr(0, good.size() - 20));
    WriteFile(folder / "empty.LOG", LogBytes({}));
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      if (a == "@") args.push_back(folder.path().string());
      else if (a.starts_with('@')) args.push_back((folder / a.substr(1)).string());
      else args.push_back(a);
    }

    const CliRun run = RunCli(args);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    if (c.status == 1 && c.err != NoFiles) {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    // Only a repair that succeeded may create its target.
    EXPECT_EQ(fs::exists(folder / "out.LOG"), c.status == 0 && c.out.ends_with("Hotovo\n"));
  }
}

TEST(CliOutcome, HelpIsShortAsciiAndNamesEveryCommand) {
  const CliRun run = RunCli({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const char* word : {"--dry-run", "--list", "--help", "--version"})
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  for (char c : run.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 25);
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
  EXPECT_EQ(run.err, WriteError + CannotWrite);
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

// A name need not be UTF-8: the bytes the shell passed are the file's name.
// Disabled while the file services turn names into QString and back, which cannot carry
// such a byte: the source is then not found ("Nelze otevrit puvodni soubor").
// A name that is not UTF-8 (a Windows-1250 name from an old disk, say) is read by its
// bytes. Writing goes through Qt's atomic writer, which names files by Unicode text, so
// such a target is refused as a write failure rather than written under another name.
TEST(CliRepair, NamesThatAreNotUtf8) {
  ScratchFolder folder;
  const std::string source = "\xF8.LOG";  // "ř" in Windows-1250, not valid UTF-8
  WriteFile(folder / source, LogBytes(MixedDives(false)));

  const CliRun read = RunCli({source, "out.LOG"}, {.folder = folder.path()});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(ReadFile(folder / "out.LOG"), LogBytes(MixedDives(true)));

  const auto before = Snapshot(folder.path());
  const CliRun write = RunCli({"out.LOG", "out\xE8.LOG"}, {.folder = folder.path()});
  EXPECT_EQ(write.status, 3);
  EXPECT_EQ(write.err, "Chyba: Chyba p\u0159i z\u00e1pisu dat\nNelze zapsat opraveny soubor\n");
  EXPECT_EQ(Snapshot(folder.path()), before);
}

// --- dry run ----------------------------------------------------------------------------

TEST(CliDryRun, CountsLikeTheRepairAndLeavesTheFolderAsItWas) {
  ScratchFolder folder;
  WriteFile(folder / "src.LOG", LogBytes(MixedDives(false), UntidyShape()));
  WriteFile(folder / "other.LOG", LogBytes({DiveWithWeather(3, 2)}));
  const auto before = Snapshot(folder.path());

  // Run in the folder with a relative name, so that anything written beside the log or
  // into the working folder would show.
  const CliRun run = RunCli({"--dry-run", "src.LOG"}, {.folder = folder.path()});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, MixedSummary);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(folder.path()), before);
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
  d.textA = "P\xF8\xED" "bram\t1";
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
      "vyhlídkový, noční\t € x \tžluťoučký kůň\t" + std::string(254, 'e') +
      "\tdekomprese, SOS\t4\t00:01\n";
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

}  // namespace
