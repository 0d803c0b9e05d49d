// Renders the two windows as they are built, for the README:
//   QT_QPA_PLATFORM=offscreen weather-fix-screenshots [FOLDER]
// writes FOLDER/main-window.png (the main window at start) and FOLDER/error-dialog.png
// (the message dialog showing the read error, as LoadLog shows it). FOLDER defaults to docs.
// Offscreen windows have no frame, so each picture gets a plain title bar drawn above the
// window's own grab, with the window's caption and icon, for the reader to see the caption.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "app/form_main.h"
#include "app/start_up.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"

namespace {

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
    FormMain->show();
    saved = Save(Framed(*FormMain), folder + QStringLiteral("/main-window.png"));

    // The dialog is modal: grab it once its loop runs, then press its button.
    bool dialogSaved = false;
    QTimer::singleShot(0, FormHlaska, [&] {
      dialogSaved = Save(Framed(*FormHlaska), folder + QStringLiteral("/error-dialog.png"));
      FormHlaska->done(HlaskaResultOk);
    });
    ShowHlaska(ReadErrorText, hkError);
    saved = saved && dialogSaved;
  }
  return saved ? 0 : 1;
}
