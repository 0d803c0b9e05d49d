// weather-fix-cli.exe: the Windows entry of the command line. Windows keeps the arguments
// as UTF-16; they reach the command as UTF-8, as a UTF-8 shell gives them on Linux, and
// the output is the Linux build's bytes: UTF-8 lines ended by "\n" alone.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "dive_log/dive_ring.h"
#include "platform/win32/win32_files.h"

int wmain(int argc, wchar_t** argv) {
  // Text mode would turn every "\n" into "\r\n", and a listing piped into a file or a
  // script would differ from the Linux one.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // A console shows the UTF-8 as the letters it encodes; a pipe or file is not affected.
  // The console is the user's, so its code page is given back at the end.
  const UINT consolePage = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(CP_UTF8);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8FromWide(argv[i]));
  int status = CliExitFailure;
  try {
    status = RunCli(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    // Nothing above expects one; say what it was rather than abort without a word.
    std::cerr << "weather-fix-cli: " << e.what() << '\n';
  }
  ReleaseLog();
  std::cout.flush();
  if (consolePage != 0) ::SetConsoleOutputCP(consolePage);
  return status;
}
