// Measures the repair against two durable copies of the same file timed in the same run:
// `dd bs=1M conv=fsync`, and the floor copy, the least any repair that reads and writes in
// blocks can cost (1 MiB reads and writes, early writeback every 8 MiB, one fsync). On the
// largest log the format holds (65535 dives, five 255-byte texts and a 2000-byte profile
// each): a copy through the file services, loading and saving, the repair's reading alone,
// the streamed repair and the command-line repair, each with its peak resident memory over
// the file's size. On a log of a real diver's size (about 26 KB), where starting the program
// is most of the time: the command-line repair against the plainest atomic save of the same
// file (bench_atomic_save: 1 MiB blocks, a temporary file beside the target, fsync, rename,
// fsync of the folder), the same save written in C and linked to libc alone
// (bench_atomic_save_c, the reference a dynamically linked command line is held to), dd, and
// `weather-fix-cli --version`. And a batch: 1,000 real-sized
// logs repaired by one `weather-fix-cli --in-place` against the same atomic saves looped in
// one process. Every measurement runs in a child process of its own so that its peak memory
// is its own; the rows take turns within each run, and the figures are medians over the runs.
//
// Then the repair memory, in this process: the keys of a log's dives with code 2 or 3, Find()
// for them against a store at its bound, Record() of them, and a rotation, for the real-sized
// and the largest log, each over the median repair of that log measured above.
//
//   bench_repair [--dir FOLDER] [--runs N] [--compare OTHER-CLI]... [--tables LIST]
//
// --tables names the tables to measure, comma-separated: largest, real, batch (all three
// unless given).
//
// --compare adds rows for another build of the command line, measured in the same turns, so
// that versions compare in one run of one machine's load; it may be given more than once.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "app/fix_weather.h"
#include "app/repair_memory.h"
#include "dive_log/dive_ring.h"
#include "dive_log/log_stream.h"
#include "dive_log/value_format.h"
#include "message_dialog/hlaska.h"
#include "platform/file_services.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned MaxDives = 65535;

// The shape of a generated log: how many dives, how long their texts and profiles.
struct LogSize {
  unsigned dives;
  std::size_t textLength;  // each of the five texts
  std::uint16_t profileLength;
};
// The largest log the format holds, 218 MB.
constexpr LogSize Maximal{MaxDives, MaxLogString, ProfileRoom};
// A log as a diver keeps one: 60 dives with short texts and profiles of about an hour, 26 KB.
constexpr LogSize RealSized{60, 12, 320};

// Streams a log straight to disk, so that this process stays small.
// `seed` makes the dives: logs of other seeds hold other dives, as different divers' logs do.
void MakeLog(const fs::path& name, const LogSize& size, unsigned seed = 20261222) {
  std::mt19937 rng(seed);
  LogWriter file(name);
  hlavicka header{.headerMark = HeaderMarkValue,
                  .headerValueA = 1,
                  .diveCount = static_cast<std::uint16_t>(size.dives),
                  .headerValueB = 2};
  file.WriteHeader(header);
  ponor dive;
  auto text = [&] {
    std::string s(size.textLength, ' ');
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
  };
  for (unsigned i = 0; i < size.dives; ++i) {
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
    dive.profileLength = size.profileLength;
    for (auto& b : dive.profile) b = static_cast<std::uint8_t>(rng());
    file.WriteDive(dive);
  }
  file.Commit();
}

// The floor copy: what any repair that reads and writes in 1 MiB blocks pays for the file
// alone, with the early writeback the file services ask for and the final fsync.
int FloorCopy(const fs::path& source, const fs::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) return 1;
  constexpr std::size_t Block = std::size_t{1} << 20;
  constexpr off_t Writeback = off_t{8} << 20;
  const auto block = std::make_unique<std::uint8_t[]>(Block);
  off_t written = 0;
  off_t handed = 0;
  for (;;) {
    const ssize_t got = ::read(in, block.get(), Block);
    if (got < 0) return 1;
    if (got == 0) break;
    if (::write(out, block.get(), static_cast<std::size_t>(got)) != got) return 1;
    written += got;
    if (written - handed >= Writeback) {
      ::sync_file_range(out, handed, written - handed, SYNC_FILE_RANGE_WRITE);
      handed = written;
    }
  }
  return ::fsync(out) == 0 && ::close(out) == 0 && ::close(in) == 0 ? 0 : 1;
}

// How many real-sized logs the batch rows save in one call.
constexpr int BatchLogs = 1000;

// The name of the rows of the i-th --compare build.
std::string Compared(std::size_t i, const char* what) {
  return "compared #" + std::to_string(i + 1) + ": " + what;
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

struct Row {
  std::string name;
  std::function<int()> work;
  std::vector<double> seconds;
  std::vector<double> memory;
  std::function<void()> before{};  // made ready before each run, not timed
};

// Runs every row `runs` times, the rows taking turns, with `target` removed before each.
// Each run takes the rows in an order of its own: in one fixed order a row always follows
// the same other one (the fsync of a save, the start of a program), and that alone made two
// rows running the same program differ by a tenth of a millisecond.
void MeasureRows(std::vector<Row>& rows, int runs, const fs::path& target, double fileSize) {
  std::vector<Row*> order;
  for (Row& row : rows) order.push_back(&row);
  std::mt19937 rng(20261226);
  for (int run = 0; run < runs; ++run) {
    std::shuffle(order.begin(), order.end(), rng);
    for (Row* each : order) {
      Row& row = *each;
      fs::remove(target);
      if (row.before) row.before();
      ::sync();  // no write-back of the previous run may fall into this one
      const auto m = InChild(row.work);
      row.seconds.push_back(m.seconds);
      row.memory.push_back(static_cast<double>(m.peakKiB) * 1024.0 / fileSize);
    }
  }
  fs::remove(target);
}

// A row whose time the others are given over, and the column's heading.
struct Reference {
  std::size_t row;
  const char* heading;
};

// Each row's median time over that of each reference row, and its memory.
void Print(const std::vector<Row>& rows, const std::vector<Reference>& references, bool memory) {
  std::printf("%-36s %9s", "", "seconds");
  for (const Reference& r : references) std::printf(" %10s", r.heading);
  if (memory) std::printf(" %14s", "memory / file");
  std::printf("\n");
  for (const Row& row : rows) {
    const double median = Median(row.seconds);
    std::printf("%-36s %9.4f", row.name.c_str(), median);
    for (const Reference& r : references)
      std::printf(" %10.2f", median / Median(rows[r.row].seconds));
    if (memory) std::printf(" %14.3f", Median(row.memory));
    std::printf("\n");
  }
}

// Whether the command line `program` names `option` in its --help.
bool KnowsOption(const std::string& program, const std::string& option) {
  std::FILE* help = ::popen(("'" + program + "' --help").c_str(), "r");
  if (help == nullptr) return false;
  std::string text;
  char piece[4096];
  for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, help)) > 0;)
    text.append(piece, got);
  ::pclose(help);
  return text.find(option) != std::string::npos;
}

// --- the repair memory ---------------------------------------------------------------

// What a repair hands the memory: the keys of the dives with code 2 or 3, and the codes the
// repair gives them.
struct ChangedDives {
  std::vector<DiveKey> keys;
  std::vector<std::pair<DiveKey, std::uint8_t>> written;
};

ChangedDives ChangedDivesOf(const fs::path& log) {
  LogReader reader(log);
  hlavicka header;
  reader.ReadHeader(header);
  ChangedDives changed;
  ponor dive;
  for (unsigned i = 0; i < header.diveCount; ++i) {
    reader.ReadDive(dive);
    if (dive.weather != 2 && dive.weather != 3) continue;
    changed.keys.push_back(KeyOfDive(dive));
    changed.written.push_back({changed.keys.back(), static_cast<std::uint8_t>(5 - dive.weather)});
  }
  return changed;
}

// Median seconds of `work` over `runs` runs, `prepare` (not timed) before each.
double MedianOf(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(end - start).count());
  }
  return Median(seconds);
}

// A store of `records` records: made-up dives, then, `withLog`, the log's (a second repair).
void FillStore(const fs::path& folder, std::size_t records, const ChangedDives& log, bool withLog) {
  fs::remove_all(folder);
  RepairMemory memory(folder);
  std::mt19937_64 rng(20261225);
  std::vector<std::pair<DiveKey, std::uint8_t>> batch;
  const std::size_t ofLog = withLog ? log.written.size() : 0;
  const std::size_t others = records > ofLog ? records - ofLog : 0;
  for (std::size_t i = 0; i < others; ++i) {
    DiveKey key;
    for (std::size_t b = 0; b < key.bytes.size(); b += 8) {
      const std::uint64_t r = rng();
      std::memcpy(key.bytes.data() + b, &r, 8);
    }
    batch.push_back({key, 3});
    if (batch.size() == 4096 || i + 1 == others) {
      memory.Record(batch, {}, 1766700000);
      batch.clear();
    }
  }
  if (withLog) memory.Record(log.written, {}, 1766700000);
}

// The memory's part in the repair of `log`, whose repair took `repairSeconds`.
void MeasureMemory(const char* name, const fs::path& log, const fs::path& folder, int runs,
                   double repairSeconds) {
  const ChangedDives changed = ChangedDivesOf(log);
  // At its bound, and as full as it can be with room left for this repair's records.
  const fs::path full = folder / "memory-full", roomy = folder / "memory-roomy",
                 used = folder / "memory-used";
  FillStore(full, RepairMemory::DefaultCapacity, changed, true);
  FillStore(roomy, RepairMemory::DefaultCapacity - changed.written.size(), changed, false);
  auto useCopyOf = [&](const fs::path& store) {
    return [&, store] {
      fs::remove_all(used);
      fs::copy(store, used);
    };
  };
  LogReader reader(log);
  hlavicka header;
  reader.ReadHeader(header);
  std::vector<ponor> dives(std::min<std::size_t>(header.diveCount, 512));
  for (ponor& dive : dives) reader.ReadDive(dive);
  // Every changed dive's key, as the repair computes them: the first dives' hashed again and
  // again, scaled to the log's count.
  const double keys = MedianOf(
      runs, [] {},
      [&] {
        std::uint8_t sink = 0;
        for (std::size_t i = 0; i < changed.keys.size(); ++i)
          sink ^= KeyOfDive(dives[i % dives.size()]).bytes[0];
        if (sink == 0x5a) std::printf(" ");
      });
  const double find = MedianOf(
      runs, [] {},
      [&] {
        RepairMemory memory(full);
        if (memory.Find(changed.keys).empty() && !changed.keys.empty()) std::exit(4);
      });
  // The records and their sync, as a repair makes them before its rename.
  auto record = [&] {
    RepairMemory memory(used);
    memory.Record(changed.written, {});
    memory.Sync();
  };
  const double appended = MedianOf(runs, useCopyOf(roomy), record);
  const double rotation = MedianOf(runs, useCopyOf(full), record);
  std::printf(
      "repair memory, %s: %zu changed dives, store of %zu records (%.1f MB), %d runs, "
      "medians\n",
      name, changed.keys.size(), RepairMemory::DefaultCapacity,
      static_cast<double>(fs::file_size(full / "remembered-dives")) / 1e6, runs);
  std::printf("%-36s %9s %10s\n", "", "ms", "/ repair");
  const std::pair<const char*, double> rows[] = {
      {"KeyOfDive for the changed dives", keys},
      {"Find (store at its bound)", find},
      {"Record + Sync (room left for them)", appended},
      {"keys + Find + Record", keys + find + appended},
      {"Record that rotates (store full)", rotation},
  };
  for (const auto& [row, seconds] : rows)
    std::printf("%-36s %9.3f %10.4f\n", row, seconds * 1e3, seconds / repairSeconds);
  fs::remove_all(full);
  fs::remove_all(roomy);
  fs::remove_all(used);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder = fs::temp_directory_path() / "weather-fix-bench";
  int runs = 5;
  std::vector<std::string> compare;
  std::string tables = ",largest,real,batch,";
  auto measured = [&](const char* table) {
    return tables.find("," + std::string(table) + ",") != std::string::npos;
  };
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") folder = argv[i + 1];
    else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--compare") compare.push_back(argv[i + 1]);
    else if (option == "--tables") tables = "," + std::string(argv[i + 1]) + ",";
  }
  fs::create_directories(folder);
  // Absolute, for the memories of repairs made in it: the command line ignores a relative
  // XDG_STATE_HOME, as the freedesktop.org rules for it say, and would remember in
  // the user's own memory instead, which is neither the table's nor empty.
  folder = fs::absolute(folder);
  const fs::path source = folder / "maximal.LOG";
  const fs::path small = folder / "real-sized.LOG";
  const fs::path target = folder / "target.LOG";
  if (!fs::exists(source)) MakeLog(source, Maximal);
  if (!fs::exists(small)) MakeLog(small, RealSized);
  const double fileSize = static_cast<double>(fs::file_size(source));
  cpu_set_t cores;
  const int coreCount = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
  std::printf("largest log: %s, %.1f MB; real-sized log: %.1f KB; %d cores\n", source.c_str(),
              fileSize / 1e6, static_cast<double>(fs::file_size(small)) / 1e3, coreCount);

  // Every program measured runs as a copy in the data folder, as a package installs it: the
  // linker's own output started 0.2 ms slower than a copy of it beside it (the page cache
  // holds what was written in small pieces differently), which the real-sized log's repair
  // and the atomic save would each pay or not depending on which was built last.
  const fs::path programs = folder / "programs";
  fs::create_directories(programs);
  std::size_t installed = 0;
  auto install = [&](const std::string& program) {
    const fs::path copy =
        programs / (std::to_string(++installed) + "-" + fs::path(program).filename().string());
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    return copy.string();
  };
  const std::string cliProgram = install(WEATHER_FIX_CLI);
  const std::string atomicProgram = install(WEATHER_FIX_ATOMIC_SAVE);
  const std::string atomicCProgram = install(WEATHER_FIX_ATOMIC_SAVE_C);
  const std::vector<std::string> compareNames = compare;
  for (std::string& other : compare) other = install(other);

  SetHlaskaPresenter([](const std::string& text, HlaskaKind) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return HlaskaResultOk;
  });

  auto dd = [&](const fs::path& from) {
    return [&, from] {
      return Exec({"dd", "if=" + from.string(), "of=" + target.string(), "bs=1M", "conv=fsync",
                   "status=none"});
    };
  };
  auto atomic = [&](std::vector<std::string> args, const std::string& program = {}) {
    return [args, program = program.empty() ? atomicProgram : program] {
      std::vector<std::string> all{program};
      all.insert(all.end(), args.begin(), args.end());
      return Exec(all);
    };
  };
  // Its summary and "Hotovo" are not what is measured. `stateHome`, when given, is the
  // memory of repairs it runs with instead of the table's.
  auto cli = [&](const std::string& program, std::vector<std::string> args,
                 std::string stateHome = {}) {
    return [program, args, stateHome] {
      if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
      if (!stateHome.empty()) ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
      std::vector<std::string> all{program};
      all.insert(all.end(), args.begin(), args.end());
      return Exec(all);
    };
  };

  // The repair the memory adds to: the streamed repair of the largest log, the command line's
  // of the real-sized one (where starting the program is most of it).
  auto medianOf = [](const std::vector<Row>& rows, const std::string& name) {
    return Median(std::find_if(rows.begin(), rows.end(), [&](const Row& row) {
                    return row.name == name;
                  })->seconds);
  };

  // Each table's command lines remember their repairs in a memory of the table's own, which
  // starts empty: what a diver's holds of the logs measured, not what another table left. The
  // real-sized log is also repaired against a memory at its bound, the most it can cost.
  auto ownMemory = [&](const char* table) {
    const fs::path home = folder / (std::string("memory-of-") + table);
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("XDG_STATE_HOME", home.c_str(), 1);
  };

  if (measured("largest")) {
    ownMemory("largest");
    std::vector<Row> largest = {
        {"dd bs=1M conv=fsync", dd(source), {}, {}},
        {"floor copy", [&] { return FloorCopy(source, target); }, {}, {}},
        {"atomic save", atomic({source, target}), {}, {}},
        // The file services alone, as the repair drives them.
        {"FileReader -> FileWriter copy",
         [&] {
           platform::FileReader in(source);
           platform::FileWriter out(target);
           out.Reserve(in.Size());
           for (auto block = in.NextBlock(); !block.empty(); block = in.NextBlock())
             out.WriteBytes(block.data(), block.size());
           out.Commit();
           return 0;
         },
         {},
         {}},
        {"LoadLog + SaveLog", [&] { return LoadLog(source) && SaveLog(target) ? 0 : 1; }, {}, {}},
        // The repair's reading and decoding alone: what the writing adds to.
        {"PreviewWeather (nothing written)",
         [&] { return PreviewWeather(source).outcome == foDone ? 0 : 1; },
         {},
         {}},
        {"FixWeather (streamed)",
         [&] { return FixWeather(source, target) == foDone ? 0 : 1; },
         {},
         {}},
        {"weather-fix-cli SOURCE TARGET", cli(cliProgram, {source, target}), {}, {}},
    };
    for (std::size_t i = 0; i < compare.size(); ++i)
      largest.push_back({Compared(i, "SOURCE TARGET"), cli(compare[i], {source, target}), {}, {}});
    MeasureRows(largest, runs, target, fileSize);
    std::printf("largest log, %d runs, medians\n", runs);
    Print(largest, {{0, "/ dd"}, {1, "/ floor"}, {2, "/ atomic"}}, true);
    MeasureMemory("largest log", source, folder, std::max(11, runs),
                  medianOf(largest, "FixWeather (streamed)"));
  }

  if (measured("real")) {
    // A few milliseconds each: more runs, so that the medians settle.
    const int smallRuns = std::max(21, 3 * runs);
    ownMemory("real");
    // The memory at its bound holds this log's dives as repaired into the target, which is
    // what each run writes again, so that no run adds to it.
    const fs::path bound = folder / "memory-at-its-bound";
    FillStore(bound / "weather-fix", RepairMemory::DefaultCapacity, ChangedDivesOf(small), true);
    // A memory that does not know the log's dives yet, as for each new log a diver repairs:
    // each run records them and syncs the records before the rename. Copied afresh before
    // each run from a store of a few hundred other dives.
    const fs::path newTo = folder / "memory-new-to", newToKept = folder / "memory-new-to-kept";
    FillStore(newToKept / "weather-fix", 300, ChangedDivesOf(small), false);
    auto freshMemory = [newTo, newToKept] {
      fs::remove_all(newTo);
      fs::copy(newToKept, newTo, fs::copy_options::recursive);
    };
    std::vector<Row> real = {
        {"atomic save", atomic({small, target}), {}, {}},
        {"dd bs=1M conv=fsync", dd(small), {}, {}},
        {"atomic save in C", atomic({small, target}, atomicCProgram), {}, {}},
        {"weather-fix-cli SOURCE TARGET", cli(cliProgram, {small, target}), {}, {}},
        {"  memory at its bound", cli(cliProgram, {small, target}, bound), {}, {}},
        {"  dives new to its memory", cli(cliProgram, {small, target}, newTo), {}, {}, freshMemory},
        {"weather-fix-cli --version", cli(cliProgram, {"--version"}), {}, {}},
    };
    for (std::size_t i = 0; i < compare.size(); ++i) {
      real.push_back({Compared(i, "SOURCE TARGET"), cli(compare[i], {small, target}), {}, {}});
      real.push_back(
          {Compared(i, "  memory at its bound"), cli(compare[i], {small, target}, bound), {}, {}});
      real.push_back({Compared(i, "  dives new to its memory"),
                      cli(compare[i], {small, target}, newTo),
                      {},
                      {},
                      freshMemory});
      real.push_back({Compared(i, "--version"), cli(compare[i], {"--version"}), {}, {}});
    }
    MeasureRows(real, smallRuns, target, fileSize);
    std::printf("real-sized log, %d runs, medians\n", smallRuns);
    Print(real, {{0, "/ atomic"}, {2, "/ C save"}, {1, "/ dd"}}, false);
    MeasureMemory("real-sized log", small, folder, 101,
                  medianOf(real, "weather-fix-cli SOURCE TARGET"));
  }

  if (measured("batch")) {
    ownMemory("batch");
    // The batch: every log is repaired in place, so each run finds them as the last left them
    // (the repair exchanges the two codes back and forth); the saves write the same bytes.
    // Each log holds dives of its own, as a diver's logs do: a log that shares dives with
    // one before it is judged once that one is remembered, so copies of one log are put in
    // place one after another, which would measure that instead.
    const fs::path batchFolder = folder / "diver-logs";
    std::vector<std::string> batch;
    fs::create_directories(batchFolder);
    for (int i = 0; i < BatchLogs; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "log-%04d.LOG", i);
      batch.push_back((batchFolder / name).string());
      if (!fs::exists(batch.back()))
        MakeLog(batch.back(), RealSized, 20261222 + 1 + static_cast<unsigned>(i));
    }
    auto withLogs = [&](std::vector<std::string> args) {
      args.insert(args.end(), batch.begin(), batch.end());
      return args;
    };
    std::vector<Row> batchRows = {
        {"atomic saves looped", atomic(withLogs({"--in-place"})), {}, {}},
        // --again: each run finds the logs as the last one left them, which this build
        // remembers and would otherwise refuse; builds before the memory know no --again
        // (their --help does not name it).
        {"weather-fix-cli --in-place",
         cli(cliProgram, withLogs({"--in-place", "--again"})),
         {},
         {}},
    };
    for (std::size_t i = 0; i < compare.size(); ++i) {
      const bool remembers = KnowsOption(compare[i], "--again");
      batchRows.push_back(
          {Compared(i, "--in-place"),
           cli(compare[i], withLogs(remembers ? std::vector<std::string>{"--in-place", "--again"}
                                              : std::vector<std::string>{"--in-place"})),
           {},
           {}});
    }
    MeasureRows(batchRows, runs, target, fileSize);
    std::printf("%d real-sized logs in one call, %d runs, medians\n", BatchLogs, runs);
    Print(batchRows, {{0, "/ looped"}}, false);
  }
  for (std::size_t i = 0; i < compare.size(); ++i)
    std::printf("compared #%zu: %s\n", i + 1, compareNames[i].c_str());
  return 0;
}
