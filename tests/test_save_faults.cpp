// Saving under real faults: a full disk, a read-only target, a folder as target, a missing
// folder, a loop of links, a new file that cannot be synced, a folder that cannot be synced.
// A failed save leaves every file as it was and nothing stray beside it, and says why.
// Backups of replaced files, and the writer's and reader's blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "dive_log/dive_ring.h"
#include "platform/file_services.h"
#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/recorders.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testlog::LogBytes;
using testlog::SampleDive;
using testlog::ShownMessage;

std::vector<ponor> SomeDives(unsigned count) {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < count; ++i) dives.push_back(SampleDive(i, 1500));
  return dives;
}

mode_t ModeOf(const fs::path& name) {
  struct stat st {};
  EXPECT_EQ(::stat(name.c_str(), &st), 0);
  return st.st_mode & 07777;
}

class SaveFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testlog::WriteFile(source, LogBytes(SomeDives(800)));
    ASSERT_TRUE(LoadLog(source));
    saved = LogBytes(SomeDives(800));  // what a save writes: the source is already standard
    seams.Clear();
  }
  void TearDown() override { ReleaseLog(); }

  void ExpectWriteFailureShown() {
    EXPECT_EQ(seams.messages, (std::vector<ShownMessage>{{WriteErrorText, hkError}}));
    EXPECT_EQ(seams.cursors,
              (std::vector{platform::ScreenCursor::Hourglass, platform::ScreenCursor::Default}));
  }

  testlog::ScratchFolder folder;
  testlog::SeamRecorder seams;
  fs::path source = folder / "source.LOG";
  std::string saved;
};

// A disk that fills up in the middle of an in-place repair: a child process whose file size
// limit is far below the log's size saves over its own source.
TEST_F(SaveFaultTest, FullDiskDuringInPlaceSaveKeepsTheSource) {
  const auto before = testlog::FolderEntries(folder.path());
  const std::string sourceBytes = testlog::ReadFile(source);
  ASSERT_GT(sourceBytes.size(), 1u << 20) << "the log must span several write blocks";

  for (const testlog::DiskCap& cap : testlog::FullDiskCaps) {
    SCOPED_TRACE(cap.name);
    const rlim_t limit = cap.For(sourceBytes.size());
    const auto wrong = testlog::InChildWithFileSizeCap(limit, [&] {
      seams.Clear();
      std::string reason;
      const bool ok = SaveLog(source, &reason);
      const bool told = seams.messages == std::vector<ShownMessage>{{WriteErrorText, hkError}};
      // The reason is the system's: the cap makes the write fail with EFBIG.
      return !ok && told && reason == std::strerror(EFBIG) && LogLoaded;
    });
    EXPECT_FALSE(wrong) << *wrong << ": the save must fail and say so, and why";
    EXPECT_SAME_BYTES(testlog::ReadFile(source), sourceBytes);
    EXPECT_EQ(testlog::FolderEntries(folder.path()), before);
  }
  // The log is still loaded and saves once the disk has room.
  EXPECT_TRUE(SaveLog(source));
  EXPECT_SAME_BYTES(testlog::ReadFile(source), saved);
}

// Turns injectable faults (support/file_system_faults.cpp, linked into this test) on while
// it lives.
class Faults {
 public:
  explicit Faults(const char* faults) { ::setenv("WEATHER_FIX_FAULTS", faults, 1); }
  ~Faults() { ::unsetenv("WEATHER_FIX_FAULTS"); }
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;
};

// Every target that cannot be written: the save fails with the message, the cursor steps
// and the reason a user reads, the log stays loaded, and every file is as it was.
TEST_F(SaveFaultTest, TargetsThatCannotBeWrittenSayWhy) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& folder)> make;  // the obstacle; gives the name
    std::string reason;
    const char* faults = nullptr;  // injected while saving
  };
  const std::vector<Case> cases = {
      {"read-only file",
       [](const fs::path& f) {
         testlog::WriteFile(f / "ro.LOG", "keep me");
         fs::permissions(f / "ro.LOG", fs::perms::owner_read | fs::perms::group_read);
         return f / "ro.LOG";
       },
       "read-only file"},
      {"a named pipe",
       [](const fs::path& f) {
         EXPECT_EQ(::mkfifo((f / "pipe.LOG").c_str(), 0644), 0);
         return f / "pipe.LOG";
       },
       "not a regular file"},
      {"a folder",
       [](const fs::path& f) {
         fs::create_directory(f / "dir.LOG");
         testlog::WriteFile(f / "dir.LOG" / "inside", "x");
         return f / "dir.LOG";
       },
       std::strerror(EISDIR)},
      {"a name in a missing folder", [](const fs::path& f) { return f / "missing" / "t.LOG"; },
       std::strerror(ENOENT)},
      {"a loop of links",
       [](const fs::path& f) {
         fs::create_symlink("b.LOG", f / "a.LOG");
         fs::create_symlink("a.LOG", f / "b.LOG");
         return f / "a.LOG";
       },
       std::strerror(ELOOP)},
      {"an empty name", [](const fs::path&) { return fs::path(); }, "no file name"},
      // The new content must be on the disk before it takes the old one's name: a sync that
      // fails leaves the old log, never a named log a power cut could empty.
      {"the new file cannot be synced",
       [](const fs::path& f) {
         testlog::WriteFile(f / "old.LOG", "old log");
         return f / "old.LOG";
       },
       std::strerror(EIO), "file-sync"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = c.make(folder.path());
    const auto before = testlog::FolderEntries(folder.path());
    std::error_code loop;  // a loop of links is neither a file nor a folder
    const bool isFile = fs::is_regular_file(target, loop);
    const bool isFolder = fs::is_directory(target, loop);
    const std::string targetBefore = isFile ? testlog::ReadFile(target) : std::string();
    seams.Clear();

    std::string reason;
    bool saved = true;
    {
      std::optional<Faults> faults;
      if (c.faults != nullptr) faults.emplace(c.faults);
      saved = SaveLog(target, &reason);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(reason, c.reason);
    ExpectWriteFailureShown();
    EXPECT_TRUE(LogLoaded) << "a failed save keeps the log";
    EXPECT_EQ(testlog::FolderEntries(folder.path()), before);
    if (isFile) {
      EXPECT_SAME_BYTES(testlog::ReadFile(target), targetBefore);
    }
    if (isFolder) {
      EXPECT_EQ(testlog::FolderEntries(target), (std::vector<std::string>{"inside"}));
    }
  }
}

TEST_F(SaveFaultTest, TooLongTextFailsTheSave) {
  FirstDive->next->dive.textD = std::string(256, 'x');
  const auto target = folder / "long.LOG";
  EXPECT_FALSE(SaveLog(target));
  ExpectWriteFailureShown();
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(SaveFaultTest, ReplacingKeepsPermissionBits) {
  const auto target = folder / "shared.LOG";
  testlog::WriteFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(SaveLog(target));
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_SAME_BYTES(testlog::ReadFile(target), saved);
}

// Root repairing a user's log must not hand the file over to root.
TEST_F(SaveFaultTest, ReplacingKeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can create a file for another owner";
  const auto target = folder / "users.LOG";
  testlog::WriteFile(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::set_gid |
                              fs::perms::group_read);
  ASSERT_TRUE(SaveLog(target));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 02640u) << "bits that a change of owner clears come back";
}

TEST_F(SaveFaultTest, NewFileGetsTheUsualPermissions) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const auto target = folder / "new.LOG";
  ASSERT_TRUE(SaveLog(target));
  EXPECT_EQ(ModeOf(target), 0666u & ~mask);
}

// Where files cannot be made without a name (vfat, exFAT, network shares), the new content
// has a name while it is written: until it takes over the log's permissions at the commit,
// its owner alone may read it, whatever the umask would let a new file be.
TEST_F(SaveFaultTest, ANamedNewFileIsItsOwnersAloneWhileItIsWritten) {
  const auto target = folder / "private.LOG";
  testlog::WriteFile(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  const mode_t mask = ::umask(022);
  std::vector<unsigned> modes;
  {
    Faults faults("no-unnamed-files");
    platform::FileWriter writer(target);
    writer.WriteBytes(saved.data(), saved.size());
    for (const std::string& entry : testlog::FolderEntries(folder.path()))
      if (entry.starts_with(".weather-fix-")) modes.push_back(ModeOf(folder / entry));
    writer.Commit();
  }
  ::umask(mask);
  EXPECT_EQ(modes, std::vector<unsigned>{0600}) << "the modes of the new files while written";
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_SAME_BYTES(testlog::ReadFile(target), saved);
}

TEST_F(SaveFaultTest, SymbolicLinkIsWrittenThrough) {
  fs::create_directory(folder / "real");
  const auto real = folder / "real" / "log.LOG";
  testlog::WriteFile(real, "old");
  const auto link = folder / "link.LOG";
  fs::create_symlink(real, link);
  ASSERT_TRUE(SaveLog(link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), real);
  EXPECT_SAME_BYTES(testlog::ReadFile(real), saved);
  EXPECT_EQ(testlog::FolderEntries(folder / "real"), (std::vector<std::string>{"log.LOG"}));
}

TEST_F(SaveFaultTest, ReadOnlySourceLoadsAndSameFileIsReplaced) {
  const auto other = folder / "other.LOG";
  testlog::WriteFile(other, LogBytes({SampleDive(77)}, {.headerMark = 5, .diveMark = 6}));
  fs::permissions(other, fs::perms::owner_read);
  EXPECT_TRUE(LoadLog(other));
  EXPECT_EQ(FirstDive->dive.diveNumber, SampleDive(77).diveNumber);

  // In place: the loaded file is closed, so saving to it replaces it.
  ASSERT_TRUE(LoadLog(source));
  ASSERT_TRUE(SaveLog(source));
  EXPECT_SAME_BYTES(testlog::ReadFile(source), saved);
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"other.LOG", "source.LOG"}));
}

// --- what went wrong after a save stood ------------------------------------------------

// Writes `bytes` to `name` through the file services: the failure's reason, or the
// warning of a save that stands.
struct SaveResult {
  std::optional<std::string> failure;
  std::optional<std::string> warning;
  std::vector<std::string> notes;
};
SaveResult SaveBytes(const fs::path& name, std::string_view bytes,
                     platform::Backup backup = platform::Backup::None) {
  std::optional<platform::FileWriter> file;
  try {
    file.emplace(name, backup);
    file->WriteBytes(bytes.data(), bytes.size());
    const auto warning = file->Commit();
    return {std::nullopt, warning, file->Notes()};
  } catch (const platform::FileError& failure) {
    return {failure.what(), std::nullopt, file ? file->Notes() : std::vector<std::string>{}};
  }
}

// After the rename the save is done: a folder that cannot be synced then is a warning with
// the system's reason, given once, and the new file is in place.
TEST_F(SaveFaultTest, FolderThatCannotBeSyncedAfterTheRenameIsAWarning) {
  const auto target = folder / "synced.LOG";
  testlog::WriteFile(target, "old");
  SaveResult result;
  {
    Faults faults("folder-sync");
    result = SaveBytes(target, saved);
  }
  EXPECT_FALSE(result.failure.has_value()) << *result.failure;
  EXPECT_EQ(result.warning, std::optional<std::string>(std::strerror(EIO)));
  EXPECT_SAME_BYTES(testlog::ReadFile(target), saved);

  result = SaveBytes(target, saved);
  EXPECT_FALSE(result.failure.has_value()) << *result.failure;
  EXPECT_FALSE(result.warning.has_value()) << "a folder that syncs gives no warning";
}

// A working folder whose path is longer than the system takes in one name: saving by a
// relative name works, and the folder is synced without a warning.
TEST_F(SaveFaultTest, SavingInAFolderDeeperThanTheLongestPath) {
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(back, 0);
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  const std::string step(200, 'd');
  std::size_t depth = folder.path().native().size();
  while (depth <= PATH_MAX) {
    ASSERT_EQ(::mkdir(step.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(step.c_str()), 0);
    depth += step.size() + 1;
  }
  const SaveResult result = SaveBytes("deep.LOG", saved);
  const std::string written = testlog::ReadFile("deep.LOG");
  const auto entries = testlog::FolderEntries(".");
  ASSERT_EQ(::fchdir(back), 0);
  ::close(back);

  EXPECT_FALSE(result.failure.has_value()) << *result.failure;
  EXPECT_FALSE(result.warning.has_value()) << *result.warning;
  EXPECT_SAME_BYTES(written, saved);
  EXPECT_EQ(entries, std::vector<std::string>{"deep.LOG"});
}

// --- what tells that a file changed ------------------------------------------------------

// A source changed after it was read is refused, one row for each thing the system shows of
// a file's state: each row changes only what its faults let the system show, so that leaving
// any one out of the comparison lets its row through. Before the change, the same faults
// refuse nothing.
TEST_F(SaveFaultTest, EveryFieldOfTheFileStateTellsAChange) {
  auto rewrite = [](const fs::path& name) {  // as `dd conv=notrunc`: the size kept
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "OTHER", 5, 4), 5);
    ::close(fd);
  };
  auto timesOf = [](const fs::path& name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0);
    return std::array<timespec, 2>{st.st_atim, st.st_mtim};
  };
  struct Case {
    const char* field;
    const char* faults;  // what hides the other fields
    std::function<void(const fs::path&)> change;
  };
  const std::vector<Case> cases = {
      {"the size", "frozen-times",
       [](const fs::path& name) {
         const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "x", 1), 1);
         ::close(fd);
       }},
      // The content rewritten and its time set a second later: with no change time shown,
      // only the modification time tells.
      {"the modification time", "no-change-time",
       [&](const fs::path& name) {
         auto times = timesOf(name);
         rewrite(name);
         times[1].tv_sec += 1;
         ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times.data(), 0), 0);
       }},
      // As `touch -r` or `rsync -t --inplace` after a rewrite: the size and the modification
      // time as they were; only the change time tells.
      {"the change time", "",
       [&](const fs::path& name) {
         const auto times = timesOf(name);
         rewrite(name);
         ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times.data(), 0), 0);
       }},
      // Another file renamed over the name: the same size and times, another file.
      {"the identity", "frozen-times",
       [](const fs::path& name) {
         testlog::WriteFile(name.string() + ".new", testlog::ReadFile(name));
         fs::rename(name.string() + ".new", name);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    testlog::WriteFile(source, LogBytes(SomeDives(3)));
    Faults faults(c.faults);
    // The source as a repair reads it, and the file a save replaces.
    platform::FileReader reader(source);
    while (!reader.NextBlock().empty()) {
    }
    const fs::path target = folder / "target.LOG";
    testlog::WriteFile(target, "the old target");
    platform::FileWriter writer(target);
    writer.WriteBytes(saved.data(), saved.size());
    EXPECT_NO_THROW(reader.CheckUnchanged()) << "nothing changed yet";
    c.change(source);
    if (c.field != std::string("the identity")) {
      EXPECT_THROW(reader.CheckUnchanged(), platform::SourceChanged);
    }
    c.change(target);
    try {
      writer.Commit();
      ADD_FAILURE() << "the target's change was not seen";
    } catch (const platform::FileError& failure) {
      EXPECT_STREQ(failure.what(), platform::ChangedMeanwhile);
    }
    EXPECT_NE(testlog::ReadFile(target), saved);
  }
}

// --- what only the rename would meet ------------------------------------------------

std::map<std::string, std::string> Contents(const fs::path& root);

// Runs `body` in a child process, as the user nobody where `asNobody`, with room for at
// most `descriptors` more open files where given; what it returns comes back ("?" for a
// child that ended without a word).
std::string InChild(bool asNobody, std::optional<rlim_t> descriptors,
                    const std::function<std::string()>& body) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string result;
    if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      result = "cannot become nobody";
    // The sanitizers check a virtual call the first time they meet it through a pipe of
    // their own, which a tight limit would refuse: met once here, before the limit.
    const platform::FileError warm("warm");
    const std::runtime_error& asRuntime = warm;
    const std::exception& asException = warm;
    result = std::string(warm.what()) + asRuntime.what() + asException.what();
    result.clear();
    const int lowest = ::dup(0);  // the first free descriptor
    ::close(lowest);
    const rlim_t most = static_cast<rlim_t>(lowest) + descriptors.value_or(0);
    const rlimit limit{most, most};
    if (result.empty() && descriptors && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
      result = "cannot limit the descriptors";
    if (result.empty()) result = body();
    (void)!::write(pipe[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string result;
  char block[256];
  for (ssize_t got; (got = ::read(pipe[0], block, sizeof block)) > 0;) result.append(block, got);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "(killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  return result.empty() ? "?" + std::to_string(WEXITSTATUS(status)) : result;
}

// The reason the writer's construction gives, or what went wrong past it.
std::string ConstructionRefuses(const fs::path& target, platform::Backup backup) {
  try {
    platform::FileWriter writer(target, backup);
    return "not refused at the start";
  } catch (const platform::FileError& failure) {
    return failure.what();
  }
}

// Sets or clears an inode flag (chattr +a, +i) on a file or folder; false where the file
// system has none or this process may not.
bool SetFlag(const fs::path& name, unsigned flag, bool on) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | static_cast<int>(flag)) : (flags & ~static_cast<int>(flag));
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return done;
}

// What lets a log be written but not renamed over, or its temporary file not removed: the
// save is refused before anything is written, with the reason the rename would give, and
// the folder is as it was. Each needs root to arrange; without it, or where the file system
// cannot show it, the row says so and is left out.
TEST_F(SaveFaultTest, WhatOnlyTheRenameWouldMeetIsRefusedFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make these folders and files";
  struct Case {
    const char* name;
    // Makes the obstacle in the folder and gives the target; false when it cannot.
    std::function<bool(const fs::path& folder, fs::path& target)> arrange;
    std::function<void(const fs::path& folder, const fs::path& target)> undo;
    int error;
    bool asNobody = false;
  };
  const std::vector<Case> cases = {
      {"an append-only folder",
       [](const fs::path& f, fs::path& t) {
         t = f / "t.LOG";
         testlog::WriteFile(t, "old");
         return SetFlag(f, FS_APPEND_FL, true);
       },
       [](const fs::path& f, const fs::path&) { SetFlag(f, FS_APPEND_FL, false); }, EPERM},
      {"an append-only target",
       [](const fs::path& f, fs::path& t) {
         t = f / "t.LOG";
         testlog::WriteFile(t, "old");
         return SetFlag(t, FS_APPEND_FL, true);
       },
       [](const fs::path&, const fs::path& t) { SetFlag(t, FS_APPEND_FL, false); }, EPERM},
      {"an immutable target",
       [](const fs::path& f, fs::path& t) {
         t = f / "t.LOG";
         testlog::WriteFile(t, "old");
         return SetFlag(t, FS_IMMUTABLE_FL, true);
       },
       [](const fs::path&, const fs::path& t) { SetFlag(t, FS_IMMUTABLE_FL, false); }, EPERM},
      // A shared folder such as /tmp: another user's log that we may write, not replace.
      {"a sticky folder with another user's log",
       [](const fs::path& f, fs::path& t) {
         t = f / "t.LOG";
         testlog::WriteFile(t, "old");
         return ::chmod(f.c_str(), 01777) == 0 && ::chmod(t.c_str(), 0666) == 0 &&
                ::chmod(f.parent_path().c_str(), 0755) == 0;
       },
       [](const fs::path& f, const fs::path&) { ::chmod(f.c_str(), 0700); }, EPERM, true},
      {"a bind-mounted target",
       [](const fs::path& f, fs::path& t) {
         t = f / "t.LOG";
         testlog::WriteFile(t, "old");
         testlog::WriteFile(f.parent_path() / "mounted.LOG", "mounted");
         return ::mount((f.parent_path() / "mounted.LOG").c_str(), t.c_str(), nullptr, MS_BIND,
                        nullptr) == 0;
       },
       [](const fs::path&, const fs::path& t) { ::umount2(t.c_str(), MNT_DETACH); }, EBUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    fs::path target;
    if (!c.arrange(shared, target)) {
      c.undo(shared, target);
      fs::remove_all(shared);
      std::printf("[  NOTE    ] %s: cannot be made here, left out\n", c.name);
      continue;
    }
    const auto before = Contents(shared);
    for (const platform::Backup backup : {platform::Backup::None, platform::Backup::Keep}) {
      const std::string reason =
          c.asNobody
              ? InChild(true, std::nullopt, [&] { return ConstructionRefuses(target, backup); })
              : ConstructionRefuses(target, backup);
      EXPECT_EQ(reason, std::strerror(c.error));
      EXPECT_EQ(Contents(shared), before);
    }
    c.undo(shared, target);
    fs::remove_all(shared);
  }
}

// Whatever the limit on open files, a save fails before the log is written or not at all:
// a repair with and without a backup, in place and into another log, the backup made as a
// second name or as a copy, under limits from the descriptors open already to a few past
// what it needs.
TEST_F(SaveFaultTest, ALimitOnOpenFilesIsMetBeforeTheLogIsWritten) {
  const fs::path other = folder / "other.LOG";
  for (const char* faults : {"", "no-hard-links", "no-backup"}) {
    const platform::Backup backup =
        faults == std::string("no-backup") ? platform::Backup::None : platform::Backup::Keep;
    for (const fs::path& target : {source, other}) {
      SCOPED_TRACE(std::string(faults) + " into " + target.filename().string());
      Faults on(faults);
      std::string outcomes;  // a letter a limit: Reader refused, Writer refused, Saved
      for (int extra = 1; extra <= 10; ++extra) {
        testlog::WriteFile(source, "old log, made of no dives at all");
        testlog::WriteFile(other, "another log");
        fs::remove(fs::path(target.string() + "~"));
        outcomes += InChild(false, static_cast<rlim_t>(extra), [&]() -> std::string {
          std::optional<platform::FileReader> reader;
          try {
            reader.emplace(source);
          } catch (const platform::FileError&) {
            return "R";
          }
          std::optional<platform::FileWriter> writer;
          try {
            writer.emplace(target, backup, &*reader);
          } catch (const platform::FileError&) {
            return "W";
          }
          try {
            writer->WriteBytes(saved.data(), saved.size());
            writer->Commit();
            return "S";
          } catch (const platform::FileError& failure) {
            return std::string(" failed after the writing: ") + failure.what() + " ";
          }
        });
      }
      EXPECT_EQ(outcomes.find("failed"), std::string::npos) << outcomes;
      EXPECT_NE(outcomes.find('W'), std::string::npos) << outcomes << ": never refused up front";
      EXPECT_TRUE(outcomes.ends_with('S')) << outcomes << ": never saved";
    }
  }
}

// Where the file system's times cannot tell (FAT and exFAT keep whole or even seconds, and
// a change time that is the modification time), another program's save of the same size,
// with its times put back or within the same second, is caught by the content of the source
// and of the target, read once more before the backup and before the rename: a changed
// source into another file is a read failure, a changed target (in place: the source) the
// target's change. A failed repair makes no backup and leaves an older one as it was. On
// real exFAT and FAT images where this process can mount them (root, FUSE, a loop device),
// and everywhere on a file system the fault library makes look so.
TEST_F(SaveFaultTest, WhereTimesCannotTellTheContentIsCompared) {
  struct Place {
    const char* name;
    const char* mount;   // shell commands that mount $IMAGE on $DIR, or nullptr
    const char* faults;  // what makes the scratch folder look like one, or nullptr
  };
  const std::vector<Place> places = {
      {"an exFAT image",
       "mkfs.exfat \"$IMAGE\" && L=$(losetup -f --show \"$IMAGE\") && echo \"$L\" >\"$IMAGE.loop\""
       " && mount.exfat-fuse \"$L\" \"$DIR\"",
       nullptr},
      {"a FAT image", "mkfs.vfat \"$IMAGE\" && fusefat -o rw+ \"$IMAGE\" \"$DIR\"", nullptr},
      {"a file system that looks like FAT", nullptr, "coarse-file-system"},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const fs::path dir = folder / "mounted", image = folder / "image";
    fs::create_directory(dir);
    if (place.mount != nullptr) {
      const std::string script = "IMAGE='" + image.string() + "' DIR='" + dir.string() +
                                 "'; truncate -s 16M \"$IMAGE\" && { " + place.mount +
                                 "; } >/dev/null 2>&1";
      struct statfs mounted {};
      if (::geteuid() != 0 || std::system(script.c_str()) != 0 ||
          ::statfs(dir.c_str(), &mounted) != 0 || mounted.f_type != 0x65735546) {
        std::printf(
            "[  NOTE    ] %s cannot be mounted here (root, FUSE and a loop device are"
            " needed): left out\n",
            place.name);
        (void)!std::system(("umount '" + dir.string() + "' 2>/dev/null").c_str());
        fs::remove_all(dir);
        continue;
      }
    }
    std::optional<Faults> faults;
    if (place.faults != nullptr) faults.emplace(place.faults);
    const fs::path log = dir / "SOURCE.LOG", other = dir / "TARGET.LOG";
    const std::string old = LogBytes(SomeDives(3));
    const std::string oldTarget = "the old target", olderBackup = "an older backup";
    enum Backup { NoBackup, NewBackup, OverAnOlderOne };
    struct Case {
      const char* what;
      fs::path target;
      Backup backup;
      std::optional<fs::path> changed;  // the file another program saves over meanwhile
      std::optional<std::string> reason;
    };
    const std::string sourceChanged = platform::SourceChanged().what();
    for (const Case& c : {
             Case{"unchanged, into another file", other, NoBackup, std::nullopt, std::nullopt},
             Case{"unchanged, in place", log, NoBackup, std::nullopt, std::nullopt},
             Case{"unchanged, in place with a backup", log, OverAnOlderOne, std::nullopt,
                  std::nullopt},
             Case{"the source, into another file", other, NoBackup, log, sourceChanged},
             Case{"the target, into another file", other, NoBackup, other,
                  platform::ChangedMeanwhile},
             Case{"the target, into another file with a backup", other, OverAnOlderOne, other,
                  platform::ChangedMeanwhile},
             Case{"in place", log, NoBackup, log, platform::ChangedMeanwhile},
             Case{"in place with a new backup", log, NewBackup, log, platform::ChangedMeanwhile},
             Case{"in place over an older backup", log, OverAnOlderOne, log,
                  platform::ChangedMeanwhile},
         }) {
      SCOPED_TRACE(c.what);
      const fs::path backup = c.target.string() + "~";
      for (const fs::path& name :
           {log, other, fs::path(log.string() + "~"), fs::path(other.string() + "~")})
        fs::remove(name);  // fusefat cannot cut a file
      testlog::WriteFile(log, old);
      testlog::WriteFile(other, oldTarget);
      if (c.backup == OverAnOlderOne) testlog::WriteFile(backup, olderBackup);
      const std::string replaced = testlog::ReadFile(c.target);
      std::optional<std::string> failure;
      try {
        platform::FileReader reader(log);
        while (!reader.NextBlock().empty()) {
        }
        platform::FileWriter writer(
            c.target, c.backup == NoBackup ? platform::Backup::None : platform::Backup::Keep,
            &reader);
        writer.WriteBytes(saved.data(), saved.size());
        if (c.changed) {
          // As `dd conv=notrunc` of other bytes, then `touch -r`: the size and times kept.
          struct stat before {};
          ASSERT_EQ(::stat(c.changed->c_str(), &before), 0);
          const int fd = ::open(c.changed->c_str(), O_WRONLY | O_CLOEXEC);
          ASSERT_GE(fd, 0);
          ASSERT_EQ(::pwrite(fd, "OTHER", 5, 4), 5);
          ::close(fd);
          const timespec times[2] = {before.st_atim, before.st_mtim};
          ASSERT_EQ(::utimensat(AT_FDCWD, c.changed->c_str(), times, 0), 0);
        }
        writer.Commit();
      } catch (const platform::FileError& error) {
        failure = error.what();
      }
      EXPECT_EQ(failure, c.reason);
      if (c.changed) {
        EXPECT_EQ(testlog::ReadFile(*c.changed).substr(4, 5), "OTHER") << "the other save";
        if (*c.changed != c.target) EXPECT_EQ(testlog::ReadFile(c.target), replaced);
        // A failed repair makes no backup, and an older one stays as it was.
        if (c.backup == OverAnOlderOne) {
          EXPECT_EQ(testlog::ReadFile(backup), olderBackup);
        } else {
          EXPECT_FALSE(fs::exists(backup));
        }
      } else {
        EXPECT_SAME_BYTES(testlog::ReadFile(c.target), saved);
        if (c.backup != NoBackup) EXPECT_SAME_BYTES(testlog::ReadFile(backup), replaced);
      }
      EXPECT_EQ(testlog::FolderEntries(dir).size(), 2u + fs::exists(backup))
          << ::testing::PrintToString(testlog::FolderEntries(dir));
    }
    faults.reset();
    if (place.mount != nullptr) {
      EXPECT_EQ(std::system(("umount '" + dir.string() + "'").c_str()), 0);
      if (fs::exists(image.string() + ".loop"))
        (void)!std::system(("losetup -d $(cat '" + image.string() + ".loop')").c_str());
    }
    fs::remove_all(dir);
    fs::remove(image);
    fs::remove(image.string() + ".loop");
  }
}

// --- notes of a repair that goes on ---------------------------------------------------

// A file system that refuses locks: the repair is made, and says it was made without one.
TEST_F(SaveFaultTest, ALockRefusedIsANote) {
  struct Case {
    const char* faults;
    int error;
  };
  for (const Case c : {Case{"no-locks-enolck", ENOLCK}, Case{"no-locks-eopnotsupp", EOPNOTSUPP},
                       Case{"no-locks-enosys", ENOSYS}}) {
    SCOPED_TRACE(c.faults);
    const std::vector<std::string> note{std::string("made without a lock: ") +
                                        std::strerror(c.error)};
    Faults faults(c.faults);
    platform::FileReader reader(source);
    EXPECT_EQ(reader.Notes(), note);
    const fs::path target = folder / "target.LOG";
    testlog::WriteFile(target, "old");
    const SaveResult result = SaveBytes(target, saved);
    EXPECT_FALSE(result.failure.has_value()) << *result.failure;
    EXPECT_EQ(result.notes, note);
    EXPECT_SAME_BYTES(testlog::ReadFile(target), saved);
  }
  platform::FileReader locked(source);
  EXPECT_EQ(locked.Notes(), std::vector<std::string>{}) << "a lock taken is no news";
}

// A log with other names: they keep reaching the old content, and the note counts them.
TEST_F(SaveFaultTest, OtherNamesOfTheFileReplacedAreANote) {
  const fs::path target = folder / "a.LOG";
  testlog::WriteFile(target, "old");
  EXPECT_EQ(SaveBytes(target, saved).notes, std::vector<std::string>{});
  fs::create_hard_link(target, folder / "b.LOG");
  EXPECT_EQ(SaveBytes(target, saved).notes,
            std::vector<std::string>{"the log has 2 names; the other 1 keeps the log as it was"});
  fs::create_hard_link(target, folder / "c.LOG");
  fs::create_hard_link(target, folder / "d.LOG");
  EXPECT_EQ(SaveBytes(target, saved).notes,
            std::vector<std::string>{"the log has 3 names; the other 2 keep the log as it was"});
  EXPECT_SAME_BYTES(testlog::ReadFile(folder / "c.LOG"), saved);
}

// A repair never widens who may read or write a log: its ACL (group bits that are only the
// ACL's mask) and the user's own extended attributes pass to the new file, and to a backup
// made as a copy. Where they cannot be copied, a note says so.
TEST_F(SaveFaultTest, TheAclAndUserAttributesPassToTheNewFile) {
  const fs::path target = folder / "acl.LOG";
  testlog::WriteFile(target, "old");
  if (std::system(
          ("setfacl -m u:nobody:rw,g::---,m::rw '" + target.string() + "' 2>/dev/null").c_str()) !=
      0)
    GTEST_SKIP() << "setfacl is missing, or this file system keeps no ACLs";
  if (::setxattr(target.c_str(), "user.comment", "a dive", 6, 0) != 0)
    GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
  auto aclOf = [](const fs::path& name) {
    std::string text;
    if (FILE* out = ::popen(("getfacl -cp '" + name.string() + "' 2>&1").c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, out) != nullptr) text += line;
      ::pclose(out);
    }
    return text;
  };
  auto commentOf = [](const fs::path& name) {
    char value[64] = {};
    const ssize_t got = ::getxattr(name.c_str(), "user.comment", value, sizeof value);
    return got < 0 ? std::string("none: ") + std::strerror(errno) : std::string(value, got);
  };
  const std::string acl = aclOf(target);
  ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
  for (const char* faults : {"", "no-hard-links"}) {
    SCOPED_TRACE(faults);
    Faults on(faults);
    const SaveResult result = SaveBytes(target, saved, platform::Backup::Keep);
    EXPECT_FALSE(result.failure.has_value()) << *result.failure;
    EXPECT_EQ(result.notes, std::vector<std::string>{});
    for (const fs::path& name : {target, fs::path(target.string() + "~")}) {
      EXPECT_EQ(aclOf(name), acl) << name;
      EXPECT_EQ(commentOf(name), "a dive") << name;
    }
  }
  EXPECT_SAME_BYTES(testlog::ReadFile(target), saved);
  {
    Faults refused("attributes-refused");
    const SaveResult result = SaveBytes(target, saved);
    EXPECT_FALSE(result.failure.has_value()) << *result.failure;
    const std::string why = std::strerror(EPERM);
    std::vector<std::string> notes = result.notes;
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "its ACL could not be copied: " + why,
                         "its extended attribute user.comment could not be copied: " + why}));
  }
}

// A log whose group its repairer is not in: the repaired log cannot keep that group and is
// in the repairer's own, whose members must not gain the old group's access. The group's
// bits are cleared, and a note says so; a backup made as a copy is made the same way.
TEST_F(SaveFaultTest, AGroupThatCannotBeKeptLosesItsAccess) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a log to a group its user is not in";
  const fs::path own = folder / "nobodys";
  fs::create_directory(own);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);  // nobody reaches the folder in it
  ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  const fs::path target = own / "G.LOG", backup = own / "G.LOG~";
  constexpr gid_t OtherGroup = 1;  // daemon: not one of nobody's
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "with a backup copy" : "without a backup");
    fs::remove(backup);
    testlog::WriteFile(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 65534, OtherGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string outcome = InChild(true, std::nullopt, [&]() -> std::string {
      Faults faults(copy ? "no-hard-links" : "");
      const SaveResult result =
          SaveBytes(target, saved, copy ? platform::Backup::Keep : platform::Backup::None);
      if (result.failure) return "failed: " + *result.failure;
      const std::vector<std::string> note = {std::string("its group could not be kept (") +
                                             std::strerror(EPERM) +
                                             "): the repaired log gives its group no access"};
      return result.notes == note ? "saved" : "notes: " + ::testing::PrintToString(result.notes);
    });
    EXPECT_EQ(outcome, "saved");
    EXPECT_SAME_BYTES(testlog::ReadFile(target), saved);
    for (const fs::path& name : copy ? std::vector{target, backup} : std::vector{target}) {
      SCOPED_TRACE(name);
      struct stat st {};
      ASSERT_EQ(::stat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_NE(st.st_gid, OtherGroup) << "nobody cannot give this group";
      EXPECT_EQ(st.st_mode & 07777, 0600u) << "the group's bits cleared";
    }
  }
}

// --- backups -------------------------------------------------------------------------------

// Every entry under a folder: a file's bytes, "<folder>" for a folder, "-> where" for a link.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory()) contents[name] = "<folder>";
    else contents[name] = testlog::ReadFile(entry.path());
  }
  return contents;
}

class BackupTest : public ::testing::Test {
 protected:
  // Writes "new" to `name` through the writer, keeping a backup; the failure, if any.
  static std::optional<std::string> Save(const fs::path& name) {
    return SaveBytes(name, "new", platform::Backup::Keep).failure;
  }

  testlog::ScratchFolder folder;
};

const std::string LongName = std::string(251, 'n') + ".LOG";  // 255 bytes: no room for "~"

TEST_F(BackupTest, TheOldContentIsKeptBesideTheFileReplaced) {
  struct Case {
    const char* name;
    // "<folder>" makes a folder, "-> x" a symbolic link, "=> x" a second name of x
    std::map<std::string, std::string> before;
    const char* saved;
    const char* faults;  // injected while saving, or nullptr
    std::map<std::string, std::string> after;
  };
  const std::vector<Case> cases = {
      {"no backup before",
       {{"t.LOG", "old"}},
       "t.LOG",
       nullptr,
       {{"t.LOG", "new"}, {"t.LOG~", "old"}}},
      {"an existing backup is replaced",
       {{"t.LOG", "old"}, {"t.LOG~", "older"}},
       "t.LOG",
       nullptr,
       {{"t.LOG", "new"}, {"t.LOG~", "old"}}},
      {"through a link, beside the file it reaches",
       {{"data", "<folder>"}, {"data/real.LOG", "old"}, {"link.LOG", "-> data/real.LOG"}},
       "link.LOG",
       nullptr,
       {{"data", "<folder>"},
        {"data/real.LOG", "new"},
        {"data/real.LOG~", "old"},
        {"link.LOG", "-> data/real.LOG"}}},
      {"where files cannot have two names, a copy",
       {{"t.LOG", "old"}, {"t.LOG~", "older"}},
       "t.LOG",
       "no-hard-links",
       {{"t.LOG", "new"}, {"t.LOG~", "old"}}},
      {"a new file has none", {}, "t.LOG", nullptr, {{"t.LOG", "new"}}},
      {"the backup's name is already the old file's",
       {{"t.LOG", "old"}, {"t.LOG~", "=> t.LOG"}},
       "t.LOG",
       nullptr,
       {{"t.LOG", "new"}, {"t.LOG~", "old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testlog::ScratchFolder scratch;
    for (const auto& [name, content] : c.before) {
      if (content == "<folder>") fs::create_directory(scratch / name);
      else if (content.starts_with("-> ")) fs::create_symlink(content.substr(3), scratch / name);
      else if (content.starts_with("=> "))
        fs::create_hard_link(scratch / content.substr(3), scratch / name);
      else testlog::WriteFile(scratch / name, content);
    }
    std::optional<std::string> failure;
    {
      std::optional<Faults> faults;
      if (c.faults != nullptr) faults.emplace(c.faults);
      failure = Save(scratch / c.saved);
    }
    EXPECT_FALSE(failure.has_value()) << *failure;
    EXPECT_EQ(Contents(scratch.path()), c.after);
  }
}

TEST_F(BackupTest, TheBackupKeepsTheOldFilesPermissionBits) {
  for (const char* faults : {"", "no-hard-links"}) {
    SCOPED_TRACE(faults);
    testlog::ScratchFolder scratch;
    testlog::WriteFile(scratch / "t.LOG", "old");
    fs::permissions(scratch / "t.LOG",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
      Faults on(faults);
      ASSERT_FALSE(Save(scratch / "t.LOG").has_value());
    }
    EXPECT_EQ(ModeOf(scratch / "t.LOG~"), 0640u);
    EXPECT_EQ(ModeOf(scratch / "t.LOG"), 0640u);
  }
}

// A backup that cannot be made fails the save before the target is touched: the target,
// an existing backup and the folder are as they were.
TEST_F(BackupTest, ABackupThatCannotBeMadeFailsTheSave) {
  struct Case {
    const char* name;
    std::string target;
    std::function<void(const fs::path& folder)> obstacle;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"the backup's name is a folder", "t.LOG",
       [](const fs::path& f) {
         fs::create_directory(f / "t.LOG~");
         testlog::WriteFile(f / "t.LOG~" / "inside", "kept");
       },
       std::string("no backup t.LOG~ can be made: ") + std::strerror(EISDIR)},
      {"the backup's name is longer than the file system allows", LongName, [](const fs::path&) {},
       "no backup " + LongName + "~ can be made: " + std::strerror(ENAMETOOLONG)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testlog::ScratchFolder scratch;
    testlog::WriteFile(scratch / c.target, "old");
    c.obstacle(scratch.path());
    const auto before = Contents(scratch.path());
    EXPECT_EQ(ConstructionRefuses(scratch / c.target, platform::Backup::Keep), c.reason)
        << "known before anything is written";
    const std::optional<std::string> failure = Save(scratch / c.target);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.reason);
    EXPECT_EQ(Contents(scratch.path()), before);
  }
}

// Another program's save between the save's first check of the target and the backup's
// link: the check after the backup refuses the repair, so that the other save is not kept
// only as NAME~. The save waits at the link (a pause of the fault library) while the test
// plays the other program.
TEST_F(BackupTest, AnotherSaveWhileTheBackupIsMadeIsKept) {
  for (const bool olderBackup : {false, true}) {
    SCOPED_TRACE(olderBackup ? "an older backup replaced" : "no backup before");
    testlog::ScratchFolder scratch, meeting;
    const fs::path target = scratch / "t.LOG";
    testlog::WriteFile(target, "old");
    if (olderBackup) testlog::WriteFile(scratch / "t.LOG~", "older");
    ASSERT_EQ(::mkfifo((meeting / "paused").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((meeting / "resume").c_str(), 0600), 0);
    const int paused = ::open((meeting / "paused").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(paused, 0);
    ::setenv("WEATHER_FIX_PAUSE", meeting.path().c_str(), 1);
    Faults faults("pause-backup");
    SaveResult result;
    std::thread saving([&] { result = SaveBytes(target, "new", platform::Backup::Keep); });
    pollfd ready{paused, POLLIN, 0};
    const bool met = ::poll(&ready, 1, 30000) == 1;
    char byte = 0;
    EXPECT_TRUE(met && ::read(paused, &byte, 1) == 1) << "the save never reached the backup";
    if (met) {
      testlog::WriteFile(target, "another program's save");
      const int resume = ::open((meeting / "resume").c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_EQ(::write(resume, "r", 1), 1);
      ::close(resume);
    }
    saving.join();
    ::close(paused);
    ::unsetenv("WEATHER_FIX_PAUSE");
    EXPECT_EQ(result.failure, std::optional<std::string>(platform::ChangedMeanwhile));
    EXPECT_EQ(testlog::ReadFile(target), "another program's save");
  }
}

// --- blocks --------------------------------------------------------------------------------

// Bytes go out and come back in their order however they are handed over: single bytes,
// small pieces, and pieces larger than a block, which go to the file in blocks.
TEST(FileBlocks, PiecesOfEverySizeKeepTheirOrder) {
  testlog::ScratchFolder scratch;
  const auto name = scratch / "blocks.bin";
  std::string expected;
  auto piece = [&](std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
    expected += bytes;
    return bytes;
  };
  {
    platform::FileWriter file(name);
    file.WriteBytes("\x11", 1);
    expected += '\x11';
    for (const auto& [size, seed] :
         std::vector<std::pair<std::size_t, char>>{{5, 'a'},
                                                   {3 * platform::BufferSize + 17, 'b'},
                                                   {platform::BufferSize - 1, 'c'},
                                                   {2 * platform::BufferSize, 'd'},
                                                   {1, 'e'}}) {
      const std::string bytes = piece(size, seed);
      file.WriteBytes(bytes.data(), bytes.size());
    }
    file.Commit();
  }
  EXPECT_SAME_BYTES(testlog::ReadFile(name), expected);

  // Read back in whole blocks.
  platform::FileReader reader(name);
  std::string read;
  for (auto block = reader.NextBlock(); !block.empty(); block = reader.NextBlock()) {
    EXPECT_LE(block.size(), platform::BufferSize);
    read.append(reinterpret_cast<const char*>(block.data()), block.size());
  }
  EXPECT_SAME_BYTES(read, expected);
  EXPECT_TRUE(reader.NextBlock().empty()) << "nothing after the end";
}

// Room reserved is a hint: more than is written is given back at the commit, and more than
// the file system can give is no failure. The file holds exactly what was written.
TEST(FileBlocks, RoomReservedIsOnlyAHint) {
  struct Case {
    const char* name;
    std::uint64_t reserved;
  };
  for (const Case& c : {Case{"far more than is written", 64 * platform::BufferSize},
                        Case{"more than any disk holds", std::uint64_t{1} << 62}}) {
    SCOPED_TRACE(c.name);
    testlog::ScratchFolder scratch;
    const auto name = scratch / "reserved.bin";
    {
      platform::FileWriter file(name);
      file.Reserve(c.reserved);
      file.WriteBytes("new", 3);
      file.Commit();
    }
    EXPECT_SAME_BYTES(testlog::ReadFile(name), "new");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_LE(st.st_blocks * 512, 64 * 1024) << "the room past the end is given back";
    EXPECT_EQ(testlog::FolderEntries(scratch.path()), std::vector<std::string>{"reserved.bin"});
  }
}

}  // namespace
