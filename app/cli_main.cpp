// weather-fix-cli: the repair from a shell, a script or a scheduled job. The process's own
// part: SIGPIPE ignored, one command run by RunCli (app/cli.h), an exception nobody expected
// said on standard error, and the log RunCli left loaded released.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "dive_log/dive_ring.h"

int main(int argc, char** argv) {
  // A reader that went away (`| head -1`) must not kill the program in the middle of its
  // work: the write fails instead, and the command decides what that means (exit 4 for a
  // listing, nothing for a repair whose file is written).
  std::signal(SIGPIPE, SIG_IGN);
  int status = CliExitFailure;
  try {
    status = RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  } catch (const std::exception& e) {
    // Nothing above expects one; say what it was rather than abort without a word.
    std::cerr << "weather-fix-cli: " << e.what() << '\n';
  }
  ReleaseLog();
  return status;
}
