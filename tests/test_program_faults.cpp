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
std::string RepairedBytes(std::vector<ponor> dives) {
  for (ponor& d : dives) {
    if (d.weather == 2) d.weather = 3;
    else if (d.weather == 3) d.weather = 2;
  }
  return LogBytes(dives);
}

const std::vector<ponor>& SmallDives() {
  static const std::vector<ponor> dives = Dives(7, 40);
  return dives;
}
// Larger than one write block of the file services, so a full disk can strike between
// blocks as well as inside the first or the last one.
const std::vector<ponor>& LargeDives() {
  static const std::vector<ponor> dives = Dives(800, 1500);
  return dives;
}

// --- the folder --------------------------------------------------------------------------

// A fresh folder in /tmp (reachable by every user) or, when not root, the usual temporary
// folder. Everything in it is given back its permissions and removed when it goes.
class FaultFolder {
 public:
  FaultFolder() {
    const fs::path base = RunningAsRoot() ? fs::path("/tmp") : fs::temp_directory_path();
    std::string pattern = (base / "weather-fix-faults-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~FaultFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink())
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  FaultFolder(const FaultFolder&) = delete;
  FaultFolder& operator=(const FaultFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  // Hands the folder and everything in it to `account`, links included, modes unchanged.
  void GiveTo(const Account& account) const {
    Own(path_, account);
    for (const auto& entry : fs::recursive_directory_iterator(path_)) Own(entry.path(), account);
  }

 private:
  static void Own(const fs::path& name, const Account& account) {
    if (::lchown(name.c_str(), account.uid, account.gid) != 0)
      throw std::runtime_error("cannot hand over " + name.string());
  }

  fs::path path_;
};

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

// A cap on the size of any file the program writes, absolute or relative to the log's size.
struct SizeLimit {
  bool set = false;
  bool fromLogSize = false;
  long long bytes = 0;
  std::optional<rlim_t> For(std::size_t logSize) const {
    if (!set) return std::nullopt;
    return static_cast<rlim_t>(fromLogSize ? static_cast<long long>(logSize) + bytes : bytes);
  }
};
constexpr SizeLimit NoLimit{};
constexpr SizeLimit Cap(long long bytes) { return {true, false, bytes}; }
constexpr SizeLimit CapAtLogSize(long long plus) { return {true, true, plus}; }

struct FaultCase {
  const char* name;
  // True when root's permissions would let the program through: run it as nobody then.
  bool rootHides;
  // The dives of "source.LOG", which the test writes before anything else.
  const std::vector<ponor>& (*log)();
  // Makes the fault in the folder.
  void (*arrange)(const FaultFolder& folder);
  const char* source;  // the program's two names, relative to the folder
  const char* target;
  SizeLimit sizeLimit;
  int status;
  const char* err;
  // The file a successful repair writes (through a link, if the target is one); nullptr
  // when the case must leave every entry exactly as it was.
  const char* written;
};

void SetMode(const fs::path& name, mode_t mode) {
  if (::chmod(name.c_str(), mode) != 0) throw std::runtime_error("chmod " + name.string());
}

void Nothing(const FaultFolder&) {}

void LockedFolder(const FaultFolder& folder) {
  fs::create_directory(folder / "locked");
  SetMode(folder / "locked", 0555);
}

// A target the user may write, in a folder where no file can be made beside it: the only
// way to succeed would be to write over the log in place, which a failure could leave half
// written.
void WritableTargetInLockedFolder(const FaultFolder& folder) {
  fs::create_directory(folder / "locked");
  testlog::WriteFile(folder / "locked/target.LOG", LogBytes({SampleDive(70, 30)}));
  SetMode(folder / "locked/target.LOG", 0666);
  SetMode(folder / "locked", 0555);
}

void ReadOnlyTarget(const FaultFolder& folder) {
  testlog::WriteFile(folder / "target.LOG", LogBytes({SampleDive(71, 30)}));
  SetMode(folder / "target.LOG", 0444);
}

void FolderAsTarget(const FaultFolder& folder) {
  fs::create_directory(folder / "target.LOG");
  testlog::WriteFile(folder / "target.LOG/kept.txt", "not a log");
}

void FolderAsSource(const FaultFolder& folder) {
  fs::create_directory(folder / "folder.LOG");
  testlog::WriteFile(folder / "folder.LOG/kept.LOG", LogBytes(SmallDives()));
}

void UnreadableSource(const FaultFolder& folder) { SetMode(folder / "source.LOG", 0200); }

// The target is a link into another folder, to a file with its own permission bits.
void LinkAsTarget(const FaultFolder& folder) {
  fs::create_directory(folder / "data");
  testlog::WriteFile(folder / "data/real.LOG", LogBytes({SampleDive(72, 30)}));
  SetMode(folder / "data/real.LOG", 0640);
  fs::create_symlink("data/real.LOG", folder / "link.LOG");
}

constexpr long long Block = 1 << 20;  // the file services' write block

// name, root hides it, source log, fault, source, target, size cap, status, stderr, written
const FaultCase FaultCases[] = {
    // Root may create files in any folder and read any file: these run as nobody.
    {"TargetFolderWithoutWritePermission", true, SmallDives, LockedFolder,
     "source.LOG", "locked/target.LOG", NoLimit, 3, WriteFailure, nullptr},
    {"WritableTargetInFolderWithoutWritePermission", true, SmallDives,
     WritableTargetInLockedFolder, "source.LOG", "locked/target.LOG", NoLimit, 3, WriteFailure,
     nullptr},
    {"SourceWithoutReadPermission", true, SmallDives, UnreadableSource,
     "source.LOG", "target.LOG", NoLimit, 2, ReadFailure, nullptr},
    // Root may also replace a read-only file; the program refuses it for root too (the
    // command-line tests show that), here for the user who owns it.
    {"ReadOnlyTarget", true, SmallDives, ReadOnlyTarget,
     "source.LOG", "target.LOG", NoLimit, 3, WriteFailure, nullptr},
    // Nothing that root could pass: these run as whoever runs the tests.
    {"TargetIsAFolder", false, SmallDives, FolderAsTarget,
     "source.LOG", "target.LOG", NoLimit, 3, WriteFailure, nullptr},
    // Not a file that can be opened: the program is told that no such file exists.
    {"SourceIsAFolder", false, SmallDives, FolderAsSource,
     "folder.LOG", "target.LOG", NoLimit, 2, NoSource, nullptr},
    // A full disk in the middle of an in-place repair: before the first byte, inside the
    // first block, just after it, inside the second, and at the last byte. The cap binds
    // root as well.
    {"FullDiskInPlace_NoRoom", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", Cap(0), 3, WriteFailure, nullptr},
    {"FullDiskInPlace_OnePage", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", Cap(4096), 3, WriteFailure, nullptr},
    {"FullDiskInPlace_OneBlock", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", Cap(Block), 3, WriteFailure, nullptr},
    {"FullDiskInPlace_InsideTheSecondBlock", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", Cap(Block + 777), 3, WriteFailure, nullptr},
    {"FullDiskInPlace_AllButTheLastByte", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", CapAtLogSize(-1), 3, WriteFailure, nullptr},
    // The same cap with room for exactly the log: the faults above come from the cap alone.
    {"InPlaceWithExactlyEnoughRoom", false, LargeDives, Nothing,
     "source.LOG", "source.LOG", CapAtLogSize(0), 0, "", "source.LOG"},
    {"SymbolicLinkAsTarget", false, SmallDives, LinkAsTarget,
     "source.LOG", "link.LOG", NoLimit, 0, "", "data/real.LOG"},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ProgramFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ProgramFault, EndsWithItsOutcomeAndLeavesTheFolderAsItShould) {
  const FaultCase& c = GetParam();
  const bool asNobody = c.rootHides && RunningAsRoot();
  if (asNobody && !SetprivProgram())
    GTEST_SKIP() << "running as root, and setpriv is missing to run the program as a user";

  FaultFolder folder;
  const std::string log = LogBytes(c.log());
  testlog::WriteFile(folder / "source.LOG", log);
  c.arrange(folder);
  if (asNobody) folder.GiveTo(Nobody());
  const Tree before = Snapshot(folder.path());

  const ProgramRun run =
      RunProgram({(folder / c.source).string(), (folder / c.target).string()}, asNobody,
                 c.sizeLimit.For(log.size()));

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

INSTANTIATE_TEST_SUITE_P(Faults, ProgramFault, ::testing::ValuesIn(FaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
