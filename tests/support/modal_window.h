// Drives modal windows from Qt tests without ever blocking: answers the modal window a test
// waits for, and closes any modal window that stays open too long, so that a fault shows as
// a failure instead of a hung run.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace formtest {

// Once a visible modal window that `match` accepts is the active modal window, runs `act`
// on it, once. It polls through the event loop, so it works inside any exec(), nested ones
// too; `act` may itself run a modal window.
class WhenModal {
 public:
  using Match = std::function<bool(QWidget*)>;
  using Act = std::function<void(QWidget*)>;

  WhenModal(Match match, Act act) : match_(std::move(match)), act_(std::move(act)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  WhenModal(const WhenModal&) = delete;
  WhenModal& operator=(const WhenModal&) = delete;

  bool fired() const { return fired_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || !match_(modal)) return;
    timer_.stop();
    fired_ = true;
    act_(modal);
  }

  Match match_;
  Act act_;
  QTimer timer_;
  bool fired_ = false;
};

template <typename Window>
bool Is(QWidget* widget) {
  return dynamic_cast<Window*>(widget) != nullptr;
}

// Closes a modal window that has been up for `limitMs` and remembers its caption. A test
// that finds fired() true has failed: something waited on a window nobody answered.
class ModalWatchdog {
 public:
  explicit ModalWatchdog(int limitMs = 15000) : limitMs_(limitMs) {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  ModalWatchdog(const ModalWatchdog&) = delete;
  ModalWatchdog& operator=(const ModalWatchdog&) = delete;

  bool fired() const { return fired_; }
  const QString& caption() const { return caption_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != watched_) {
      watched_ = modal;
      since_.start();
      return;
    }
    if (modal == nullptr || since_.elapsed() < limitMs_) return;
    fired_ = true;
    caption_ = modal->windowTitle();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->done(QDialog::Rejected);  // done(), not reject(): some dialogs refuse Escape
    else modal->close();
  }

  int limitMs_;
  QTimer timer_;
  QPointer<QWidget> watched_;
  QElapsedTimer since_;
  bool fired_ = false;
  QString caption_;
};

}  // namespace formtest
