// Pictures of the two windows for the manual (docs/manual.md):
//   weather-fix-screenshots [FOLDER]
// writes FOLDER/main-window.png (the main window at start) and FOLDER/error-dialog.png
// (the message dialog showing the read error, as LoadLog shows it). FOLDER defaults to docs.
// On an X server with a window manager (the manual's pictures: Xvfb and openbox) each
// picture is the screen inside the window's frame, title bar and all. Offscreen
// (QT_QPA_PLATFORM=offscreen) windows have no frame, so each picture gets a plain title bar
// drawn above the window's own grab, with the window's caption and icon.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "app/form_main.h"
#include "app/start_up.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"

namespace {

// The window with a plain title bar drawn above it.
QPixmap Framed(QWidget& window) {
  const QPixmap client = window.grab();
  constexpr int border = 1;
  constexpr int bar = 22;
  QPixmap framed(client.width() + 2 * border, client.height() + bar + 2 * border);
  framed.fill(QColor(90, 90, 90));
  QPainter painter(&framed);
  painter.fillRect(QRect(border, border, client.width(), bar), QColor(48, 80, 128));
  const QPixmap icon = window.windowIcon().pixmap(16, 16);
  int textLeft = border + 6;
  if (!icon.isNull()) {
    painter.drawPixmap(border + 4, border + (bar - 16) / 2, icon);
    textLeft += 20;
  }
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(textLeft, border, client.width() - textLeft, bar),
                   Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
  painter.drawPixmap(border, border + bar, client);
  painter.end();
  return framed;
}

// The window as it shows on the screen, frame and title bar included; offscreen, Framed.
QPixmap Picture(QWidget& window) {
  QScreen* screen = window.screen();
  if (QGuiApplication::platformName() == QLatin1String("offscreen") || screen == nullptr)
    return Framed(window);
  const QRect frame = window.frameGeometry();
  return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

// Lets the window manager map and frame a window that was just shown.
void Settle(QWidget& window) {
  QElapsedTimer waited;
  waited.start();
  while (!(window.windowHandle() != nullptr && window.windowHandle()->isExposed()) &&
         waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // What the first paint set going, the program's icon among it, comes in the loop's next turn.
  QCoreApplication::processEvents();
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  QEventLoop settling;
  QTimer::singleShot(700, &settling, &QEventLoop::quit);
  settling.exec();
}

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

  bool saved = false;
  {
    WindowedProgram windows;
    Settle(*FormMain);
    saved = Save(Picture(*FormMain), folder + QStringLiteral("/main-window.png"));

    // The dialog is modal: grab it once its loop runs, then press its button.
    bool dialogSaved = false;
    QTimer::singleShot(0, FormHlaska, [&] {
      Settle(*FormHlaska);
      dialogSaved = Save(Picture(*FormHlaska), folder + QStringLiteral("/error-dialog.png"));
      FormHlaska->done(HlaskaResultOk);
    });
    ShowHlaska(ReadErrorText, hkError);
    saved = saved && dialogSaved;
  }
  return saved ? 0 : 1;
}
