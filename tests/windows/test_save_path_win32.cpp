// The Win32 save path and reader on real files under wine: what a save leaves in the
// folder when it succeeds, when it is refused and when its process is killed; names with
// Czech letters and past MAX_PATH; a target held by another process; links, backups and
// attributes. Programs of this file's own (main below) stand in for the other process.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_services.h"
#include "platform/win32/save_path.h"
#include "platform/win32/win32_files.h"

namespace {

namespace fs = std::filesystem;
using platform::FileError;
using platform::ReplacingFile;

// --- files by their UTF-16 names -------------------------------------------------------

std::wstring WideFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::wstring Long(const fs::path& name) { return platform::LongPathOf(name); }

void WriteWhole(const fs::path& name, const std::string& bytes) {
  platform::Handle file(::CreateFileW(Long(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << "cannot create " << platform::Utf8FromWide(name.native());
  DWORD wrote = 0;
  ASSERT_TRUE(
      ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr));
  ASSERT_EQ(wrote, bytes.size());
}

// Rewrites a file in place as an editor does that lets others read and write it meanwhile.
void Rewrite(const fs::path& name, const std::string& bytes) {
  platform::Handle file(::CreateFileW(Long(name).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << platform::ReasonOf(::GetLastError());
  DWORD wrote = 0;
  ASSERT_TRUE(
      ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr));
  ASSERT_EQ(wrote, bytes.size());
}

// The Linux name of a file, under wine; empty elsewhere.
std::string UnixName(const fs::path& name) {
  using ToUnix = char* (*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return {};
  char* unixName = toUnix(Long(name).c_str());
  if (unixName == nullptr) return {};
  std::string result = unixName;
  ::HeapFree(::GetProcessHeap(), 0, unixName);
  return result;
}

// Runs a Linux shell command, as a program that ignores share modes: a program on the
// server of a network share does, and so does every Linux program under wine; and returns
// once the command has finished. Wine cannot wait for a Linux process (WaitForSingleObject
// fails at once), so the command itself says it is done: it leaves its exit status in a
// file that appears under its name by a rename, whole, and this waits for that file, with
// a deadline. A failure says what ran; where there are no Linux programs (Windows itself)
// the tests skip before they get here.
::testing::AssertionResult Unix(const std::string& command) {
  static int count = 0;
  const fs::path done =
      fs::temp_directory_path() / (L"weather-fix-unix-" + std::to_wstring(::GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(++count));
  const std::string unixDone = UnixName(done);
  if (unixDone.empty())
    return ::testing::AssertionFailure()
           << "no Linux name for " << platform::Utf8FromWide(done.native());
  const std::string script = "(" + command + "); echo $? >'" + unixDone + ".part' && mv '" +
                             unixDone + ".part' '" + unixDone + "'";
  std::wstring line = L"/bin/sh -c \"" + WideFromUtf8(script) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
    return ::testing::AssertionFailure()
           << "cannot run " << command << ": " << platform::ReasonOf(::GetLastError());
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  const ULONGLONG deadline = ::GetTickCount64() + 30000;
  while (::GetFileAttributesW(Long(done).c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (::GetTickCount64() > deadline)
      return ::testing::AssertionFailure() << command << " did not finish within 30 s";
    ::Sleep(2);
  }
  std::string status;
  {
    platform::Handle file(::CreateFileW(Long(done).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    char text[16] = {};
    DWORD got = 0;
    if (file) ::ReadFile(file.get(), text, sizeof text - 1, &got, nullptr);
    status.assign(text, got);
  }
  ::DeleteFileW(Long(done).c_str());
  if (status != "0\n")
    return ::testing::AssertionFailure() << command << " ended with status " << status;
  return ::testing::AssertionSuccess();
}

// The whole file through the reader under test.
std::string ReadWholeFrom(platform::FileReader& reader);
std::string ReadWhole(const fs::path& name) {
  platform::FileReader reader(name);
  return ReadWholeFrom(reader);
}

std::string ReadWholeFrom(platform::FileReader& reader) {
  std::string bytes;
  for (auto block = reader.NextBlock(); !block.empty(); block = reader.NextBlock())
    bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
  return bytes;
}

// Byte-exact, and short to read when it fails: the logs here are megabytes.
::testing::AssertionResult Holds(const fs::path& name, const std::string& expected) {
  const std::string actual = ReadWhole(name);
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << platform::Utf8FromWide(name.native()) << " holds " << actual.size()
         << " bytes beginning \"" << actual.substr(0, 40) << "\", not the " << expected.size()
         << " expected beginning \"" << expected.substr(0, 40) << "\"";
}

std::vector<std::wstring> Entries(const fs::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = Long(folder) + L"\\*";
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Narrow(const std::vector<std::wstring>& names) {
  std::string text;
  for (const std::wstring& name : names) text += platform::Utf8FromWide(name) + " ";
  return text;
}

DWORD AttributesOf(const fs::path& name) { return ::GetFileAttributesW(Long(name).c_str()); }

// Saves `bytes` to `name` the way a repair does; the reason when it is refused.
std::optional<std::string> Save(const fs::path& name, const std::string& bytes, bool backup = false,
                                const std::function<void()>& beforeCommit = {}) {
  try {
    ReplacingFile file(name);
    file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (beforeCommit) beforeCommit();
    file.Commit(backup);
    return std::nullopt;
  } catch (const FileError& failure) {
    return std::string(failure.what());
  }
}

// A folder of its own under the temporary folder, with a Czech name, removed afterwards.
class SavePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              (L"weather-fix-p\u0159\u00EDklad-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(::GetTickCount64()));
    ASSERT_TRUE(::CreateDirectoryW(Long(folder_).c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(Long(folder_)); }

  static void RemoveTree(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      WIN32_FIND_DATAW found{};
      HANDLE search = ::FindFirstFileW((name + L"\\*").c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        do {
          const std::wstring leaf = found.cFileName;
          if (leaf != L"." && leaf != L"..") RemoveTree(name + L"\\" + leaf);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
      }
      ::RemoveDirectoryW(name.c_str());
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      ::RemoveDirectoryW(name.c_str());
    } else {
      ::DeleteFileW(name.c_str());
    }
  }

 public:
  fs::path operator/(const std::wstring& leaf) const { return folder_ / leaf; }

 protected:
  fs::path folder_;
};

const std::string OldBytes = "the old log, which must survive every refusal";
const std::string NewBytes(3 << 20, 'n');  // more than one block

// --- another process: this program, started again with a task --------------------------

fs::path ThisProgram() {
  std::wstring name(32768, L'\0');
  name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return name;
}

// A child running one of the tasks of main() below; it says "ready" by an event and waits
// for the parent to set another or to end it.
class Helper {
 public:
  Helper(const std::wstring& task, const fs::path& file) {
    const std::wstring tag =
        std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++count_);
    ready_ = platform::Handle(::CreateEventW(nullptr, TRUE, FALSE, (L"wf-ready-" + tag).c_str()));
    release_ =
        platform::Handle(::CreateEventW(nullptr, TRUE, FALSE, (L"wf-release-" + tag).c_str()));
    std::wstring command = L"\"" + ThisProgram().native() + L"\" " + task + L" " + tag + L" \"" +
                           file.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process)) {
      ::CloseHandle(process.hThread);
      process_ = platform::Handle(process.hProcess);
    }
  }
  ~Helper() {
    if (!process_) return;
    ::SetEvent(release_.get());
    if (::WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0)
      ::TerminateProcess(process_.get(), 1);
  }
  // True once the child has done its task's first part.
  bool Ready() {
    if (!process_) return false;
    const HANDLE both[] = {ready_.get(), process_.get()};
    return ::WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
  }
  void Kill() {
    ::TerminateProcess(process_.get(), 9);
    ::WaitForSingleObject(process_.get(), 10000);
  }

 private:
  static inline int count_ = 0;
  platform::Handle ready_, release_, process_;
};

// --- a save that succeeds ------------------------------------------------------------

TEST_F(SavePathTest, ReplacesAndCreatesLeavingOnlyTheTarget) {
  struct Case {
    const wchar_t* what;
    bool existing;
  };
  for (const Case c : {Case{L"replaced", true}, Case{L"created", false}}) {
    SCOPED_TRACE(platform::Utf8FromWide(c.what));
    const fs::path target = *this / (std::wstring(c.what) + L".LOG");
    if (c.existing) WriteWhole(target, OldBytes);
    ASSERT_EQ(Save(target, NewBytes), std::nullopt);
    EXPECT_TRUE(Holds(target, NewBytes));
    fs::remove(target);
    EXPECT_EQ(Entries(folder_), std::vector<std::wstring>{}) << Narrow(Entries(folder_));
  }
}

// Names are UTF-16 from end to end: Czech letters that no ANSI code page of the West holds,
// and a name far past MAX_PATH, given without the \\?\ prefix.
TEST_F(SavePathTest, CzechNamesAndNamesPastMaxPath) {
  const std::wstring czech = L"Pono\u0159en\u00ED \u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148.LOG";
  fs::path deep = folder_;
  while (deep.native().size() < 400) {
    deep /= L"slo\u017Eka-se-jm\u00E9nem-dost-dlouh\u00FDm";
    ASSERT_TRUE(::CreateDirectoryW(Long(deep).c_str(), nullptr));
  }
  for (const fs::path& target : {*this / czech, deep / czech}) {
    SCOPED_TRACE(target.native().size());
    ASSERT_FALSE(platform::FileExists(target));
    WriteWhole(target, OldBytes);
    ASSERT_TRUE(platform::FileExists(target));
    ASSERT_EQ(Save(target, NewBytes), std::nullopt);
    EXPECT_TRUE(Holds(target, NewBytes));
    const auto names = Entries(target.parent_path());
    EXPECT_NE(std::find(names.begin(), names.end(), czech), names.end()) << Narrow(names);
  }
  EXPECT_EQ(Entries(folder_).size(), 2u) << Narrow(Entries(folder_));
}

// --- refusals: the old file as it was, nothing else left ------------------------------

TEST_F(SavePathTest, RefusalsLeaveTheOldFileAndNothingElse) {
  struct Case {
    const char* what;
    std::function<fs::path(SavePathTest&)> arrange;  // gives the target
    const char* reason;                              // part of the reason
  };
  const std::vector<Case> cases = {
      {"read-only target",
       [](SavePathTest& t) {
         const fs::path target = t / L"ro.LOG";
         WriteWhole(target, OldBytes);
         ::SetFileAttributesW(Long(target).c_str(), FILE_ATTRIBUTE_READONLY);
         return target;
       },
       "read-only file"},
      {"missing folder", [](SavePathTest& t) { return t / L"nowhere\\t.LOG"; }, ""},
      {"folder as target",
       [](SavePathTest& t) {
         const fs::path target = t / L"folder.LOG";
         ::CreateDirectoryW(Long(target).c_str(), nullptr);
         return target;
       },
       "a folder, not a file"},
      {"device as target", [](SavePathTest&) { return fs::path(L"NUL"); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = c.arrange(*this);
    const auto before = Entries(folder_);
    // Refused at the start, before anything is written: a check that waits for the commit
    // would write the whole log first.
    try {
      ReplacingFile file(target);
      ADD_FAILURE() << "refused only after the log was written";
    } catch (const FileError&) {
    }
    const std::optional<std::string> refused = Save(target, NewBytes);
    ASSERT_NE(refused, std::nullopt);
    EXPECT_NE(refused->find(c.reason), std::string::npos) << *refused;
    EXPECT_EQ(Entries(folder_), before) << Narrow(Entries(folder_));
    if (std::string(c.what) == "read-only target") {
      EXPECT_TRUE(Holds(target, OldBytes));
      EXPECT_TRUE(AttributesOf(target) & FILE_ATTRIBUTE_READONLY);
    }
  }
}

// Another program changed, replaced, removed or made the target while the new file was
// written: the save fails rather than destroy what that program wrote.
TEST_F(SavePathTest, TargetChangedDuringTheSaveIsAWriteFailure) {
  const fs::path target = *this / L"t.LOG";
  struct Case {
    const char* what;
    bool existing;
    std::function<void()> meanwhile;
    std::optional<std::string> after;  // the target's content afterwards, if any
  };
  const fs::path other = *this / L"other.LOG";
  const std::string unixTarget = UnixName(target), unixOther = UnixName(other);
  if (unixTarget.empty()) GTEST_SKIP() << "no Linux programs here to act as the other program";
  const std::vector<Case> cases = {
      {"rewritten", true, [&] { Rewrite(target, "someone else's longer log"); },
       "someone else's longer log"},
      // Wine keeps the name of a file removed while this save holds it until the save lets
      // go (Windows refuses to open it, a failure too); a program that ignores share modes
      // takes the name at once.
      {"removed", true, [&] { EXPECT_TRUE(Unix("rm '" + unixTarget + "'")); }, std::nullopt},
      {"replaced by a rename", true,
       [&] {
         WriteWhole(other, "someone else's save");
         EXPECT_TRUE(Unix("mv '" + unixOther + "' '" + unixTarget + "'"));
       },
       "someone else's save"},
      {"created", false, [&] { WriteWhole(target, "new"); }, "new"},
      {"made read-only", true,
       [&] { ::SetFileAttributesW(Long(target).c_str(), FILE_ATTRIBUTE_READONLY); }, OldBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.existing) WriteWhole(target, OldBytes);
    const std::optional<std::string> refused = Save(target, NewBytes, false, c.meanwhile);
    EXPECT_NE(refused, std::nullopt);
    if (refused && std::string(c.what) != "made read-only") {
      EXPECT_EQ(*refused, platform::ChangedMeanwhile);
    }
    if (c.after) {
      EXPECT_TRUE(Holds(target, *c.after));
    } else {
      EXPECT_FALSE(platform::FileExists(target));
    }
    ::SetFileAttributesW(Long(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove(target);
    EXPECT_EQ(Entries(folder_), std::vector<std::wstring>{}) << Narrow(Entries(folder_));
  }
}

// A program that holds the target open without letting it be removed: the save says so
// and leaves it. Held by another process, as a log editor would hold it.
TEST_F(SavePathTest, TargetHeldWithoutDeleteSharingByAnotherProcess) {
  const fs::path target = *this / L"held.LOG";
  WriteWhole(target, OldBytes);
  {
    Helper holder(L"--hold", target);
    ASSERT_TRUE(holder.Ready());
    const std::optional<std::string> refused = Save(target, NewBytes);
    ASSERT_NE(refused, std::nullopt);
    EXPECT_EQ(*refused, platform::ReasonOf(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Entries(folder_), std::vector<std::wstring>{L"held.LOG"}) << Narrow(Entries(folder_));
  }
  EXPECT_TRUE(Holds(target, OldBytes));
}

// A save killed after it wrote most of its file: the system removes the file with the
// process's handles; the target is as it was.
TEST_F(SavePathTest, KilledSaveLeavesNothing) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "replacing" : "creating");
    const fs::path target = *this / L"killed.LOG";
    if (existing) WriteWhole(target, OldBytes);
    const auto before = Entries(folder_);
    Helper saver(L"--save-and-wait", target);
    ASSERT_TRUE(saver.Ready());
    EXPECT_EQ(Entries(folder_).size(), before.size() + 1) << "the new file is being written";
    saver.Kill();
    EXPECT_EQ(Entries(folder_), before) << Narrow(Entries(folder_));
    if (existing) {
      EXPECT_TRUE(Holds(target, OldBytes));
    }
    fs::remove(target);
  }
}

// --- what passes from the old file to the new ----------------------------------------

TEST_F(SavePathTest, HiddenSystemAndArchiveAttributesAreKept) {
  const fs::path target = *this / L"attributes.LOG";
  WriteWhole(target, OldBytes);
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW(Long(target).c_str(), kept));
  const DWORD shown = AttributesOf(target) & kept;
  ASSERT_NE(shown & FILE_ATTRIBUTE_HIDDEN, 0u) << "this file system keeps no attributes";
  ASSERT_EQ(Save(target, NewBytes), std::nullopt);
  EXPECT_EQ(AttributesOf(target) & kept, shown);
  EXPECT_TRUE(Holds(target, NewBytes));
}

TEST_F(SavePathTest, BackupKeepsTheOldContentBesideTheTarget) {
  const fs::path target = *this / L"b.LOG";
  WriteWhole(target, OldBytes);
  WriteWhole(*this / L"b.LOG~", "an older backup");
  ASSERT_EQ(Save(target, NewBytes, true), std::nullopt);
  EXPECT_TRUE(Holds(target, NewBytes));
  EXPECT_TRUE(Holds(*this / L"b.LOG~", OldBytes));
  EXPECT_EQ(Entries(folder_), (std::vector<std::wstring>{L"b.LOG", L"b.LOG~"}));
  // Saved again: the backup is the content just replaced.
  ASSERT_EQ(Save(target, "third", true), std::nullopt);
  EXPECT_TRUE(Holds(*this / L"b.LOG~", NewBytes));
}

// A backup that cannot be made is known before the log is written: the save is refused at
// its start, and the target, the folder in the backup's place and the folder are as they
// were.
TEST_F(SavePathTest, ABackupThatCannotBeMadeIsRefusedFirst) {
  const std::wstring longLeaf = std::wstring(251, L'n') + L".LOG";  // 255: no room for "~"
  struct Case {
    const char* what;
    std::wstring leaf;
    bool folderAsBackup;
    std::string reason;
  };
  for (const Case& c : {Case{"the backup's name is a folder", L"b.LOG", true,
                             "no backup b.LOG~ can be made: a folder, not a file"},
                        Case{"the backup's name is too long", longLeaf, false,
                             "no backup " + platform::Utf8FromWide(longLeaf) + "~ can be made: " +
                                 platform::ReasonOf(ERROR_FILENAME_EXCED_RANGE)}}) {
    SCOPED_TRACE(c.what);
    const fs::path target = *this / c.leaf;
    WriteWhole(target, OldBytes);
    if (c.folderAsBackup)
      ASSERT_TRUE(::CreateDirectoryW(Long(*this / (c.leaf + L"~")).c_str(), nullptr));
    const auto before = Entries(folder_);
    try {
      platform::FileWriter writer(target, platform::Backup::Keep);
      ADD_FAILURE() << "refused only after the log was written";
    } catch (const FileError& failure) {
      EXPECT_EQ(failure.what(), c.reason);
    }
    EXPECT_EQ(Entries(folder_), before) << Narrow(Entries(folder_));
    EXPECT_TRUE(Holds(target, OldBytes));
    RemoveTree(Long(target));
    RemoveTree(Long(*this / (c.leaf + L"~")));
  }
}

// A log with a second name: that name keeps reaching the old content, and the save's note
// counts the names.
TEST_F(SavePathTest, OtherNamesOfTheFileReplacedAreANote) {
  const fs::path target = *this / L"a.LOG", other = *this / L"b.LOG";
  WriteWhole(target, OldBytes);
  ASSERT_TRUE(::CreateHardLinkW(Long(other).c_str(), Long(target).c_str(), nullptr));
  std::vector<std::string> notes;
  {
    platform::FileWriter writer(target);
    writer.WriteBytes(NewBytes.data(), NewBytes.size());
    EXPECT_EQ(writer.Commit(), std::nullopt);
    notes = writer.Notes();
  }
  EXPECT_EQ(notes,
            std::vector<std::string>{"the log has 2 names; the other 1 keeps the log as it was"});
  EXPECT_TRUE(Holds(target, NewBytes));
  EXPECT_TRUE(Holds(other, OldBytes));
}

// A symbolic link is written through: the file it leads to gets the new content, in its
// own folder, and the link stays a link. Wine 8 makes no links (CreateSymbolicLinkW does
// nothing and says it succeeded), so there this shows nothing and says so.
TEST_F(SavePathTest, LinksAreWrittenThrough) {
  ::CreateDirectoryW(Long(*this / L"real").c_str(), nullptr);
  const fs::path real = *this / L"real\\log.LOG";
  WriteWhole(real, OldBytes);
  const fs::path link = *this / L"link.LOG";
  ASSERT_TRUE(::CreateSymbolicLinkW(Long(link).c_str(), Long(real).c_str(),
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
      << platform::ReasonOf(::GetLastError());
  if (AttributesOf(link) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "this system reports a symbolic link made that it did not make (wine)";
  ASSERT_EQ(Save(link, NewBytes), std::nullopt);
  EXPECT_TRUE(Holds(real, NewBytes));
  EXPECT_TRUE(AttributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT) << "the link is still a link";
  EXPECT_EQ(Entries(*this / L"real"), std::vector<std::wstring>{L"log.LOG"});
}

// Two names of one file are one file; two files of equal content on one volume are two.
TEST_F(SavePathTest, IdentityIsTheVolumeAndTheFileIndex) {
  const fs::path one = *this / L"jeden.LOG", other = *this / L"druh\u00FD.LOG";
  const fs::path second = *this / L"jeden-znovu.LOG";
  WriteWhole(one, OldBytes);
  WriteWhole(other, OldBytes);
  ASSERT_TRUE(::CreateHardLinkW(Long(second).c_str(), Long(one).c_str(), nullptr));
  const auto identity = platform::IdentityOf(one);
  ASSERT_NE(identity, std::nullopt);
  EXPECT_EQ(platform::IdentityOf(second), identity);
  EXPECT_EQ(platform::IdentityOf(folder_ / L"." / L"jeden.LOG"), identity);
  EXPECT_NE(platform::IdentityOf(other), identity);
  EXPECT_EQ(platform::IdentityOf(*this / L"none.LOG"), std::nullopt);
  EXPECT_EQ(platform::IdentityOf(fs::path(L"NUL")), std::nullopt);
}

// --- two repairs, and other programs, at once ----------------------------------------

std::string ReasonOfTrying(const std::function<void()>& open) {
  try {
    open();
    return "";
  } catch (const FileError& failure) {
    return failure.what();
  }
}

// While one repair holds a log, as its source or as the file it replaces, another
// process's repair of it fails at once, whether it would read it or replace it; once the
// first is done, the log is free again.
TEST_F(SavePathTest, RepairsOfOneLogExcludeEachOther) {
  const fs::path log = *this / L"held.LOG";
  struct Case {
    const char* what;
    const wchar_t* task;  // how the other process holds the log
  };
  for (const Case c : {Case{"read", L"--read-and-wait"}, Case{"replaced", L"--save-and-wait"}}) {
    SCOPED_TRACE(c.what);
    WriteWhole(log, OldBytes);
    {
      Helper holder(c.task, log);
      ASSERT_TRUE(holder.Ready());
      EXPECT_EQ(ReasonOfTrying([&] { platform::FileReader reader(log); }), platform::BeingRepaired);
      EXPECT_EQ(ReasonOfTrying([&] { ReplacingFile file(log); }), platform::BeingRepaired);
      EXPECT_EQ(ReasonOfTrying([&] { platform::FileWriter file(log); }), platform::BeingRepaired);
    }
    EXPECT_TRUE(Holds(log, OldBytes));
    EXPECT_EQ(Entries(folder_), std::vector<std::wstring>{L"held.LOG"}) << Narrow(Entries(folder_));
  }
}

// In place, the repair's own reader holds the lock to the rename: the writer does not
// trip over it, and the log ends repaired with nothing else left.
TEST_F(SavePathTest, InPlaceRepairKeepsItsOwnLockToTheRename) {
  const fs::path log = *this / L"in-place.LOG";
  WriteWhole(log, OldBytes);
  {
    platform::FileReader reader(log);
    EXPECT_EQ(ReadWholeFrom(reader), OldBytes);
    platform::FileWriter writer(log, platform::Backup::Keep, &reader);
    writer.WriteBytes(NewBytes.data(), NewBytes.size());
    EXPECT_EQ(ReasonOfTrying([&] { platform::FileReader second(log); }), platform::BeingRepaired);
    EXPECT_EQ(writer.Commit(), std::nullopt);
  }
  EXPECT_TRUE(Holds(log, NewBytes));
  EXPECT_TRUE(Holds(*this / L"in-place.LOG~", OldBytes));
  EXPECT_EQ(Entries(folder_), (std::vector<std::wstring>{L"in-place.LOG", L"in-place.LOG~"}));
}

// A source that a program ignoring share modes rewrote after it was read: the save made
// from it fails before anything is replaced, as a read failure into another file and as
// the target's change in place, where the other program's content is kept.
TEST_F(SavePathTest, SourceChangedBeforeTheCommitFailsTheSave) {
  const fs::path source = *this / L"source.LOG", target = *this / L"target.LOG";
  if (UnixName(source).empty())
    GTEST_SKIP() << "no Linux programs here to act as the other program";
  const std::string changed = OldBytes.substr(0, 4) + "OTHER" + OldBytes.substr(9);
  struct Case {
    const char* what;
    fs::path into;
    std::string reason;
  };
  for (const Case& c : {Case{"into another file", target, platform::SourceChanged().what()},
                        Case{"in place", source, platform::ChangedMeanwhile}}) {
    SCOPED_TRACE(c.what);
    WriteWhole(source, OldBytes);
    const std::string reason = ReasonOfTrying([&] {
      platform::FileReader reader(source);
      ReadWholeFrom(reader);
      reader.CheckUnchanged();  // what a repair asks after the last dive
      platform::FileWriter writer(c.into, platform::Backup::None, &reader);
      writer.WriteBytes(NewBytes.data(), NewBytes.size());
      EXPECT_TRUE(Unix("printf OTHER | dd of='" + UnixName(source) +
                       "' bs=1 seek=4 conv=notrunc status=none"));
      writer.Commit();
    });
    EXPECT_EQ(reason, c.reason);
    EXPECT_TRUE(Holds(source, changed));
    EXPECT_EQ(Entries(folder_), std::vector<std::wstring>{L"source.LOG"})
        << Narrow(Entries(folder_));
  }
}

// --- the reader ----------------------------------------------------------------------

TEST_F(SavePathTest, ReaderRefusesWhatIsNoDiskFileAndKeepsWritersOut) {
  // A named pipe with a server waiting: opening it would succeed, reading would wait.
  const std::wstring pipeName =
      L"\\\\.\\pipe\\weather-fix-test-" + std::to_wstring(::GetCurrentProcessId());
  platform::Handle pipe(::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE,
                                           1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(pipe);
  for (const fs::path& source : {fs::path(pipeName), fs::path(L"NUL")}) {
    SCOPED_TRACE(platform::Utf8FromWide(source.native()));
    EXPECT_THROW(platform::FileReader reader(source), FileError);
  }

  const fs::path source = *this / L"source.LOG";
  WriteWhole(source, OldBytes);
  {
    platform::FileReader reader(source);
    // While it reads, nobody writes; another program's reader is welcome.
    platform::Handle writer(::CreateFileW(Long(source).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    platform::Handle editor(::CreateFileW(Long(source).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(editor) << platform::ReasonOf(::GetLastError());
    std::string read(OldBytes.size() + 1, '\0');
    DWORD got = 0;
    EXPECT_TRUE(
        ::ReadFile(editor.get(), read.data(), static_cast<DWORD>(read.size()), &got, nullptr));
    EXPECT_EQ(read.substr(0, got), OldBytes);
  }
  // A source that a program is writing is not read.
  platform::Handle writer(::CreateFileW(Long(source).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
  ASSERT_TRUE(writer);
  EXPECT_THROW(platform::FileReader reader(source), FileError);
}

}  // namespace

// The helper processes' tasks, then the tests. A task gets its tag (for the two events)
// and a file name. --save-until-ended FILE, for interrupt-save.sh: a save that has
// written its file, says "ready" on standard output and waits to be ended from outside.
int wmain(int argc, wchar_t** argv) {
  // --hold-as-repair FILE, for repairs-at-once.sh: holds FILE as a repair holds its
  // source, says "ready", and lets go when its standard input ends.
  if (argc == 3 && std::wstring(argv[1]) == L"--hold-as-repair") {
    try {
      platform::FileReader reader{fs::path(argv[2])};
      std::puts("ready");
      std::fflush(stdout);
      while (std::getchar() != EOF) {
      }
      return 0;
    } catch (const FileError& failure) {
      std::printf("%s\n", failure.what());
      return 1;
    }
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--save-until-ended") {
    ReplacingFile save{fs::path(argv[2])};
    save.Write(reinterpret_cast<const std::uint8_t*>(NewBytes.data()), NewBytes.size());
    std::puts("ready");
    std::fflush(stdout);
    ::Sleep(INFINITE);
    return 0;
  }
  if (argc == 4 && argv[1][0] == L'-') {
    const std::wstring task = argv[1], tag = argv[2];
    const fs::path file = argv[3];
    platform::Handle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"wf-ready-" + tag).c_str()));
    platform::Handle release(::OpenEventW(SYNCHRONIZE, FALSE, (L"wf-release-" + tag).c_str()));
    if (!ready || !release) return 2;
    if (task == L"--hold") {
      // Open as an editor would that forbids removing the file under it.
      platform::Handle held(::CreateFileW(Long(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
      if (!held) return 3;
      ::SetEvent(ready.get());
      ::WaitForSingleObject(release.get(), INFINITE);
      return 0;
    }
    if (task == L"--read-and-wait") {
      platform::FileReader reader(file);  // as a repair holds its source
      ::SetEvent(ready.get());
      ::WaitForSingleObject(release.get(), INFINITE);
      return 0;
    }
    if (task == L"--save-and-wait") {
      ReplacingFile save(file);
      save.Write(reinterpret_cast<const std::uint8_t*>(NewBytes.data()), NewBytes.size());
      ::SetEvent(ready.get());
      ::WaitForSingleObject(release.get(), INFINITE);
      return 0;
    }
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
