// The command-line front end: the repair, a dry run and a listing of a log, for scripts and
// for machines without a display. Everything but the process itself lives here; cli_main.cpp
// only hands it the arguments and the standard streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit statuses. The first four follow the repair's outcomes.
inline constexpr int CliExitDone = 0;         // foDone; also --help, --version, --list
inline constexpr int CliExitUsage = 1;        // foNoFiles, or arguments that make no command
inline constexpr int CliExitCannotOpen = 2;   // foCannotOpen: the source cannot be loaded
inline constexpr int CliExitCannotWrite = 3;  // foCannotWrite: the target cannot be written
inline constexpr int CliExitFailure = 4;      // the output could not be written, or a fault

// Runs one command. `args` are the arguments after the program's name, as the shell gave
// them; file names among them are used byte for byte. Results go to `out`, messages to
// `err`, all UTF-8. For its duration it routes ShowHlaska to `err` as "caption: text". The
// log it loads stays loaded; the caller releases it.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
