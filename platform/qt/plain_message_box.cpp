// The plain message box on QMessageBox.
#include "platform/qt/plain_message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>
#include <QWidget>

#include <utility>

#include "platform/qt/window_parts.h"

namespace platform {
namespace {

PlainMessageObserver& Observer() {
  static PlainMessageObserver observer;
  return observer;
}

QPointer<QWidget>& Owner() {
  static QPointer<QWidget> owner;
  return owner;
}

// A message box without a parent that centres itself on the screen once it knows its size.
class PlainMessageBox : public QMessageBox {
 public:
  explicit PlainMessageBox(const QString& text) : owner_(Owner()) {
    setObjectName(QStringLiteral("PlainMessageBox"));
    setIcon(QMessageBox::NoIcon);
    if (owner_ != nullptr) {
      setWindowTitle(owner_->windowTitle());
      setFont(owner_->font());
    } else {
      setWindowTitle(QGuiApplication::applicationDisplayName());
    }
    setText(text);
    setTextFormat(Qt::PlainText);
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setWindowModality(Qt::ApplicationModal);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // lays the box out to its size for the text
    WidenForCaption();
    CentreOnScreen(this);
  }
  bool event(QEvent* event) override {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest) WidenForCaption();  // Qt sized it again
    return handled;
  }

 private:
  // Qt sizes the box for its text and a guess at the title bar's font, which a window
  // manager's larger title font and buttons outgrow; the owner's width is known to hold
  // the caption.
  void WidenForCaption() {
    if (owner_ != nullptr && width() < owner_->width()) setFixedSize(owner_->width(), height());
  }

 private:
  QPointer<QWidget> owner_;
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

QWidget* SetPlainMessageOwner(QWidget* owner) {
  QWidget* previous = Owner();
  Owner() = owner;
  return previous;
}

PlainMessageObserver SetPlainMessageObserver(PlainMessageObserver observer) {
  return std::exchange(Observer(), std::move(observer));
}

}  // namespace platform
