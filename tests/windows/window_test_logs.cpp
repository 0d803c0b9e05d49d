// Writes the logs the Win32 window tests repair, into the folder given: source.LOG (seven
// dives with the weather codes 0 to 6), expected.LOG (what a repair of it writes) and
// truncated.LOG (the source cut inside its last dive).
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
  const bool written = Write(folder + "source.LOG", source) &&
                       Write(folder + "expected.LOG", expected) &&
                       Write(folder + "truncated.LOG", truncated);
  return written ? 0 : 1;
}
