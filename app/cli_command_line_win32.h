// weather-fix-cli.exe's arguments from the command line as typed: Windows hands a program
// one line, and cmd, unlike a POSIX shell, leaves its wildcards to the program. So the line
// is split here, as CommandLineToArgvW splits it, to know which arguments were quoted, and
// `*` and `?` in the last part of an unquoted one are expanded as cmd's `dir` lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct TypedArgument {
  std::wstring text;
  bool quoted = false;  // a '"' of it quoted (an escaped \" does not)
};

// The command line's arguments, the program's name first, by CommandLineToArgvW's rules:
// blanks and tabs part arguments outside quotes; 2n backslashes and a '"' are n backslashes
// and a quote that opens or closes, 2n+1 and a '"' are n and a '"'; inside quotes, a third
// '"' in a row is a '"'. The program's name ends at its closing quote, or at a blank.
std::vector<TypedArgument> SplitCommandLine(std::wstring_view line);

// The names an argument stands for: a quoted one, or one whose last part (after the last
// '\', '/' or ':') has no '*' or '?', as typed; else the files and folders of that folder
// the pattern matches (FindFirstFileExW's matching, as dir's), in the order the system
// returns them (on NTFS, dir's order), those marked hidden or system left out as dir leaves
// them out, each with the folder part as typed. A pattern that matches none, or a wildcard
// in the folder part, is the name as typed.
std::vector<std::wstring> ExpandedArgument(const TypedArgument& argument);

// The arguments after the program's name, each expanded.
std::vector<std::wstring> ArgumentsOf(std::wstring_view line);

}  // namespace cli
