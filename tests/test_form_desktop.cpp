// The windows on a real X server with a window manager (tests/support/with_window_manager.sh),
// where they are framed, placed and mapped as on a desktop, at the screen's scale
// (QT_SCALE_FACTOR, set per run): the repair's answer box mapped centred, again and again
// after a cancelled browse; the main window at its laid-out place in screen pixels, or
// moved just enough to keep its frame on a screen too small for that; the message dialog at
// its pixel size whatever the scale. Every place is read from the X server, in its pixels.
#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/form_main.h"
#include "app/start_up.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"
#include "support/log_bytes.h"
#include "support/modal_window.h"
#include "support/scratch_folder.h"
#include "support/windowed_program.h"

namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root; }

// The screen in the X server's pixels.
QSize ScreenSize() {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
  return QSize(screen->width_in_pixels, screen->height_in_pixels);
}

// The window's frame on the screen, in the X server's pixels: its own place and size, and
// around it the frame the window manager says it drew (_NET_FRAME_EXTENTS); null when the
// window is gone.
QRect FrameOnScreen(xcb_window_t window) {
  xcb_connection_t* connection = Connection();
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, Root(), 0, 0), nullptr);
  const xcb_atom_t extentsAtom = [&] {
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t found = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(atom);
    return found;
  }();
  xcb_get_property_reply_t* extents = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  QRect frame;
  if (geometry != nullptr && place != nullptr) {
    frame = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    if (extents != nullptr && xcb_get_property_value_length(extents) == 16) {
      const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(extents));
      frame.adjust(-int(sides[0]), -int(sides[2]), int(sides[1]), int(sides[3]));
    }
  }
  free(geometry);
  free(place);
  free(extents);
  return frame;
}

// Where each window of the program stood the moment the X server reported it mapped.
class MapWatch : public QAbstractNativeEventFilter {
 public:
  MapWatch() { qApp->installNativeEventFilter(this); }
  ~MapWatch() override { qApp->removeNativeEventFilter(this); }
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
    if (map->event == map->window) mapped_.push_back({map->window, FrameOnScreen(map->window)});
    return false;
  }

  // The frame of the window's latest mapping, once it has been mapped.
  std::optional<QRect> FrameWhenMapped(xcb_window_t window) const {
    for (auto it = mapped_.rbegin(); it != mapped_.rend(); ++it)
      if (it->window == window) return it->frame;
    return std::nullopt;
  }
  void Forget() { mapped_.clear(); }

 private:
  struct Mapped {
    xcb_window_t window;
    QRect frame;
  };
  std::vector<Mapped> mapped_;
};

QString Shown(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

// The frame centred on the screen, within a pixel (an odd difference cannot split evenly),
// and within a scaled pixel more where places are whole logical pixels.
bool Centred(const QRect& frame, QSize screen, qreal ratio) {
  const int dx = 2 * frame.x() + frame.width() - screen.width();
  const int dy = 2 * frame.y() + frame.height() - screen.height();
  const int slack = 2 * qCeil(ratio);
  return std::abs(dx) <= slack && std::abs(dy) <= slack;
}

}  // namespace

class TestFormDesktop : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             "run under tests/support/with_window_manager.sh");
    program_.UseOwnQtSettings();
    ratio_ = QGuiApplication::primaryScreen()->devicePixelRatio();
    qInfo("device pixel ratio %g, screen %dx%d", ratio_, ScreenSize().width(),
          ScreenSize().height());
  }
  void init() { program_.Start(); }
  void cleanup() { program_.Stop(); }

  // The repair's answer comes up centred on the screen the moment it is mapped, every
  // time, also right after a browse dialog was opened and cancelled.
  void answerBoxMappedCentred() {
    MapWatch watch;
    const QSize screen = ScreenSize();
    QStringList misplaced;
    for (int run = 1; run <= 20; ++run) {
      formtest::WhenModal cancel(formtest::Is<QFileDialog>, [](QWidget* dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        static_cast<QFileDialog*>(dialog)->reject();
      });
      QTest::mouseClick(FormMain->Button2, Qt::LeftButton);
      QVERIFY(cancel.fired());

      std::optional<QRect> mapped;
      QRect settled;
      formtest::WhenModal answer(formtest::Is<QMessageBox>, [&](QWidget* window) {
        auto* box = static_cast<QMessageBox*>(window);
        const xcb_window_t id = static_cast<xcb_window_t>(box->winId());
        if (QTest::qWaitFor([&] { return watch.FrameWhenMapped(id).has_value(); }, 5000))
          mapped = watch.FrameWhenMapped(id);
        if (QTest::qWaitForWindowActive(box)) settled = FrameOnScreen(id);
        box->button(QMessageBox::Ok)->click();
      });
      QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
      QVERIFY(answer.fired());
      QVERIFY2(mapped.has_value(), "the answer was never mapped");
      if (!Centred(*mapped, screen, ratio_) || settled != *mapped)
        misplaced << QStringLiteral("run %1: mapped at %2, then at %3")
                         .arg(run)
                         .arg(Shown(*mapped), Shown(settled));
    }
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral("; "))));
  }

  // The name box's suggestion list is in the dialog's font, and one click on Cancel while
  // the list is up both closes the list and cancels the dialog (on X the click that closes
  // a list would otherwise end there).
  void suggestionListOfTheDialog() {
    testlog::ScratchFolder folder;
    testlog::WriteFile(folder / "dives.LOG", testlog::LogBytes({testlog::SampleDive(0)}));
    const QString base = QFile::decodeName(QByteArray::fromStdString(folder.path().native()));
    FormMain->Edit1->setText(QStringLiteral("as typed before"));
    bool listed = false;
    bool sameFont = false;
    bool stillOpen = true;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      auto* dialog = static_cast<QFileDialog*>(window);
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      dialog->setDirectory(base);
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QCompleter* completer = name->completer();
      // At a large scale the dialog outgrows the screen; its buttons are brought onto it.
      const QRect screen = dialog->screen()->geometry();
      if (!screen.contains(dialog->frameGeometry().bottomRight())) {
        dialog->move(dialog->pos() + screen.bottomRight() - dialog->frameGeometry().bottomRight());
        QVERIFY(QTest::qWaitFor(
            [&] { return screen.contains(dialog->frameGeometry().bottomRight()); }, 3000));
      }
      name->setFocus();
      QTest::keyClicks(name, QStringLiteral("dives.LO"));
      // The completer reads the folder in the background; the next key shows the list.
      if (QTest::qWaitFor([&] { return completer->completionCount() > 0; }, 10000))
        QTest::keyClicks(name, QStringLiteral("G"));
      QAbstractItemView* list = completer->popup();
      listed = QTest::qWaitFor([&] { return list->isVisible(); }, 5000);
      sameFont = list->font() == dialog->font();
      QPushButton* cancel = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                                ->button(QDialogButtonBox::Cancel);
      // A real click, through the X server: with a list up, X gives it to the list, and
      // Qt's own test clicks would not.
      const QPoint onCancel = cancel->mapToGlobal(cancel->rect().center()) * ratio_;
      QCOMPARE(QProcess::execute(
                   QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(onCancel.x()),
                    QString::number(onCancel.y()), QStringLiteral("click"), QStringLiteral("1")}),
               0);
      stillOpen = !QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000);
      if (stillOpen) dialog->reject();
    });
    QTest::mouseClick(FormMain->Button2, Qt::LeftButton);
    QVERIFY(answer.fired());
    QVERIFY2(listed, "the suggestion list never came up");
    QVERIFY(sameFont);
    QVERIFY2(!stillOpen, "the click on Cancel only closed the list");
    QCOMPARE(FormMain->Edit1->text(), QStringLiteral("as typed before"));
  }

  // At its laid-out place, 261, 155 in the screen's pixels, where its frame fits there;
  // else moved just so far that the whole frame is on the screen.
  void mainWindowOnScreen() {
    const xcb_window_t id = static_cast<xcb_window_t>(FormMain->winId());
    const QRect screen(QPoint(0, 0), ScreenSize());
    QRect frame;
    // The window manager's frame comes after the window is exposed, and with it the
    // window's last move onto the screen.
    const bool framed = QTest::qWaitFor(
        [&] {
          frame = FrameOnScreen(id);
          return frame.size() != FormMain->size() * ratio_ && screen.contains(frame);
        },
        5000);
    QVERIFY2(framed, qPrintable(QStringLiteral("never framed on the screen: ") + Shown(frame)));
    const QPoint laidOut(261, 155);
    const bool fits = laidOut.x() + frame.width() <= screen.width() &&
                      laidOut.y() + frame.height() <= screen.height();
    qInfo("frame %s", qPrintable(Shown(frame)));
    // Positions are whole logical pixels: at a ratio of 1.5 a pixel may go either way.
    const int slack = qCeil(ratio_) - 1;
    if (fits) {
      QVERIFY2((frame.topLeft() - laidOut).manhattanLength() <= 2 * slack,
               qPrintable(Shown(frame)));
    } else {
      QVERIFY2(
          std::abs(frame.y() - laidOut.y()) <= slack || frame.bottom() >= screen.bottom() - slack,
          qPrintable(Shown(frame)));
      QVERIFY2(frame.right() >= screen.right() - 2 * slack - 1, qPrintable(Shown(frame)));
    }
  }

  // The message dialog mapped centred and scaled as a whole with the rest of the program:
  // 403 x 102 laid-out pixels with an 11-pixel font, times the screen's scale.
  void messageDialogScaledAsAWhole() {
    MapWatch watch;
    QSize shown;
    std::optional<QRect> mapped;
    qreal fontPixels = 0;
    formtest::WhenModal answer(formtest::Is<TFormHlaska>, [&](QWidget* window) {
      QVERIFY(QTest::qWaitForWindowExposed(window));
      const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
      if (QTest::qWaitFor([&] { return watch.FrameWhenMapped(id).has_value(); }, 5000))
        mapped = watch.FrameWhenMapped(id);
      shown = FrameOnScreen(static_cast<xcb_window_t>(window->winId())).size();
      // The client area alone: the frame is the window manager's.
      xcb_connection_t* connection = Connection();
      xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
          connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(window->winId())),
          nullptr);
      if (geometry != nullptr) shown = QSize(geometry->width, geometry->height);
      free(geometry);
      fontPixels = QFontInfo(FormHlaska->LabelCo->font()).pixelSize() * ratio_;
      FormHlaska->ButtonOk->click();
    });
    ShowHlaska(ReadErrorText, hkError);
    QVERIFY(answer.fired());
    QVERIFY2(mapped.has_value(), "never mapped");
    QVERIFY2(Centred(*mapped, ScreenSize(), ratio_), qPrintable(Shown(*mapped)));
    const QSize scaled(qRound(403 * ratio_), qRound(102 * ratio_));
    QVERIFY2(std::abs(shown.width() - scaled.width()) <= 1 &&
                 std::abs(shown.height() - scaled.height()) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    QVERIFY2(std::abs(fontPixels - 11 * ratio_) <= ratio_, qPrintable(QString::number(fontPixels)));
  }

  void fileDialogsFitOnTheScreen_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("open") << true;
    QTest::newRow("save") << false;
  }
  // Sized for their columns, the file dialogs still fit on the screen, frame and all,
  // whatever its scale: no button off its edge.
  void fileDialogsFitOnTheScreen() {
    QFETCH(bool, open);
    MapWatch watch;
    std::optional<QRect> mapped;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      QVERIFY(QTest::qWaitForWindowExposed(window));
      const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
      // Once mapped and framed, the frame the window manager drew, once it is on the
      // screen or after a while.
      const QRect screen(QPoint(0, 0), ScreenSize());
      if (QTest::qWaitFor([&] { return watch.FrameWhenMapped(id).has_value(); }, 5000)) {
        QTest::qWaitFor([&] { return screen.contains(FrameOnScreen(id)); }, 3000);
        mapped = FrameOnScreen(id);
      }
      static_cast<QFileDialog*>(window)->reject();
    });
    QTest::mouseClick(open ? FormMain->Button2 : FormMain->Button3, Qt::LeftButton);
    QVERIFY(answer.fired());
    QVERIFY2(mapped.has_value(), "never mapped");
    QVERIFY2(QRect(QPoint(0, 0), ScreenSize()).contains(*mapped), qPrintable(Shown(*mapped)));
  }

  // Minimising the message dialog (openbox draws a box for it) takes the main window with
  // it, which would otherwise stay on the screen, blocked behind a dialog that is not.
  void minimisedDialogTakesTheMainWindow() {
    bool together = false;
    formtest::WhenModal answer(formtest::Is<TFormHlaska>, [&](QWidget* window) {
      QVERIFY(QTest::qWaitForWindowActive(window));
      // As a user clicks the box, once or again: a request that meets the dialog's own
      // activation as it comes up is undone by it.
      for (int attempt = 0; attempt < 5 && !together; ++attempt) {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"),
                                                               QString::number(window->winId())}),
                 0);
        together = QTest::qWaitFor([] { return FormMain->isMinimized(); }, 1000);
      }
      FormHlaska->ButtonOk->click();
    });
    ShowHlaska(ReadErrorText, hkError);
    QVERIFY(answer.fired());
    QVERIFY2(together, "the main window stayed on the screen");
    FormMain->showNormal();
  }

 private:
  formtest::RunningProgram program_;
  qreal ratio_ = 1;
};

QTEST_MAIN(TestFormDesktop)
#include "test_form_desktop.moc"
