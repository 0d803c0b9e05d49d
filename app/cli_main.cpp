// weather-fix-cli: the repair from a shell, a script or a scheduled job. The process's own
// part: SIGPIPE ignored, one command run by RunCli (app/cli.h), an exception nobody expected
// said on standard error, and the log RunCli left loaded released.
#include <poll.h>
#include <unistd.h>
#include <sys/stat.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "dive_log/dive_ring.h"

namespace {

// Whether standard output is a pipe or socket whose reader has closed it: the system then
// reports an error on it (POLLERR, POLLHUP) at once. A full disk or a broken device is not.
bool OutputReaderGone() {
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
    return false;
  pollfd output{.fd = STDOUT_FILENO, .events = POLLOUT, .revents = 0};
  return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away (`| head -1`) must not kill the program in the middle of its
  // work: the write fails instead, and the command decides what that means (exit 4 for a
  // listing, nothing for a repair whose file is written).
  std::signal(SIGPIPE, SIG_IGN);
  int status = CliExitFailure;
  try {
    status = RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                    OutputReaderGone);
  } catch (const std::exception& e) {
    // Nothing above expects one; say what it was rather than abort without a word.
    std::cerr << "weather-fix-cli: " << e.what() << '\n';
  }
  ReleaseLog();
  return status;
}
