// The whole program under real file-system faults: each case builds its fault in a scratch
// folder on the real file system, runs the real weather-fix-cli on it and checks the exit
// status, both output streams, and every entry of the folder afterwards (bytes, kind and
// permission bits), so a changed source, a damaged target or a stray temporary file fails.
//
// Root passes permission checks that stop every other user, so when the tests run as root
// (as they do in CI) the faults made of permissions run the program as the user nobody,
// through setpriv, in a folder that belongs to nobody. The others run as whoever runs the
// tests.
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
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

// One entry of a folder as a test compares it: its kind, its permission bits, and its
// bytes (a file) or where it points (a link).
struct Entry {
  char kind;  // 'f' file, 'd' folder, 'l' symbolic link
  unsigned mode;
  std::string content;
  bool operator==(const Entry&) const = default;
};

// A short form for failure messages: the logs are too long to print.
void PrintTo(const Entry& e, std::ostream* os) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : e.content) hash = (hash ^ c) * 1099511628211ull;
  *os << e.kind << " mode " << std::oct << e.mode << std::dec << ", " << e.content.size()
      << " bytes, hash " << std::hex << hash << std::dec;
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
    if (S_ISLNK(st.st_mode)) tree[name] = {'l', 0, fs::read_symlink(item.path()).string()};
    else if (S_ISDIR(st.st_mode)) tree[name] = {'d', mode, ""};
    else tree[name] = {'f', mode, ReadAnyway(item.path(), mode)};
  }
  return tree;
}

// --- running the program -----------------------------------------------------------------

using testlog::ProgramRun;

// Runs weather-fix-cli, as nobody when `asNobody`, with file writes capped at `sizeLimit`
// bytes when given.
ProgramRun RunProgram(const std::vector<std::string>& names, bool asNobody,
                      std::optional<rlim_t> sizeLimit) {
  std::vector<std::string> args;
  if (asNobody) {
    const Account nobody = Nobody();
    args = {*SetprivProgram(), "--reuid=" + std::to_string(nobody.uid),
            "--regid=" + std::to_string(nobody.gid), "--clear-groups", "--"};
  }
  args.push_back(WEATHER_FIX_CLI);
  args.insert(args.end(), names.begin(), names.end());
  return testlog::RunProgram(std::move(args), {.fileSizeLimit = sizeLimit});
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
  const char* source;  // the program's two names, relative to the folder
  const char* target;
  std::optional<testlog::DiskCap> sizeLimit;
  int status;
  const char* err;
  // The file a successful repair writes (through a link, if the target is one); nullptr
  // when the case must leave every entry exactly as it was.
  const char* written;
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

// name, root hides it, source log, fault, source, target, size cap, status, stderr, written
const FaultCase FixedFaultCases[] = {
    // Root may create files in any folder and read any file: these run as nobody.
    {"TargetFolderWithoutWritePermission", true, SmallDives, LockedFolder,
     "source.LOG", "locked/target.LOG", std::nullopt, 3, WriteFailure, nullptr},
    {"WritableTargetInFolderWithoutWritePermission", true, SmallDives,
     WritableTargetInLockedFolder, "source.LOG", "locked/target.LOG", std::nullopt, 3, WriteFailure,
     nullptr},
    {"SourceWithoutReadPermission", true, SmallDives, UnreadableSource,
     "source.LOG", "target.LOG", std::nullopt, 2, ReadFailure, nullptr},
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

TEST_P(ProgramFault, EndsWithItsOutcomeAndLeavesTheFolderAsItShould) {
  const FaultCase& c = GetParam();
  const bool asNobody = c.rootHides && RunningAsRoot();
  if (asNobody && !SetprivProgram())
    GTEST_SKIP() << "running as root, and setpriv is missing to run the program as a user";

  ScratchFolder folder;
  const std::string log = LogBytes(c.log());
  testlog::WriteFile(folder / "source.LOG", log);
  c.arrange(folder);
  if (asNobody) GiveTo(folder, Nobody());
  const Tree before = Snapshot(folder.path());

  const ProgramRun run =
      RunProgram({(folder / c.source).string(), (folder / c.target).string()}, asNobody,
                 c.sizeLimit ? std::optional(c.sizeLimit->For(log.size())) : std::nullopt);

  ASSERT_EQ(run.signal, 0) << "the program was killed by signal " << run.signal;
  ASSERT_NE(run.status, 127) << "the program could not be started"
                             << (asNobody ? " as nobody" : "") << ": " << WEATHER_FIX_CLI;
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  if (c.status == 0) {
    EXPECT_TRUE(run.out.ends_with("Hotovo\n")) << run.out;
  } else {
    EXPECT_EQ(run.out, "");
  }

  // Every entry as before, apart from the one file a successful repair rewrites, which
  // keeps its permission bits.
  Tree expected = before;
  if (c.written != nullptr) expected.at(c.written).content = RepairedBytes(c.log());
  EXPECT_EQ(Snapshot(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramFault, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
