// The Win32 window parts that the program itself never shows on its own, put on screen for
// the window tests to drive: every kind of the message dialog, its countdown, the cursor
// around it, and the top-level handler. Each result is a line on standard output, so the
// test reads what a press gave.
//
// window_parts_test hlaska   shows, one after another: a question with the countdown on,
//                            an information, a warning, a question without the countdown,
//                            and a question with the countdown on left to end by itself;
//                            the hourglass is up before the first, and the cursor is
//                            reported ("cursor: ...") whenever it changes while they show
// window_parts_test guard    a window whose command throws; the handler's box, then the
//                            window goes on and takes a second command
// window_parts_test drop     the main window, given a drop of one file on its first box
//                            and of two files on its second, as the Explorer hands them
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/win32/form_main.h"
#include "message_dialog/hlaska.h"
#include "message_dialog/win32/form_hlaska.h"
#include "platform/screen_cursor.h"
#include "platform/win32/cursor_win32.h"
#include "platform/win32/guarded_win32.h"

namespace {

void Say(const char* format, int value) {
  std::printf(format, value);
  std::printf("\n");
  std::fflush(stdout);
}

const char* CursorName(HCURSOR cursor) {
  if (cursor == LoadCursorW(nullptr, IDC_WAIT)) return "hourglass";
  if (cursor == LoadCursorW(nullptr, IDC_ARROW)) return "arrow";
  return cursor == nullptr ? "none" : "other";
}

// Reports the cursor while the dialogs show (the timer fires inside their modal loop),
// each time it changes.
void CALLBACK ReportCursor(HWND, UINT, UINT_PTR, DWORD) {
  static const char* reported = nullptr;
  const char* now = CursorName(GetCursor());
  if (now == reported) return;
  reported = now;
  std::printf("cursor: %s\n", now);
  std::fflush(stdout);
}

void SayCursor(const char* when) {
  std::printf("cursor %s: %s\n", when, CursorName(GetCursor()));
  std::fflush(stdout);
}

int ShowKinds() {
  platform::win32::InstallWin32CursorPresenter();
  TFormHlaska dialog(nullptr);
  FormHlaska = &dialog;
  InstallFormHlaskaPresenter();

  platform::SetScreenCursor(platform::ScreenCursor::Hourglass);
  SayCursor("before the dialogs");
  SetTimer(nullptr, 0, 200, ReportCursor);
  HlaskaAutoClose = true;
  Say("question with countdown: %d", ShowHlaska("Opravdu p\xF8"
                                                "epsat sv\xF9j den\xEDk?",
                                                hkQuestion));
  HlaskaAutoClose = false;
  Say("information: %d", ShowHlaska("Hotovo", hkInfo));
  Say("warning: %d", ShowHlaska("Pozor", hkWarning));
  Say("question: %d", ShowHlaska("Ano, nebo ne?", hkQuestion));
  SayCursor("after the dialogs");
  HlaskaAutoClose = true;
  Say("question left alone: %d", ShowHlaska("Nikdo neodpov\xED", hkQuestion));
  FormHlaska = nullptr;
  return 0;
}

// The command that fails, as a command of the main window would: inside its window
// procedure, behind the same guard.
int Failures = 0;

LRESULT CALLBACK FailingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::win32::Guarded([&]() -> LRESULT {
    if (message == WM_APP) {
      ++Failures;
      throw std::runtime_error("Chyba v p\xC5\x99\xC3\xADkazu \xC4\x8D\xC3\xADslo " +
                               std::to_string(Failures));
    }
    if (message == WM_TIMER) {
      KillTimer(window, wParam);
      PostMessageW(window, WM_APP, 0, 0);
      return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
  });
}

int Guard() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = FailingWindow;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"FailingWindow";
  RegisterClassW(&windowClass);
  HWND window =
      CreateWindowW(L"FailingWindow", L"FailingWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                    300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  PostMessageW(window, WM_APP, 0, 0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (message.message != WM_APP) continue;
    // The second command a moment after the first one's report is closed: wine, asked for
    // a message box while the last one is still going from the screen, now and then leaves
    // the new one at the size it was made with instead of the size it laid out.
    Say("command done: %d", Failures);
    if (Failures < 2) SetTimer(window, 1, 500, nullptr);
    else DestroyWindow(window);
  }
  Say("window ended after %d failures", Failures);
  return 0;
}

// What the Explorer hands over in WM_DROPFILES: a DROPFILES header, then the names,
// each ended by a zero, and one zero more.
HDROP MakeDrop(const std::vector<std::wstring>& files) {
  std::size_t characters = 1;
  for (const std::wstring& file : files) characters += file.size() + 1;
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* names = reinterpret_cast<wchar_t*>(drop + 1);
  for (const std::wstring& file : files) {
    std::memcpy(names, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
    names += file.size() + 1;
  }
  *names = L'\0';
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

int Drop() {
  TFormMain form;
  FormMain = &form;
  form.Show(SW_SHOW);
  PostMessageW(form.Edit1, WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDrop({L"C:\\Ponory\\l\u00E9to 2024.LOG"})), 0);
  PostMessageW(form.Edit2, WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDrop({L"C:\\a.LOG", L"C:\\b.LOG"})), 0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(form.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  FormMain = nullptr;
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc == 2 ? argv[1] : L"";
  if (mode == L"hlaska") return ShowKinds();
  if (mode == L"guard") return Guard();
  if (mode == L"drop") return Drop();
  std::fputs("usage: window_parts_test hlaska|guard|drop\n", stderr);
  return 2;
}
