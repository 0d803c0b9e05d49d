// Start-up and shut-down of the windowed program. The modules need nothing set up (the
// captions are constants, no log is loaded at first): the application object comes first,
// then Qt's Czech texts and the windows; at the end the dive-log module releases the log.
#include "app/start_up.h"

#include <QWindow>

#include <cstdio>
#include <string_view>
#include <utility>

#include "app/form_main.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"
#include "platform/qt/cursor_qt.h"
#include "platform/qt/guarded_application.h"
#include "platform/qt/plain_message_box.h"
#include "platform/screen_cursor.h"
#include "weather_fix_version.h"

QIcon WeatherFixIcon() {
  QIcon icon;
  for (const char* size : {"16", "32", "48", "256"})
    icon.addFile(QStringLiteral(":/weather-fix/weather-fix-%1.png").arg(QLatin1String(size)));
  return icon;
}

WindowedProgram::WindowedProgram(const std::optional<std::filesystem::path>& source) {
  // Kept so that the end can put them back, whatever was there (a test's recorder, say).
  previousCursor_ = platform::SetCursorPresenter(nullptr);
  platform::InstallQtCursorPresenter();

  // The first window created is the main window.
  main_ = std::make_unique<TFormMain>();
  main_->setWindowIcon(WeatherFixIcon());
  if (source) main_->SetFileName(main_->Edit1, *source);
  FormMain = main_.get();
  previousMessageOwner_ = platform::SetPlainMessageOwner(FormMain);
  hlaska_ = std::make_unique<TFormHlaska>();
  hlaska_->setWindowIcon(WeatherFixIcon());
  // For the window manager the dialog belongs to the main window, not to the program as a
  // whole: minimised, the two go together (openbox) instead of leaving the main window on
  // the screen, blocked behind a dialog that is not.
  main_->winId();
  hlaska_->winId();
  hlaska_->windowHandle()->setTransientParent(main_->windowHandle());
  FormHlaska = hlaska_.get();
  previousHlaska_ = InstallFormHlaskaPresenter();
}

WindowedProgram::~WindowedProgram() {
  SetHlaskaPresenter(std::move(previousHlaska_));
  FormHlaska = nullptr;
  hlaska_.reset();
  platform::SetPlainMessageOwner(previousMessageOwner_);
  FormMain = nullptr;
  main_.reset();
  platform::SetScreenCursor(platform::ScreenCursor::Default);
  platform::SetCursorPresenter(std::move(previousCursor_));
}

namespace {

// Czech without diacritics, like the window's texts, so that any terminal shows it.
constexpr const char* HelpText =
    "weather-fix - oprava pocasi v logu Moskel LOG Editoru (okno)\n"
    "Prohodi kody pocasi 2 (oblacno) a 3 (mlhavo) ve vsech ponorech logu.\n"
    "\n"
    "Pouziti:\n"
    "  weather-fix [LOG]          otevre okno, s LOG v poli Puvodni soubor LOG\n"
    "  weather-fix --help | --version\n"
    "Jmeno souboru zacinajici '-' uvedte za '--'. Bez okna: weather-fix-cli.\n";

constexpr const char* UsageText = "usage: weather-fix [LOG] | --help | --version\n";

}  // namespace

int RunWindowedProgram(int argc, char** argv) {
  // As the command line reads its arguments: --help and --version answer on standard
  // output; after "--" an argument is a name whatever it looks like, and "-" alone is one.
  std::optional<std::filesystem::path> source;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && argc == 2 && arg == "--help") {
      std::fputs(HelpText, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 4;
    }
    if (!optionsEnded && argc == 2 && arg == "--version") {
      std::printf("weather-fix %s\n", WeatherFixVersion);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 4;
    }
    if ((!optionsEnded && arg.size() > 1 && arg[0] == '-') || source) {
      std::fputs(UsageText, stderr);
      return 2;
    }
    source = std::filesystem::path(argv[i]);
  }

  int result = 0;
  {
    // Qt keeps a reference to the argument count for the application's life. It gets the
    // program's name only, so that no file name is taken for one of Qt's options.
    static char fallbackName[] = "weather-fix";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    platform::GuardedApplication application(qtArgc, qtArgv);
    application.setApplicationVersion(QString::fromLatin1(WeatherFixVersion));
    application.setWindowIcon(WeatherFixIcon());
    WindowedProgram windows(source);
    FormMain->show();
    result = application.exec();
  }
  ReleaseLog();
  return result;
}
