// The whole program under real file-system faults: each case builds its fault in a scratch
// folder on the real file system, runs the real weather-fix-cli on it and checks the exit
// status, both output streams, and every entry of the folder afterwards (bytes, kind,
// permission bits and owner), so a changed source, a damaged target or a stray temporary
// file fails. Sources that are pipes, devices and terminals; targets behind chains and
// loops of links; names of 249 to 255 bytes and names in Windows-1250; a folder that cannot
// be synced; a path longer than the system takes in one name; and signals in the middle of
// a save.
//
// Root passes permission checks that stop every other user, so when the tests run as root
// (as they do in CI) the faults made of permissions run the program as the user nobody,
// through setpriv, in a folder that belongs to nobody. The others run as whoever runs the
// tests.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/fix_weather.h"
#include "dive_log/log_stream.h"
#include "support/cli_messages.h"
#include "support/deadline.h"
#include "support/log_bytes.h"
#include "support/recorders.h"
#include "support/scratch_folder.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testlog::LogBytes;
using testlog::SampleDive;

// What the program writes to standard error, from the texts every program test expects;
// the rows below take them as plain strings.
const std::string ReadFailureText = testlog::cli::ReadError + testlog::cli::CannotOpen;
const std::string WriteFailureText = testlog::cli::WriteError + testlog::cli::CannotWrite;
const char* const ReadFailure = ReadFailureText.c_str();
const char* const NoSource = testlog::cli::CannotOpen.c_str();
const char* const WriteFailure = WriteFailureText.c_str();

// The messages of a run are exactly `messages`, then at most one line that names the file
// and says why ("weather-fix-cli: out.LOG: No space left on device") where one may follow:
// after a failure, or a warning after a repair that stands.
::testing::AssertionResult MessagesThenAtMostAReason(const std::string& err,
                                                     const std::string& messages, bool mayAddLine) {
  if (!err.starts_with(messages))
    return ::testing::AssertionFailure() << "standard error is\n"
                                         << err << "instead of\n"
                                         << messages;
  const std::string rest = err.substr(messages.size());
  if (rest.empty()) return ::testing::AssertionSuccess();
  const bool oneReasonLine = rest.starts_with("weather-fix-cli: ") && rest.ends_with('\n') &&
                             rest.find('\n') == rest.size() - 1;
  if (mayAddLine && oneReasonLine) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "after the messages, standard error has\n" << rest;
}

bool RunningAsRoot() { return ::geteuid() == 0; }

struct Account {
  uid_t uid;
  gid_t gid;
};
Account Nobody() {
  if (const passwd* pw = ::getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
  return {65534, 65534};
}

std::optional<std::string> SetprivProgram() {
  for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return std::nullopt;
}

// --- logs --------------------------------------------------------------------------------

std::vector<ponor> Dives(unsigned count, std::uint16_t profileLength) {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < count; ++i) dives.push_back(SampleDive(i, profileLength));
  return dives;  // weather codes 0 to 6 in turn
}

// The log a repair writes: codes 2 and 3 exchanged. The logs here are in the form the
// writer uses (standard marks, one closing byte), so nothing else differs.
std::string RepairedBytes(const std::vector<ponor>& dives) {
  return LogBytes(testlog::WeatherExchanged(dives));
}

const std::vector<ponor>& SmallDives() {
  static const std::vector<ponor> dives = Dives(7, 40);
  return dives;
}
// Larger than one write block of the file services, so a full disk can strike between
// blocks as well as inside the first or the last one (testlog::FullDiskCaps).
const std::vector<ponor>& LargeDives() {
  static const std::vector<ponor> dives = Dives(800, 1500);
  return dives;
}

// Larger than any set of buffers a log writer would hold (eight blocks of 1 MiB, say), so that
// no byte of it can have waited in memory for the disk; and large enough that its save
// takes tens of milliseconds, so a signal sent when the save begins arrives while it is
// going on.
const std::vector<ponor>& HugeDives() {
  static const std::vector<ponor> dives = Dives(13000, 1500);
  return dives;
}

// --- the folder --------------------------------------------------------------------------

using testlog::ScratchFolder;

void Own(const fs::path& name, const Account& account) {
  if (::lchown(name.c_str(), account.uid, account.gid) != 0)
    throw std::runtime_error("cannot hand over " + name.string());
}

// Hands the folder and everything in it to `account`, links included, modes unchanged.
void GiveTo(const ScratchFolder& folder, const Account& account) {
  Own(folder.path(), account);
  for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
    Own(entry.path(), account);
}

// One entry of a folder as a test compares it: its kind, its permission bits, its owner and
// group, and its bytes (a file) or where it points (a link).
struct Entry {
  char kind;  // 'f' file, 'd' folder, 'l' symbolic link, 'p' named pipe
  unsigned mode;
  std::string content;
  uid_t owner = 0;
  gid_t group = 0;
  bool operator==(const Entry&) const = default;
};

// A short form for failure messages: the logs are too long to print.
void PrintTo(const Entry& e, std::ostream* os) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : e.content) hash = (hash ^ c) * 1099511628211ull;
  *os << e.kind << " mode " << std::oct << e.mode << std::dec << ", owner " << e.owner << ":"
      << e.group << ", " << e.content.size() << " bytes, hash " << std::hex << hash << std::dec;
  if (e.kind == 'l') *os << " -> " << e.content;
}

// Reads a file the tests may have made unreadable (the fault of a case), putting its mode back.
std::string ReadAnyway(const fs::path& name, mode_t mode) {
  const bool locked = !RunningAsRoot() && ::access(name.c_str(), R_OK) != 0;
  if (locked) ::chmod(name.c_str(), mode | S_IRUSR);
  std::string bytes = testlog::ReadFile(name);
  if (locked) ::chmod(name.c_str(), mode);
  return bytes;
}

using Tree = std::map<std::string, Entry>;

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    if (::lstat(item.path().c_str(), &st) != 0) throw std::runtime_error("lstat");
    const std::string name = item.path().lexically_relative(root).string();
    const unsigned mode = st.st_mode & 07777;
    Entry entry{'f', mode, "", st.st_uid, st.st_gid};
    if (S_ISLNK(st.st_mode))
      entry = {'l', 0, fs::read_symlink(item.path()).string(), st.st_uid, st.st_gid};
    else if (S_ISDIR(st.st_mode)) entry.kind = 'd';
    else if (S_ISFIFO(st.st_mode)) entry.kind = 'p';  // never read: that would wait for a writer
    else entry.content = ReadAnyway(item.path(), mode);
    tree[name] = entry;
  }
  return tree;
}

// --- running the program -----------------------------------------------------------------

using testlog::ProgramRun;

// A program that blocks is a fault of its own: it is stopped and reported well before the
// test runner's limit.
constexpr std::chrono::seconds Deadline{30};

// The arguments that run weather-fix-cli with `names`, as nobody when `asNobody`.
std::vector<std::string> CliArguments(const std::vector<std::string>& names, bool asNobody) {
  std::vector<std::string> args;
  if (asNobody) {
    const Account nobody = Nobody();
    args = {*SetprivProgram(), "--reuid=" + std::to_string(nobody.uid),
            "--regid=" + std::to_string(nobody.gid), "--clear-groups", "--"};
  }
  args.push_back(WEATHER_FIX_CLI);
  args.insert(args.end(), names.begin(), names.end());
  return args;
}

// Runs weather-fix-cli, as nobody when `asNobody`, with file writes capped at `sizeLimit`
// bytes when given, and the injectable faults in `faults` turned on when given.
ProgramRun RunProgram(const std::vector<std::string>& names, bool asNobody,
                      std::optional<rlim_t> sizeLimit, const char* faults = nullptr) {
  testlog::ProgramOptions options{.fileSizeLimit = sizeLimit, .deadline = Deadline};
  if (faults != nullptr) options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, faults);
  return testlog::RunProgram(CliArguments(names, asNobody), options);
}

// --- the cases ---------------------------------------------------------------------------

void Nothing(const ScratchFolder&) {}

struct FaultCase {
  const char* name;
  // True when root's permissions would let the program through: run it as nobody then.
  bool rootHides = false;
  // The dives of "source.LOG", which the test writes before anything else.
  const std::vector<ponor>& (*log)();
  // Makes the fault in the folder.
  void (*arrange)(const ScratchFolder& folder) = Nothing;
  // The program's two names, relative to the folder (an absolute one stays as it is); with
  // a mode option, the source alone and target nullptr.
  const char* source;
  const char* target = nullptr;
  // A cap on the size of the files the program writes.
  std::optional<testlog::DiskCap> sizeLimit = std::nullopt;
  // The exit status and the messages on standard error, in order.
  int status = 0;
  const char* err = "";
  // The file a successful repair writes (through a link, if the target is one), existing
  // or new; nullptr when the case must leave every entry exactly as it was.
  const char* written = nullptr;
  const char* option = nullptr;  // --dry-run or --list, put before the source
  const char* faults = nullptr;  // injectable faults turned on in the program
  // An entry that stays root's when the folder is handed to nobody: another user's file.
  const char* othersFile = nullptr;
  // The end of the reason line, where the case says which; nullptr: any one line.
  const char* reason = nullptr;
};

void SetMode(const fs::path& name, mode_t mode) {
  if (::chmod(name.c_str(), mode) != 0) throw std::runtime_error("chmod " + name.string());
}

void LockedFolder(const ScratchFolder& folder) {
  fs::create_directory(folder / "locked");
  SetMode(folder / "locked", 0555);
}

// A target the user may write, in a folder where no file can be made beside it: the only
// way to succeed would be to write over the log in place, which a failure could leave half
// written.
void WritableTargetInLockedFolder(const ScratchFolder& folder) {
  fs::create_directory(folder / "locked");
  testlog::WriteFile(folder / "locked/target.LOG", LogBytes({SampleDive(70, 30)}));
  SetMode(folder / "locked/target.LOG", 0666);
  SetMode(folder / "locked", 0555);
}

// A log of another user's, which this user may read but not write, in a folder this user
// may write: replacing it would take the other user's log away.
void OthersTarget(const ScratchFolder& folder) {
  testlog::WriteFile(folder / "others.LOG", LogBytes({SampleDive(76, 30)}));
  SetMode(folder / "others.LOG", 0644);
}

void ReadOnlyTarget(const ScratchFolder& folder) {
  testlog::WriteFile(folder / "target.LOG", LogBytes({SampleDive(71, 30)}));
  SetMode(folder / "target.LOG", 0444);
}

void FolderAsTarget(const ScratchFolder& folder) {
  fs::create_directory(folder / "target.LOG");
  testlog::WriteFile(folder / "target.LOG/kept.txt", "not a log");
}

void FolderAsSource(const ScratchFolder& folder) {
  fs::create_directory(folder / "folder.LOG");
  testlog::WriteFile(folder / "folder.LOG/kept.LOG", LogBytes(SmallDives()));
}

void UnreadableSource(const ScratchFolder& folder) { SetMode(folder / "source.LOG", 0200); }

// The target is a link into another folder, to a file with its own permission bits.
void LinkAsTarget(const ScratchFolder& folder) {
  fs::create_directory(folder / "data");
  testlog::WriteFile(folder / "data/real.LOG", LogBytes({SampleDive(72, 30)}));
  SetMode(folder / "data/real.LOG", 0640);
  fs::create_symlink("data/real.LOG", folder / "link.LOG");
}

// "chain.LOG" reaches data/real.LOG, a file with the bits `Mode` that belongs to nobody
// where the tests may give it away, through `Links` symbolic links in all; the system
// follows at most 40 in one name.
template <int Links, mode_t Mode>
void LinkChain(const ScratchFolder& folder) {
  fs::create_directory(folder / "data");
  testlog::WriteFile(folder / "data/real.LOG", LogBytes({SampleDive(74, 30)}));
  SetMode(folder / "data/real.LOG", Mode);
  if (RunningAsRoot()) Own(folder / "data/real.LOG", Nobody());
  std::string previous = "data/real.LOG";
  for (int i = 1; i < Links; ++i) {
    const std::string link = "link" + std::to_string(i);
    fs::create_symlink(previous, folder / link);
    previous = link;
  }
  fs::create_symlink(previous, folder / "chain.LOG");
}

void LoopOfLinks(const ScratchFolder& folder) {
  fs::create_symlink("B.LOG", folder / "A.LOG");
  fs::create_symlink("A.LOG", folder / "B.LOG");
}

void LinkToAPipe(const ScratchFolder& folder) {
  if (::mkfifo((folder / "pipe").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  fs::create_symlink("pipe", folder / "pipe.LOG");
}

void PipeWithoutWriter(const ScratchFolder& folder) {
  if (::mkfifo((folder / "pipe.LOG").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
}

// A terminal that no one types into, reached as "tty.LOG". Its other end stays open for
// the whole test run, so that the terminal neither hangs up nor goes.
void SilentTerminal(const ScratchFolder& folder) {
  static const int controller = [] {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) throw std::runtime_error("openpt");
    return fd;
  }();
  fs::create_symlink(::ptsname(controller), folder / "tty.LOG");
}

// Names as long as a file system allows (255 bytes) and a little shorter, and names in
// Windows-1250 that are not UTF-8 ("oblačno", the byte 0xE8).
const std::string Name249 = std::string(245, 'n') + ".LOG";
const std::string Name255 = std::string(251, 'n') + ".LOG";
const std::string Cp1250Name = "obla\xE8no.LOG";

void RenameSourceTo(const ScratchFolder& folder, const std::string& name) {
  fs::rename(folder / "source.LOG", folder / name);
}
void SourceNamed249(const ScratchFolder& folder) { RenameSourceTo(folder, Name249); }
void SourceNamed255(const ScratchFolder& folder) { RenameSourceTo(folder, Name255); }
void SourceNamedInCp1250(const ScratchFolder& folder) { RenameSourceTo(folder, Cp1250Name); }
void OldLogNamed255(const ScratchFolder& folder) {
  testlog::WriteFile(folder / Name255, LogBytes({SampleDive(75, 30)}));
  SetMode(folder / Name255, 0600);
}

// A row a case: the formatter would give each field a line of its own.
// clang-format off
const FaultCase FixedFaultCases[] = {
    // Root may create files in any folder and read any file: these run as nobody.
    {.name = "TargetFolderWithoutWritePermission", .rootHides = true, .log = SmallDives,
     .arrange = LockedFolder, .source = "source.LOG", .target = "locked/target.LOG", .status = 3,
     .err = WriteFailure},
    {.name = "WritableTargetInFolderWithoutWritePermission", .rootHides = true, .log = SmallDives,
     .arrange = WritableTargetInLockedFolder, .source = "source.LOG", .target = "locked/target.LOG",
     .status = 3, .err = WriteFailure},
    {.name = "SourceWithoutReadPermission", .rootHides = true, .log = SmallDives,
     .arrange = UnreadableSource, .source = "source.LOG", .target = "target.LOG", .status = 2,
     .err = ReadFailure},
    {.name = "TargetOfAnotherUser", .rootHides = true, .log = SmallDives, .arrange = OthersTarget,
     .source = "source.LOG", .target = "others.LOG", .status = 3, .err = WriteFailure,
     .othersFile = "others.LOG", .reason = "Permission denied"},
    // Root may also replace a read-only file; the program refuses it for root too (the
    // command-line tests show that), here for the user who owns it.
    {.name = "ReadOnlyTarget", .rootHides = true, .log = SmallDives, .arrange = ReadOnlyTarget,
     .source = "source.LOG", .target = "target.LOG", .status = 3, .err = WriteFailure},
    // Nothing that root could pass: these run as whoever runs the tests.
    {.name = "TargetIsAFolder", .log = SmallDives, .arrange = FolderAsTarget,
     .source = "source.LOG", .target = "target.LOG", .status = 3, .err = WriteFailure},
    // Not a file that can be opened: the program is told that no such file exists.
    {.name = "SourceIsAFolder", .log = SmallDives, .arrange = FolderAsSource,
     .source = "folder.LOG", .target = "target.LOG", .status = 2, .err = NoSource},
    // The same cap with room for exactly the log: the faults above come from the cap alone.
    {.name = "InPlaceWithExactlyEnoughRoom", .log = LargeDives, .source = "source.LOG",
     .target = "source.LOG", .sizeLimit = testlog::DiskCap{"", 0, true}, .written = "source.LOG"},
    {.name = "SymbolicLinkAsTarget", .log = SmallDives, .arrange = LinkAsTarget,
     .source = "source.LOG", .target = "link.LOG", .written = "data/real.LOG"},

    // The rules hold for the file finally replaced, however many links lead to it, for root
    // too: its mode and owner are kept, and it is refused when read-only. One link more than
    // the system follows, or a loop, is a failure with every link as it was.
    {.name = "TargetBehindFortyLinks", .log = SmallDives, .arrange = LinkChain<40, 0640>,
     .source = "source.LOG", .target = "chain.LOG", .written = "data/real.LOG"},
    {.name = "ReadOnlyTargetBehindFortyLinks", .log = SmallDives, .arrange = LinkChain<40, 0444>,
     .source = "source.LOG", .target = "chain.LOG", .status = 3, .err = WriteFailure},
    {.name = "TargetBehindFortyOneLinks", .log = SmallDives, .arrange = LinkChain<41, 0640>,
     .source = "source.LOG", .target = "chain.LOG", .status = 3, .err = WriteFailure},
    {.name = "ReadOnlyTargetBehindFortyOneLinks", .log = SmallDives, .arrange = LinkChain<41, 0444>,
     .source = "source.LOG", .target = "chain.LOG", .status = 3, .err = WriteFailure},
    {.name = "TargetIsALoopOfLinks", .log = SmallDives, .arrange = LoopOfLinks,
     .source = "source.LOG", .target = "A.LOG", .status = 3, .err = WriteFailure},
    {.name = "TargetIsALinkToAPipe", .log = SmallDives, .arrange = LinkToAPipe,
     .source = "source.LOG", .target = "pipe.LOG", .status = 3, .err = WriteFailure},

    // A source that gives no log ends at once, in every mode that reads one; it never waits
    // for a writer or a typist.
    {.name = "SourceIsAPipeWithoutWriter", .log = SmallDives, .arrange = PipeWithoutWriter,
     .source = "pipe.LOG", .target = "target.LOG", .status = 2, .err = ReadFailure},
    {.name = "DryRunOfAPipeWithoutWriter", .log = SmallDives, .arrange = PipeWithoutWriter,
     .source = "pipe.LOG", .status = 2, .err = ReadFailure, .option = "--dry-run"},
    {.name = "ListingOfAPipeWithoutWriter", .log = SmallDives, .arrange = PipeWithoutWriter,
     .source = "pipe.LOG", .status = 2, .err = ReadFailure, .option = "--list"},
    {.name = "SourceIsAnEmptyDevice", .log = SmallDives, .source = "/dev/null",
     .target = "target.LOG", .status = 2, .err = ReadFailure},
    {.name = "SourceIsASilentTerminal", .log = SmallDives, .arrange = SilentTerminal,
     .source = "tty.LOG", .target = "target.LOG", .status = 2, .err = ReadFailure},

    // Names as long as the file system allows, and names that are bytes, not UTF-8: the
    // temporary file's name fits beside any of them.
    {.name = "InPlaceWith249ByteName", .log = LargeDives, .arrange = SourceNamed249,
     .source = Name249.c_str(), .target = Name249.c_str(), .written = Name249.c_str()},
    {.name = "InPlaceWith255ByteName", .log = LargeDives, .arrange = SourceNamed255,
     .source = Name255.c_str(), .target = Name255.c_str(), .written = Name255.c_str()},
    {.name = "Replacing255ByteName", .log = SmallDives, .arrange = OldLogNamed255,
     .source = "source.LOG", .target = Name255.c_str(), .written = Name255.c_str()},
    {.name = "NewFileWith255ByteName", .log = SmallDives, .source = "source.LOG",
     .target = Name255.c_str(), .written = Name255.c_str()},
    {.name = "InPlaceWithWindows1250Name", .log = SmallDives, .arrange = SourceNamedInCp1250,
     .source = Cp1250Name.c_str(), .target = Cp1250Name.c_str(), .written = Cp1250Name.c_str()},
    {.name = "NewFileWithWindows1250Name", .log = SmallDives, .source = "source.LOG",
     .target = Cp1250Name.c_str(), .written = Cp1250Name.c_str()},

    // Once the new file is in place the repair stands, but a folder that cannot be synced
    // after that means it may not be on the disk: a status of its own (5), and "Hotovo".
    {.name = "FolderCannotBeSyncedAfterTheRename", .log = LargeDives, .source = "source.LOG",
     .target = "source.LOG", .status = 5, .written = "source.LOG", .faults = "folder-sync"},
    // Before the new file takes the log's name it must be on the disk: when it cannot be
    // synced, the log stays as it was, never a named log that a power cut could empty.
    {.name = "NewFileCannotBeSynced", .log = LargeDives, .source = "source.LOG",
     .target = "source.LOG", .status = 3, .err = WriteFailure, .faults = "file-sync",
     .reason = "Input/output error"},
    // On Linux a descriptor is closed whatever close says: EINTR there is no failure.
    {.name = "CloseOfTheNewFileReportsEintr", .log = LargeDives, .source = "source.LOG",
     .target = "source.LOG", .written = "source.LOG", .faults = "close-eintr"},
    // Memory that runs out is said in the system's words, never as a C++ type name.
    {.name = "MemoryRunsOut", .log = SmallDives, .source = "source.LOG", .target = "source.LOG",
     .status = 2, .err = ReadFailure, .faults = "no-memory", .reason = "Cannot allocate memory"},

    // Every byte of a log far larger than the writer's buffers arrives, in order, also when
    // each write waits for a slow disk.
    {.name = "InPlaceLargerThanTheWritersBuffers", .log = HugeDives, .source = "source.LOG",
     .target = "source.LOG", .written = "source.LOG"},
    {.name = "InPlaceOnASlowDisk", .log = HugeDives, .source = "source.LOG", .target = "source.LOG",
     .written = "source.LOG", .faults = "slow-writes"},
};
// clang-format on

// The cases above, and a full disk at each of the points where one can strike in the middle
// of an in-place repair; the cap binds root as well.
std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases(std::begin(FixedFaultCases), std::end(FixedFaultCases));
  static std::vector<std::string> names;
  names.reserve(std::size(testlog::FullDiskCaps));
  for (const testlog::DiskCap& cap : testlog::FullDiskCaps) {
    names.push_back(std::string("FullDiskInPlace_") + cap.name);
    cases.push_back({.name = names.back().c_str(),
                     .log = LargeDives,
                     .source = "source.LOG",
                     .target = "source.LOG",
                     .sizeLimit = cap,
                     .status = 3,
                     .err = WriteFailure});
  }
  return cases;
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ProgramFault : public ::testing::TestWithParam<FaultCase> {};

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

TEST_P(ProgramFault, EndsWithItsOutcomeAndLeavesTheFolderAsItShould) {
  const FaultCase& c = GetParam();
  const bool asNobody = c.rootHides && RunningAsRoot();
  if (asNobody && !SetprivProgram())
    GTEST_SKIP() << "running as root, and setpriv is missing to run the program as a user";

  ScratchFolder folder;
  const std::string log = LogBytes(c.log());
  testlog::WriteFile(folder / "source.LOG", log);
  if (c.othersFile != nullptr && !RunningAsRoot())
    GTEST_SKIP() << "only root can make a file that belongs to another user";
  c.arrange(folder);
  if (asNobody) GiveTo(folder, Nobody());
  if (c.othersFile != nullptr) Own(folder / c.othersFile, Account{0, 0});
  const Tree before = Snapshot(folder.path());

  std::vector<std::string> names;
  if (c.option != nullptr) names.push_back(c.option);
  names.push_back((folder / c.source).string());
  if (c.target != nullptr) names.push_back((folder / c.target).string());
  const ProgramRun run = RunProgram(
      names, asNobody, c.sizeLimit ? std::optional(c.sizeLimit->For(log.size())) : std::nullopt,
      c.faults);

  ASSERT_FALSE(run.timedOut) << "the program was still running after " << Deadline.count() << " s";
  ASSERT_EQ(run.signal, 0) << "the program was killed by signal " << run.signal;
  ASSERT_NE(run.status, 127) << "the program could not be started" << (asNobody ? " as nobody" : "")
                             << ": " << WEATHER_FIX_CLI;
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(MessagesThenAtMostAReason(run.err, c.err, c.status != 0 || c.faults != nullptr));
  if (c.reason != nullptr) {
    EXPECT_TRUE(run.err.ends_with(": " + std::string(c.reason) + "\n")) << run.err;
  }
  if (c.status == 0 || c.status == 5) {  // done, or done but perhaps not on the disk
    EXPECT_TRUE(run.out.ends_with("Hotovo\n")) << run.out;
  } else {
    EXPECT_EQ(run.out, "");
  }

  // Every entry as before, apart from the one file a successful repair writes: an existing
  // one keeps its permission bits and owner, a new one has the usual ones.
  Tree expected = before;
  if (c.written != nullptr) {
    const auto existing = expected.find(c.written);
    if (existing != expected.end()) {
      existing->second.content = RepairedBytes(c.log());
    } else {
      expected[c.written] =
          Entry{'f', 0666u & ~CurrentUmask(), RepairedBytes(c.log()), ::geteuid(), ::getegid()};
    }
  }
  EXPECT_EQ(Snapshot(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramFault, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// --- pipes that deliver a log ------------------------------------------------------------

// A source that is a pipe being written is read like a file: the program's own standard
// input, and a shell's process substitution (a pipe reached as /dev/fd/N).
struct PipeCase {
  const char* name;
  bool onStandardInput;  // the log is on the program's standard input, else bash gives it
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class PipeSource : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeSource, IsReadLikeAFile) {
  const PipeCase& c = GetParam();
  ScratchFolder folder;
  const std::string log = LogBytes(SmallDives());
  testlog::WriteFile(folder / "source.LOG", log);
  const std::string target = (folder / "target.LOG").string();

  testlog::ProgramOptions options{.deadline = Deadline};
  std::vector<std::string> args;
  int pipe[2] = {-1, -1};
  if (c.onStandardInput) {
    // Small enough for the pipe to hold it whole before the program starts.
    ASSERT_LT(log.size(), 65536u);
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipe[1], log.data(), log.size()), static_cast<ssize_t>(log.size()));
    ::close(pipe[1]);
    options.stdinFrom = pipe[0];
    args = CliArguments({"/dev/stdin", target}, false);
  } else {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is missing";
    args = {"/bin/bash",
            "-c",
            "exec \"$0\" <(cat \"$1\") \"$2\"",
            WEATHER_FIX_CLI,
            (folder / "source.LOG").string(),
            target};
  }
  const ProgramRun run = testlog::RunProgram(args, options);
  if (pipe[0] >= 0) ::close(pipe[0]);

  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.ends_with("Hotovo\n")) << run.out;
  EXPECT_SAME_BYTES(testlog::ReadFile(target), RepairedBytes(SmallDives()));
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"source.LOG", "target.LOG"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, PipeSource,
                         ::testing::Values(PipeCase{"StandardInput", true},
                                           PipeCase{"ProcessSubstitution", false}),
                         [](const ::testing::TestParamInfo<PipeCase>& info) {
                           return std::string(info.param.name);
                         });

// --- a folder deeper than the longest path ---------------------------------------------

// Reads a whole file through a descriptor, where its path is too long to open by name.
std::string ReadAt(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::string("cannot open ") + name);
  std::string bytes;
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
    bytes.append(block, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

std::vector<std::string> EntriesAt(int folder) {
  std::vector<std::string> names;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) throw std::runtime_error("fdopendir");
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// A log repaired in place in a folder whose absolute path is longer than PATH_MAX, where
// opening the folder by its name fails: the repair works, and the folder is synced without
// a warning.
TEST(DeepFolder, RepairInPlaceSyncsTheFolder) {
  ScratchFolder folder;
  fs::path deep = folder.path();
  int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string step(200, 'd');
  while (deep.native().size() <= PATH_MAX) {
    ASSERT_EQ(::mkdirat(fd, step.c_str(), 0755), 0);
    const int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    deep /= step;
  }
  const std::string log = LogBytes(SmallDives());
  const int source = ::openat(fd, "source.LOG", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(source, 0);
  ASSERT_EQ(::write(source, log.data(), log.size()), static_cast<ssize_t>(log.size()));
  ::close(source);

  const ProgramRun run = testlog::RunProgram(CliArguments({"source.LOG", "source.LOG"}, false),
                                             {.folder = deep, .deadline = Deadline});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no warning: the folder can be synced";
  EXPECT_TRUE(run.out.ends_with("Hotovo\n")) << run.out;
  EXPECT_SAME_BYTES(ReadAt(fd, "source.LOG"), RepairedBytes(SmallDives()));
  EXPECT_EQ(EntriesAt(fd), std::vector<std::string>{"source.LOG"});
  ::close(fd);
}

// --- other programs at work on the same log -----------------------------------------------

// The program waits where the fault library pauses it (support/file_system_faults.cpp) until
// the test lets it go on: the two named pipes in a folder of their own.
class Rendezvous {
 public:
  Rendezvous() {
    if (::mkfifo((folder_ / "paused").c_str(), 0600) != 0 ||
        ::mkfifo((folder_ / "resume").c_str(), 0600) != 0)
      throw std::runtime_error("mkfifo");
    // Open at once, without a writer yet, so that the program's open does not wait.
    paused_ = ::open((folder_ / "paused").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (paused_ < 0) throw std::runtime_error("open paused");
  }
  ~Rendezvous() { ::close(paused_); }
  Rendezvous(const Rendezvous&) = delete;
  Rendezvous& operator=(const Rendezvous&) = delete;

  std::string Environment() const { return "WEATHER_FIX_PAUSE=" + folder_.path().string(); }

  // True once the program waits at the pause; false when it ended, or the deadline passed,
  // without getting there.
  bool AwaitPause(pid_t program) const {
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{paused_, POLLIN, 0};
      if (::poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN)) {
        char byte;
        return ::read(paused_, &byte, 1) == 1;
      }
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == program)
        return false;
    }
    return false;
  }
  // Lets the program go on from its pause; false when it never waited there to be let go
  // before the deadline.
  bool Resume() const {
    const auto deadline = std::chrono::steady_clock::now() + Deadline;
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = ::open((folder_ / "resume").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        const char byte = 'r';
        const bool sent = ::write(fd, &byte, 1) == 1;
        ::close(fd);
        return sent;
      }
      ::usleep(1000);  // the program has not opened its end yet
    }
    return false;
  }

 private:
  ScratchFolder folder_;
  int paused_ = -1;
};

// Another version of the log, as another program saves it: the same size, other bytes.
std::string OtherVersion(const std::vector<ponor>& dives) { return RepairedBytes(dives); }

using Act = std::optional<std::string> (*)(const ScratchFolder& folder, const char* file,
                                           pid_t program);

// What another program does meanwhile. `file` is the log it works on; each gives what went
// wrong with the act itself, or nothing.
std::optional<std::string> RewriteInPlace(const ScratchFolder& folder, const char* file, pid_t) {
  // As `dd conv=notrunc`: the same file, new bytes over the old ones.
  const std::string bytes = OtherVersion(LargeDives());
  const int fd = ::open((folder / file).c_str(), O_WRONLY | O_CLOEXEC);
  const bool ok =
      fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  return ok ? std::nullopt : std::optional<std::string>("cannot rewrite the log");
}

std::optional<std::string> TruncateAndWrite(const ScratchFolder& folder, const char* file, pid_t) {
  // As `cat new.LOG > file`.
  testlog::WriteFile(folder / file, OtherVersion(LargeDives()));
  return std::nullopt;
}

std::optional<std::string> RenameOver(const ScratchFolder& folder, const char* file, pid_t) {
  // As `mv new.LOG file`, the way most programs save.
  testlog::WriteFile(folder / "new.LOG", OtherVersion(LargeDives()));
  fs::rename(folder / "new.LOG", folder / file);
  return std::nullopt;
}

// A second repair of `source` into `target`, run to its end while the first waits: it must
// fail at once with `status` and `messages`, saying that another repair holds `target`.
std::optional<std::string> SecondRepairFails(const fs::path& source, const fs::path& target,
                                             int status, const char* messages) {
  const ProgramRun second = RunProgram({source.string(), target.string()}, false, std::nullopt);
  const std::string expected = std::string(messages) + "weather-fix-cli: " + target.string() +
                               ": the log is being repaired by another program\n";
  if (second.status == status && second.err == expected && second.out.empty()) return std::nullopt;
  return "the second repair ended with status " + std::to_string(second.status) + ":\n" +
         second.err;
}

// A second repair of `file` in place: it cannot read the log.
std::optional<std::string> SecondRepair(const ScratchFolder& folder, const char* file, pid_t) {
  return SecondRepairFails(folder / file, folder / file, 2, ReadFailure);
}

// A second repair of another log into `file`, the target of the first: it cannot write it.
std::optional<std::string> SecondRepairIntoTheTarget(const ScratchFolder& folder, const char* file,
                                                     pid_t) {
  testlog::WriteFile(folder / "other.LOG", LogBytes(SmallDives()));
  const auto failed = SecondRepairFails(folder / "other.LOG", folder / file, 3, WriteFailure);
  fs::remove(folder / "other.LOG");
  return failed;
}

struct ConcurrentCase {
  const char* name;
  const char* pause;   // the fault that holds the program while the test acts
  Act act;             // nullptr: the test sends `signal`
  const char* actOn;   // the file the act works on
  const char* target;  // the repair's target; the source is source.LOG
  bool targetExists;   // a log of its own is there before the repair, when not in place
  // The new file has a name while it is written, as where files cannot be made without one.
  bool namedTemporary;
  int status;          // the exit status, or -1 for a program that must end by `signal`
  int signal;          // sent at the pause; the program goes on from it unless it ended
  const char* err;     // the messages on standard error
  const char* reason;  // the end of the reason line that follows them, or nullptr for none
  bool repairStands;   // the repair's log takes the target's place; else the files stay as
                       // the act (or, for a signal, the test) left them
  // A program that starts weather-fix-cli with a signal ignored, as nohup does.
  const char* launcher = nullptr;
  // The window's repair instead of weather-fix-cli: SIGPIPE stays at its default there.
  bool windowsRepair = false;
  // A signal the window's repair has a handler of its own for, so that it does not end it.
  int handled = 0;
};

void PrintTo(const ConcurrentCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* Changed = "the log was changed by another program while it was read";
constexpr const char* ChangedTarget = "the file was changed by another program during the repair";

#define SIGNAL_CASES(Name, Signal)                                                                \
  {#Name, "pause-sync", nullptr, "", "source.LOG", false, false, -1, Signal, "", nullptr, false}, \
  {                                                                                               \
#Name "WithNamedTemporary", "pause-sync", nullptr, "", "source.LOG", false, true, -1, Signal, \
        "", nullptr, false                                                                        \
  }

const ConcurrentCase ConcurrentCases[] = {
    // A source rewritten while it is read: what was read may be a mix of two versions, so
    // nothing is written, in place or elsewhere.
    {"SourceRewrittenWhileRead", "pause-read", RewriteInPlace, "source.LOG", "source.LOG", false,
     false, 2, 0, ReadFailure, Changed, false},
    {"SourceRewrittenWhileReadIntoAnotherTarget", "pause-read", RewriteInPlace, "source.LOG",
     "target.LOG", true, false, 2, 0, ReadFailure, Changed, false},
    // A source rewritten after it was read, before the rename.
    {"SourceRewrittenBeforeTheRename", "pause-sync", RewriteInPlace, "source.LOG", "target.LOG",
     true, false, 2, 0, ReadFailure, Changed, false},
    // Another program saves over the log (or its target) after the repair began: its save
    // is kept, and the repair fails.
    {"InPlaceLogRenamedOverBeforeTheRename", "pause-sync", RenameOver, "source.LOG", "source.LOG",
     false, false, 3, 0, WriteFailure, ChangedTarget, false},
    {"InPlaceLogWrittenOverBeforeTheRename", "pause-sync", TruncateAndWrite, "source.LOG",
     "source.LOG", false, false, 3, 0, WriteFailure, ChangedTarget, false},
    // The new file's naming may wait for a busy journal: the last check comes after it.
    {"InPlaceLogRenamedOverWhileTheNewFileIsNamed", "pause-link", RenameOver, "source.LOG",
     "source.LOG", false, false, 3, 0, WriteFailure, ChangedTarget, false},
    {"TargetRenamedOverBeforeTheRename", "pause-sync", RenameOver, "target.LOG", "target.LOG", true,
     false, 3, 0, WriteFailure, ChangedTarget, false},
    {"NewTargetMadeBeforeTheRename", "pause-sync", TruncateAndWrite, "target.LOG", "target.LOG",
     false, false, 3, 0, WriteFailure, ChangedTarget, false},
    // Two repairs of one log: the second fails at once, and the first one's repair stands.
    {"SecondRepairWhileTheFirstReads", "pause-read", SecondRepair, "source.LOG", "source.LOG",
     false, false, 0, 0, "", nullptr, true},
    {"SecondRepairWhileTheFirstSyncs", "pause-sync", SecondRepair, "source.LOG", "source.LOG",
     false, false, 0, 0, "", nullptr, true},
    {"SecondRepairIntoTheSameTarget", "pause-sync", SecondRepairIntoTheTarget, "target.LOG",
     "target.LOG", true, false, 0, 0, "", nullptr, true},
    // Every signal that ends a program by default, in the middle of an in-place save: the
    // program ends with it, and the folder is as it was.
    SIGNAL_CASES(Interrupt, SIGINT),
    SIGNAL_CASES(Terminate, SIGTERM),
    SIGNAL_CASES(HangUp, SIGHUP),
    SIGNAL_CASES(Quit, SIGQUIT),
    SIGNAL_CASES(User1, SIGUSR1),
    SIGNAL_CASES(User2, SIGUSR2),
    SIGNAL_CASES(Alarm, SIGALRM),
    SIGNAL_CASES(VirtualAlarm, SIGVTALRM),
    SIGNAL_CASES(Profiling, SIGPROF),
    SIGNAL_CASES(CpuLimit, SIGXCPU),
    SIGNAL_CASES(PowerFailure, SIGPWR),
    SIGNAL_CASES(Pollable, SIGPOLL),
    SIGNAL_CASES(StackFault, SIGSTKFLT),
    // A broken pipe ends the window, so its save cleans up after it too; the command line
    // ignores one by design and finishes its repair.
    {"BrokenPipeInTheWindowsRepair", "pause-sync", nullptr, "", "source.LOG", false, true, -1,
     SIGPIPE, "", nullptr, false, nullptr, true},
    {"BrokenPipeIsIgnored", "pause-sync", nullptr, "", "source.LOG", false, true, 0, SIGPIPE, "",
     nullptr, true},
    // A hang-up that the parent ignores (nohup) stays ignored: the repair goes on, and its
    // new file is still there to take the log's place.
    {"HangUpUnderNohup", "pause-sync", nullptr, "", "source.LOG", false, false, 0, SIGHUP, "",
     nullptr, true, "/usr/bin/nohup"},
    // Nor does one the program handles itself (a timer of its own, as a fuzzer's): the save
    // goes on as if it never came.
    {"AlarmTheProgramHandles", "pause-sync", nullptr, "", "source.LOG", false, true, 0, SIGALRM, "",
     nullptr, true, nullptr, true, SIGALRM},
    {"HangUpUnderNohupWithNamedTemporary", "pause-sync", nullptr, "", "source.LOG", false, true, 0,
     SIGHUP, "", nullptr, true, "/usr/bin/nohup"},
};

class Concurrent : public ::testing::TestWithParam<ConcurrentCase> {};

TEST_P(Concurrent, EndsWithItsOutcomeAndKeepsWhatTheOtherProgramDid) {
  const ConcurrentCase& c = GetParam();
  ScratchFolder folder;
  const std::string log = LogBytes(LargeDives());
  testlog::WriteFile(folder / "source.LOG", log);
  if (c.targetExists) testlog::WriteFile(folder / c.target, LogBytes({SampleDive(77, 30)}));
  const Tree before = Snapshot(folder.path());

  Rendezvous rendezvous;
  testlog::ProgramOptions options{.deadline = Deadline};
  const std::string faults = std::string(c.pause) + (c.namedTemporary ? ",no-unnamed-files" : "");
  options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, faults.c_str());
  options.environment.push_back(rendezvous.Environment());
  if (c.launcher != nullptr && ::access(c.launcher, X_OK) != 0)
    GTEST_SKIP() << c.launcher << " is missing";
  const std::vector<std::string> names{(folder / "source.LOG").string(),
                                       (folder / c.target).string()};
  std::vector<std::string> args = CliArguments(names, false);
  if (c.windowsRepair) args = {WINDOW_REPAIR, names[0], names[1]};
  if (c.handled != 0) args.insert(args.begin() + 1, {"--handles", std::to_string(c.handled)});
  if (c.launcher != nullptr) args.insert(args.begin(), c.launcher);
  const testlog::StartedProgram program = testlog::StartProgram(args, options);
  const bool paused = rendezvous.AwaitPause(program.pid);
  if (paused && c.namedTemporary) {
    const auto entries = testlog::FolderEntries(folder.path());
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& e) {
      return e.starts_with(".weather-fix-");
    })) << "the new file has no name of its own while the program waits";
  }
  std::optional<std::string> actFailed;
  if (paused && c.act != nullptr) actFailed = c.act(folder, c.actOn, program.pid);
  if (paused && c.act == nullptr && ::kill(program.pid, c.signal) != 0) actFailed = "kill failed";
  const bool endsBySignal = c.status == -1;
  // What an act left stays; a signal alone leaves the folder as it was.
  Tree expected = c.act == nullptr ? before : Snapshot(folder.path());
  const bool resumed = paused && !endsBySignal && rendezvous.Resume();
  const ProgramRun run = testlog::FinishProgram(program);

  ASSERT_TRUE(paused) << "the program never reached the pause: status " << run.status << "\n"
                      << run.err;
  EXPECT_FALSE(actFailed.has_value()) << *actFailed;
  EXPECT_EQ(resumed, !endsBySignal) << "the program did not wait at the pause to be let go on";
  ASSERT_FALSE(run.timedOut);
  if (endsBySignal) {
    EXPECT_EQ(run.signal, c.signal) << "status " << run.status << "\n" << run.err;
  } else {
    EXPECT_EQ(run.signal, 0) << "the program was ended by signal " << run.signal;
    EXPECT_EQ(run.status, c.status);
    const std::string reason = c.reason != nullptr ? std::string(c.reason) + "\n" : std::string();
    EXPECT_TRUE(run.err.starts_with(c.err) && run.err.ends_with(reason) &&
                (run.err.size() > std::strlen(c.err)) == (c.reason != nullptr))
        << run.err;
  }
  if (c.repairStands) expected[c.target].content = RepairedBytes(LargeDives());
  EXPECT_EQ(Snapshot(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, Concurrent, ::testing::ValuesIn(ConcurrentCases),
                         [](const ::testing::TestParamInfo<ConcurrentCase>& info) {
                           return std::string(info.param.name);
                         });

// The window's repair, run here in the test, of a log that the command line is repairing:
// it fails at once as a log that cannot be read, and the command line's repair stands. Both
// call the same repair, so the command line meets the window's lock the same way.
TEST(Concurrent, TheWindowsRepairOfALogTheCommandLineHoldsFailsAtOnce) {
  ScratchFolder folder;
  const fs::path log = folder / "source.LOG";
  testlog::WriteFile(log, LogBytes(LargeDives()));
  Rendezvous rendezvous;
  testlog::ProgramOptions options{.deadline = Deadline};
  options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, "pause-read");
  options.environment.push_back(rendezvous.Environment());
  const testlog::StartedProgram program =
      testlog::StartProgram(CliArguments({log.string(), log.string()}, false), options);
  const bool paused = rendezvous.AwaitPause(program.pid);
  testlog::SeamRecorder seams;
  // A repair that waited for the lock instead would sit here until the program goes on.
  const FixReport window =
      paused ? testlog::WithinDeadline(
                   Deadline, "the window's repair of a log the command line holds",
                   [&] { return RepairWeather(log, log); }, [&] { ::kill(program.pid, SIGKILL); })
             : FixReport{};
  const bool resumed = paused && rendezvous.Resume();
  const ProgramRun run = testlog::FinishProgram(program);

  ASSERT_TRUE(paused) << "the program never reached the pause: status " << run.status;
  EXPECT_TRUE(resumed) << "the program did not wait at the pause to be let go on";
  EXPECT_EQ(window.outcome, foCannotOpen);
  EXPECT_EQ(seams.messages, (std::vector<testlog::ShownMessage>{{ReadErrorText, hkError}}));
  ASSERT_TRUE(window.failure.has_value());
  EXPECT_EQ(window.failure->reason, platform::BeingRepaired);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_SAME_BYTES(testlog::ReadFile(log), RepairedBytes(LargeDives()));
  EXPECT_EQ(testlog::FolderEntries(folder.path()), std::vector<std::string>{"source.LOG"});
}

// A file-size limit below the log's size, with SIGXFSZ left as the shell leaves it: the
// program ignores it itself, so the write fails with "File too large" and the save says so.
TEST(FileSizeLimit, IsAWriteFailureWithNothingLeft) {
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is missing";
  ScratchFolder folder;
  const std::string log = LogBytes(LargeDives());
  testlog::WriteFile(folder / "source.LOG", log);
  const Tree before = Snapshot(folder.path());
  const std::string source = (folder / "source.LOG").string();
  // ulimit -f counts blocks of 1024 bytes: a fifth of the log.
  const std::string limit = std::to_string(log.size() / 1024 / 5);
  const ProgramRun run = testlog::RunProgram(
      {"/bin/bash", "-c", "trap - XFSZ; ulimit -f " + limit + "; exec \"$0\" \"$1\" \"$1\"",
       WEATHER_FIX_CLI, source},
      {.deadline = Deadline});

  EXPECT_EQ(run.signal, 0) << "the program was ended by signal " << run.signal;
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, std::string(WriteFailure) + "weather-fix-cli: " + source + ": " +
                         std::strerror(EFBIG) + "\n");
  EXPECT_EQ(Snapshot(folder.path()), before);
}

// A signal that arrives the moment the save's handler is in place, before any file of the
// save is made (as `strace -e inject=rt_sigaction:signal=TERM` sends it): the program ends by
// that signal, as it would have without the handler, instead of running the handler again
// for ever, and the log and its folder are as they were.
class SignalAtInstall : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtInstall, EndsTheProgramByThatSignal) {
  ScratchFolder folder;
  const fs::path log = folder / "L.LOG";
  testlog::WriteFile(log, LogBytes(SmallDives()));
  const Tree before = Snapshot(folder.path());
  testlog::ProgramOptions options{.deadline = Deadline};
  options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, "signal-at-install");
  options.environment.push_back("WEATHER_FIX_SIGNAL=" + std::to_string(GetParam()));
  const ProgramRun run =
      testlog::RunProgram(CliArguments({"--backup", "--in-place", log.string()}, false), options);

  ASSERT_FALSE(run.timedOut) << "the program was still running at the deadline";
  EXPECT_EQ(run.signal, GetParam()) << "status " << run.status << "\n" << run.err;
  EXPECT_EQ(Snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalAtInstall, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// --- many logs in one call ----------------------------------------------------------------

// The logs of a batch: each with dives of its own, so that the memory of repairs sees each
// log as new.
std::vector<ponor> BatchDives(unsigned log) {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < 7; ++i) dives.push_back(SampleDive(100 * log + i, 40));
  return dives;
}

// Writes `count` logs into `folder` (a.LOG, b.LOG, ...) and gives their names.
std::vector<std::string> WriteBatch(const fs::path& folder, unsigned count, unsigned first = 0) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < count; ++i) {
    char leaf[16];
    std::snprintf(leaf, sizeof leaf, "%03u.LOG", first + i);
    names.push_back((folder / leaf).string());
    testlog::WriteFile(names.back(), LogBytes(BatchDives(first + i)));
  }
  return names;
}

// The lines of standard output, one per element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// True when each of `names` has one line, in order, led by its name, and said as done
// unless it is `failed`, which says the write failure instead.
::testing::AssertionResult OneLineEach(const std::string& out,
                                       const std::vector<std::string>& names,
                                       const std::string& failed = "") {
  const std::vector<std::string> lines = Lines(out);
  if (lines.size() != names.size())
    return ::testing::AssertionFailure()
           << lines.size() << " lines for " << names.size() << " logs:\n"
           << out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool fails = names[i] == failed;
    const bool saysFailure = lines[i] == names[i] + ": " + FixOutcomeMessage(foCannotWrite);
    if (!lines[i].starts_with(names[i] + ": ") || fails != saysFailure)
      return ::testing::AssertionFailure() << "line " << i + 1 << " is not " << names[i] << "'s "
                                           << (fails ? "failure" : "summary") << ":\n"
                                           << out;
  }
  return ::testing::AssertionSuccess();
}

std::string StandardOutputSoFar(const fs::path& file) {
  return fs::exists(file) ? testlog::ReadFile(file) : std::string();
}

struct BatchStop {
  const char* name;
  const char* pause;    // where the batch is held
  bool namedTemporary;  // the new files have names while they are written
  int signal;           // sent at the pause; 0: the batch goes on
  bool logsNew;         // at the pause every log is in its new form already
};

void PrintTo(const BatchStop& c, std::ostream* os) { *os << c.name; }

// Held where its logs are synced (the first sync of a new file), or where their folder is
// synced (every log renamed): no line is said yet, as none of the logs is on the disk until
// the folder's sync. A signal or a kill there leaves every log whole, all old or all new,
// and no file of the program's own, where one log's save leaves none (a kill leaves a
// named temporary file, as it does for one log: those rows are not here).
const BatchStop BatchStops[] = {
    {"SignalWhileTheLogsSync", "pause-sync", true, SIGTERM, false},
    {"InterruptWhileTheLogsSync", "pause-sync", false, SIGINT, false},
    {"KillWhileTheLogsSync", "pause-sync", false, SIGKILL, false},
    {"KillBeforeTheFolderSync", "pause-at-folder", false, SIGKILL, true},
    {"HangupBeforeTheFolderSync", "pause-at-folder", true, SIGHUP, true},
    {"LinesOnlyAfterTheFolderSync", "pause-at-folder", false, 0, true},
};

class Batch : public ::testing::TestWithParam<BatchStop> {};

TEST_P(Batch, SaysEachLineOnlyOnceItsLogIsOnTheDiskAndLeavesEveryLogWhole) {
  const BatchStop& c = GetParam();
  ScratchFolder folder;
  ScratchFolder output;
  const std::vector<std::string> names = WriteBatch(folder.path(), 4);
  const Tree before = Snapshot(folder.path());
  Tree repaired = before;
  for (unsigned i = 0; i < names.size(); ++i)
    repaired[fs::path(names[i]).filename().string()].content = RepairedBytes(BatchDives(i));

  Rendezvous rendezvous;
  const fs::path stdoutFile = output / "out";
  testlog::WriteFile(stdoutFile, "");
  // A memory of repairs that has its store already: a first repair's memory syncs the
  // folders it makes, before the logs' folder.
  ScratchFolder memory;
  fs::create_directory(memory / "weather-fix");
  fs::permissions(memory / "weather-fix", fs::perms::owner_all);
  testlog::WriteFile(memory / "weather-fix" / "remembered-dives", "");
  testlog::ProgramOptions options{
      .stdoutTo = stdoutFile, .memory = memory.path(), .deadline = Deadline};
  const std::string faults = std::string(c.pause) + (c.namedTemporary ? ",no-unnamed-files" : "");
  options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, faults.c_str());
  options.environment.push_back(rendezvous.Environment());
  std::vector<std::string> args = {"--in-place"};
  args.insert(args.end(), names.begin(), names.end());
  const testlog::StartedProgram program = testlog::StartProgram(CliArguments(args, false), options);
  const bool paused = rendezvous.AwaitPause(program.pid);
  std::string saidAtThePause;
  std::size_t ownFilesAtThePause = 0;
  Tree atThePause;
  if (paused) {
    saidAtThePause = StandardOutputSoFar(stdoutFile);
    for (const std::string& entry : testlog::FolderEntries(folder.path()))
      ownFilesAtThePause += entry.starts_with(".weather-fix-");
    atThePause = Snapshot(folder.path());
    for (auto it = atThePause.begin(); it != atThePause.end();)
      it = it->first.starts_with(".weather-fix-") ? atThePause.erase(it) : std::next(it);
  }
  std::optional<std::string> actFailed;
  if (paused && c.signal != 0 && ::kill(program.pid, c.signal) != 0) actFailed = "kill failed";
  if (paused && c.signal == 0) rendezvous.Resume();
  const ProgramRun run = testlog::FinishProgram(program);

  ASSERT_TRUE(paused) << "the program never reached the pause: status " << run.status << "\n"
                      << run.err;
  EXPECT_FALSE(actFailed.has_value()) << *actFailed;
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(saidAtThePause, "") << "lines said before their logs were on the disk";
  EXPECT_EQ(atThePause, c.logsNew ? repaired : before);
  // Every log's new file was written before the first of them was synced.
  if (c.namedTemporary && !c.logsNew) {
    EXPECT_EQ(ownFilesAtThePause, names.size());
  }
  if (c.signal != 0) {
    EXPECT_EQ(run.signal, c.signal) << "status " << run.status << "\n" << run.err;
  } else {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(OneLineEach(StandardOutputSoFar(stdoutFile), names));
  }
  EXPECT_EQ(Snapshot(folder.path()), c.logsNew ? repaired : before);
}

INSTANTIATE_TEST_SUITE_P(Faults, Batch, ::testing::ValuesIn(BatchStops),
                         [](const ::testing::TestParamInfo<BatchStop>& info) {
                           return std::string(info.param.name);
                         });

// Another program saves over one log of the batch while the batch syncs: that log's save is
// refused (its line says so, the reason follows on standard error) and the other program's
// save kept; the others are repaired, and the exit status is the failure's.
TEST(Batch, AFailureOfOneLogIsThatLogsAlone) {
  ScratchFolder folder;
  const std::vector<std::string> names = WriteBatch(folder.path(), 3);
  Rendezvous rendezvous;
  testlog::ProgramOptions options{.deadline = Deadline};
  options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, "pause-sync");
  options.environment.push_back(rendezvous.Environment());
  const testlog::StartedProgram program = testlog::StartProgram(
      CliArguments({"--in-place", names[0], names[1], names[2]}, false), options);
  const bool paused = rendezvous.AwaitPause(program.pid);
  const std::string otherSave = OtherVersion(LargeDives());
  if (paused) testlog::WriteFile(names[1], otherSave);
  if (paused) rendezvous.Resume();
  const ProgramRun run = testlog::FinishProgram(program);

  ASSERT_TRUE(paused) << "the program never reached the pause: status " << run.status;
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.err, testlog::cli::OfLog(names[1], WriteFailureText + ChangedTarget + "\n"));
  EXPECT_TRUE(OneLineEach(run.out, names, names[1]));
  EXPECT_SAME_BYTES(testlog::ReadFile(names[0]), RepairedBytes(BatchDives(0)));
  EXPECT_SAME_BYTES(testlog::ReadFile(names[1]), otherSave);
  EXPECT_SAME_BYTES(testlog::ReadFile(names[2]), RepairedBytes(BatchDives(2)));
  EXPECT_EQ(testlog::FolderEntries(folder.path()).size(), 3u);
}

// A group's files are synced from several threads at once: the one sync that fails is its
// log's alone, which stays as it was and says so, and every other log is repaired.
TEST(Batch, ASyncThatFailsIsThatLogsAlone) {
  ScratchFolder folder;
  const std::vector<std::string> names = WriteBatch(folder.path(), 12);
  std::vector<std::string> args = {"--in-place"};
  args.insert(args.end(), names.begin(), names.end());
  const ProgramRun run = RunProgram(args, false, std::nullopt, "a-sync-fails");

  EXPECT_EQ(run.status, 3) << run.err;
  std::vector<std::string> unchanged;
  for (unsigned i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string bytes = testlog::ReadFile(names[i]);
    if (bytes == LogBytes(BatchDives(i))) {
      unchanged.push_back(names[i]);
    } else {
      EXPECT_SAME_BYTES(bytes, RepairedBytes(BatchDives(i)));
    }
  }
  ASSERT_EQ(unchanged.size(), 1u) << run.out;
  EXPECT_TRUE(OneLineEach(run.out, names, unchanged[0]));
  EXPECT_EQ(run.err,
            testlog::cli::OfLog(unchanged[0], WriteFailureText + std::strerror(EIO) + "\n"));
  EXPECT_EQ(testlog::FolderEntries(folder.path()).size(), names.size());
}

// Folders that cannot be synced: each log of them gets the warning and exit status 5 that
// one log gets, though each folder is synced once for all of its logs.
TEST(Batch, AFolderThatCannotBeSyncedIsSaidOfEachOfItsLogs) {
  ScratchFolder first;
  ScratchFolder second;
  std::vector<std::string> names = WriteBatch(first.path(), 2);
  const std::vector<std::string> more = WriteBatch(second.path(), 1, 2);
  names.insert(names.begin() + 1, more.begin(), more.end());
  std::vector<std::string> args = {"--in-place"};
  args.insert(args.end(), names.begin(), names.end());
  const ProgramRun run = RunProgram(args, false, std::nullopt, "folder-sync");

  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_TRUE(OneLineEach(run.out, names));
  std::string warnings;
  for (const std::string& name : names)
    warnings += "weather-fix-cli: " + name +
                ": oprava nemusi byt na disku, slozku nelze synchronizovat (" + std::strerror(EIO) +
                "); overte: weather-fix-cli --dry-run " + name + "\n";
  EXPECT_EQ(run.err, warnings);
  EXPECT_SAME_BYTES(testlog::ReadFile(names[0]), RepairedBytes(BatchDives(0)));
  EXPECT_SAME_BYTES(testlog::ReadFile(names[1]), RepairedBytes(BatchDives(2)));
  EXPECT_SAME_BYTES(testlog::ReadFile(names[2]), RepairedBytes(BatchDives(1)));
}

struct TightLimit {
  const char* name;
  int openFiles;  // ulimit -n
  unsigned logs;
  bool backup;
  bool done;  // every log repaired; else every log refused, as it was
};

void PrintTo(const TightLimit& c, std::ostream* os) { *os << c.name; }

// Many more logs than a group could hold at the limit on open files: the groups are made
// smaller, and every log is repaired (with --backup: every backup made, one log's older
// NAME~ replaced). Below what one log needs, every log is refused as one log is, with the
// system's reason, and nothing changes.
const TightLimit TightLimits[] = {
    {"ManyLogsAtALowLimit", 48, 150, false, true},
    {"ManyLogsWithBackupsAtALowLimit", 48, 150, true, true},
    {"TooFewForOneLog", 7, 3, false, false},
};

class BatchLimit : public ::testing::TestWithParam<TightLimit> {};

TEST_P(BatchLimit, RepairsEveryLogOrRefusesEachCleanly) {
  const TightLimit& c = GetParam();
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is missing";
  ScratchFolder folder;
  const std::vector<std::string> names = WriteBatch(folder.path(), c.logs);
  if (c.backup) testlog::WriteFile(names[0] + "~", "an older backup");
  const Tree before = Snapshot(folder.path());
  std::vector<std::string> args = {
      "/bin/bash", "-c", "ulimit -n " + std::to_string(c.openFiles) + "; exec \"$0\" \"$@\"",
      WEATHER_FIX_CLI, "--in-place"};
  if (c.backup) args.push_back("--backup");
  args.insert(args.end(), names.begin(), names.end());
  const ProgramRun run = testlog::RunProgram(args, {.deadline = Deadline});

  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  if (!c.done) {
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(run.err.ends_with(std::string(std::strerror(EMFILE)) + "\n")) << run.err;
    EXPECT_EQ(Snapshot(folder.path()), before);
    return;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(OneLineEach(run.out, names));
  Tree expected = before;
  for (unsigned i = 0; i < names.size(); ++i) {
    const std::string leaf = fs::path(names[i]).filename().string();
    expected[leaf].content = RepairedBytes(BatchDives(i));
    if (c.backup) expected[leaf + "~"] = before.at(leaf);  // the log as it was
  }
  EXPECT_EQ(Snapshot(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, BatchLimit, ::testing::ValuesIn(TightLimits),
                         [](const ::testing::TestParamInfo<TightLimit>& info) {
                           return std::string(info.param.name);
                         });

// --- every call failing in turn -----------------------------------------------------------

struct Sweep {
  const char* name;
  bool intoAnother;    // the first log repaired into "out.LOG", an older log; else in place
  unsigned logs;       // in place: how many logs in one call
  bool backup;         // --backup, the first log with an older backup
  const char* faults;  // the file system besides: no links, no unnamed files
};

void PrintTo(const Sweep& c, std::ostream* os) { *os << c.name; }

const Sweep Sweeps[] = {
    {"OneLogInPlace", false, 1, false, ""},
    {"OneLogIntoAnother", true, 1, false, ""},
    {"TwoLogsWithBackups", false, 2, true, ""},
    {"TwoLogsWithBackupCopiesAndNamedFiles", false, 2, true, "no-hard-links,no-unnamed-files,"},
};

class FailingCalls : public ::testing::TestWithParam<Sweep> {};

// In the manner of SQLite's I/O-error tests: one repair, in which the Nth write, sync, second
// name or rename fails with EIO, for N from 1 until the calls run out (the fault library's
// fail-nth, the memory of repairs' calls counted with the log's). However far it got, each
// run ends with every log whole, old or new (new only where the status says so), every
// backup whole (as it was, or the old log), and no other file in the folder; a rename of a
// file not synced since it was written is refused meanwhile (renames-synced), so that a sync
// left out fails the run that fails nothing.
TEST_P(FailingCalls, LeaveEveryLogAndBackupWhole) {
  const Sweep& c = GetParam();
  ScratchFolder markers;
  const fs::path failed = markers / "failed";
  std::string runs;
  for (const char* call : {"write", "sync", "link", "rename"}) {
    for (unsigned nth = 1;; ++nth) {
      const std::string at = std::string(call) + " " + std::to_string(nth);
      SCOPED_TRACE(at);
      ASSERT_LT(nth, 200u) << "the calls never ran out";
      ScratchFolder folder;
      std::vector<std::string> names = WriteBatch(folder.path(), c.logs);
      std::vector<std::string> args;
      if (c.intoAnother) {
        args = {names[0], (folder / "out.LOG").string()};
        testlog::WriteFile(args[1], LogBytes(BatchDives(7)));
      } else {
        args = {"--in-place"};
        if (c.backup) args.push_back("--backup");
        args.insert(args.end(), names.begin(), names.end());
      }
      if (c.backup) testlog::WriteFile(names[0] + "~", "an older backup");
      const Tree before = Snapshot(folder.path());
      // What each log's repair writes: its new form, and with --backup its old one as NAME~.
      Tree repaired = before;
      const std::vector<std::string> targets =
          c.intoAnother ? std::vector<std::string>{"out.LOG"} : [&] {
            std::vector<std::string> leaves;
            for (const std::string& name : names) leaves.push_back(fs::path(name).filename());
            return leaves;
          }();
      for (unsigned i = 0; i < targets.size(); ++i) {
        repaired[targets[i]].content = RepairedBytes(BatchDives(i));
        if (c.backup) repaired[targets[i] + "~"] = before.at(targets[i]);
      }
      fs::remove(failed);
      testlog::ProgramOptions options{.deadline = Deadline};
      const std::string faults = std::string(c.faults) + "renames-synced,fail-nth";
      options.environment = testlog::WithFaults(FILE_SYSTEM_FAULTS, faults.c_str());
      options.environment.push_back("WEATHER_FIX_FAIL_AT=" + at);
      options.environment.push_back("WEATHER_FIX_FAILED=" + failed.string());
      const ProgramRun run = testlog::RunProgram(CliArguments(args, false), options);
      ASSERT_FALSE(run.timedOut);
      ASSERT_EQ(run.signal, 0) << run.err;
      const Tree after = Snapshot(folder.path());
      if (!fs::exists(failed)) {
        // Nothing failed: the repair as without the fault library, and the next call.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(after, repaired);
        runs += at + " ran out; ";
        break;
      }
      bool allNew = true;
      for (const auto& [leaf, entry] : after) {
        SCOPED_TRACE(leaf);
        ASSERT_EQ(repaired.count(leaf), 1u) << "a file of the program's own left behind";
        const bool isNew = entry == repaired.at(leaf);
        const bool isOld = before.count(leaf) != 0 && entry == before.at(leaf);
        EXPECT_TRUE(isOld || isNew) << "neither old nor new";
        if (leaf.ends_with('~')) continue;
        allNew = allNew && isNew;
        // A log in its new form has its backup beside it.
        if (c.backup && isNew) {
          EXPECT_EQ(after.count(leaf + "~") != 0 ? after.at(leaf + "~") : Entry{},
                    repaired.at(leaf + "~"));
        }
      }
      for (const auto& [leaf, entry] : before)
        EXPECT_EQ(after.count(leaf), 1u) << leaf << " is gone";
      // The status says whether each log is new: 0, or 5 with the folder not synced, when
      // every one is; 3 when one is not.
      if (allNew) {
        EXPECT_TRUE(run.status == 0 || run.status == 5) << run.status << "\n" << run.err;
      } else {
        EXPECT_EQ(run.status, 3) << run.err;
      }
    }
  }
  std::printf("[  NOTE    ] %s\n", runs.c_str());
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingCalls, ::testing::ValuesIn(Sweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
