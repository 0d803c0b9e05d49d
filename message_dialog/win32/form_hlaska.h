// TFormHlaska on Win32: the system's own modal message window, built from the layout both
// window sides share (message_dialog/form_hlaska_layout.h), and the presenter that makes
// ShowHlaska show it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "message_dialog/hlaska.h"
#include "platform/win32/window_parts_win32.h"

class TFormHlaska {
 public:
  // Hidden until a message is shown; `owner` (the main window) stays below it.
  explicit TFormHlaska(HWND owner);
  ~TFormHlaska();
  TFormHlaska(const TFormHlaska&) = delete;
  TFormHlaska& operator=(const TFormHlaska&) = delete;

  // Fills the dialog in for one message of the kind, shows it modally and returns the
  // result of the button that ended it: HlaskaResultOk, HlaskaResultYes or HlaskaResultNo.
  int ShowMessage(const std::wstring& text, std::uint8_t kind);

  // One tick of the auto-close countdown: moves the gauge down, or, once the count is out,
  // presses "&Ne" when it shows and "&OK" otherwise.
  void TimerHlaskaTimer();

  HWND Handle() const { return window_; }

  // For the window procedure (platform::win32::FormProcedure): the window made for the
  // form, and each of its messages.
  void Attach(HWND window) { window_ = window; }
  LRESULT WindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND ButtonOk = nullptr;
  HWND LabelCo = nullptr;
  HWND ImageVyk2 = nullptr;
  HWND ImageVyk1 = nullptr;
  HWND ImageOt2 = nullptr;
  HWND ImageOt1 = nullptr;
  HWND ButtonNe = nullptr;
  HWND ButtonAno = nullptr;
  HWND GaugeHlaska = nullptr;

 private:
  void End(int result);

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH silver_ = nullptr;
  platform::win32::DialogKeyboard keyboard_;  // the kind's default button
  bool ended_ = true;
  int result_ = HlaskaResultOk;
};

// The single instance: created hidden at start-up, after the main window.
extern TFormHlaska* FormHlaska;

// Makes ShowHlaska show its messages in FormHlaska (the core's Windows-1250 text decoded
// for the label). Without a FormHlaska a message goes nowhere and gives HlaskaResultOk.
// Returns the presenter installed before.
HlaskaPresenter InstallFormHlaskaPresenter();
