// The window's repair (RepairInWindow, what both main windows' button runs) in a program of
// its own, for the tests that signal it in the middle of a save. Unlike weather-fix-cli it
// leaves SIGPIPE at its default, as the windowed program does: a broken pipe ends the
// window, and must not leave a new file behind.
//   window_repair_program [--handles SIGNAL] SOURCE TARGET
// exits with status 0 when the repair was done, else 1. With --handles the program has a
// handler of its own for the signal number given (as a fuzzer's or a watchdog's timer), so
// that the signal does not end it: the save must then go on as if it never came.
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "app/fix_weather.h"
#include "app/window_repair.h"
#include "dive_log/dive_ring.h"

namespace {
volatile std::sig_atomic_t Received = 0;
void Count(int) { Received = Received + 1; }
}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc == 5 && std::string_view(argv[1]) == "--handles") {
    struct sigaction own {};
    own.sa_handler = Count;
    sigemptyset(&own.sa_mask);
    if (::sigaction(std::atoi(argv[2]), &own, nullptr) != 0) return 2;
    first = 3;
  }
  if (argc - first != 2) return 2;
  const FixOutcome outcome = RepairInWindow(argv[first], argv[first + 1]).outcome;
  ReleaseLog();
  return outcome == foDone ? 0 : 1;
}
