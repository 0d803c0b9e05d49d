// Loads that fail: what is shown, the reason noted, what is returned, and what stays loaded
// afterwards.
#include <gtest/gtest.h>

#include <optional>

#include "dive_log/dive_ring.h"
#include "platform/file_services.h"
#include "support/damaged_logs.h"
#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/recorders.h"

namespace {

using testlog::LogBytes;
using testlog::SampleDive;
using testlog::ShownMessage;

class LoadFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testlog::WriteFile(earlier, LogBytes({SampleDive(1), SampleDive(2)}));
    ASSERT_TRUE(LoadLog(earlier));
    seams.Clear();
  }
  void TearDown() override { ReleaseLog(); }

  testlog::ScratchFolder folder;
  testlog::SeamRecorder seams;
  std::filesystem::path earlier = folder / "earlier.LOG";
};

struct FailureCase {
  const char* name;
  std::string bytes;  // what the source holds, if it is created
  bool create;        // false: no file of the source's name exists
  bool messageShown;
  bool earlierStaysLoaded;
  const char* reason;  // the reason given back for the front ends; "" when none is given
};

// A missing file, and every damaged log: the message and the reason, and what stays loaded.
TEST_F(LoadFailureTest, EachFailureRow) {
  std::vector<FailureCase> cases = {{"no such file", "", false, false, true, ""}};
  for (const testlog::DamagedLog& log : testlog::DamagedLogs())
    cases.push_back({log.name, log.bytes, true, true, false, log.reason});
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadLog(earlier));
    seams.Clear();
    const auto source = folder / "source.LOG";
    std::filesystem::remove(source);
    if (c.create) testlog::WriteFile(source, c.bytes);

    std::string reason;
    EXPECT_FALSE(LoadLog(source, &reason));
    EXPECT_EQ(reason, c.reason);
    if (c.messageShown) {
      EXPECT_EQ(seams.messages, (std::vector<ShownMessage>{{ReadErrorText, hkError}}));
      EXPECT_EQ(seams.cursors,
                (std::vector{platform::ScreenCursor::Hourglass, platform::ScreenCursor::Default}));
    } else {
      EXPECT_TRUE(seams.messages.empty());
      EXPECT_TRUE(seams.cursors.empty()) << "the cursor is not touched";
    }
    EXPECT_EQ(LogLoaded, c.earlierStaysLoaded);
    const auto target = folder / "target.LOG";
    EXPECT_EQ(SaveLog(target), c.earlierStaysLoaded);
    if (c.earlierStaysLoaded) {
      EXPECT_SAME_BYTES(testlog::ReadFile(target), testlog::ReadFile(earlier));
    } else {
      EXPECT_FALSE(std::filesystem::exists(target)) << "a save after a failed load writes nothing";
      EXPECT_TRUE(DiveRing.empty());
    }
    std::filesystem::remove(target);
  }
}

TEST_F(LoadFailureTest, SaveWithoutAnyLoadDoesNothing) {
  ReleaseLog();
  seams.Clear();
  EXPECT_FALSE(SaveLog(folder / "never.LOG"));
  EXPECT_FALSE(std::filesystem::exists(folder / "never.LOG"));
  EXPECT_TRUE(seams.messages.empty());
  EXPECT_TRUE(seams.cursors.empty());
}

// Every cut of a small log before the end of its last record fails cleanly; the cut that
// only drops the closing byte still loads.
TEST_F(LoadFailureTest, TruncatedAtEveryOffset) {
  const std::string full = LogBytes({SampleDive(3, 30), SampleDive(4, 0)});
  const auto source = folder / "cut.LOG";
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    testlog::WriteFile(source, full.substr(0, cut));
    seams.Clear();
    const bool loads = cut == full.size() - 1;
    EXPECT_EQ(LoadLog(source), loads);
    EXPECT_EQ(LogLoaded, loads);
    EXPECT_EQ(seams.messages.size(), loads ? 0u : 1u);
    if (!loads) {
      EXPECT_TRUE(DiveRing.empty());
    }
  }
}

}  // namespace
