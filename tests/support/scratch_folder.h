// Scratch folders for tests that work on real files, and whole-file reads and writes.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testlog {

inline void WriteFile(const std::filesystem::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + name.string());
}

inline std::string ReadFile(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name.string());
  // In large pieces: the logs of some tests are tens of megabytes.
  std::string bytes;
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw std::runtime_error("cannot read " + name.string());
  return bytes;
}

// The names in a folder, sorted, to show that nothing stray was left behind.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32
// A fresh folder in the temporary folder.
inline std::filesystem::path MakeScratchFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  static unsigned counter = 0;
  for (;;) {
    const std::filesystem::path folder =
        base / (L"weather-fix-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter));
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("CreateDirectoryW");
  }
}

// Removes the folder and everything in it; read-only files (tests make them) lose the
// attribute first, as removal needs.
inline void RemoveScratchFolder(const std::filesystem::path& folder) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  std::filesystem::remove_all(folder, error);
}
#else
// Removes `name` in the folder `parent` and, if it is a folder, everything in it, giving
// folders back the permissions that removal needs (tests take them away). Works by
// descriptors, so a tree deeper than the longest path the system takes goes too; links
// are removed, never followed.
inline void RemoveTreeAt(int parent, const char* name) {
  struct stat st {};
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    ::fchmodat(parent, name, 0700, 0);
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (DIR* folder = ::fdopendir(fd)) {
        std::vector<std::string> entries;
        while (const dirent* entry = ::readdir(folder)) {
          const std::string entryName = entry->d_name;
          if (entryName != "." && entryName != "..") entries.push_back(entryName);
        }
        for (const std::string& entry : entries) RemoveTreeAt(::dirfd(folder), entry.c_str());
        ::closedir(folder);
      } else {
        ::close(fd);
      }
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
  } else {
    ::unlinkat(parent, name, 0);
  }
}

// A fresh folder. For root it lies in /tmp, which every user can reach, so that a test
// may hand it to an unprivileged user.
inline std::filesystem::path MakeScratchFolder() {
  const std::filesystem::path base =
      ::geteuid() == 0 ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
  std::string pattern = (base / "weather-fix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

inline void RemoveScratchFolder(const std::filesystem::path& folder) {
  RemoveTreeAt(AT_FDCWD, folder.c_str());
}
#endif

// A fresh folder, removed with everything in it when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() : path_(MakeScratchFolder()) {}
  ~ScratchFolder() { RemoveScratchFolder(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace testlog
