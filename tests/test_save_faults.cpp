// Saving under real faults: a full disk, a read-only target, a folder as target, a missing
// folder. A failed save leaves every file as it was and nothing stray beside it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "dive_log/dive_ring.h"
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
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing us
      const rlimit cap{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &cap);
      seams.Clear();
      const bool ok = SaveLog(source);
      const bool told = seams.messages == std::vector<ShownMessage>{{WriteErrorText, hkError}};
      ::_exit(!ok && told && LogLoaded ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail and say so";
    EXPECT_SAME_BYTES(testlog::ReadFile(source), sourceBytes);
    EXPECT_EQ(testlog::FolderEntries(folder.path()), before);
  }
  // The log is still loaded and saves once the disk has room.
  EXPECT_TRUE(SaveLog(source));
  EXPECT_SAME_BYTES(testlog::ReadFile(source), saved);
}

struct BadTarget {
  const char* name;
  std::function<fs::path(const fs::path& folder)> make;  // creates the obstacle, gives the name
};

TEST_F(SaveFaultTest, TargetsThatCannotBeWritten) {
  const std::vector<BadTarget> cases = {
      {"read-only file",
       [](const fs::path& f) {
         testlog::WriteFile(f / "ro.LOG", "keep me");
         fs::permissions(f / "ro.LOG", fs::perms::owner_read | fs::perms::group_read);
         return f / "ro.LOG";
       }},
      {"a folder",
       [](const fs::path& f) {
         fs::create_directory(f / "dir.LOG");
         testlog::WriteFile(f / "dir.LOG" / "inside", "x");
         return f / "dir.LOG";
       }},
      {"a name in a missing folder", [](const fs::path& f) { return f / "missing" / "t.LOG"; }},
      {"an empty name", [](const fs::path&) { return fs::path(); }},
  };
  for (const BadTarget& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = c.make(folder.path());
    const auto before = testlog::FolderEntries(folder.path());
    const std::string targetBefore =
        fs::is_regular_file(target) ? testlog::ReadFile(target) : std::string();
    seams.Clear();

    EXPECT_FALSE(SaveLog(target));
    ExpectWriteFailureShown();
    EXPECT_TRUE(LogLoaded) << "a failed save keeps the log";
    EXPECT_EQ(testlog::FolderEntries(folder.path()), before);
    if (fs::is_regular_file(target)) {
      EXPECT_SAME_BYTES(testlog::ReadFile(target), targetBefore);
    }
    if (fs::is_directory(target)) {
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
  EXPECT_EQ(testlog::FolderEntries(folder.path()), (std::vector<std::string>{"other.LOG", "source.LOG"}));
}

}  // namespace
