// The file dialogs on the common dialog library.
#include "platform/win32/file_dialog_win32.h"

#include <commdlg.h>

namespace platform::win32 {
namespace {

// The longest path the system takes, with its end.
constexpr DWORD PathCapacity = 32768;

// The folder of `file` with its closing backslash, when the folder exists. Given as the
// dialog's file, a path that ends in a backslash is where the dialog opens, with the name
// box empty; the initial-folder field would give way to the folder the user last chose.
std::wstring FolderOf(std::wstring_view file) {
  if (file.empty()) return {};
  const std::wstring name(file);
  std::wstring full(PathCapacity, L'\0');
  wchar_t* namePart = nullptr;
  const DWORD length = GetFullPathNameW(name.c_str(), PathCapacity, full.data(), &namePart);
  if (length == 0 || length >= PathCapacity) return {};
  full.resize(namePart != nullptr ? static_cast<std::size_t>(namePart - full.data()) : length);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  if (full.back() != L'\\') full += L'\\';
  return full;
}

}  // namespace

FileDialog::FileDialog(Kind kind, std::vector<Filter> filters, std::wstring defaultExtension)
    : kind_(kind), defaultExtension_(std::move(defaultExtension)) {
  for (const Filter& filter : filters) {
    filterText_ += filter.label;
    filterText_ += L'\0';
    filterText_ += filter.pattern;
    filterText_ += L'\0';
  }
  filterText_ += L'\0';
}

std::optional<std::wstring> FileDialog::Run(HWND owner, std::wstring_view besideFile) {
  std::wstring file(PathCapacity, L'\0');
  const std::wstring start = lastFile_.empty() ? FolderOf(besideFile) : lastFile_;
  start.copy(file.data(), PathCapacity - 1);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filterText_.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = PathCapacity;
  dialog.lpstrDefExt = defaultExtension_.c_str();
  // The working folder stays where the program was started: a name the program is given
  // later, on its command line or typed, means what it meant then.
  dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (kind_ == Kind::Open) dialog.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  else dialog.Flags |= OFN_HIDEREADONLY;

  const BOOL chosen = kind_ == Kind::Open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  if (!chosen) return std::nullopt;
  file.resize(file.find(L'\0'));
  lastFile_ = file;
  return file;
}

}  // namespace platform::win32
