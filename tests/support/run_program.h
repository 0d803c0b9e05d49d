// Runs a program for end-to-end tests and collects its exit status and both output
// streams: to its end, or started and finished apart so that a test can act on it while it
// runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/deadline.h"

namespace testlog {

struct ProgramRun {
  int status = -1;        // the exit status; -1 when the program did not exit normally
  int signal = 0;         // the signal that ended it, if one did
  bool timedOut = false;  // it was still running at the deadline and was killed
  std::string out;
  std::string err;
};

// Where a program's standard output goes when it is not collected to its end: a pipe whose
// reader closed it as the program started, one whose reader takes the first line and goes
// (`| head -1`), or no standard output at all (`>&-`).
enum class StandardOutput { Collected, ReaderGone, ReaderTakesOneLine, Closed };

struct ProgramOptions {
  // The working folder; empty: the test's own. Entered one component at a time, so it may
  // be longer than the system takes in one name.
  std::filesystem::path folder = {};
  std::filesystem::path stdoutTo = {};  // a file for standard output instead of a pipe
  // With no stdoutTo: a pipe read to its end, or output that goes away; what the reader
  // took is the run's `out`.
  StandardOutput output = StandardOutput::Collected;
  // A cap on the size of every file the program writes, with SIGXFSZ ignored, so that a
  // write past it fails with EFBIG as on a full disk. It survives further execs.
  std::optional<rlim_t> fileSizeLimit = {};
  int stdinFrom = -1;  // a descriptor for standard input instead of /dev/null
  std::vector<std::string> environment = {};  // NAME=VALUE added to the test's environment
  // The folder the program keeps its memory of repairs under (XDG_STATE_HOME). Empty: one
  // of this run's own, empty at the start and removed at the end, so that no run reads what
  // another remembered, nor the user's own; a test that repairs again names one.
  std::filesystem::path memory = {};
  // Runs the program where a file made without a name can never get one, as on file
  // systems without unnamed temporary files: in a mount namespace of its own with an empty
  // tmpfs over /proc. Root only; see CanHideProc(). A sanitized program still runs there,
  // but its leak check at exit cannot: use it for runs that end by a signal.
  bool withoutProc = false;
  // Killed with SIGKILL when still running after this long, and reported as timedOut.
  std::chrono::milliseconds deadline = std::chrono::seconds(60);
};

// A started program: its process and the read ends of its output pipes (-1 where there is
// none to read).
struct StartedProgram {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  std::chrono::milliseconds deadline{};
  bool outTakesOneLine = false;          // the reader of `out` goes after its first line
  std::filesystem::path ownMemory = {};  // the run's own memory folder, removed at its end
};

namespace detail {

// Puts the calling process into a mount namespace of its own and hides /proc in it. Only
// async-signal-safe calls: it runs between fork and exec.
inline bool HideProc() {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

}  // namespace detail

// Whether withoutProc works here: it needs root and a kernel that lets it mount.
inline bool CanHideProc() {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bool hidden = detail::HideProc();
    // With /proc hidden, this process's own descriptors have no names.
    hidden = hidden && ::access("/proc/self/fd/0", F_OK) != 0;
    ::_exit(hidden ? 0 : 1);
  }
  const std::optional<int> wstatus = AwaitChild(pid, std::chrono::seconds(10));
  return wstatus && WIFEXITED(*wstatus) && WEXITSTATUS(*wstatus) == 0;
}

// A cap on the size of every file a program writes, standing in for a disk that fills up:
// absolute, or relative to the size of the log being written.
struct DiskCap {
  const char* name;
  long long bytes;
  bool fromLogSize;
  rlim_t For(std::size_t logSize) const {
    return static_cast<rlim_t>(fromLogSize ? static_cast<long long>(logSize) + bytes : bytes);
  }
};

inline constexpr long long WriteBlock = 1 << 20;  // the file services' block

// Where a full disk strikes while a log of several blocks is written: before the first
// byte, inside the first block, just after it, inside the second, and at the last byte.
inline constexpr DiskCap FullDiskCaps[] = {
    {"NoRoom", 0, false},
    {"OnePage", 4096, false},
    {"OneBlock", WriteBlock, false},
    {"InsideTheSecondBlock", WriteBlock + 777, false},
    {"AllButTheLastByte", -1, true},
};

// The environment of a program that preloads the injectable faults (`library`, built from
// support/file_system_faults.cpp) and turns on those named in `faults`. A sanitized program
// insists on its runtime coming first; the preloaded library comes before it, which is
// harmless here.
inline std::vector<std::string> WithFaults(const char* library, const char* faults) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {std::string("LD_PRELOAD=") + library, std::string("WEATHER_FIX_FAULTS=") + faults,
          std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
              "verify_asan_link_order=0"};
}

// Starts argv[0] with the arguments that follow, standard input from /dev/null unless
// options.stdinFrom gives one. It starts as from a shell: SIGPIPE at its default and no
// signal blocked, whatever the test runner does with them, so that a program that does
// not see to SIGPIPE itself dies of it here too.
inline StartedProgram StartProgram(std::vector<std::string> argvText,
                                   const ProgramOptions& options = {}) {
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::filesystem::path ownMemory;
  if (options.memory.empty()) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "weather-fix-memory-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp");
    // Open to all: a test may run the program as another user.
    if (::chmod(folder.c_str(), 0777) != 0) throw std::runtime_error("chmod " + folder);
    ownMemory = folder;
  }
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<std::string> given = {"XDG_STATE_HOME=" +
                                    (options.memory.empty() ? ownMemory : options.memory).string()};
  given.insert(given.end(), options.environment.begin(), options.environment.end());
  for (const std::string& added : given) {
    const std::string key = added.substr(0, added.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(key); });
    environment.push_back(added);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The working folder as its components, so the child enters it step by step.
  const bool fromRoot = options.folder.is_absolute();
  std::vector<std::string> steps;
  for (const auto& part : options.folder.relative_path()) {
    if (!part.empty()) steps.push_back(part.string());
  }

  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const int stdoutFile =
      options.stdoutTo.empty() ? -1 : ::open(options.stdoutTo.c_str(), O_WRONLY | O_CLOEXEC);
  if (!options.stdoutTo.empty() && stdoutFile < 0) throw std::runtime_error("open stdout");

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int devNull = options.stdinFrom >= 0 ? -1 : ::open("/dev/null", O_RDONLY);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(options.stdinFrom >= 0 ? options.stdinFrom : devNull, STDIN_FILENO);
    if (stdoutFile < 0 && options.output == StandardOutput::Closed) ::close(STDOUT_FILENO);
    else ::dup2(stdoutFile >= 0 ? stdoutFile : outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    if (fromRoot && ::chdir("/") != 0) ::_exit(127);
    for (const std::string& step : steps) {
      if (::chdir(step.c_str()) != 0) ::_exit(127);
    }
    if (options.fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit cap{*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) ::_exit(125);
    }
    if (options.withoutProc && !detail::HideProc()) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (stdoutFile >= 0) ::close(stdoutFile);
  const bool collected = stdoutFile >= 0 || options.output != StandardOutput::ReaderGone;
  if (!collected) ::close(outPipe[0]);
  return {pid,
          collected ? outPipe[0] : -1,
          errPipe[0],
          options.deadline,
          stdoutFile < 0 && options.output == StandardOutput::ReaderTakesOneLine,
          ownMemory};
}

// Collects a started program's output until it ends (or its deadline passes, when it is
// killed) and gives its outcome.
inline ProgramRun FinishProgram(const StartedProgram& program) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + program.deadline;
  ProgramRun run;
  pollfd fds[2] = {{program.out, POLLIN, 0}, {program.err, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = (program.out >= 0) + (program.err >= 0);
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 && !run.timedOut) {
      ::kill(program.pid, SIGKILL);
      run.timedOut = true;
    }
    const int ready = ::poll(fds, 2, run.timedOut ? -1 : static_cast<int>(left.count()) + 1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
      const std::size_t lineEnd =
          i == 0 && program.outTakesOneLine ? run.out.find('\n') : std::string::npos;
      if (lineEnd != std::string::npos) {
        run.out.resize(lineEnd + 1);  // the reader took its line and went
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else if (got == 0 || (got < 0 && errno != EINTR)) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  while (::waitpid(program.pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  if (!program.ownMemory.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(program.ownMemory, ignored);
  }
  return run;
}

// Runs `body` in a child process whose files may grow to `limit` bytes at most, with
// SIGXFSZ ignored, so that a write past it fails with EFBIG as on a full disk. `body` says
// whether the child saw what it should; the result is empty when it did, else what went
// wrong, for the test's failure message. A child still running after `deadline` is killed.
template <typename Body>
std::optional<std::string> InChildWithFileSizeCap(
    rlim_t limit, Body body, std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  const std::optional<int> ended = AwaitChild(child, deadline);
  if (!ended)
    return "the child was still running after " + std::to_string(deadline.count()) +
           " ms: it is blocked";
  const int status = *ended;
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child saw something else";
  return std::nullopt;
}

// Runs argv[0] with the arguments that follow to its end.
inline ProgramRun RunProgram(std::vector<std::string> argvText,
                             const ProgramOptions& options = {}) {
  return FinishProgram(StartProgram(std::move(argvText), options));
}

}  // namespace testlog
