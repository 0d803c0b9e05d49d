// The command line of weather-fix-cli.exe, split and its wildcards expanded.
#include "app/cli_command_line_win32.h"

#include <windows.h>

namespace cli {

// `at` only moves forward, and each read of line[at] follows a bounds test, so an unclosed quote
// simply runs to the end of the line.
std::vector<TypedArgument> SplitCommandLine(std::wstring_view line) {
  std::vector<TypedArgument> arguments;
  std::size_t at = 0;
  auto blank = [&] { return at < line.size() && (line[at] == L' ' || line[at] == L'\t'); };
  // The program's name: no escapes in it, as Windows itself reads it.
  TypedArgument program;
  if (at < line.size() && line[at] == L'"') {
    program.quoted = true;
    // The search starts past the opening quote, so the name excludes both quotes; without a
    // closing one the whole rest is the name.
    const std::size_t end = line.find(L'"', ++at);
    program.text = line.substr(at, end == std::wstring_view::npos ? end : end - at);
    at = end == std::wstring_view::npos ? line.size() : end + 1;
  } else {
    while (at < line.size() && !blank()) program.text += line[at++];
  }
  // Pushed even when empty, so the first entry is the program's name for any line and ArgumentsOf
  // can skip it blindly.
  arguments.push_back(std::move(program));
  while (true) {
    while (blank()) ++at;
    // Tested after the blanks are skipped, so trailing ones add no empty argument; a typed ""
    // still gives one.
    if (at >= line.size()) break;
    TypedArgument argument;
    int quotes = 0;  // 1: inside quotes
    while (at < line.size() && (quotes != 0 || !blank())) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == L'\\') ++backslashes, ++at;
      if (at >= line.size() || line[at] != L'"') {
        argument.text.append(backslashes, L'\\');
        if (at < line.size() && (quotes != 0 || !blank())) argument.text += line[at++];
        continue;
      }
      argument.text.append(backslashes / 2, L'\\');
      ++at;
      // Three backslashes and a quote give one backslash and a literal '"'; two give one
      // backslash, and the quote goes on to open or close.
      if (backslashes % 2 != 0) {
        argument.text += L'"';
        continue;
      }
      argument.quoted = true;
      ++quotes;
      // Quotes in a row: every third one is a '"' itself.
      for (; at < line.size() && line[at] == L'"'; ++at)
        if (++quotes == 3) {
          argument.text += L'"';
          quotes = 0;
        }
      // Two means opened and closed again. Traced: `"a""b c"` gives a"b and then c, because the
      // third quote also leaves the quoted state.
      if (quotes == 2) quotes = 0;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::vector<std::wstring> ExpandedArgument(const TypedArgument& argument) {
  const std::wstring& typed = argument.text;
  const std::size_t separator = typed.find_last_of(L"\\/:");
  const std::size_t part = separator == std::wstring::npos ? 0 : separator + 1;
  // The first wildcard anywhere must not lie before the last part: in `a*\b?.log` it is at 1 and
  // the part starts at 3, so the name stays as typed.
  if (argument.quoted || typed.find_first_of(L"*?", part) == std::wstring::npos ||
      typed.find_first_of(L"*?") < part)
    return {typed};
  WIN32_FIND_DATAW found;
  const HANDLE search =
      ::FindFirstFileExW(typed.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {typed};
  std::vector<std::wstring> names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L".." ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
      continue;
    // The system reports bare names, so the typed folder part goes back in front. The copy is
    // needed: `name` views `found`, which the next call overwrites.
    names.push_back(typed.substr(0, part) + std::wstring(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // The search may have matched only entries left out above.
  if (names.empty()) return {typed};
  return names;
}

std::vector<std::wstring> ArgumentsOf(std::wstring_view line) {
  const std::vector<TypedArgument> typed = SplitCommandLine(line);
  std::vector<std::wstring> arguments;
  // ExpandedArgument gives at least one name, so no typed argument disappears, and the typed order
  // is kept.
  for (std::size_t i = 1; i < typed.size(); ++i)
    for (std::wstring& name : ExpandedArgument(typed[i])) arguments.push_back(std::move(name));
  return arguments;
}

}  // namespace cli
