// Pieces the Win32 windows are built from: texts as UTF-16, controls placed in pixels, the
// windows' font with its fallbacks, places on the screen, the keyboard of a dialog in a
// plain window, and a modal run of a window.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// Windows-1250 bytes of the core as the UTF-16 text the system's wide calls take.
std::wstring WideFromCp1250(std::string_view text);

// The screen's pixels per inch (96 unless the user set a larger text size).
int ScreenPixelsPerInch();
// `pixels` laid out at 96 pixels per inch, for a screen of `pixelsPerInch`.
int ScaledPixels(int pixels, int pixelsPerInch);

// A font `pixelHeight` pixels high (the character's height, as the layouts give it) of
// `face`, or, where the system has no such face or its face lacks a Central European
// letter (wine's Tahoma, which it shows for the classic faces, misses "ů"), of the first
// of the classic face's stand-ins (platform/classic_font.h) that the system has and that
// draws them all. The caller owns the font (DeleteObject).
HFONT MakeDialogFont(std::string_view face, int pixelHeight, BYTE charSet);

// A child control of `className` at `left, top, width, height` of the parent's client
// area, with the font and the text (UTF-16).
HWND MakeControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                 DWORD exStyle, int left, int top, int width, int height, int id, HFONT font);

// The work area of the screen the point lies on (where no task bar covers it).
RECT WorkAreaAt(POINT point);
// Moves a window's frame inside the work area of its screen where it reaches past it,
// keeping its top-left corner where it fits.
void KeepOnScreen(HWND window);
// Moves a window so that its frame is centred on the work area of the primary screen.
void CentreOnScreen(HWND window);

// The keyboard of a dialog in a window that is no dialog: IsDialogMessageW gives Tab and
// Shift+Tab, accelerators and Space; this gives Return and keeps the focus. The push button
// with the focus shows as the default and takes Return; when no button has the focus,
// Return goes to `defaultId`'s button, or nowhere when it is 0. The control that had the
// focus when the window lost the activation has it again when the window is activated.
struct DialogKeyboard {
  int defaultId = 0;
  HWND lastFocus = nullptr;

  // Call from the window procedure first; true when it handled the message (`result`
  // is then the procedure's result).
  bool Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

// Runs `window` modally over the thread's other top-level windows until `ended` turns
// true, with the dialog keyboard and the focus first on `focus`; the other windows take no
// input meanwhile and get it back afterwards, and the window is hidden again. A WM_QUIT
// met on the way ends the run and is posted again for the main loop.
void RunModal(HWND window, HWND focus, const bool& ended);

}  // namespace platform::win32
