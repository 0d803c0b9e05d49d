// How long a program takes from its start until its first window is on the screen, as an X
// client sees it: the moment the X server reports the window mapped (MapNotify), not when
// some poll finds it.
//   weather-fix-map-time [--runs N] PROGRAM [ARGUMENT...] [--versus OTHER [ARGUMENT...]]
// starts PROGRAM N times (default 7), each time waits for the first top-level window mapped
// after the start (under a window manager: the frame it puts around the program's window),
// prints the milliseconds from fork to MapNotify, ends the program with SIGTERM, and at the
// end prints the median. With --versus, OTHER is started in turn with PROGRAM, run for run,
// so that both meet the same load, and the end prints both medians, their ratio and the
// median of the runs' ratios. Needs DISPLAY.
//   weather-fix-map-time --watch
// prints every top-level window mapped from then on with its place and size on the screen,
// for looking at where a window manager puts windows; it runs until it is ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The window's place on the root window and its size.
void PrintMapped(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return;
  int x = 0;
  int y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  std::printf("mapped 0x%lx at %d,%d size %dx%d\n", window, x, y, attributes.width,
              attributes.height);
  std::fflush(stdout);
}

int Watch(Display* display) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !event.xmap.override_redirect)
      PrintMapped(display, event.xmap.window);
  }
}

// One start: milliseconds from fork to the first MapNotify of a top-level window, or -1.
double TimeOneStart(Display* display, char** program) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);  // nothing mapped before the start counts
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    execvp(program[0], program);
    std::perror(program[0]);
    _exit(127);
  }
  double elapsed = -1;
  const int connection = ConnectionNumber(display);
  while (elapsed < 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
    }
    if (elapsed >= 0) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return -1;  // ended without a window
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(connection, &readable);
    timeval timeout{0, 100000};
    select(connection + 1, &readable, nullptr, nullptr, &timeout);
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XSelectInput(display, DefaultRootWindow(display), NoEventMask);
  XSync(display, True);
  return elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("weather-fix-map-time: cannot open the display (DISPLAY)\n", stderr);
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--watch") == 0) return Watch(display);
  int first = 1;
  int runs = 7;
  if (argc > 3 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  // PROGRAM's arguments end at --versus; OTHER's follow it. execvp reads each up to a null.
  char** versus = nullptr;
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "--versus") == 0) {
      argv[i] = nullptr;
      versus = argv + i + 1;
      break;
    }
  }
  if (first >= argc || argv[first] == nullptr || (versus != nullptr && *versus == nullptr)) {
    std::fputs(
        "usage: weather-fix-map-time [--runs N] PROGRAM [ARGUMENT...] "
        "[--versus OTHER [ARGUMENT...]] | --watch\n",
        stderr);
    return 2;
  }
  std::vector<double> times;
  std::vector<double> others;
  std::vector<double> ratios;
  for (int run = 0; run < runs; ++run) {
    const double ms = TimeOneStart(display, argv + first);
    const double other = versus != nullptr ? TimeOneStart(display, versus) : 0;
    if (ms < 0 || other < 0) {
      std::fputs("weather-fix-map-time: the program ended without mapping a window\n", stderr);
      return 1;
    }
    times.push_back(ms);
    if (versus == nullptr) {
      std::printf("run %d: %.1f ms\n", run + 1, ms);
      continue;
    }
    others.push_back(other);
    ratios.push_back(ms / other);
    std::printf("run %d: %.1f ms against %.1f ms\n", run + 1, ms, other);
  }
  std::printf("median of %zu: %.1f ms\n", times.size(), Median(times));
  if (versus != nullptr) {
    std::printf("median of %zu, %s: %.1f ms\n", others.size(), versus[0], Median(others));
    std::printf("ratio of the medians: %.2f; median of the runs' ratios: %.2f\n",
                Median(times) / Median(others), Median(ratios));
  }
  return 0;
}
