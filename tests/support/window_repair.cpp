// The window's repair (FixWeather, what the main window's button runs) in a program of its
// own, for the tests that signal it in the middle of a save. Unlike weather-fix-cli it
// leaves SIGPIPE at its default, as the windowed program does: a broken pipe ends the
// window, and must not leave a new file behind.
//   window_repair SOURCE TARGET    exit status 0 when the repair was done, else 1
#include "app/fix_weather.h"
#include "dive_log/dive_ring.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const FixOutcome outcome = FixWeather(argv[1], argv[2]);
  ReleaseLog();
  return outcome == foDone ? 0 : 1;
}
