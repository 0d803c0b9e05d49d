// The Win32 windows' common pieces.
#include "platform/win32/window_parts_win32.h"

#include <array>
#include <initializer_list>
#include <vector>

#include "platform/classic_font.h"
#include "platform/cp1250.h"

namespace platform::win32 {

std::wstring WideFromCp1250(std::string_view text) {
  const std::u16string wide = Cp1250ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int pixelsPerInch = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return pixelsPerInch > 0 ? pixelsPerInch : 96;
}

int ScaledPixels(int pixels, int pixelsPerInch) { return MulDiv(pixels, pixelsPerInch, 96); }

namespace {

// Every letter of the Czech and Slovak alphabets beyond ASCII, which the dialog's texts use.
constexpr std::wstring_view CentralEuropeanLetters =
    L"\u00E1\u00E4\u010D\u010F\u00E9\u011B\u00ED\u013A\u013E\u0148\u00F3\u00F4\u0155\u0159"
    L"\u0161\u0165\u00FA\u016F\u00FD\u017E\u00C1\u010C\u010E\u00C9\u011A\u00CD\u0147\u00D3"
    L"\u0158\u0160\u0164\u00DA\u016E\u00DD\u017D";

// True when the font draws every one of those letters with a glyph of its own.
bool DrawsCentralEuropean(HFONT font) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return true;
  HGDIOBJ previous = SelectObject(screen, font);
  std::vector<WORD> glyphs(CentralEuropeanLetters.size());
  const DWORD mapped = GetGlyphIndicesW(screen, CentralEuropeanLetters.data(),
                                        static_cast<int>(CentralEuropeanLetters.size()),
                                        glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  bool all = mapped != GDI_ERROR;
  for (WORD glyph : glyphs) all = all && glyph != 0xFFFF;
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return all;
}

// True when the system gave the font the face asked for, not a stand-in of its choosing.
bool IsFace(HFONT font, const std::wstring& name) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return true;
  HGDIOBJ previous = SelectObject(screen, font);
  wchar_t given[LF_FACESIZE] = {};
  GetTextFaceW(screen, LF_FACESIZE, given);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return lstrcmpiW(given, name.c_str()) == 0;
}

HFONT FontOf(const std::wstring& face, int pixelHeight, BYTE charSet) {
  LOGFONTW description{};
  description.lfHeight = -pixelHeight;  // negative: the character's height, not the cell's
  description.lfWeight = FW_NORMAL;
  description.lfCharSet = charSet;
  description.lfOutPrecision = OUT_DEFAULT_PRECIS;
  description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  description.lfQuality = DEFAULT_QUALITY;
  description.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  face.copy(description.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&description);
}

}  // namespace

HFONT MakeDialogFont(std::string_view face, int pixelHeight, BYTE charSet) {
  // The face asked for where the system has it, else the first stand-in it has; a face
  // only counts when it draws every Central European letter.
  std::vector<std::wstring> faces{WideFromCp1250(face)};
  for (std::string_view substitute : ClassicFontSubstitutes)
    faces.push_back(WideFromCp1250(substitute));
  for (const std::wstring& name : faces) {
    HFONT font = FontOf(name, pixelHeight, charSet);
    if (font == nullptr) continue;
    if (IsFace(font, name) && DrawsCentralEuropean(font)) return font;
    DeleteObject(font);
  }
  // None of them: whatever the system makes of the face asked for.
  return FontOf(faces.front(), pixelHeight, charSet);
}

HWND MakeControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                 DWORD exStyle, int left, int top, int width, int height, int id, HFONT font) {
  HWND control =
      CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, left, top,
                      width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      GetModuleHandleW(nullptr), nullptr);
  if (control != nullptr && font != nullptr)
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

RECT WorkAreaAt(POINT point) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &monitor))
    return monitor.rcWork;
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

void KeepOnScreen(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const RECT area = WorkAreaAt(POINT{frame.left, frame.top});
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  LONG left = frame.left;
  LONG top = frame.top;
  if (left + width > area.right) left = area.right - width;
  if (top + height > area.bottom) top = area.bottom - height;
  if (left < area.left) left = area.left;
  if (top < area.top) top = area.top;
  if (left != frame.left || top != frame.top)
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreOnScreen(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const RECT area = WorkAreaAt(POINT{0, 0});
  const LONG left = area.left + (area.right - area.left - (frame.right - frame.left)) / 2;
  const LONG top = area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2;
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

bool IsPushButton(HWND control) {
  wchar_t className[16] = {};
  if (GetClassNameW(control, className, 16) == 0 || lstrcmpiW(className, L"Button") != 0)
    return false;
  const LONG_PTR kind = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

void ShowAsDefault(HWND button, bool isDefault) {
  if (button != nullptr && IsPushButton(button))
    SendMessageW(button, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

HWND FocusedButtonOf(HWND window) {
  HWND focus = GetFocus();
  return focus != nullptr && GetParent(focus) == window && IsPushButton(focus) ? focus : nullptr;
}

}  // namespace

bool DialogKeyboard::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT& result) {
  switch (message) {
    case WM_ACTIVATE:
      // As a dialog does: the window's own default would put the focus on the window.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) lastFocus = focus;
      } else if (lastFocus != nullptr && IsWindow(lastFocus) && IsWindowVisible(lastFocus)) {
        SetFocus(lastFocus);
      }
      result = 0;
      return true;
    case DM_GETDEFID: {
      HWND focused = FocusedButtonOf(window);
      const int id = focused != nullptr ? GetDlgCtrlID(focused) : defaultId;
      result = id != 0 ? MAKELRESULT(id, DC_HASDEFID) : 0;
      return true;
    }
    case WM_COMMAND: {
      // Buttons made with BS_NOTIFY say when they take and lose the focus: the one with the
      // focus shows as the default, and the window's own default shows so otherwise.
      HWND button = reinterpret_cast<HWND>(lParam);
      const WORD code = HIWORD(wParam);
      if (button == nullptr || (code != BN_SETFOCUS && code != BN_KILLFOCUS)) return false;
      HWND standing = defaultId != 0 ? GetDlgItem(window, defaultId) : nullptr;
      if (code == BN_SETFOCUS) {
        if (standing != button) ShowAsDefault(standing, false);
        ShowAsDefault(button, true);
      } else {
        ShowAsDefault(button, false);
        ShowAsDefault(standing, true);
      }
      result = 0;
      return true;
    }
    default: return false;
  }
}

namespace {

struct ThreadWindows {
  HWND except;
  std::vector<HWND> disabled;
};

BOOL CALLBACK DisableOne(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<ThreadWindows*>(context);
  if (window != windows->except && IsWindowEnabled(window) && IsWindowVisible(window)) {
    EnableWindow(window, FALSE);
    windows->disabled.push_back(window);
  }
  return TRUE;
}

}  // namespace

void RunModal(HWND window, HWND focus, const bool& ended) {
  ThreadWindows others{window, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&others));
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  if (focus != nullptr) SetFocus(focus);

  bool quit = false;
  WPARAM quitCode = 0;
  MSG message;
  while (!ended) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {  // WM_QUIT: end the dialog, and let the main loop see it too
      quit = true;
      quitCode = message.wParam;
      break;
    }
    if (got == -1) break;
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // Give the others their input back before the dialog goes, so that the activation falls
  // on the window that opened it.
  for (HWND other : others.disabled) EnableWindow(other, TRUE);
  ShowWindow(window, SW_HIDE);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace platform::win32
