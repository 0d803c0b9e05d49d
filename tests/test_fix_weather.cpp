// The repair as a whole: which codes change, the bytes of the repaired log, and each
// outcome with the messages shown before it.
#include <gtest/gtest.h>

#include "app/fix_weather.h"
#include "dive_log/dive_ring.h"
#include "support/log_bytes.h"
#include "support/scratch_folder.h"
#include "support/recorders.h"

namespace {

namespace fs = std::filesystem;
using testlog::LogBytes;
using testlog::SampleDive;
using testlog::ShownMessage;

std::vector<ponor> DivesWithWeather(const std::vector<std::uint8_t>& codes) {
  std::vector<ponor> dives;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    dives.push_back(SampleDive(static_cast<unsigned>(i) + 20, static_cast<std::uint16_t>(i * 9)));
    dives.back().weather = codes[i];
  }
  return dives;
}

class FixWeatherTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseLog(); }
  testlog::ScratchFolder folder;
  testlog::SeamRecorder seams;
};

TEST_F(FixWeatherTest, ExchangesCloudyAndFoggyOnly) {
  const std::vector<std::uint8_t> codes = {0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 3, 200, 255, 2};
  const auto dives = DivesWithWeather(codes);
  const auto repaired = testlog::WeatherExchanged(dives);

  const auto source = folder / "source.LOG";
  const auto target = folder / "target.LOG";
  testlog::WriteFile(source, LogBytes(dives, {.headerMark = 7, .diveMark = 9, .tail = "xyz"}));
  std::vector<std::pair<std::string, std::uint8_t>> changes;
  const FixReport report =
      RepairWeather(source, target, [&](const ponorTxt& view, std::uint8_t newWeather) {
        changes.emplace_back(view.diveNumberText, newWeather);
      });
  EXPECT_EQ(report.outcome, foDone);
  EXPECT_SAME_BYTES(testlog::ReadFile(target), LogBytes(repaired));
  EXPECT_EQ(report.counts.dives, codes.size());
  EXPECT_EQ(report.counts.cloudyToFoggy, 3u);
  EXPECT_EQ(report.counts.foggyToCloudy, 3u);
  // Each changed dive is told once, in file order, with the code it gets.
  std::vector<std::pair<std::string, std::uint8_t>> expectedChanges;
  for (std::size_t i = 0; i < dives.size(); ++i)
    if (repaired[i].weather != dives[i].weather)
      expectedChanges.emplace_back(std::to_string(dives[i].diveNumber), repaired[i].weather);
  EXPECT_EQ(changes, expectedChanges);
  EXPECT_TRUE(seams.messages.empty());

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

struct OutcomeCase {
  const char* name;
  std::string source;  // names inside the scratch folder; "" stays empty
  std::string target;
  bool bareSource;     // the source name as it stands, not inside the scratch folder
  FixOutcome outcome;
  std::vector<ShownMessage> shown;
};

TEST_F(FixWeatherTest, EachFailureOutcome) {
  testlog::WriteFile(folder / "good.LOG", LogBytes(DivesWithWeather({1, 2})));
  const std::string full = LogBytes(DivesWithWeather({1, 2}));
  testlog::WriteFile(folder / "cut.LOG", full.substr(0, full.size() - 10));
  testlog::WriteFile(folder / "none.LOG", testlog::HeaderBytes(161, 0, 0, 0));
  fs::create_directory(folder / "dir.LOG");

  const std::vector<OutcomeCase> cases = {
      {"both names empty", "", "", false, foNoFiles, {}},
      {"source empty", "", "t.LOG", false, foNoFiles, {}},
      {"target empty", "good.LOG", "", false, foNoFiles, {}},
      {"source missing", "missing.LOG", "t.LOG", false, foCannotOpen, {}},
      // No file of that name exists in the working folder, so it is a missing source, not
      // a missing name.
      {"a name of blanks is a name", "   ", "t.LOG", true, foCannotOpen, {}},
      {"source ends early", "cut.LOG", "t.LOG", false, foCannotOpen, {{ReadErrorText, hkError}}},
      {"source holds no dives", "none.LOG", "t.LOG", false, foCannotOpen,
       {{ReadErrorText, hkError}}},
      {"target is a folder", "good.LOG", "dir.LOG", false, foCannotWrite,
       {{WriteErrorText, hkError}}},
      {"target in a missing folder", "good.LOG", "no/t.LOG", false, foCannotWrite,
       {{WriteErrorText, hkError}}},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    seams.Clear();
    const fs::path source = c.source.empty() || c.bareSource ? fs::path(c.source)
                                                             : folder / c.source;
    const fs::path target = c.target.empty() ? fs::path() : folder / c.target;
    const auto before = testlog::FolderEntries(folder.path());
    EXPECT_EQ(FixWeather(source, target), c.outcome);
    EXPECT_EQ(seams.messages, c.shown);
    EXPECT_EQ(testlog::FolderEntries(folder.path()), before) << "no file created";
  }
}

}  // namespace
