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
#include <sys/inotify.h>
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

#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testlog::LogBytes;
using testlog::SampleDive;

// What the program writes to standard error, UTF-8.
constexpr const char* ReadFailure =
    "Chyba: Chyba p\u0159i \u010dten\u00ed dat\nNelze otevrit puvodni soubor\n";
constexpr const char* NoSource = "Nelze otevrit puvodni soubor\n";
constexpr const char* WriteFailure =
    "Chyba: Chyba p\u0159i z\u00e1pisu dat\nNelze zapsat opraveny soubor\n";

// The messages of a run are exactly `messages`, then at most one line that names the file
// and says why ("weather-fix-cli: out.LOG: No space left on device") where one may follow:
// after a failure, or a warning after a repair that stands.
::testing::AssertionResult MessagesThenAtMostAReason(const std::string& err,
                                                     const std::string& messages, bool mayAddLine) {
  if (!err.starts_with(messages))
    return ::testing::AssertionFailure() << "standard error is\n" << err << "instead of\n" << messages;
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

// Larger than every buffer the writer has ever held (eight blocks of 1 MiB once), so that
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
    if (S_ISLNK(st.st_mode)) entry = {'l', 0, fs::read_symlink(item.path()).string(), st.st_uid, st.st_gid};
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

struct FaultCase {
  const char* name;
  // True when root's permissions would let the program through: run it as nobody then.
  bool rootHides;
  // The dives of "source.LOG", which the test writes before anything else.
  const std::vector<ponor>& (*log)();
  // Makes the fault in the folder.
  void (*arrange)(const ScratchFolder& folder);
  // The program's two names, relative to the folder (an absolute one stays as it is); with
  // a mode option, the source alone and target nullptr.
  const char* source;
  const char* target;
  std::optional<testlog::DiskCap> sizeLimit;
  int status;
  const char* err;
  // The file a successful repair writes (through a link, if the target is one), existing
  // or new; nullptr when the case must leave every entry exactly as it was.
  const char* written;
  const char* option = nullptr;  // --dry-run or --list, put before the source
  const char* faults = nullptr;  // injectable faults turned on in the program
  // An entry that stays root's when the folder is handed to nobody: another user's file.
  const char* othersFile = nullptr;
};

void SetMode(const fs::path& name, mode_t mode) {
  if (::chmod(name.c_str(), mode) != 0) throw std::runtime_error("chmod " + name.string());
}

void Nothing(const ScratchFolder&) {}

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

// name, root hides it, source log, fault, source, target, size cap, status, stderr, written,
// mode option, injected faults
const FaultCase FixedFaultCases[] = {
    // Root may create files in any folder and read any file: these run as nobody.
    {"TargetFolderWithoutWritePermission", true, SmallDives, LockedFolder,
     "source.LOG", "locked/target.LOG", std::nullopt, 3, WriteFailure, nullptr},
    {"WritableTargetInFolderWithoutWritePermission", true, SmallDives,
     WritableTargetInLockedFolder, "source.LOG", "locked/target.LOG", std::nullopt, 3, WriteFailure,
     nullptr},
    {"SourceWithoutReadPermission", true, SmallDives, UnreadableSource,
     "source.LOG", "target.LOG", std::nullopt, 2, ReadFailure, nullptr},
    {"TargetOfAnotherUser", true, SmallDives, OthersTarget,
     "source.LOG", "others.LOG", std::nullopt, 3, WriteFailure, nullptr, nullptr, nullptr,
     "others.LOG"},
    // Root may also replace a read-only file; the program refuses it for root too (the
    // command-line tests show that), here for the user who owns it.
    {"ReadOnlyTarget", true, SmallDives, ReadOnlyTarget,
     "source.LOG", "target.LOG", std::nullopt, 3, WriteFailure, nullptr},
    // Nothing that root could pass: these run as whoever runs the tests.
    {"TargetIsAFolder", false, SmallDives, FolderAsTarget,
     "source.LOG", "target.LOG", std::nullopt, 3, WriteFailure, nullptr},
    // Not a file that can be opened: the program is told that no such file exists.
    {"SourceIsAFolder", false, SmallDives, FolderAsSource,
     "folder.LOG", "target.LOG", std::nullopt, 2, NoSource, nullptr},
    // The same cap with room for exactly the log: the faults above come from the cap alone.
    {"InPlaceWithExactlyEnoughRoom", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", testlog::DiskCap{"", 0, true}, 0, "", "source.LOG"},
    {"SymbolicLinkAsTarget", false, SmallDives, LinkAsTarget,
     "source.LOG", "link.LOG", std::nullopt, 0, "", "data/real.LOG"},

    // The rules hold for the file finally replaced, however many links lead to it, for root
    // too: its mode and owner are kept, and it is refused when read-only. One link more than
    // the system follows, or a loop, is a failure with every link as it was.
    {"TargetBehindFortyLinks", false, SmallDives, LinkChain<40, 0640>,
     "source.LOG", "chain.LOG", std::nullopt, 0, "", "data/real.LOG"},
    {"ReadOnlyTargetBehindFortyLinks", false, SmallDives, LinkChain<40, 0444>,
     "source.LOG", "chain.LOG", std::nullopt, 3, WriteFailure, nullptr},
    {"TargetBehindFortyOneLinks", false, SmallDives, LinkChain<41, 0640>,
     "source.LOG", "chain.LOG", std::nullopt, 3, WriteFailure, nullptr},
    {"ReadOnlyTargetBehindFortyOneLinks", false, SmallDives, LinkChain<41, 0444>,
     "source.LOG", "chain.LOG", std::nullopt, 3, WriteFailure, nullptr},
    {"TargetIsALoopOfLinks", false, SmallDives, LoopOfLinks,
     "source.LOG", "A.LOG", std::nullopt, 3, WriteFailure, nullptr},
    {"TargetIsALinkToAPipe", false, SmallDives, LinkToAPipe,
     "source.LOG", "pipe.LOG", std::nullopt, 3, WriteFailure, nullptr},

    // A source that gives no log ends at once, in every mode that reads one; it never waits
    // for a writer or a typist.
    {"SourceIsAPipeWithoutWriter", false, SmallDives, PipeWithoutWriter,
     "pipe.LOG", "target.LOG", std::nullopt, 2, ReadFailure, nullptr},
    {"DryRunOfAPipeWithoutWriter", false, SmallDives, PipeWithoutWriter,
     "pipe.LOG", nullptr, std::nullopt, 2, ReadFailure, nullptr, "--dry-run"},
    {"ListingOfAPipeWithoutWriter", false, SmallDives, PipeWithoutWriter,
     "pipe.LOG", nullptr, std::nullopt, 2, ReadFailure, nullptr, "--list"},
    {"SourceIsAnEmptyDevice", false, SmallDives, Nothing,
     "/dev/null", "target.LOG", std::nullopt, 2, ReadFailure, nullptr},
    {"SourceIsASilentTerminal", false, SmallDives, SilentTerminal,
     "tty.LOG", "target.LOG", std::nullopt, 2, ReadFailure, nullptr},

    // Names as long as the file system allows, and names that are bytes, not UTF-8: the
    // temporary file's name fits beside any of them.
    {"InPlaceWith249ByteName", false, LargeDives, SourceNamed249,
     Name249.c_str(), Name249.c_str(), std::nullopt, 0, "", Name249.c_str()},
    {"InPlaceWith255ByteName", false, LargeDives, SourceNamed255,
     Name255.c_str(), Name255.c_str(), std::nullopt, 0, "", Name255.c_str()},
    {"Replacing255ByteName", false, SmallDives, OldLogNamed255,
     "source.LOG", Name255.c_str(), std::nullopt, 0, "", Name255.c_str()},
    {"NewFileWith255ByteName", false, SmallDives, Nothing,
     "source.LOG", Name255.c_str(), std::nullopt, 0, "", Name255.c_str()},
    {"InPlaceWithWindows1250Name", false, SmallDives, SourceNamedInCp1250,
     Cp1250Name.c_str(), Cp1250Name.c_str(), std::nullopt, 0, "", Cp1250Name.c_str()},
    {"NewFileWithWindows1250Name", false, SmallDives, Nothing,
     "source.LOG", Cp1250Name.c_str(), std::nullopt, 0, "", Cp1250Name.c_str()},

    // Once the new file is in place the repair is done: a folder that cannot be synced
    // after that is at most a warning, never a failure that would make the user repeat the
    // repair (and swap the codes back).
    {"FolderCannotBeSyncedAfterTheRename", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", std::nullopt, 0, "", "source.LOG", nullptr, "folder-sync"},
    // Before the new file takes the log's name it must be on the disk: when it cannot be
    // synced, the log stays as it was, never a named log that a power cut could empty.
    {"NewFileCannotBeSynced", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", std::nullopt, 3, WriteFailure, nullptr, nullptr, "file-sync"},

    // Every byte of a log far larger than the writer's buffers arrives, in order, also when
    // each write waits for a slow disk.
    {"InPlaceLargerThanTheWritersBuffers", false, HugeDives, Nothing,
     "source.LOG", "source.LOG", std::nullopt, 0, "", "source.LOG"},
    {"InPlaceOnASlowDisk", false, HugeDives, Nothing,
     "source.LOG", "source.LOG", std::nullopt, 0, "", "source.LOG", nullptr, "slow-writes"},
};

// The cases above, and a full disk at each of the points where one can strike in the middle
// of an in-place repair; the cap binds root as well.
std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases(std::begin(FixedFaultCases), std::end(FixedFaultCases));
  static std::vector<std::string> names;
  names.reserve(std::size(testlog::FullDiskCaps));
  for (const testlog::DiskCap& cap : testlog::FullDiskCaps) {
    names.push_back(std::string("FullDiskInPlace_") + cap.name);
    cases.push_back({names.back().c_str(), false, LargeDives, Nothing, "source.LOG",
                     "source.LOG", cap, 3, WriteFailure, nullptr});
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
  const ProgramRun run =
      RunProgram(names, asNobody,
                 c.sizeLimit ? std::optional(c.sizeLimit->For(log.size())) : std::nullopt, c.faults);

  ASSERT_FALSE(run.timedOut) << "the program was still running after " << Deadline.count() << " s";
  ASSERT_EQ(run.signal, 0) << "the program was killed by signal " << run.signal;
  ASSERT_NE(run.status, 127) << "the program could not be started"
                             << (asNobody ? " as nobody" : "") << ": " << WEATHER_FIX_CLI;
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(MessagesThenAtMostAReason(run.err, c.err, c.status != 0 || c.faults != nullptr));
  if (c.status == 0) {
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
      expected[c.written] = Entry{'f', 0666u & ~CurrentUmask(), RepairedBytes(c.log()),
                                  ::geteuid(), ::getegid()};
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
    args = {"/bin/bash", "-c", "exec \"$0\" <(cat \"$1\") \"$2\"", WEATHER_FIX_CLI,
            (folder / "source.LOG").string(), target};
  }
  const ProgramRun run = testlog::RunProgram(args, options);
  if (pipe[0] >= 0) ::close(pipe[0]);

  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.ends_with("Hotovo\n")) << run.out;
  EXPECT_SAME_BYTES(testlog::ReadFile(target), RepairedBytes(SmallDives()));
  EXPECT_EQ(testlog::FolderEntries(folder.path()), (std::vector<std::string>{"source.LOG", "target.LOG"}));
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
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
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

// --- signals during a save ---------------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal;
  // Where files cannot be made without a name (reproduced by hiding /proc, through which a
  // file made without a name gets one), so the new content has a name in the folder while
  // it is written.
  bool namedTemporary;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalDuringSave : public ::testing::TestWithParam<SignalCase> {};

// Waits until an event of `mask` arrives from the inotify descriptor, for `name` when
// given; false when none came within the deadline.
bool AwaitEvent(int watch, std::uint32_t mask, const char* name) {
  const auto deadline = std::chrono::steady_clock::now() + Deadline;
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & mask) && (name == nullptr || (event->len > 0 && std::strcmp(event->name, name) == 0)))
        return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

// The program is interrupted in the middle of an in-place repair: it ends with the signal's
// usual status, and the folder holds exactly what it held before, the source untouched and
// no temporary file. The save is known to have begun when the source has been read and
// closed, or, where the new file has a name, when that name appears.
TEST_P(SignalDuringSave, LeavesTheFolderAsItWasAndEndsWithTheSignal) {
  const SignalCase& c = GetParam();
  if (c.namedTemporary && !testlog::CanHideProc())
    GTEST_SKIP() << "hiding /proc needs root and a private mount namespace";

  ScratchFolder folder;
  static const std::string log = LogBytes(HugeDives());
  testlog::WriteFile(folder / "source.LOG", log);
  const Tree before = Snapshot(folder.path());

  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE | IN_CLOSE_NOWRITE), 0);
  const testlog::StartedProgram program = testlog::StartProgram(
      CliArguments({"source.LOG", "source.LOG"}, false),
      {.folder = folder.path(), .withoutProc = c.namedTemporary, .deadline = Deadline});
  const bool saving = c.namedTemporary ? AwaitEvent(watch, IN_CREATE, nullptr)
                                       : AwaitEvent(watch, IN_CLOSE_NOWRITE, "source.LOG");
  ::kill(program.pid, c.signal);
  const ProgramRun run = testlog::FinishProgram(program);
  ::close(watch);

  ASSERT_TRUE(saving) << "the save never began; status " << run.status << ", " << run.err;
  EXPECT_EQ(run.signal, c.signal) << "the program ended with status " << run.status
                                  << " before the signal could interrupt the save";
  EXPECT_EQ(Snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalDuringSave,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, false},
                                           SignalCase{"Terminate", SIGTERM, false},
                                           SignalCase{"HangUp", SIGHUP, false},
                                           SignalCase{"InterruptWithNamedTemporary", SIGINT, true},
                                           SignalCase{"TerminateWithNamedTemporary", SIGTERM, true},
                                           SignalCase{"HangUpWithNamedTemporary", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
