// Runs a program to its end for end-to-end tests and collects its exit status and both
// output streams.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testlog {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::filesystem::path folder = {};    // the working folder; empty: the test's own
  std::filesystem::path stdoutTo = {};  // a file for standard output instead of a pipe
  // A cap on the size of every file the program writes, with SIGXFSZ ignored, so that a
  // write past it fails with EFBIG as on a full disk. It survives further execs.
  std::optional<rlim_t> fileSizeLimit = {};
};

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

// Runs argv[0] with the arguments that follow, standard input from /dev/null.
inline ProgramRun RunProgram(std::vector<std::string> argvText, const ProgramOptions& options = {}) {
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe");
  const int stdoutFile =
      options.stdoutTo.empty() ? -1 : ::open(options.stdoutTo.c_str(), O_WRONLY | O_CLOEXEC);
  if (!options.stdoutTo.empty() && stdoutFile < 0) throw std::runtime_error("open stdout");

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::dup2(stdoutFile >= 0 ? stdoutFile : outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::close(outPipe[0]); ::close(outPipe[1]); ::close(errPipe[0]); ::close(errPipe[1]);
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) ::_exit(127);
    if (options.fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit cap{*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) ::_exit(125);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (stdoutFile >= 0) ::close(stdoutFile);

  ProgramRun run;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  return run;
}

}  // namespace testlog
