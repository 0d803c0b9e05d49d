// The platform's window side: Qt override cursors for the core's requests, the plain
// message box, and the top-level handler that shows an exception escaping a command while
// the application goes on.
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/qt/cursor_qt.h"
#include "platform/qt/guarded_application.h"
#include "platform/qt/plain_message_box.h"
#include "platform/screen_cursor.h"
#include "support/modal_window.h"

using platform::ScreenCursor;

Q_DECLARE_METATYPE(std::vector<ScreenCursor>)

namespace {

// Records the plain messages instead of showing them, and puts the previous hook back.
class PlainMessages {
 public:
  PlainMessages() {
    previous_ = platform::SetPlainMessageObserver([this](const QString& text) { texts << text; });
  }
  ~PlainMessages() { platform::SetPlainMessageObserver(previous_); }
  QStringList texts;

 private:
  platform::PlainMessageObserver previous_;
};

// An object whose event handler throws. Our commands end their exceptions themselves
// (Guarded); notify() is the last resort for one that does not, so it is shown here on the
// shortest road through Qt: a plain event sent to a plain object.
class ThrowingObject : public QObject {
 public:
  static inline const QEvent::Type Command = static_cast<QEvent::Type>(QEvent::User + 1);
  int handled = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != Command) return QObject::event(event);
    ++handled;
    throw std::runtime_error("command failed");
  }
};

int OverrideDepth() {
  // Qt keeps a stack of override cursors; count it by taking them off and putting them back.
  std::vector<Qt::CursorShape> shapes;
  while (QGuiApplication::overrideCursor() != nullptr) {
    shapes.push_back(QGuiApplication::overrideCursor()->shape());
    QGuiApplication::restoreOverrideCursor();
  }
  for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
    QGuiApplication::setOverrideCursor(*it);
  return static_cast<int>(shapes.size());
}

}  // namespace

class TestFormGuard : public QObject {
  Q_OBJECT

 private slots:
  void init() { watchdog_.emplace(); }
  void cleanup() {
    platform::SetCursorPresenter(nullptr);
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
    const bool fired = watchdog_->fired();
    watchdog_.reset();
    if (fired) QFAIL("a modal window stayed open unanswered");
  }

  void cursor_data() {
    QTest::addColumn<std::vector<ScreenCursor>>("requests");
    QTest::addColumn<int>("depth");            // override cursors left
    QTest::addColumn<Qt::CursorShape>("top");  // the one that shows, when any
    using C = ScreenCursor;
    QTest::newRow("hourglass") << std::vector{C::Hourglass} << 1 << Qt::WaitCursor;
    QTest::newRow("default after hourglass")
        << std::vector{C::Hourglass, C::Default} << 0 << Qt::ArrowCursor;
    QTest::newRow("default removes every hourglass")
        << std::vector{C::Hourglass, C::Hourglass, C::Hourglass, C::Default} << 0
        << Qt::ArrowCursor;
    QTest::newRow("arrow replaces the hourglass")
        << std::vector{C::Hourglass, C::Hourglass, C::Arrow} << 1 << Qt::ArrowCursor;
    QTest::newRow("arrow stays after a later arrow")
        << std::vector{C::Arrow, C::Arrow} << 1 << Qt::ArrowCursor;
    QTest::newRow("hourglass over the arrow")
        << std::vector{C::Arrow, C::Hourglass} << 2 << Qt::WaitCursor;
    QTest::newRow("default removes the arrow")
        << std::vector{C::Hourglass, C::Arrow, C::Default} << 0 << Qt::ArrowCursor;
  }
  void cursor() {
    QFETCH(std::vector<ScreenCursor>, requests);
    QFETCH(int, depth);
    QFETCH(Qt::CursorShape, top);
    platform::InstallQtCursorPresenter();
    for (ScreenCursor request : requests) platform::SetScreenCursor(request);
    QCOMPARE(OverrideDepth(), depth);
    if (depth > 0) QCOMPARE(QGuiApplication::overrideCursor()->shape(), top);
  }

  void plainMessageBox_data() {
    QTest::addColumn<bool>("owned");
    QTest::newRow("without an owner") << false;
    QTest::newRow("owned by the main window") << true;
  }
  // The box as the user sees it: the message, one OK, modal, centred; the caption and the
  // font of its owner and at least its width, or Qt's defaults without one.
  void plainMessageBox() {
    QFETCH(bool, owned);
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Moskel LOG Editor Patch - Oprava pocasi v logu"));
    owner.setFixedSize(487, 161);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    owner.setFont(small);
    QWidget* previous = platform::SetPlainMessageOwner(owned ? &owner : nullptr);
    QString text;
    QString title;
    QFont font;
    int width = 0;
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    QPoint centre;
    formtest::WhenModal answer(formtest::Is<QMessageBox>, [&](QWidget* window) {
      auto* box = static_cast<QMessageBox*>(window);
      text = box->text();
      title = box->windowTitle();
      font = box->font();
      width = box->width();
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      modality = box->windowModality();
      centre = box->frameGeometry().center();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    platform::ShowPlainMessage(QStringLiteral("Hotovo"));
    QCOMPARE(platform::SetPlainMessageOwner(previous), owned ? &owner : nullptr);
    QVERIFY(answer.fired());
    QCOMPARE(text, QStringLiteral("Hotovo"));
    if (owned) {
      QCOMPARE(title, owner.windowTitle());
      QCOMPARE(font, owner.font());
      QVERIFY2(width >= owner.width(), qPrintable(QString::number(width)));
    } else {
      QCOMPARE(title, QGuiApplication::applicationDisplayName());
      QCOMPARE(font, QApplication::font("QMessageBox"));
    }
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(QString(buttons.first()).remove('&'), QStringLiteral("OK"));
    QCOMPARE(modality, Qt::ApplicationModal);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
  }

  // A box asked for after its owner is gone falls back to Qt's defaults.
  void ownerGoneFallsBack() {
    auto owner = std::make_unique<QWidget>();
    owner->setWindowTitle(QStringLiteral("gone"));
    QWidget* previous = platform::SetPlainMessageOwner(owner.get());
    owner.reset();
    QString title;
    formtest::WhenModal answer(formtest::Is<QMessageBox>, [&](QWidget* window) {
      title = window->windowTitle();
      static_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
    });
    platform::ShowPlainMessage(QStringLiteral("Hotovo"));
    platform::SetPlainMessageOwner(previous);
    QVERIFY(answer.fired());
    QCOMPARE(title, QGuiApplication::applicationDisplayName());
  }

  void observerTakesTheMessageInstead() {
    PlainMessages messages;
    formtest::WhenModal unexpected(formtest::Is<QMessageBox>, [](QWidget* w) { w->close(); });
    platform::ShowPlainMessage(QStringLiteral("Hotovo"));
    QCoreApplication::processEvents();
    QCOMPARE(messages.texts, QStringList{"Hotovo"});
    QVERIFY(!unexpected.fired());
  }

  // A command connected through Guarded: its exception ends at the command, its message
  // shows, and the same button works again.
  void guardedCommandReportsAndGoesOn() {
    PlainMessages messages;
    QPushButton button(QStringLiteral("Opravit"));
    int runs = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, platform::Guarded([&] {
      ++runs;
      if (runs == 1) throw std::runtime_error("disk on fire");
      throw 42;  // not a std::exception
    }));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(runs, 2);
    QCOMPARE(messages.texts, (QStringList{"disk on fire", "Unknown exception"}));
    QVERIFY(button.isVisible());
  }

  // An exception out of an event handler reaches the application's notify(), is shown,
  // and the next event is delivered as usual.
  void applicationCatchesWhatEscapesAnEvent() {
    QVERIFY(dynamic_cast<platform::GuardedApplication*>(QCoreApplication::instance()) != nullptr);
    PlainMessages messages;
    ThrowingObject target;
    QEvent first(ThrowingObject::Command);
    QCOMPARE(QCoreApplication::sendEvent(&target, &first), false);
    QCoreApplication::postEvent(&target, new QEvent(ThrowingObject::Command));
    QCoreApplication::processEvents();
    QCOMPARE(target.handled, 2);
    QCOMPARE(messages.texts, (QStringList{"command failed", "command failed"}));
  }

 private:
  std::optional<formtest::ModalWatchdog> watchdog_;
};

int main(int argc, char** argv) {
  platform::GuardedApplication application(argc, argv);
  TestFormGuard test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_form_guard.moc"
