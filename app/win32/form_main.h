// TFormMain on Win32: the source and target boxes, their browse commands and the repair
// command, built from the layout both window sides share (app/form_main_layout.h).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/win32/file_dialog_win32.h"
#include "platform/win32/window_parts_win32.h"

class TFormMain {
 public:
  TFormMain();
  ~TFormMain();
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  // Browse for the source: confirming a file puts its full path into Edit1. Until the
  // dialog has returned a file, it starts in the folder of the file Edit1 names.
  void Button2Click();
  // Browse for the target: the same with SaveDialog1 and Edit2; while Edit2 is empty, from
  // the folder of the source, and a bare name in Edit2 is beside the source too.
  void Button3Click();
  // The repair: RepairInWindow on the two boxes' names, its message in the plain message box,
  // then what else it has to say in the own dialog (window_repair.h).
  void Button1Click();

  // Puts a file name (the command line's, a dropped file's) into Edit1 or Edit2.
  void SetFileName(HWND box, const std::filesystem::path& name);

  HWND Handle() const { return window_; }

  // For the window procedure (platform::win32::FormProcedure): the window made for the
  // form, and each of its messages.
  void Attach(HWND window) { window_ = window; }
  LRESULT WindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Shows the window at its place, the focus in the first box.
  void Show(int showCommand);

  HWND Edit1 = nullptr;
  HWND Edit2 = nullptr;
  HWND Label1 = nullptr;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  HWND Button3 = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  platform::win32::FileDialog OpenDialog1;
  platform::win32::FileDialog SaveDialog1;

 private:
  std::filesystem::path NameIn(HWND box) const;

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  platform::win32::DialogKeyboard keyboard_;  // no default button
};

// The single instance, set at start-up.
extern TFormMain* FormMain;
