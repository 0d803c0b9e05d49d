// Renders the two windows as they are built, for the README:
//   QT_QPA_PLATFORM=offscreen weather-fix-screenshots [FOLDER]
// writes FOLDER/main-window.png (the main window at start) and FOLDER/error-dialog.png
// (the message dialog showing the read error, as LoadLog shows it). FOLDER defaults to docs.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

#include "app/form_main.h"
#include "app/start_up.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"

namespace {

bool Save(const QPixmap& picture, const QString& name) {
  if (picture.save(name, "PNG")) {
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(name)));
    return true;
  }
  std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
    return 1;
  }

  HlaskaInitialize();
  bool saved = false;
  {
    WindowedProgram windows;
    FormMain->show();
    saved = Save(FormMain->grab(), folder + QStringLiteral("/main-window.png"));

    // The dialog is modal: grab it once its loop runs, then press its button.
    bool dialogSaved = false;
    QTimer::singleShot(0, FormHlaska, [&] {
      dialogSaved = Save(FormHlaska->grab(), folder + QStringLiteral("/error-dialog.png"));
      FormHlaska->done(HlaskaResultOk);
    });
    ShowHlaska(ReadErrorText, hkError);
    saved = saved && dialogSaved;
  }
  HlaskaFinalize();
  return saved ? 0 : 1;
}
