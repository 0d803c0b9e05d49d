// Start-up of the windowed program: the modules, the application object, the two windows
// and the presenters that route the core's messages and cursor to them.
#pragma once

#include <QIcon>

#include <filesystem>
#include <memory>
#include <optional>

#include "message_dialog/hlaska.h"
#include "platform/qt/qt_translation.h"
#include "platform/screen_cursor.h"

class QWidget;
class TFormHlaska;
class TFormMain;

// The two windows and the seams that reach them, for as long as the object lives: Qt's
// own texts in Czech, FormMain (the main window, on the screen: shown before its controls
// are made, painted once the event loop runs) with `source`, when given, in its source box,
// then FormHlaska, hidden, which belongs to FormMain for the window manager; ShowHlaska shows
// FormHlaska, the plain message box takes FormMain's caption and font, and the core's cursor is
// Qt's override cursor. Once a window has been painted, WeatherFixIcon is the application's icon,
// and so every window's. Needs the application object. The end puts the presenters back as they
// were and closes both windows.
class WindowedProgram {
 public:
  explicit WindowedProgram(const std::optional<std::filesystem::path>& source = std::nullopt);
  ~WindowedProgram();
  WindowedProgram(const WindowedProgram&) = delete;
  WindowedProgram& operator=(const WindowedProgram&) = delete;

 private:
  platform::CzechQtTexts qtTexts_;
  platform::CursorPresenter previousCursor_;
  HlaskaPresenter previousHlaska_;
  QWidget* previousMessageOwner_ = nullptr;
  std::unique_ptr<TFormMain> main_;
  std::unique_ptr<TFormHlaska> hlaska_;
  class Deferred;
  std::unique_ptr<Deferred> deferred_;
};

// The application's icon (window and task bar), from the program's resources.
QIcon WeatherFixIcon();

// The whole windowed program, `weather-fix [LOG]`: opens the window with LOG, when given,
// in the source box, runs the event loop until the main window is closed, releases the
// loaded log and gives the exit code. `--help` and `--version` alone print the usage or the
// version on standard output and open no window (exit status 0, or 4 when the output cannot
// be written); an argument after `--` is a name whatever it looks like. Any other option,
// or a second name, is a usage error: a line on standard error and exit status 2, and no
// window. Qt is given none of the arguments.
int RunWindowedProgram(int argc, char** argv);
