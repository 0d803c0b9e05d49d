// The system's open-file and save-file dialogs (GetOpenFileNameW, GetSaveFileNameW), kept
// with their settings and the file each returned last, where its next run starts. Without
// a hook or a template of ours, Windows Vista and later show their current dialog.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::win32 {

class FileDialog {
 public:
  enum class Kind { Open, Save };
  struct Filter {
    std::wstring label;
    std::wstring pattern;
  };

  // An open dialog: the folder and the file must exist, the read-only check box shows (its
  // state is not read). A save dialog: no existence checks, no question before an existing
  // file is chosen, the read-only box hidden. Both are resizable, as the system's current
  // dialog always is. The first filter is selected; a name typed without an extension gets
  // `defaultExtension`.
  FileDialog(Kind kind, std::vector<Filter> filters, std::wstring defaultExtension);

  // Runs the dialog over `owner`, starting from the file it returned last. Until it has
  // returned one, it starts in the folder of `besideFile` when that names a file in a
  // folder that exists (a name without a folder: the working folder), else where the
  // system chooses. The full path of the chosen file, or nothing when the user cancelled.
  std::optional<std::wstring> Run(HWND owner, std::wstring_view besideFile = {});

  const std::wstring& LastFile() const { return lastFile_; }

 private:
  Kind kind_;
  std::wstring filterText_;  // "label\0pattern\0...\0"
  std::wstring defaultExtension_;
  std::wstring lastFile_;
};

}  // namespace platform::win32
