// The main window on Win32: layout, the two browse commands and the repair command.
#include "app/win32/form_main.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/fix_weather.h"
#include "app/window_repair.h"
#include "app/form_main_layout.h"
#include "platform/win32/cursor_win32.h"
#include "platform/win32/file_drop_win32.h"
#include "platform/win32/guarded_win32.h"
#include "platform/win32/plain_message_box_win32.h"
#include "platform/win32/window_parts_win32.h"

TFormMain* FormMain = nullptr;

namespace {

namespace layout = form_main_layout;
using platform::win32::WideFromCp1250;

constexpr wchar_t ClassName[] = L"TFormMain";
// Control identifiers start past IDOK and IDCANCEL, which the dialog keyboard sends for
// Return and Escape when no button takes them: in this window they do nothing.
constexpr int FirstControlId = 100;

// The fixed dialog frame: a title bar with the system menu and the close box, no
// minimise or maximise box, not resizable.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// The catch-all filter named as Czech Windows names it in its own dialogs.
constexpr std::wstring_view AllFilesInCzech = L"V\u0161echny soubory";

std::vector<platform::win32::FileDialog::Filter> LogFilters() {
  std::vector<platform::win32::FileDialog::Filter> filters;
  for (const layout::FileFilter& filter : layout::LogFilters)
    filters.push_back(
        {filter.pattern == "*.*" ? std::wstring(AllFilesInCzech) : WideFromCp1250(filter.label),
         WideFromCp1250(filter.pattern)});
  return filters;
}

void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = ClassName;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

DWORD ControlStyle(const layout::Control& control) {
  switch (control.kind) {
    case layout::ControlKind::Label:
      return control.align == layout::TextAlign::Right ? SS_RIGHT : SS_LEFT;
    case layout::ControlKind::Edit: return WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
    case layout::ControlKind::Button: return WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY;
  }
  return 0;
}

const wchar_t* ControlClass(layout::ControlKind kind) {
  switch (kind) {
    case layout::ControlKind::Label: return L"STATIC";
    case layout::ControlKind::Edit: return L"EDIT";
    case layout::ControlKind::Button: return L"BUTTON";
  }
  return L"STATIC";
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return text;
}

}  // namespace

TFormMain::TFormMain()
    : OpenDialog1(platform::win32::FileDialog::Kind::Open, LogFilters(),
                  WideFromCp1250(layout::DefaultExtension)),
      SaveDialog1(platform::win32::FileDialog::Kind::Save, LogFilters(),
                  WideFromCp1250(layout::DefaultExtension)) {
  RegisterWindowClass(&platform::win32::FormProcedure<TFormMain>);
  const int pixelsPerInch = platform::win32::ScreenPixelsPerInch();
  auto scaled = [pixelsPerInch](int pixels) {
    return platform::win32::ScaledPixels(pixels, pixelsPerInch);
  };

  RECT frame{0, 0, scaled(layout::ClientWidth), scaled(layout::ClientHeight)};
  AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
  window_ =
      CreateWindowExW(WindowExStyle, ClassName, WideFromCp1250(layout::Caption).c_str(),
                      WindowStyle, layout::WindowLeft, layout::WindowTop, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw std::runtime_error("the main window cannot be created");
  platform::win32::KeepOnScreen(window_);

  font_ = platform::win32::MakeDialogFont(layout::FontFace, scaled(layout::FontPixels),
                                          DEFAULT_CHARSET);
  // Created labels first, then the rest in tab order: the dialog keyboard walks the
  // controls in the order they were made.
  std::array<HWND, layout::ControlCount> made{};
  auto make = [&](layout::ControlIndex index) {
    const layout::Control& control = layout::Controls[index];
    made[index] = platform::win32::MakeControl(
        window_, ControlClass(control.kind), WideFromCp1250(control.text), ControlStyle(control),
        control.kind == layout::ControlKind::Edit ? WS_EX_CLIENTEDGE : 0,
        scaled(control.place.left), scaled(control.place.top), scaled(control.place.width),
        scaled(control.place.height), FirstControlId + index, font_);
  };
  for (int index = 0; index < layout::ControlCount; ++index)
    if (layout::Controls[index].tabOrder < 0) make(static_cast<layout::ControlIndex>(index));
  for (layout::ControlIndex index : layout::TabOrder) make(index);

  Edit1 = made[layout::Edit1];
  Edit2 = made[layout::Edit2];
  Label1 = made[layout::Label1];
  Button1 = made[layout::Button1];
  Button2 = made[layout::Button2];
  Button3 = made[layout::Button3];
  Label2 = made[layout::Label2];
  Label3 = made[layout::Label3];

  for (HWND box : {Edit1, Edit2}) {
    SendMessageW(box, EM_SETLIMITTEXT, 0, 0);  // a path of any length
    platform::win32::AcceptFileDrop(box, [this, box](const std::wstring& name) {
      SetFileName(box, std::filesystem::path(name));
    });
  }
  keyboard_.lastFocus = Edit1;
}

TFormMain::~TFormMain() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

void TFormMain::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(Edit1);
}

void TFormMain::Button2Click() {
  const std::filesystem::path named = WindowSourceName(NameIn(Edit1));
  if (const auto chosen = OpenDialog1.Run(window_, named.native()))
    SetWindowTextW(Edit1, chosen->c_str());
}

void TFormMain::Button3Click() {
  // A target not named yet goes beside its source rather than into the working folder; so
  // does a bare name, as the repair reads it.
  const std::filesystem::path source = WindowSourceName(NameIn(Edit1));
  const std::filesystem::path named =
      TextOf(Edit2).empty() ? source : WindowTargetName(NameIn(Edit2), source);
  if (const auto chosen = SaveDialog1.Run(window_, named.native()))
    SetWindowTextW(Edit2, chosen->c_str());
}

void TFormMain::Button1Click() {
  const std::filesystem::path source = WindowSourceName(NameIn(Edit1));
  const std::filesystem::path target = WindowTargetName(NameIn(Edit2), source);
  const FixReport report = RepairInWindow(source, target);
  // Left as it was, as the own dialog has just said (the information, or the user's "Ne"):
  // nothing more to say.
  if (report.outcome != foRepairedBefore)
    platform::win32::ShowPlainMessage(WideFromCp1250(FixOutcomeMessage(report.outcome)));
  ShowAfterOutcome(report, source, target);
}

void TFormMain::SetFileName(HWND box, const std::filesystem::path& name) {
  SetWindowTextW(box, name.c_str());
}

std::filesystem::path TFormMain::NameIn(HWND box) const {
  return std::filesystem::path(TextOf(box));
}

LRESULT TFormMain::WindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // No button is the window's default: Return presses the button with the focus and does
  // nothing in a box.
  if (keyboard_.Handle(window_, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        const HWND control = reinterpret_cast<HWND>(lParam);
        if (control == Button1 && control != nullptr) Button1Click();
        else if (control == Button2 && control != nullptr) Button2Click();
        else if (control == Button3 && control != nullptr) Button3Click();
      }
      return 0;
    case WM_SETCURSOR:
      if (platform::win32::ApplyScreenCursor()) return TRUE;
      break;
    case WM_CLOSE: DestroyWindow(window_); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}
