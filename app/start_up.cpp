// Start-up and shut-down of the windowed program. The modules need nothing set up (the
// captions are constants, no log is loaded at first): the application object comes first,
// then Qt's Czech texts and the windows; at the end the dive-log module releases the log.
#include "app/start_up.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app/form_main.h"
#include "app/window_repair.h"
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

// What the windows need from the window system, given when it is needed rather than before
// the main window is first on the screen: up to then it only delayed the window.
// - The program's icon once a window has been painted. Decoding its pictures and handing
//   every size to the window system, for each window, took about a tenth of the time to the
//   mapped window; a window manager takes an icon given later just as well.
// - The dialog belongs to the main window for the window manager (minimised, the two go
//   together, openbox, instead of leaving the main window on the screen, blocked behind a
//   dialog that is not); said as the dialog is about to be shown, when it has its native
//   window, instead of making that window before the main one is mapped.
class WindowedProgram::Deferred : public QObject {
 public:
  Deferred(QWidget* main, QWidget* dialog) : main_(main), dialog_(dialog) {
    main_->installEventFilter(this);
    dialog_->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !iconScheduled_) {
      iconScheduled_ = true;
      QTimer::singleShot(0, this, [] { QApplication::setWindowIcon(WeatherFixIcon()); });
    }
    // Sent after the dialog's native window is made and before it is mapped.
    if (event->type() == QEvent::Show && watched == dialog_ && dialog_->windowHandle()) {
      main_->winId();
      dialog_->windowHandle()->setTransientParent(main_->windowHandle());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* main_;
  QWidget* dialog_;
  bool iconScheduled_ = false;
};

WindowedProgram::WindowedProgram(const std::optional<std::filesystem::path>& source) {
  // Kept so that the end can put them back, whatever was there (a test's recorder, say).
  previousCursor_ = platform::SetCursorPresenter(nullptr);
  platform::InstallQtCursorPresenter();

  // The first window created is the main window, on the screen before anything else is
  // made: the window manager frames and maps it while its controls and the dialog are made.
  main_ = std::make_unique<TFormMain>(TFormMain::ShownFirst{});
  if (source) main_->SetFileName(main_->Edit1, *source);
  FormMain = main_.get();
  previousMessageOwner_ = platform::SetPlainMessageOwner(FormMain);
  hlaska_ = std::make_unique<TFormHlaska>();
  FormHlaska = hlaska_.get();
  deferred_ = std::make_unique<Deferred>(main_.get(), hlaska_.get());
  previousHlaska_ = InstallFormHlaskaPresenter();
}

WindowedProgram::~WindowedProgram() {
  SetHlaskaPresenter(std::move(previousHlaska_));
  deferred_.reset();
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
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      const bool known = arg == "--help" || arg == "--version";
      std::fputs(WindowUsageError(known ? "tento prepinac nebere jmena souboru"
                                        : "neznamy prepinac " + std::string(arg))
                     .c_str(),
                 stderr);
      return WindowExitUsage;
    }
    if (source) {
      std::fputs(WindowUsageError("cekam nejvyse jedno jmeno logu").c_str(), stderr);
      return WindowExitUsage;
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
    // The main window's boxes lay out their text as they are made, and Qt's font database
    // then reads fontconfig's configuration, a few milliseconds of XML that have nothing
    // to do with the rest of the start: read here beside the application object's own
    // start, which loads the platform plugin and connects to the display. The reader runs
    // at a lower priority (nice, on Linux, is the thread's own): on few cores it takes
    // what the application object and the X server leave instead of slowing them down.
    // Nothing waits for it. Fontconfig is thread-safe: whoever asks for the configuration
    // first, Qt included, reads it if it is not there yet, and everyone then shares the
    // one configuration that was read first, so at worst the start is as it was without
    // the reader.
    std::jthread fontConfiguration([] {
      [[maybe_unused]] const int niceness = nice(10);
      FcInit();
    });
    platform::GuardedApplication application(qtArgc, qtArgv);
    application.setApplicationVersion(QString::fromLatin1(WeatherFixVersion));
    WindowedProgram windows(source);
    result = application.exec();
    // Long done by now; joined before the application object, whose font database ends
    // with fontconfig's configuration.
    fontConfiguration.join();
  }
  ReleaseLog();
  return result;
}
