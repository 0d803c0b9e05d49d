// weather-fix-cli.exe: the Windows entry of the command line. Windows keeps the arguments
// as UTF-16; they reach the command as UTF-8, as a UTF-8 shell gives them on Linux, and
// the output is the Linux build's bytes: UTF-8 lines ended by "\n" alone (a console shows
// the same text, given to it as UTF-16).
#include <windows.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/cli_command_line_win32.h"
#include "dive_log/dive_ring.h"
#include "platform/win32/console_output.h"
#include "platform/win32/win32_files.h"

int wmain(int, wchar_t**) {
  // Past the C runtime, which writes "\r\n" for "\n" in text mode and one byte at a time to
  // a console or NUL: the lines reach a file or pipe as the Linux build's bytes, and a
  // console as its own Unicode, whatever its code page.
  const platform::win32::StandardOutputs outputs;

  // From the line as typed, not the C runtime's argv: cmd leaves wildcards to the program,
  // and only the line tells which names were quoted (used as typed).
  std::vector<std::string> args;
  for (const std::wstring& arg : cli::ArgumentsOf(::GetCommandLineW()))
    args.push_back(platform::Utf8FromWide(arg));
  int status = CliExitFailure;
  try {
    status = RunCli(args, std::cout, std::cerr, [&outputs] { return outputs.OutputReaderGone(); });
  } catch (const std::exception& e) {
    // Nothing above expects one; say what it was rather than abort without a word.
    std::cerr << "weather-fix-cli: " << e.what() << '\n';
  }
  ReleaseLog();
  std::cout.flush();
  return status;
}
