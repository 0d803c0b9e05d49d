// weather-fix-cli.exe's command line: split as CommandLineToArgvW splits it, with the
// quoting of each argument known, and unquoted wildcards expanded as cmd's dir lists them,
// on real files; and the program itself run on a command line as cmd passes it.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/cli_command_line_win32.h"
#include "support/log_bytes.h"

namespace {

namespace fs = std::filesystem;

struct SplitCase {
  const wchar_t* line;
  std::vector<bool> quoted;  // of each argument after the program's name
};

const std::vector<SplitCase> SplitCases = {
    {L"prog.exe", {}},
    {L"prog.exe   ", {}},
    {L"prog.exe *.LOG", {false}},
    {L"\"C:\\Program Files\\prog.exe\" --in-place *.LOG \"*.LOG\"", {false, false, true}},
    {L"prog.exe a\"b c\"d \t e", {true, false}},
    {L"prog.exe \"\" x", {true, false}},
    {L"prog.exe a\\\"b \\\\\"c d\" e\\\\", {false, true, false}},
    {L"prog.exe \\\\\\\"x\\\"", {false}},
    {L"prog.exe \"a\"\"b\" \"a\"\"\"b\" \"\"\"\" \"\"\"\"\"\"\"", {true, true}},
    {L"prog.exe \"unclosed *.LOG", {true}},
    {L"\"pro g\"x.exe y", {false, false}},
    {L"prog.exe dir\\*.LOG c:\\a\\b\\", {false, false}},
    {L"prog.exe po\u010Das\u00ED.LOG", {false}},
};

TEST(CliCommandLine, SplitsAsCommandLineToArgvWAndKnowsWhatWasQuoted) {
  for (const SplitCase& c : SplitCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    int count = 0;
    wchar_t** system = ::CommandLineToArgvW(c.line, &count);
    ASSERT_NE(system, nullptr);
    std::vector<std::wstring> expected(system, system + count);
    ::LocalFree(system);

    const std::vector<cli::TypedArgument> split = cli::SplitCommandLine(c.line);
    std::vector<std::wstring> texts;
    std::vector<bool> quoted;
    for (const cli::TypedArgument& argument : split) texts.push_back(argument.text);
    for (std::size_t i = 1; i < split.size(); ++i) quoted.push_back(split[i].quoted);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(quoted, c.quoted);
  }
}

// A folder of its own, the working folder while it lives.
class InFolder {
 public:
  InFolder() : previous_(fs::current_path()) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = fs::path(temp) / ("weather-fix-wildcards-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(path_);
    fs::create_directories(path_ / "sub");
    fs::current_path(path_);
  }
  ~InFolder() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path previous_;
  fs::path path_;
};

void WriteLog(const fs::path& name) {
  std::ofstream(name, std::ios::binary) << testlog::LogBytes({testlog::DiveWithWeather(1, 2)});
}

struct ExpandCase {
  const wchar_t* line;  // after "prog.exe "
  std::set<std::wstring> names;
};

const std::vector<ExpandCase> ExpandCases = {
    {L"*.LOG", {L"a.LOG", L"b.LOG", L"po\u010Das\u00ED.LOG", L"d.LOG"}},
    {L"?.LOG", {L"a.LOG", L"b.LOG", L"d.LOG"}},
    {L"\"*.LOG\"", {L"*.LOG"}},
    {L"\"?\".LOG", {L"?.LOG"}},
    {L"sub\\*.LOG", {L"sub\\x.LOG"}},
    {L"sub/*", {L"sub/x.LOG"}},
    {L".\\sub\\?.LOG", {L".\\sub\\x.LOG"}},
    {L"s*\\x.LOG", {L"s*\\x.LOG"}},
    {L"*.none", {L"*.none"}},
    {L"a.LOG", {L"a.LOG"}},
    {L"--in-place", {L"--in-place"}},
    {L"*.txt", {L"c.txt"}},
};

TEST(CliCommandLine, ExpandsUnquotedWildcardsAsDirListsThem) {
  InFolder folder;
  for (const wchar_t* name : {L"a.LOG", L"b.LOG", L"po\u010Das\u00ED.LOG", L"c.txt", L"hidden.LOG",
                              L"system.LOG", L"sub\\x.LOG"})
    WriteLog(name);
  fs::create_directory(L"d.LOG");  // dir lists folders too
  ASSERT_TRUE(::SetFileAttributesW(L"hidden.LOG", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW(L"system.LOG", FILE_ATTRIBUTE_SYSTEM));
  for (const ExpandCase& c : ExpandCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
    const std::vector<std::wstring> arguments =
        cli::ArgumentsOf(std::wstring(L"prog.exe ") + c.line);
    EXPECT_EQ(std::set<std::wstring>(arguments.begin(), arguments.end()), c.names);
    EXPECT_EQ(arguments.size(), c.names.size());
  }
}

// weather-fix-cli.exe on a line as cmd passes it: the unquoted pattern is the logs it
// matches, each previewed, the quoted one a name that is not there (said as it is: on
// Windows only a control character makes a name quoted).
TEST(CliCommandLine, TheProgramExpandsWhatCmdLeavesToIt) {
  InFolder folder;
  for (const wchar_t* name : {L"a.LOG", L"b.LOG", L"c.txt"}) WriteLog(name);
  std::wstring program = L"Z:" + fs::path(WEATHER_FIX_CLI).make_preferred().wstring();
  std::wstring line = L"weather-fix-cli.exe --dry-run --in-place *.LOG \"*.LOG\"";

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(::CreatePipe(&read, &write, &inherited, 0));
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &startup, &process));
  ::CloseHandle(write);
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  ::CloseHandle(read);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  std::multiset<std::string> leads;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string row = out.substr(at, end - at);  // a summary line, or a preview line
    for (const char* said : {": Ponoru: ", ": Nelze otevrit"})
      if (const std::size_t lead = row.find(said); lead != std::string::npos)
        leads.insert(row.substr(0, lead));
  }
  EXPECT_EQ(leads, (std::multiset<std::string>{"a.LOG", "b.LOG", "*.LOG"})) << out;
  EXPECT_EQ(status, 2u) << out;
}

}  // namespace
