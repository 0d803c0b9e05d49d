// The file dialogs on the common dialog library.
#include "platform/win32/file_dialog_win32.h"

#include <commdlg.h>

namespace platform::win32 {
namespace {

// The longest path the system takes, with its end.
constexpr DWORD PathCapacity = 32768;

// A dialog with a hook keeps the size it opens with unless OFN_ENABLESIZING asks for a
// resizable one; the hook itself leaves every message to the dialog.
UINT_PTR CALLBACK LeaveToDialog(HWND, UINT, WPARAM, LPARAM) { return 0; }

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

std::optional<std::wstring> FileDialog::Run(HWND owner) {
  std::wstring file(PathCapacity, L'\0');
  lastFile_.copy(file.data(), PathCapacity - 1);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filterText_.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = PathCapacity;
  dialog.lpstrDefExt = defaultExtension_.c_str();
  dialog.lpfnHook = LeaveToDialog;
  dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
  if (kind_ == Kind::Open)
    dialog.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  else
    dialog.Flags |= OFN_HIDEREADONLY | OFN_ENABLESIZING;

  const BOOL chosen = kind_ == Kind::Open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  if (!chosen) return std::nullopt;
  file.resize(file.find(L'\0'));
  lastFile_ = file;
  return file;
}

}  // namespace platform::win32
