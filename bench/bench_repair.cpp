// Measures a copy through the file services, loading and saving, the repair's reading and views alone, the whole streamed
// repair and the command-line repair on a maximal log (65535 dives, five 255-byte texts and
// a 2000-byte profile each), each as a ratio to `dd bs=1M conv=fsync` of the same file timed
// in the same run, and each one's peak resident memory as a ratio to the file's size. Every measurement runs in a child process
// of its own so that its peak memory is its own; the figures are medians over the runs.
//
//   bench_repair [--dir FOLDER] [--runs N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/fix_weather.h"
#include "dive_log/dive_ring.h"
#include "dive_log/log_stream.h"
#include "dive_log/value_format.h"
#include "message_dialog/hlaska.h"
#include "platform/file_services.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned MaxDives = 65535;

// Streams the maximal log straight to disk, so that this process stays small.
void MakeMaximalLog(const fs::path& name) {
  std::mt19937 rng(20261222);
  LogWriter file(name);
  hlavicka header{.headerMark = HeaderMarkValue, .headerValueA = 1, .diveCount = MaxDives,
                  .headerValueB = 2};
  file.WriteHeader(header);
  ponor dive;
  auto text = [&] {
    std::string s(MaxLogString, ' ');
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
  };
  for (unsigned i = 0; i < MaxDives; ++i) {
    dive.dayNumber = static_cast<std::int32_t>(FirstShownDay + i % 32000);
    dive.minutesA = static_cast<std::uint16_t>(rng());
    dive.textA = text();
    dive.textB = text();
    dive.textC = text();
    dive.textD = text();
    dive.textE = text();
    dive.weather = static_cast<std::uint8_t>(i % 7);
    dive.altitudeClass = static_cast<std::uint8_t>(i % 5);
    dive.suit = static_cast<std::uint8_t>(i % 7);
    dive.kindFlags = static_cast<std::uint16_t>(rng());
    dive.purposeFlags = static_cast<std::uint16_t>(rng());
    dive.alertFlags = static_cast<std::uint16_t>(rng());
    dive.diveNumber = static_cast<std::uint16_t>(i + 1);
    dive.profileLength = ProfileRoom;
    for (auto& b : dive.profile) b = static_cast<std::uint8_t>(rng());
    file.WriteDive(dive);
  }
  file.Commit();
}

struct Measure {
  double seconds;
  long peakKiB;
};

// Runs `work` in a child process and gives its wall time and peak resident memory.
Measure InChild(const std::function<int()>& work) {
  std::fflush(nullptr);  // nothing buffered may be printed twice
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) std::exit(3);
  if (child == 0) ::_exit(work());
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a measured run failed (status %d)\n", status);
    std::exit(2);
  }
  return {seconds, usage.ru_maxrss};
}

int Exec(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  return 127;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder = fs::temp_directory_path() / "weather-fix-bench";
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") folder = argv[i + 1];
    else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  fs::create_directories(folder);
  const fs::path source = folder / "maximal.LOG";
  const fs::path target = folder / "target.LOG";
  if (!fs::exists(source)) MakeMaximalLog(source);
  const double fileSize = static_cast<double>(fs::file_size(source));
  std::printf("maximal log: %s, %.1f MB\n", source.c_str(), fileSize / 1e6);

  SetHlaskaPresenter([](const std::string& text, HlaskaKind) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return HlaskaResultOk;
  });

  struct Row {
    const char* name;
    std::function<int()> work;
    std::vector<double> seconds;
    std::vector<double> memory;
  };
  std::vector<Row> rows = {
      {"dd bs=1M conv=fsync",
       [&] {
         return Exec({"dd", "if=" + source.string(), "of=" + target.string(), "bs=1M",
                      "conv=fsync", "status=none"});
       }, {}, {}},
      // The file services alone, as the repair drives them: the floor of any repair on them.
      {"FileReader -> FileWriter copy",
       [&] {
         platform::FileReader in(source);
         platform::FileWriter out(target);
         for (auto block = in.NextBlock(); !block.empty(); block = in.NextBlock())
           out.WriteBytes(block.data(), block.size());
         out.Commit();
         return 0;
       }, {}, {}},
      {"LoadLog + SaveLog", [&] { return LoadLog(source) && SaveLog(target) ? 0 : 1; }, {}, {}},
      // The repair's reading, decoding and views alone: what the writing runs beside.
      {"PreviewWeather (nothing written)",
       [&] { return PreviewWeather(source).outcome == foDone ? 0 : 1; }, {}, {}},
      {"FixWeather (streamed)", [&] { return FixWeather(source, target) == foDone ? 0 : 1; },
       {}, {}},
      {"weather-fix-cli SOURCE TARGET",
       [&] {
         // Its summary and "Hotovo" are not what is measured.
         std::freopen("/dev/null", "w", stdout);
         return Exec({WEATHER_FIX_CLI, source.string(), target.string()});
       }, {}, {}},
  };
  for (int run = 0; run < runs; ++run) {
    for (Row& row : rows) {
      fs::remove(target);
      ::sync();  // no write-back of the previous run may fall into this one
      const Measure m = InChild(row.work);
      row.seconds.push_back(m.seconds);
      row.memory.push_back(static_cast<double>(m.peakKiB) * 1024.0 / fileSize);
    }
  }
  fs::remove(target);

  const double reference = Median(rows[0].seconds);
  std::printf("%d runs, medians\n", runs);
  std::printf("%-32s %10s %14s %20s\n", "", "seconds", "time / dd", "peak memory / file");
  for (const Row& row : rows) {
    std::printf("%-32s %10.3f %14.2f %20.2f\n", row.name, Median(row.seconds),
                Median(row.seconds) / reference, Median(row.memory));
  }
  return 0;
}
