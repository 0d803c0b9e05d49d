// Writes the logs the Win32 window tests repair, into the folder given: source.LOG (seven
// dives with the weather codes 0 to 6), expected.LOG (what a repair of it writes),
// truncated.LOG (the source cut inside its last dive), grown.LOG (expected.LOG with seven
// other dives of the same weathers added, not repaired) and grown-new-repaired.LOG
// (grown.LOG with only the added dives repaired).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/log_bytes.h"

namespace {

bool Write(const std::string& name, const std::string& bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_test_logs FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::vector<ponor> dives;
  for (unsigned seed = 0; seed < 7; ++seed) dives.push_back(testlog::SampleDive(seed));
  const std::string source = testlog::LogBytes(dives);
  const std::string expected = testlog::LogBytes(testlog::WeatherExchanged(dives));
  const std::string truncated = source.substr(0, source.size() - 20);
  std::vector<ponor> added = dives;
  for (ponor& dive : added) dive.diveNumber += 100;
  std::vector<ponor> grown = testlog::WeatherExchanged(dives);
  grown.insert(grown.end(), added.begin(), added.end());
  std::vector<ponor> newRepaired = testlog::WeatherExchanged(dives);
  for (const ponor& dive : testlog::WeatherExchanged(added)) newRepaired.push_back(dive);
  const bool written = Write(folder + "source.LOG", source) &&
                       Write(folder + "expected.LOG", expected) &&
                       Write(folder + "truncated.LOG", truncated) &&
                       Write(folder + "grown.LOG", testlog::LogBytes(grown)) &&
                       Write(folder + "grown-new-repaired.LOG", testlog::LogBytes(newRepaired));
  return written ? 0 : 1;
}
