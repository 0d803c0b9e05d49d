// Runs a program with LOCALAPPDATA, where the program keeps its memory of repairs, set to
// a folder of the test's own:
//   with_memory.exe FOLDER PROGRAM [ARGUMENTS...]
// Under wine the variable cannot come from the Unix side (wine sets it from the prefix's
// profile when a program starts from there), but a program started by a Windows program
// takes its environment. Standard handles are passed on, the status is the program's.
#include <windows.h>

#include <string>

namespace {

// The command line after its first `count` arguments, exactly as it was given.
const wchar_t* After(const wchar_t* line, int count) {
  for (int i = 0; i < count; ++i) {
    while (*line == L' ' || *line == L'\t') ++line;
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line)
      if (*line == L'"') quoted = !quoted;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || !SetEnvironmentVariableW(L"LOCALAPPDATA", argv[1])) return 125;
  std::wstring command = After(GetCommandLineW(), 2);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return 126;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
