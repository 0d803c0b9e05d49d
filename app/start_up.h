// Start-up of the windowed program: the modules, the application object, the two windows
// and the presenters that route the core's messages and cursor to them.
#pragma once

#include <QIcon>

#include <memory>

#include "message_dialog/hlaska.h"
#include "platform/screen_cursor.h"

class TFormHlaska;
class TFormMain;

// The two windows and the seams that reach them, for as long as the object lives:
// FormMain (the main window, shown by the caller), then FormHlaska, hidden; ShowHlaska shows
// FormHlaska and the core's cursor is Qt's override cursor. Needs the application object.
// The end puts the presenters back as they were and closes both windows.
class WindowedProgram {
 public:
  WindowedProgram();
  ~WindowedProgram();
  WindowedProgram(const WindowedProgram&) = delete;
  WindowedProgram& operator=(const WindowedProgram&) = delete;

 private:
  platform::CursorPresenter previousCursor_;
  HlaskaPresenter previousHlaska_;
  std::unique_ptr<TFormMain> main_;
  std::unique_ptr<TFormHlaska> hlaska_;
};

// The application's icon (window and task bar), from the program's resources.
QIcon WeatherFixIcon();

// The whole windowed program: initialises the modules, runs the event loop until the main
// window is closed, finalises the modules in reverse order and gives the exit code. Reads
// no command line; `programName` only names the process to Qt.
int RunWindowedProgram(char* programName);
