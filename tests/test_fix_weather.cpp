// The repair as a whole: which codes change, the bytes of the repaired log, each outcome
// with its messages and cursor steps in order and the files it leaves, the reason noted
// for a failure, and what the streamed repair leaves of the ring, the view and the sink.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <optional>
#include <stdexcept>

#include "app/fix_weather.h"
#include "app/repair_memory.h"
#include "dive_log/dive_ring.h"
#include "platform/file_services.h"
#include "support/log_bytes.h"
#include "support/recorders.h"
#ifndef _WIN32
#include "support/run_program.h"
#endif
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::ScreenCursor;
using testlog::LogBytes;
using testlog::SampleDive;
using testlog::ShownMessage;
using testlog::Step;

const Step Busy = Step::Cursor(ScreenCursor::Hourglass);
const Step Idle = Step::Cursor(ScreenCursor::Default);
const Step ReadError = Step::Message(ReadErrorText);
const Step WriteError = Step::Message(WriteErrorText);

std::vector<ponor> DivesWithWeather(const std::vector<std::uint8_t>& codes) {
  std::vector<ponor> dives;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    dives.push_back(SampleDive(static_cast<unsigned>(i) + 20, static_cast<std::uint16_t>(i * 9)));
    dives.back().weather = codes[i];
  }
  return dives;
}

// Enough dives for several of the file services' blocks, so that reads and writes cut
// records and the target has been written to before the source's end is reached.
std::vector<ponor> ManyDives() {
  std::vector<ponor> dives;
  for (unsigned i = 0; i < 1500; ++i)
    dives.push_back(SampleDive(i, static_cast<std::uint16_t>(ProfileRoom - i % 300)));
  return dives;
}

class FixWeatherTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseLog(); }
  testlog::ScratchFolder folder;
  testlog::SeamRecorder seams;
};

TEST_F(FixWeatherTest, ExchangesCloudyAndFoggyOnly) {
  // Four cloudy and two foggy dives, so that counts told the wrong way round show.
  const std::vector<std::uint8_t> codes = {0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 2, 200, 255, 2};
  const auto dives = DivesWithWeather(codes);
  const auto repaired = testlog::WeatherExchanged(dives);

  const auto source = folder / "source.LOG";
  const auto target = folder / "target.LOG";
  testlog::WriteFile(source, LogBytes(dives, {.headerMark = 7, .diveMark = 9, .tail = "xyz"}));
  std::vector<std::pair<std::string, std::uint8_t>> changes;
  const FixReport report = RepairWeather(
      source, target, {.onChange = [&](const ponorTxt& view, std::uint8_t newWeather) {
        changes.emplace_back(view.diveNumberText, newWeather);
      }});
  EXPECT_EQ(report.outcome, foDone);
  EXPECT_SAME_BYTES(testlog::ReadFile(target), LogBytes(repaired));
  EXPECT_EQ(report.counts.dives, codes.size());
  EXPECT_EQ(report.counts.cloudyToFoggy, 4u);
  EXPECT_EQ(report.counts.foggyToCloudy, 2u);
  // Each changed dive is told once, in file order, with the code it gets.
  std::vector<std::pair<std::string, std::uint8_t>> expectedChanges;
  for (std::size_t i = 0; i < dives.size(); ++i)
    if (repaired[i].weather != dives[i].weather)
      expectedChanges.emplace_back(std::to_string(dives[i].diveNumber), repaired[i].weather);
  EXPECT_EQ(changes, expectedChanges);
  EXPECT_EQ(seams.steps, (std::vector{Busy, Idle, Busy, Idle})) << "a load, then a save";

  // The view of the last dive, as it was loaded, is what the repair leaves behind.
  EXPECT_EQ(CurrentDiveText.weatherCode, 2);
  EXPECT_EQ(CurrentDiveText.diveNumberText, std::to_string(dives.back().diveNumber));

  // Nothing marks a log as repaired: a second repair undoes the first.
  const auto again = folder / "again.LOG";
  EXPECT_EQ(FixWeather(target, again), foDone);
  EXPECT_SAME_BYTES(testlog::ReadFile(again), LogBytes(dives));
}

TEST_F(FixWeatherTest, SingleDiveAndInPlace) {
  const auto name = folder / "one.LOG";
  const auto dives = DivesWithWeather({2});
  testlog::WriteFile(name, LogBytes(dives));
  const FixReport report = RepairWeather(name, name);
  EXPECT_EQ(report.outcome, foDone);
  EXPECT_EQ(report.counts.dives, 1u);
  EXPECT_SAME_BYTES(testlog::ReadFile(name), LogBytes(DivesWithWeather({3})));
  EXPECT_EQ(testlog::FolderEntries(folder.path()), (std::vector<std::string>{"one.LOG"}));
}

TEST_F(FixWeatherTest, LogOfSeveralBlocks) {
  const auto dives = ManyDives();
  const auto source = folder / "source.LOG";
  const auto target = folder / "target.LOG";
  testlog::WriteFile(source, LogBytes(dives, {.headerMark = 1, .diveMark = 2}));
  ASSERT_GT(fs::file_size(source), 3 * platform::BufferSize);
  const FixReport report = RepairWeather(source, target);
  EXPECT_EQ(report.outcome, foDone);
  EXPECT_EQ(report.counts.dives, dives.size());
  EXPECT_SAME_BYTES(testlog::ReadFile(target), LogBytes(testlog::WeatherExchanged(dives)));

  // In place, the source is read to its end before it is replaced.
  EXPECT_EQ(FixWeather(target, target), foDone);
  EXPECT_SAME_BYTES(testlog::ReadFile(target), LogBytes(dives));
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"source.LOG", "target.LOG"}));
}

struct OutcomeCase {
  const char* name;
  std::string source;  // names inside the scratch folder; "" stays empty
  std::string target;
  bool bareSource;  // the source name as it stands, not inside the scratch folder
  FixOutcome outcome;
  std::vector<Step> steps;  // messages and cursors, in order
  std::string failedFile;   // the name the noted failure gives, in the scratch folder
  std::string reason;       // a part of the reason noted
};

// Each outcome: what is shown and in which order, the failure noted, and that every file
// is as it was: a damaged source wins over an unwritable target, as when the whole log was
// read before anything was written, and nothing is created.
TEST_F(FixWeatherTest, EachOutcomeStepByStep) {
  testlog::WriteFile(folder / "good.LOG", LogBytes(DivesWithWeather({1, 2})));
  const std::string full = LogBytes(DivesWithWeather({1, 2}));
  testlog::WriteFile(folder / "cut.LOG", full.substr(0, full.size() - 10));
  const std::string many = LogBytes(ManyDives());
  testlog::WriteFile(folder / "long-cut.LOG", many.substr(0, many.size() - 100));
  testlog::WriteFile(folder / "none.LOG", testlog::HeaderBytes(161, 0, 0, 0));
  testlog::WriteFile(folder / "existing.LOG", "kept as it was");
  fs::create_directory(folder / "dir.LOG");

  const std::vector<OutcomeCase> cases = {
      {"both names empty", "", "", false, foNoFiles, {}, "", ""},
      {"source empty", "", "t.LOG", false, foNoFiles, {}, "", ""},
      {"target empty", "good.LOG", "", false, foNoFiles, {}, "", ""},
      {"source missing", "missing.LOG", "t.LOG", false, foCannotOpen, {}, "", ""},
      // No file of that name exists in the working folder, so it is a missing source, not
      // a missing name.
      {"a name of blanks is a name", "   ", "t.LOG", true, foCannotOpen, {}, "", ""},
      {"source is a folder", "dir.LOG", "t.LOG", false, foCannotOpen, {}, "", ""},
      {"source ends early",
       "cut.LOG",
       "t.LOG",
       false,
       foCannotOpen,
       {Busy, ReadError, Idle},
       "cut.LOG",
       "ends inside dive 2 of 2"},
      {"source holds no dives",
       "none.LOG",
       "t.LOG",
       false,
       foCannotOpen,
       {Busy, ReadError, Idle},
       "none.LOG",
       "holds no dives"},
      {"source ends early after blocks were written",
       "long-cut.LOG",
       "existing.LOG",
       false,
       foCannotOpen,
       {Busy, ReadError, Idle},
       "long-cut.LOG",
       "ends inside dive 1500"},
      {"source ends early, in place",
       "long-cut.LOG",
       "long-cut.LOG",
       false,
       foCannotOpen,
       {Busy, ReadError, Idle},
       "long-cut.LOG",
       "ends inside dive"},
      {"target is a folder",
       "good.LOG",
       "dir.LOG",
       false,
       foCannotWrite,
       {Busy, Idle, Busy, WriteError, Idle},
       "dir.LOG",
       ""},
      {"target in a missing folder",
       "good.LOG",
       "no/t.LOG",
       false,
       foCannotWrite,
       {Busy, Idle, Busy, WriteError, Idle},
       "no/t.LOG",
       ""},
      {"damaged source and a target that cannot be written",
       "cut.LOG",
       "dir.LOG",
       false,
       foCannotOpen,
       {Busy, ReadError, Idle},
       "cut.LOG",
       "ends inside"},
      {"source without dives and a target in a missing folder",
       "none.LOG",
       "no/t.LOG",
       false,
       foCannotOpen,
       {Busy, ReadError, Idle},
       "none.LOG",
       "holds no dives"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    seams.Clear();
    const fs::path source =
        c.source.empty() || c.bareSource ? fs::path(c.source) : folder / c.source;
    const fs::path target = c.target.empty() ? fs::path() : folder / c.target;
    const auto before = testlog::FolderEntries(folder.path());
    const std::string sourceBefore = fs::is_regular_file(source) ? testlog::ReadFile(source) : "";
    const std::string targetBefore = fs::is_regular_file(target) ? testlog::ReadFile(target) : "";

    const FixReport report = RepairWeather(source, target);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(seams.steps, c.steps);
    EXPECT_EQ(testlog::FolderEntries(folder.path()), before) << "no file created";
    if (fs::is_regular_file(source)) {
      EXPECT_SAME_BYTES(testlog::ReadFile(source), sourceBefore);
    }
    if (fs::is_regular_file(target)) {
      EXPECT_SAME_BYTES(testlog::ReadFile(target), targetBefore);
    }
    const std::optional<platform::FileProblem>& noted = report.failure;
    EXPECT_FALSE(report.notSynced.has_value());
    EXPECT_TRUE(report.notes.empty());
    if (c.failedFile.empty()) {
      EXPECT_FALSE(noted.has_value()) << noted->reason;
    } else if (noted) {
      EXPECT_EQ(noted->name, folder / c.failedFile);
      EXPECT_NE(noted->reason.find(c.reason), std::string::npos) << noted->reason;
    } else {
      ADD_FAILURE() << "no failure noted";
    }
  }
}

#ifndef _WIN32  // a child process with a file-size cap; Windows has neither
// A disk that fills up while the target is written, in a child process with a file-size
// cap: a whole source gives the write failure, a source damaged further on still gives the
// read failure, and the folder is as it was either way.
TEST_F(FixWeatherTest, FullDiskThenTheSourcesEnd) {
  const std::string many = LogBytes(ManyDives());
  testlog::WriteFile(folder / "whole.LOG", many);
  testlog::WriteFile(folder / "cut.LOG", many.substr(0, many.size() - 100));
  struct Case {
    const char* source;
    FixOutcome outcome;
    const char* message;
  };
  for (const Case& c : {Case{"whole.LOG", foCannotWrite, WriteErrorText},
                        Case{"cut.LOG", foCannotOpen, ReadErrorText}}) {
    for (const testlog::DiskCap& cap : testlog::FullDiskCaps) {
      SCOPED_TRACE(std::string(c.source) + ", " + cap.name);
      const auto before = testlog::FolderEntries(folder.path());
      const rlim_t limit = cap.For(many.size());
      const auto wrong = testlog::InChildWithFileSizeCap(limit, [&] {
        seams.Clear();
        const FixOutcome outcome = FixWeather(folder / c.source, folder / "t.LOG");
        return outcome == c.outcome &&
               seams.messages == std::vector<ShownMessage>{{c.message, hkError}};
      });
      EXPECT_FALSE(wrong) << *wrong << ": another outcome or message";
      EXPECT_EQ(testlog::FolderEntries(folder.path()), before);
    }
  }
}
#endif

// What the streamed repair leaves: no log loaded (an earlier one is released, as a load
// releases it), the view of the last dive as it was read, and the sink told as dives are
// read, so that for a damaged source it has heard of the dives before the damage.
TEST_F(FixWeatherTest, WhatTheRepairLeavesBehind) {
  testlog::WriteFile(folder / "earlier.LOG", LogBytes(DivesWithWeather({5})));
  const auto dives = DivesWithWeather({2, 1, 3, 2});
  const std::string bytes = LogBytes(dives);
  testlog::WriteFile(folder / "good.LOG", bytes);
  testlog::WriteFile(folder / "cut.LOG", bytes.substr(0, bytes.size() - 10));
  std::vector<std::string> told;
  auto sink = [&](const ponorTxt& view, std::uint8_t) { told.push_back(view.diveNumberText); };

  ASSERT_TRUE(LoadLog(folder / "earlier.LOG"));
  EXPECT_EQ(RepairWeather(folder / "missing.LOG", folder / "t.LOG", {.onChange = sink}).outcome,
            foCannotOpen);
  EXPECT_TRUE(LogLoaded) << "a missing source changes nothing";

  const FixReport report = PreviewWeather(folder / "good.LOG", {.onChange = sink});
  EXPECT_EQ(report.outcome, foDone);
  EXPECT_EQ(report.counts.cloudyToFoggy, 2u);
  EXPECT_EQ(told.size(), 3u);
  EXPECT_FALSE(LogLoaded);
  EXPECT_TRUE(DiveRing.empty());
  EXPECT_EQ(FirstDive, nullptr);
  EXPECT_EQ(CurrentDive, nullptr);
  EXPECT_EQ(CurrentDiveText.diveNumberText, std::to_string(dives.back().diveNumber));
  EXPECT_EQ(CurrentDiveText.weatherCode, 2) << "the weather as it was read";
  EXPECT_EQ(testlog::FolderEntries(folder.path()),
            (std::vector<std::string>{"cut.LOG", "earlier.LOG", "good.LOG"}))
      << "a preview writes nothing";

  told.clear();
  const ponorTxt lastWhole = CurrentDiveText;
  const FixReport cut = RepairWeather(folder / "cut.LOG", folder / "t.LOG", {.onChange = sink});
  EXPECT_EQ(cut.outcome, foCannotOpen);
  EXPECT_EQ(cut.counts.dives, 0u) << "no counts for a source that cannot be read";
  EXPECT_EQ(told, (std::vector<std::string>{std::to_string(dives[0].diveNumber),
                                            std::to_string(dives[2].diveNumber)}));
  EXPECT_EQ(CurrentDiveText.diveNumberText, lastWhole.diveNumberText)
      << "an unreadable source leaves the view as it was";
}

// With a memory: a repair that was done is remembered, and a later one of the same dives
// asks before anything is replaced. "Leave" writes nothing (a preview neither); "OnlyNew"
// reads the log once more, telling the sink anew, and repairs the new dives alone.
TEST_F(FixWeatherTest, RemembersWhatItDidAndAsksBeforeRepairingItBack) {
  RepairMemory memory(folder / "memory");
  const auto source = folder / "source.LOG";
  const auto target = folder / "target.LOG";
  const std::vector<ponor> dives = DivesWithWeather({2, 3, 1});
  testlog::WriteFile(source, LogBytes(dives));
  std::vector<RepeatQuestion> asked;
  RepeatAnswer answer = RepeatAnswer::Leave;
  std::size_t told = 0;
  const RepairOptions options{.onChange = [&](const ponorTxt&, std::uint8_t) { ++told; },
                              .memory = &memory,
                              .ask =
                                  [&](const RepeatQuestion& question) {
                                    asked.push_back(question);
                                    told = 0;
                                    return answer;
                                  }};
  ASSERT_EQ(RepairWeather(source, target, options).outcome, foDone);
  EXPECT_TRUE(asked.empty()) << "nothing was remembered yet";

  const FixReport preview = PreviewWeather(target, options);
  EXPECT_EQ(preview.outcome, foRepairedBefore);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].repairedBefore, 2u);
  EXPECT_EQ(asked[0].newDives, 0u);
  EXPECT_GT(asked[0].when, 0);
  ASSERT_TRUE(preview.repairedBefore.has_value());
  EXPECT_EQ(preview.repairedBefore->repairedBefore, 2u);

  seams.Clear();
  const auto entries = testlog::FolderEntries(folder.path());
  const FixReport left = RepairWeather(target, folder / "other.LOG", options);
  EXPECT_EQ(left.outcome, foRepairedBefore);
  EXPECT_EQ(testlog::FolderEntries(folder.path()), entries) << "nothing written";
  EXPECT_TRUE(seams.messages.empty());
  ASSERT_FALSE(seams.cursors.empty());
  EXPECT_EQ(seams.cursors.back(), ScreenCursor::Default);

  std::vector<ponor> grown = testlog::WeatherExchanged(dives);
  grown.push_back(DivesWithWeather({3, 3, 3, 3})[3]);  // a dive of its own, foggy
  testlog::WriteFile(target, LogBytes(grown));
  answer = RepeatAnswer::OnlyNew;
  const FixReport onlyNew = RepairWeather(target, target, options);
  EXPECT_EQ(onlyNew.outcome, foDone);
  EXPECT_EQ(asked.back().repairedBefore, 2u);
  EXPECT_EQ(asked.back().newDives, 1u);
  EXPECT_EQ(told, 1u) << "the sink is told anew, of the new dive alone";
  EXPECT_EQ(onlyNew.counts.foggyToCloudy + onlyNew.counts.cloudyToFoggy, 1u);
  std::vector<ponor> expected = testlog::WeatherExchanged(dives);
  expected.push_back(testlog::WeatherExchanged({grown.back()})[0]);
  EXPECT_SAME_BYTES(testlog::ReadFile(target), LogBytes(expected));
}

// An exception from the caller's sink ends the repair: it reaches the caller, nothing is
// written, and the cursor is back to the default.
TEST_F(FixWeatherTest, SinkThatThrows) {
  const auto source = folder / "many.LOG";
  testlog::WriteFile(source, LogBytes(ManyDives()));
  std::size_t calls = 0;
  auto sink = [&](const ponorTxt&, std::uint8_t) {
    if (++calls == 300) throw std::runtime_error("stop");
  };
  EXPECT_THROW(RepairWeather(source, folder / "t.LOG", {.onChange = sink}), std::runtime_error);
  EXPECT_EQ(calls, 300u);
  EXPECT_EQ(testlog::FolderEntries(folder.path()), std::vector<std::string>{"many.LOG"});
  ASSERT_FALSE(seams.cursors.empty());
  EXPECT_EQ(seams.cursors.back(), ScreenCursor::Default);
  EXPECT_TRUE(seams.messages.empty());
}

}  // namespace
