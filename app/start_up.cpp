// Start-up and shut-down of the windowed program, in the order the modules depend on each
// other: hlaska first (its captions), the date-time and dive-log modules need nothing set
// up, then the application object and the windows.
#include "app/start_up.h"

#include <utility>

#include "app/form_main.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"
#include "platform/cursor_qt.h"
#include "platform/guarded_application.h"
#include "platform/screen_cursor.h"
#include "weather_fix_version.h"

QIcon WeatherFixIcon() {
  QIcon icon;
  for (const char* size : {"16", "32", "48", "256"})
    icon.addFile(QStringLiteral(":/weather-fix/weather-fix-%1.png").arg(QLatin1String(size)));
  return icon;
}

WindowedProgram::WindowedProgram() {
  // Kept so that the end can put them back, whatever was there (a test's recorder, say).
  previousCursor_ = platform::SetCursorPresenter(nullptr);
  platform::InstallQtCursorPresenter();

  // The first window created is the main window.
  main_ = std::make_unique<TFormMain>();
  main_->setWindowIcon(WeatherFixIcon());
  FormMain = main_.get();
  hlaska_ = std::make_unique<TFormHlaska>();
  hlaska_->setWindowIcon(WeatherFixIcon());
  FormHlaska = hlaska_.get();
  previousHlaska_ = InstallFormHlaskaPresenter();
}

WindowedProgram::~WindowedProgram() {
  SetHlaskaPresenter(std::move(previousHlaska_));
  FormHlaska = nullptr;
  hlaska_.reset();
  FormMain = nullptr;
  main_.reset();
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  platform::SetCursorPresenter(std::move(previousCursor_));
}

int RunWindowedProgram(char* programName) {
  int result = 0;
  {
    // Qt keeps a reference to the argument count for the application's life.
    int argc = 1;
    char* argv[] = {programName, nullptr};
    platform::GuardedApplication application(argc, argv);
    application.setApplicationVersion(QString::fromLatin1(WeatherFixVersion));
    application.setWindowIcon(WeatherFixIcon());
    WindowedProgram windows;
    FormMain->show();
    result = application.exec();
  }
  ReleaseLog();
  return result;
}
