// The Win32 save path and reader on real files under wine: what a save leaves in the
// folder when it succeeds, when it is refused and when its process is killed; names with
// Czech letters and past MAX_PATH; a target held by another process; links, backups and
// attributes. Programs of this file's own (main below) stand in for the other process.
// What wine does not do (refuse a file a second name, keep a creation time set, show a link
// that leads nowhere) is seen or answered at the save's calls to kernel32, through this
// program's import table (ImportHook).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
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

// --- the save's calls to the system, seen by the test ----------------------------------

// Puts `replacement` in this program's import table in place of kernel32's `function` for
// the object's life: the save path, linked into this program, calls it instead. What wine
// does not do (refuse a second name, keep a creation time set, show a link whose target is
// gone) is seen or answered this way, and the system's own call does the rest.
class ImportHook {
 public:
  ImportHook(const char* function, void* replacement) : slot_(SlotOf(function)) {
    if (slot_ == nullptr) {
      ADD_FAILURE() << "this program imports no " << function << " from kernel32";
      return;
    }
    original_ = *slot_;
    Put(replacement);
  }
  ~ImportHook() {
    if (slot_ != nullptr) Put(original_);
  }
  ImportHook(const ImportHook&) = delete;
  ImportHook& operator=(const ImportHook&) = delete;
  void* original() const { return original_; }

 private:
  static void** SlotOf(const char* function) {
    auto* base = reinterpret_cast<std::uint8_t*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
      if (::_stricmp(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0)
        continue;
      const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
          return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
    return nullptr;
  }
  void Put(void* value) {
    DWORD was = 0;
    ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was);
    *slot_ = value;
    ::VirtualProtect(slot_, sizeof *slot_, was, &was);
  }

  void** slot_;
  void* original_ = nullptr;
};

// What the save did to each file it named by a rename: whether a write to the file came
// after its last flush, and the creation time it gave the file. Recorded by handle, from
// the first write or setting to the handle's close.
struct Renamed {
  std::wstring to;
  bool unflushed = false;
  std::optional<LONGLONG> created;
};

class SaveCallsSeen {
 public:
  // `noHardLinks`: CreateHardLinkW refused as on a volume where a file has one name (FAT).
  explicit SaveCallsSeen(bool noHardLinks = false) : noHardLinks_(noHardLinks) {}
  const std::vector<Renamed>& renamed() const { return renamed_; }
  int linksTried() const { return linksTried_; }

 private:
  struct Facts {
    bool unflushed = false;
    std::optional<LONGLONG> created;
  };

  static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD wrote,
                           LPOVERLAPPED overlapped) {
    const BOOL done = reinterpret_cast<decltype(&::WriteFile)>(seen_->write_.original())(
        file, data, size, wrote, overlapped);
    const std::lock_guard lock(seen_->mutex_);
    if (size > 0) seen_->facts_[file].unflushed = true;
    return done;
  }
  static BOOL WINAPI Flush(HANDLE file) {
    const BOOL done =
        reinterpret_cast<decltype(&::FlushFileBuffers)>(seen_->flush_.original())(file);
    const std::lock_guard lock(seen_->mutex_);
    if (done) seen_->facts_[file].unflushed = false;
    return done;
  }
  static BOOL WINAPI SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                    DWORD size) {
    std::unique_lock lock(seen_->mutex_);
    // FileRenameInfo, and FileRenameInfoEx (22), which shares its layout.
    if (kind == FileRenameInfo || kind == static_cast<FILE_INFO_BY_HANDLE_CLASS>(22)) {
      const auto* rename = static_cast<const FILE_RENAME_INFO*>(info);
      const Facts facts = seen_->facts_[file];
      seen_->renamed_.push_back(
          {std::wstring(rename->FileName, rename->FileNameLength / sizeof(wchar_t)),
           facts.unflushed, facts.created});
    }
    if (kind == FileBasicInfo) {
      const auto* basic = static_cast<const FILE_BASIC_INFO*>(info);
      seen_->facts_[file].created = basic->CreationTime.QuadPart;
    }
    lock.unlock();
    return reinterpret_cast<decltype(&::SetFileInformationByHandle)>(
        seen_->setInformation_.original())(file, kind, info, size);
  }
  static BOOL WINAPI Close(HANDLE handle) {
    {
      const std::lock_guard lock(seen_->mutex_);
      seen_->facts_.erase(handle);
    }
    return reinterpret_cast<decltype(&::CloseHandle)>(seen_->close_.original())(handle);
  }
  static BOOL WINAPI Link(LPCWSTR name, LPCWSTR existing, LPSECURITY_ATTRIBUTES security) {
    seen_->linksTried_.fetch_add(1);
    if (seen_->noHardLinks_) {
      ::SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    return reinterpret_cast<decltype(&::CreateHardLinkW)>(seen_->link_.original())(name, existing,
                                                                                   security);
  }

  static inline SaveCallsSeen* seen_ = nullptr;
  bool noHardLinks_ = false;
  std::atomic<int> linksTried_{0};
  std::mutex mutex_;  // the save may sync a group of files from a few threads
  std::map<HANDLE, Facts> facts_;
  std::vector<Renamed> renamed_;
  // The one seen, named before the hooks go in and until they are out.
  struct Current {
    explicit Current(SaveCallsSeen* seen) { seen_ = seen; }
    ~Current() { seen_ = nullptr; }
  } current_{this};
  ImportHook write_{"WriteFile", reinterpret_cast<void*>(&Write)};
  ImportHook flush_{"FlushFileBuffers", reinterpret_cast<void*>(&Flush)};
  ImportHook setInformation_{"SetFileInformationByHandle",
                             reinterpret_cast<void*>(&SetInformation)};
  ImportHook close_{"CloseHandle", reinterpret_cast<void*>(&Close)};
  ImportHook link_{"CreateHardLinkW", reinterpret_cast<void*>(&Link)};
};

// The renames whose new name ends with `leaf`.
std::vector<Renamed> RenamedTo(const std::vector<Renamed>& all, const std::wstring& leaf) {
  std::vector<Renamed> found;
  for (const Renamed& r : all)
    if (r.to.size() >= leaf.size() &&
        r.to.compare(r.to.size() - leaf.size(), leaf.size(), leaf) == 0)
      found.push_back(r);
  return found;
}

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

// Where a file cannot have two names (FAT; wine gives every Linux file system hard links,
// so CreateHardLinkW is refused here as such a volume refuses it), the backup is a copy:
// it must be on the disk before it is named NAME~, or a power cut after the log's rename
// could leave the only old content torn. Each file is flushed after its last write and
// before its rename, the copy as the new log.
TEST_F(SavePathTest, WithoutHardLinksTheBackupIsAFlushedCopy) {
  const fs::path target = *this / L"fat.LOG";
  WriteWhole(target, OldBytes);
  WriteWhole(*this / L"fat.LOG~", "an older backup");
  std::vector<Renamed> renamed;
  {
    SaveCallsSeen seen(true);
    ASSERT_EQ(Save(target, NewBytes, true), std::nullopt);
    EXPECT_GE(seen.linksTried(), 1) << "the backup never asked for a second name";
    renamed = seen.renamed();
  }
  EXPECT_TRUE(Holds(target, NewBytes));
  EXPECT_TRUE(Holds(*this / L"fat.LOG~", OldBytes));
  EXPECT_EQ(Entries(folder_), (std::vector<std::wstring>{L"fat.LOG", L"fat.LOG~"}))
      << Narrow(Entries(folder_));
  for (const std::wstring leaf : {L"\\fat.LOG~", L"\\fat.LOG"}) {
    SCOPED_TRACE(platform::Utf8FromWide(leaf));
    const std::vector<Renamed> to = RenamedTo(renamed, leaf);
    ASSERT_FALSE(to.empty()) << "never renamed";
    for (const Renamed& r : to)
      EXPECT_FALSE(r.unflushed) << "renamed before its last write was flushed";
  }
}

// The new file takes the old one's creation time, as Explorer shows it. Wine 8 keeps no
// creation time that a program sets (it reports the Linux birth time), so what the save
// gives the file is read from its call; where the system keeps it, from the file too.
TEST_F(SavePathTest, TheCreationTimeGoesToTheNewFile) {
  const fs::path target = *this / L"created.LOG";
  WriteWhole(target, OldBytes);
  auto createdOf = [](const fs::path& name) {
    platform::Handle file(::CreateFileW(Long(name).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    FILE_BASIC_INFO basic{};
    EXPECT_TRUE(file &&
                ::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic));
    return basic.CreationTime.QuadPart;
  };
  {
    // Years before now, so that a file created by the save cannot have it by chance.
    platform::Handle file(::CreateFileW(Long(target).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    FILE_BASIC_INFO basic{};
    basic.CreationTime.QuadPart = 126000000000000000;  // 2000-04-14
    ASSERT_TRUE(::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic));
  }
  const LONGLONG created = createdOf(target);
  ASSERT_NE(created, 0);
  const bool kept = created == 126000000000000000;
  std::vector<Renamed> renamed;
  {
    SaveCallsSeen seen;
    ASSERT_EQ(Save(target, NewBytes), std::nullopt);
    renamed = seen.renamed();
  }
  const std::vector<Renamed> to = RenamedTo(renamed, L"\\created.LOG");
  ASSERT_FALSE(to.empty());
  EXPECT_EQ(to.back().created, created) << "the creation time given to the new file";
  if (kept) {
    EXPECT_EQ(createdOf(target), created);
  }
  EXPECT_TRUE(Holds(target, NewBytes));
}

// What Windows reports of a symbolic link whose target is gone, for the one name, while
// the object lives: GetFileAttributesW sees the link itself; opening it finds nothing,
// since there is nothing.
class DanglingLinkShown {
 public:
  explicit DanglingLinkShown(std::wstring name) {
    name_ = std::move(name);
    shown_ = this;
  }
  ~DanglingLinkShown() { shown_ = nullptr; }

 private:
  static DWORD WINAPI Attributes(LPCWSTR name) {
    if (name == shown_->name_) return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
    return reinterpret_cast<decltype(&::GetFileAttributesW)>(shown_->hook_.original())(name);
  }
  static inline DanglingLinkShown* shown_ = nullptr;
  std::wstring name_;
  ImportHook hook_{"GetFileAttributesW", reinterpret_cast<void*>(&Attributes)};
};

// A link that leads nowhere is no place for a new file: the save fails as the file the link
// names is missing, and makes nothing. Wine makes no links; there the link is what Windows
// reports of one whose target is gone (GetFileAttributesW sees the link itself, opening it
// finds nothing).
TEST_F(SavePathTest, ALinkThatLeadsNowhereIsNotReplaced) {
  const fs::path link = *this / L"dangling.LOG";
  const bool made = ::CreateSymbolicLinkW(Long(link).c_str(), Long(*this / L"gone.LOG").c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                    AttributesOf(link) != INVALID_FILE_ATTRIBUTES;
  std::optional<DanglingLinkShown> standIn;
  if (!made) standIn.emplace(Long(link));
  const auto before = Entries(folder_);
  EXPECT_EQ(Save(link, NewBytes), platform::ReasonOf(ERROR_FILE_NOT_FOUND));
  standIn.reset();
  EXPECT_EQ(Entries(folder_), before) << Narrow(Entries(folder_));
}

// A program that holds the target open while letting others remove it: Windows 10 renames
// over it, wine and older Windows refuse. Either way nothing else is left: after a refused
// rename the new file is marked for deletion again, and goes with its handle.
TEST_F(SavePathTest, ARenameRefusedLeavesNothingBeside) {
  const fs::path target = *this / L"open.LOG";
  WriteWhole(target, OldBytes);
  std::optional<std::string> refused;
  {
    Helper holder(L"--hold-sharing-all", target);
    ASSERT_TRUE(holder.Ready());
    refused = Save(target, NewBytes);
    EXPECT_EQ(Entries(folder_), std::vector<std::wstring>{L"open.LOG"}) << Narrow(Entries(folder_));
  }
  if (!UnixName(target).empty()) {
    EXPECT_NE(refused, std::nullopt) << "wine renamed over an open file";
  }
  EXPECT_TRUE(Holds(target, refused ? OldBytes : NewBytes));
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
    if (task == L"--hold-sharing-all") {
      // Open as a viewer would that lets every other program write, remove and rename it.
      platform::Handle held(::CreateFileW(Long(file).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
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
