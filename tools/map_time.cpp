// How long a program takes from its start until its first window is on the screen, as an X
// client sees it: the moment the X server reports the window mapped (MapNotify), not when
// some poll finds it; and, where the server has the Damage extension, until the program
// has first drawn into that window, the moment a user sees its contents.
//   weather-fix-map-time [--runs N] PROGRAM [ARGUMENT...] [--versus OTHER [ARGUMENT...]]
// starts PROGRAM N times (default 7), each time waits for the first top-level window mapped
// after the start (under a window manager: the frame it puts around the program's window),
// prints the milliseconds from fork to MapNotify and to the first drawing in the program's
// own window (under a window manager: the window it put into that frame), ends the program
// with SIGTERM, and at the end prints the medians. With --versus, OTHER is started in turn
// with PROGRAM, run for run, so that both meet the same load, and the end prints both
// medians, their ratio and the median of the runs' ratios, for the map and for the drawing.
// Needs DISPLAY.
//   weather-fix-map-time --watch
// prints every top-level window mapped from then on with its place and size on the screen,
// for looking at where a window manager puts windows; it runs until it is ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// The Damage extension's first event number, or nothing where the server lacks it.
std::optional<int> DamageEvents(Display* display) {
  int events = 0;
  int errors = 0;
  if (XDamageQueryExtension(display, &events, &errors) == 0) return std::nullopt;
  return events;
}

struct Start {
  double mapped = -1;  // ms from fork to the first MapNotify of a top-level window
  double drawn = -1;   // ms to the first drawing in the program's window, -1 if unknown
};

// One start: the times of a Start, mapped -1 if the program ended without a window.
Start TimeOneStart(Display* display, std::optional<int> damageEvents, char** program) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // nothing mapped before the start counts
  const Clock::time_point start = Clock::now();
  const auto since = [&start] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    execvp(program[0], program);
    std::perror(program[0]);
    _exit(127);
  }
  Start times;
  // Every window made on the root is watched for drawing from its birth, before anyone
  // can draw into it. The program's own window is the one a window manager takes from the
  // root into its frame, or, with no window manager, the one mapped.
  Window client = None;
  Window mapped = None;
  const auto waiting = [&] {
    return times.mapped < 0 || (damageEvents && times.drawn < 0 && since() - times.mapped < 2000);
  };
  const int connection = ConnectionNumber(display);
  while (waiting()) {
    while (XPending(display) > 0 && waiting()) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && damageEvents && !event.xcreatewindow.override_redirect) {
        XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
      } else if (event.type == ReparentNotify && event.xreparent.event == root &&
                 event.xreparent.parent != root && client == None) {
        client = event.xreparent.window;
      } else if (event.type == MapNotify && !event.xmap.override_redirect && times.mapped < 0) {
        times.mapped = since();
        mapped = event.xmap.window;
      } else if (damageEvents && event.type == *damageEvents + XDamageNotify) {
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const Window own = client != None ? client : mapped;
        if (own != None && damage.drawable == own && times.drawn < 0) times.drawn = since();
      }
    }
    if (!waiting()) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {  // ended without a window, or drawing
      if (times.mapped < 0) return {};
      break;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(connection, &readable);
    timeval timeout{0, 100000};
    select(connection + 1, &readable, nullptr, nullptr, &timeout);
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XSelectInput(display, root, NoEventMask);
  XSync(display, True);
  return times;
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
  const std::optional<int> damageEvents = DamageEvents(display);
  std::vector<double> times;
  std::vector<double> others;
  std::vector<double> ratios;
  // The drawing's times, for as long as every start has drawn.
  std::vector<double> drawings;
  std::vector<double> otherDrawings;
  std::vector<double> drawnRatios;
  bool drawn = damageEvents.has_value();
  for (int run = 0; run < runs; ++run) {
    const Start one = TimeOneStart(display, damageEvents, argv + first);
    const Start other =
        versus != nullptr ? TimeOneStart(display, damageEvents, versus) : Start{0, 0};
    if (one.mapped < 0 || other.mapped < 0) {
      std::fputs("weather-fix-map-time: the program ended without mapping a window\n", stderr);
      return 1;
    }
    drawn = drawn && one.drawn >= 0 && other.drawn >= 0;
    times.push_back(one.mapped);
    drawings.push_back(one.drawn);
    char drawing[64] = "";
    if (versus == nullptr) {
      if (drawn) std::snprintf(drawing, sizeof drawing, " (drawn %.1f ms)", one.drawn);
      std::printf("run %d: %.1f ms%s\n", run + 1, one.mapped, drawing);
      continue;
    }
    others.push_back(other.mapped);
    ratios.push_back(one.mapped / other.mapped);
    otherDrawings.push_back(other.drawn);
    drawnRatios.push_back(drawn ? one.drawn / other.drawn : 0);
    if (drawn)
      std::snprintf(drawing, sizeof drawing, " (drawn %.1f against %.1f ms)", one.drawn,
                    other.drawn);
    std::printf("run %d: %.1f ms against %.1f ms%s\n", run + 1, one.mapped, other.mapped, drawing);
  }
  std::printf("median of %zu: %.1f ms\n", times.size(), Median(times));
  if (versus != nullptr) {
    std::printf("median of %zu, %s: %.1f ms\n", others.size(), versus[0], Median(others));
    std::printf("ratio of the medians: %.2f; median of the runs' ratios: %.2f\n",
                Median(times) / Median(others), Median(ratios));
  }
  if (!drawn) return 0;
  std::printf("drawn, median of %zu: %.1f ms\n", drawings.size(), Median(drawings));
  if (versus != nullptr) {
    std::printf("drawn, median of %zu, %s: %.1f ms\n", otherDrawings.size(), versus[0],
                Median(otherDrawings));
    std::printf("drawn, ratio of the medians: %.2f; median of the runs' ratios: %.2f\n",
                Median(drawings) / Median(otherDrawings), Median(drawnRatios));
  }
  return 0;
}
