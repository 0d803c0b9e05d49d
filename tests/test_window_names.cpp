// What the windows make of the names typed into their two boxes: a source without an
// extension finds its log, a bare target goes beside the source with ".LOG", and anything
// else is used as typed.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <system_error>

#include "app/window_repair.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* what;
  bool isTarget;           // the target box, with the source "@/dives.LOG"; else the source box
  const char* typed;       // "@/" stands for the folder of the logs
  const char* expected;    // the same
  bool needsCase = false;  // two files whose names differ only in case (not on Windows)
};

const NameCase NameCases[] = {
    {"source with extension", false, "@/dives.LOG", "@/dives.LOG"},
    {"source without extension", false, "@/dives", "@/dives.LOG"},
    {"source, extension in another case", false, "@/Example", "@/Example.log"},
#ifndef _WIN32  // Windows' disks hold one name in one case only
    {"source, extension in its own case first", false, "@/Both", "@/Both.LOG", true},
#endif
    {"source, a file named as typed", false, "@/plain", "@/plain"},
    {"source missing in every case", false, "@/missing", "@/missing"},
    {"source with a dot, missing", false, "@/dives.", "@/dives."},
    {"empty source", false, "", ""},
    {"bare target", true, "K2", "@/K2.LOG"},
    {"bare target with extension", true, "K2.log", "@/K2.log"},
    {"bare target ending in a dot", true, "K2.", "@/K2."},
    {"bare target, existing log in another case", true, "Example", "@/Example.log"},
#ifndef _WIN32
    {"bare target, its own case first", true, "Both", "@/Both.LOG", true},
#endif
    {"bare target, a file named as typed", true, "plain", "@/plain.LOG"},
    {"target in a folder", true, "sub/K2", "sub/K2"},
    {"target in a folder, backslash", true, "sub\\K2", "sub\\K2"},
    {"target on a drive", true, "C:K2", "C:K2"},
    {"target with a full path", true, "@/K2", "@/K2"},
    {"target of blanks", true, "   ", "   "},
    {"empty target", true, "", ""},
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class WindowNames : public testing::TestWithParam<NameCase> {};

fs::path InFolder(const fs::path& folder, const std::string& name) {
  return name.rfind("@/", 0) == 0 ? folder / name.substr(2) : fs::path(name);
}

TEST_P(WindowNames, AsTheBoxMeansIt) {
  const NameCase& c = GetParam();
  testlog::ScratchFolder folder;
  for (const char* name : {"dives.LOG", "Example.log", "plain"})
    testlog::WriteFile(folder / name, "log");
  if (c.needsCase)
    for (const char* name : {"Both.log", "Both.LOG"}) testlog::WriteFile(folder / name, "log");
  const fs::path typed = InFolder(folder.path(), c.typed);
  const fs::path expected = InFolder(folder.path(), c.expected);
  const fs::path named =
      c.isTarget ? WindowTargetName(typed, folder / "dives.LOG") : WindowSourceName(typed);
  // Where the disk ignores case, any spelling of the expected file is that file.
  std::error_code error;
  EXPECT_TRUE(named == expected || fs::equivalent(named, expected, error))
      << named << " for " << expected;
}

std::string CaseName(const testing::TestParamInfo<NameCase>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Boxes, WindowNames, testing::ValuesIn(NameCases), CaseName);

// A bare target of a bare source stays in the working folder, which is the source's.
TEST(WindowNames, BareSourceKeepsTheTargetBare) {
  EXPECT_EQ(WindowTargetName("K2", "dives.LOG"), fs::path("K2.LOG"));
  EXPECT_EQ(WindowTargetName("K2", ""), fs::path("K2.LOG"));
}

}  // namespace
