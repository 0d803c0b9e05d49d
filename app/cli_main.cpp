// weather-fix-cli: the repair from a shell, a script or a scheduled job. Sets the modules up
// as the windowed program does, runs one command and tears them down.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/hlaska.h"

int main(int argc, char** argv) {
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
