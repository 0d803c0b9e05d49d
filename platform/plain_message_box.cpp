// The plain message box on QMessageBox.
#include "platform/plain_message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <utility>

namespace platform {
namespace {

PlainMessageObserver& Observer() {
  static PlainMessageObserver observer;
  return observer;
}

// A message box without a parent that centres itself on the screen once it knows its size.
class PlainMessageBox : public QMessageBox {
 public:
  explicit PlainMessageBox(const QString& text) {
    setObjectName(QStringLiteral("PlainMessageBox"));
    setIcon(QMessageBox::NoIcon);
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setText(text);
    setTextFormat(Qt::PlainText);
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setWindowModality(Qt::ApplicationModal);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // lays the box out to its final size
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
};

}  // namespace

void ShowPlainMessage(const QString& text) {
  if (Observer()) {
    Observer()(text);
    return;
  }
  PlainMessageBox box(text);
  box.exec();
}

PlainMessageObserver SetPlainMessageObserver(PlainMessageObserver observer) {
  return std::exchange(Observer(), std::move(observer));
}

}  // namespace platform
