// Start-up and shut-down of the windowed program on Win32. The modules need nothing set
// up (the captions are constants, no log is loaded at first): the common controls come
// first, then the windows; at the end the dive-log module releases the log.
#include "app/win32/start_up.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/win32/form_main.h"
#include "app/window_repair.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/hlaska.h"
#include "message_dialog/win32/form_hlaska.h"
#include "platform/screen_cursor.h"
#include "platform/win32/cursor_win32.h"
#include "platform/win32/guarded_win32.h"
#include "platform/win32/win32_files.h"

namespace {

// Held for as long as the windowed program runs, so that the installer and the uninstaller
// (packaging/windows/weather-fix.nsi, which names it too) see a running program before
// they replace or remove its file, and ask for it to be closed. Every running copy opens
// the same mutex; no one waits on it. "Local\": the user's own session, as the install is
// the user's own.
constexpr wchar_t RunningMutexName[] = L"Local\\weather-fix.running";

// The program's arguments past its name, as the system split the command line.
std::optional<std::filesystem::path> SourceArgument(bool& usageError) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::optional<std::filesystem::path> source;
  usageError = count > 2;
  if (arguments != nullptr && count == 2) source = std::filesystem::path(arguments[1]);
  if (arguments != nullptr) LocalFree(arguments);
  return source;
}

// The application's icon, from the executable's resources when it carries one.
HICON ApplicationIcon(int size) {
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                             IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
  return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

void GiveIcon(HWND window) {
  SendMessageW(window, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(ApplicationIcon(GetSystemMetrics(SM_CXICON))));
  SendMessageW(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(ApplicationIcon(GetSystemMetrics(SM_CXSMICON))));
}

// The two windows and the seams that reach them, for as long as the object lives.
class WindowedProgram {
 public:
  explicit WindowedProgram(const std::optional<std::filesystem::path>& source) {
    previousCursor_ = platform::SetCursorPresenter(nullptr);
    platform::win32::InstallWin32CursorPresenter();
    // The first window made is the main window.
    main_ = std::make_unique<TFormMain>();
    GiveIcon(main_->Handle());
    if (source) main_->SetFileName(main_->Edit1, *source);
    FormMain = main_.get();
    hlaska_ = std::make_unique<TFormHlaska>(main_->Handle());
    FormHlaska = hlaska_.get();
    previousHlaska_ = InstallFormHlaskaPresenter();
  }
  ~WindowedProgram() {
    SetHlaskaPresenter(std::move(previousHlaska_));
    FormHlaska = nullptr;
    hlaska_.reset();
    FormMain = nullptr;
    main_.reset();
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    platform::SetCursorPresenter(std::move(previousCursor_));
  }
  WindowedProgram(const WindowedProgram&) = delete;
  WindowedProgram& operator=(const WindowedProgram&) = delete;

 private:
  platform::CursorPresenter previousCursor_;
  HlaskaPresenter previousHlaska_;
  std::unique_ptr<TFormMain> main_;
  std::unique_ptr<TFormHlaska> hlaska_;
};

int RunMessageLoop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return 1;
    // The main window's keyboard is a dialog's: Tab, Space and Return on its buttons.
    if (FormMain != nullptr && FormMain->Handle() != nullptr &&
        IsDialogMessageW(FormMain->Handle(), &message))
      continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int RunWindowedProgram(int showCommand) {
  bool usageError = false;
  const std::optional<std::filesystem::path> source = SourceArgument(usageError);
  if (usageError) {
    std::fputs(WindowUsageError("cekam nejvyse jedno jmeno logu").c_str(), stderr);
    return WindowExitUsage;
  }

  const platform::Handle running(CreateMutexW(nullptr, FALSE, RunningMutexName));

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  int result = 0;
  try {
    WindowedProgram windows(source);
    FormMain->Show(showCommand);
    result = RunMessageLoop();
  } catch (...) {
    // The windows could not be made: nothing to go on with.
    platform::win32::ReportEscapedException(std::current_exception());
    result = 1;
  }
  ReleaseLog();
  return result;
}
