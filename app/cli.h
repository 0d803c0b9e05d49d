// The command-line front end: the repair (of one log into another, or of several logs in
// place), a dry run and a listing of a log, for scripts and for machines without a display.
// Everything but the process itself lives in this library (cli.cpp runs the command,
// cli_arguments, cli_output and cli_listing do their parts); cli_main.cpp only ignores
// SIGPIPE and hands it the arguments and the standard streams.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Exit statuses. The first four follow the repair's outcomes; over several logs the worst
// one met is the program's (WorseExitStatus).
inline constexpr int CliExitDone = 0;         // foDone; also --dry-run, --list, --help, --version
inline constexpr int CliExitUsage = 1;        // foNoFiles, or arguments that make no command
inline constexpr int CliExitCannotOpen = 2;   // foCannotOpen: the source cannot be loaded
inline constexpr int CliExitCannotWrite = 3;  // foCannotWrite: the target cannot be written
inline constexpr int CliExitFailure = 4;      // the output could not be written, or a fault
// The repaired log took the target's place, but its folder could not be synced: the repair
// may not have reached the disk.
inline constexpr int CliExitNotSynced = 5;
// Dives of the log were repaired by this program before, and neither --again nor --only-new
// was given: the log is as it was.
inline constexpr int CliExitRepairedBefore = 6;

// The worse of two statuses met over several logs: 0 < 6 < 1 < 2 < 3 < 4 < 5. A log left as
// it was (6) is worse than one done, but better than any failure, so that a failure met
// anywhere in a batch is never hidden behind it; among the failures the higher is the worse.
int WorseExitStatus(int a, int b);

// Runs one command. `args` are the arguments after the program's name, as the shell gave
// them; file names among them are used byte for byte. Results go to `out`, messages to
// `err`, all UTF-8. For its duration it routes ShowHlaska to `err` as "caption: text" and,
// for --backup, has the file services keep a replaced target as TARGET~. The log it loads
// stays loaded; the caller releases it. File names in what it says are quoted where they
// need it (cli::QuotedName). `outputReaderGone` tells whether `out` failed because its
// reader went away, which ends the output without a message; empty: it never did.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const std::function<bool()>& outputReaderGone = {});
