// The main window as the user meets it: its layout, the tab order and the keys on its
// buttons, the two browse commands with their file dialogs, a source given to the program
// or dropped onto a box, and whole repairs through "Opravit" with the messages that answer
// them, FormHlaska's first and then the plain message box.
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/fix_weather.h"
#include "app/form_main.h"
#include "app/start_up.h"
#include "app/window_repair.h"
#include "dive_log/dive_ring.h"
#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/plain_message_box.h"
#include "support/log_bytes.h"
#include "support/modal_window.h"
#include "support/windowed_program.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const QString Apology = QStringLiteral(
    "Omluva: Po preklepu doslo k prohozeni oznaceni pocasi Mlhavo a Oblacno oproti standardu "
    "Datatraku. Tento programek chybu napravi. Omlouvam se vsem, kterym tato chyba zpusobila "
    "nejake problemy. Moskel LOG Editor od verze 2.2.5.358 zobrazuje pocasi dobre.");

// Seven dives with the weather codes 0 to 6.
std::vector<ponor> SampleDives() {
  std::vector<ponor> dives;
  for (unsigned seed = 0; seed < 7; ++seed) dives.push_back(testlog::SampleDive(seed));
  return dives;
}

// The rows of a test run once for each browse command: "button" is 2 for the source's
// open dialog, 3 for the target's save dialog.
void BothBrowseButtons() {
  QTest::addColumn<int>("button");
  QTest::newRow("open") << 2;
  QTest::newRow("save") << 3;
}

// A name as the window shows it: the file system's bytes decoded.
QString TextOf(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Everything the window says, in order: each showing of FormHlaska (answered with the next
// of `answers` while there are any, else with its default button: "Ano" or "Ne" clicks that
// button; "Enter" and "Space" are typed to the dialog, "mouse" clicks its default button
// with the mouse) and each plain message.
class Conversation {
 public:
  QStringList answers;

  Conversation() {
    previous_ = platform::SetPlainMessageObserver(
        [this](const QString& text) { said << QStringLiteral("box: ") + text; });
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (FormHlaska == nullptr || QApplication::activeModalWidget() != FormHlaska ||
          !FormHlaska->isVisible())
        return;
      said << QStringLiteral("FormHlaska %1: %2")
                  .arg(FormHlaska->windowTitle(), FormHlaska->LabelCo->text());
      const QCursor* cursor = QGuiApplication::overrideCursor();
      cursorsInDialog << (cursor != nullptr ? cursor->shape() : Qt::BlankCursor);
      const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
      QPushButton* button = answer == "Ne"                                  ? FormHlaska->ButtonNe
                            : answer == "Ano"                               ? FormHlaska->ButtonAno
                            : FormHlaska->ButtonOk->isVisibleTo(FormHlaska) ? FormHlaska->ButtonOk
                                                                            : FormHlaska->ButtonAno;
      if (answer == "Enter" || answer == "Space")
        QTest::keyClick(FormHlaska->windowHandle(),
                        answer == "Enter" ? Qt::Key_Return : Qt::Key_Space);
      else if (answer == "mouse") QTest::mouseClick(button, Qt::LeftButton);
      else button->click();
    });
    poll_.start();
  }
  ~Conversation() { platform::SetPlainMessageObserver(previous_); }
  QStringList said;
  QList<Qt::CursorShape> cursorsInDialog;  // the override cursor while FormHlaska showed

 private:
  platform::PlainMessageObserver previous_;
  QTimer poll_;
};

enum class Source { Good, Truncated, NoDives };

// Types a text key by key, letters beyond Latin-1 too.
void Type(QWidget* widget, const QString& text) {
  for (const QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// What the user does in a file dialog: type a name into its file name box, press its Open
// or Save button (which does nothing while the dialog finds the name unacceptable).
void TypeName(QFileDialog* dialog, const QString& name) {
  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
}
void Confirm(QFileDialog* dialog) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QVERIFY(buttons != nullptr);
  QPushButton* accept =
      buttons->button(dialog->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                      : QDialogButtonBox::Save);
  QVERIFY(accept != nullptr);
  accept->click();
}

// The top-level windows on screen, by name (a suggestion list is a window of its own).
QStringList VisibleWindows() {
  QStringList names;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible())
      names << widget->objectName() + QLatin1Char(':') + widget->metaObject()->className();
  names.sort();
  return names;
}

// A file name as bytes, with the folder's name before it.
fs::path Under(const fs::path& folder, const QByteArray& name) {
  return folder / fs::path(name.toStdString());
}

// The file: address of a name given as bytes, as a file manager puts it on a drag.
QUrl FileUrl(const fs::path& name) {
  return QUrl::fromEncoded("file://" +
                           QByteArray::fromStdString(name.native()).toPercentEncoding("/"));
}

// A drag that enters the box and is dropped on it; true when the box took the drop.
bool DropOn(QWidget* box, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint centre = box->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(box, &enter);
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(box, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

const QString NoFiles = QStringLiteral("box: Nejsou uvedeny soubory s ponory k oprave");

// True once everything posted so far has been handled (what a key set going: a click, a
// dialog): a zero timer fires only after the events posted before it. False after 5 s.
bool PostedEventsHandled() {
  bool handled = false;
  QObject marker;  // the timer goes with it, should it not have fired
  QTimer::singleShot(0, &marker, [&handled] { handled = true; });
  return QTest::qWaitFor([&handled] { return handled; }, 5000);
}

}  // namespace

Q_DECLARE_METATYPE(Source)

class TestFormMain : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { program_.UseOwnQtSettings(); }
  // Each test function with a memory of repairs of its own, never the user's.
  void init() {
    memory_.emplace();
    QVERIFY(memory_->isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(memory_->path()));
    program_.Start();
  }
  void cleanup() {
    program_.Stop();
    qunsetenv("XDG_STATE_HOME");
    memory_.reset();
  }

  void window() {
    QVERIFY(FormMain != nullptr);
    QVERIFY(FormHlaska != nullptr && FormHlaska->isHidden());
    QCOMPARE(FormMain->windowTitle(),
             QStringLiteral("Moskel LOG Editor Patch - Oprava pocasi v logu"));
    QCOMPARE(FormMain->size(), QSize(487, 161));
    QCOMPARE(FormMain->minimumSize(), QSize(487, 161));
    QCOMPARE(FormMain->maximumSize(), QSize(487, 161));
    QCOMPARE(FormMain->pos(), QPoint(261, 155));
    const Qt::WindowFlags flags = FormMain->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(FormMain->palette().color(QPalette::Window),
             FormMain->palette().color(QPalette::Button));
    QCOMPARE(FormMain->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(FormMain->font().pointSize(), 8);
    // The program's own icon, from its resources, on both windows; it comes once the main
    // window has been painted.
    for (const char* size : {"16", "32", "48", "256"})
      QVERIFY(QFile::exists(QStringLiteral(":/weather-fix/weather-fix-%1.png").arg(size)));
    QTRY_COMPARE(FormMain->windowIcon().pixmap(48, 48).toImage().pixelColor(24, 24),
                 QImage(QStringLiteral(":/weather-fix/weather-fix-48.png")).pixelColor(24, 24));
    QVERIFY(!FormHlaska->windowIcon().pixmap(48, 48).isNull());
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");  // horizontal, labels only
    const int left = Qt::AlignLeft, right = Qt::AlignRight, none = 0;
    QTest::newRow("Label1") << "Label1"
                            << "QLabel" << QRect(8, 4, 469, 41) << Apology << left;
    QTest::newRow("Label2") << "Label2"
                            << "QLabel" << QRect(4, 60, 129, 13) << "Puvodni soubor LOG" << right;
    QTest::newRow("Label3") << "Label3"
                            << "QLabel" << QRect(4, 88, 129, 13) << "Opraveny soubor LOG" << right;
    QTest::newRow("Edit1") << "Edit1"
                           << "QLineEdit" << QRect(140, 56, 257, 21) << "" << none;
    QTest::newRow("Button2") << "Button2"
                             << "QPushButton" << QRect(404, 56, 75, 21) << "Prohledat" << none;
    QTest::newRow("Edit2") << "Edit2"
                           << "QLineEdit" << QRect(140, 84, 257, 21) << "" << none;
    QTest::newRow("Button3") << "Button3"
                             << "QPushButton" << QRect(404, 84, 75, 21) << "Prohledat" << none;
    QTest::newRow("Button1") << "Button1"
                             << "QPushButton" << QRect(220, 128, 75, 25) << "Opravit" << none;
  }
  // Each control where it belongs, with its text, and the text fits it.
  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QWidget* control = FormMain->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), FormMain);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->font(), FormMain->font());
    const QFontMetrics metrics(control->font());
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->text(), text);
      QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), alignment);
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
      const QRect needed = metrics.boundingRect(QRect(QPoint(0, 0), geometry.size()),
                                                int(label->alignment()) | Qt::TextWordWrap, text);
      QVERIFY2(
          needed.width() <= geometry.width() && needed.height() <= geometry.height(),
          qPrintable(QStringLiteral("needs %1 x %2").arg(needed.width()).arg(needed.height())));
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      QCOMPARE(button->text(), text);
      QVERIFY(!button->isDefault());
      QVERIFY(metrics.horizontalAdvance(text) + 8 <= geometry.width());
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      QCOMPARE(edit->text(), text);
      const QString longName(40000, QLatin1Char('x'));  // no length limit
      edit->setText(longName);
      QCOMPARE(edit->text(), longName);
    }
  }

  void tabOrder() {
    FormMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FormMain));
    FormMain->Edit1->setFocus();
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"Button2", "Edit2", "Button3", "Button1", "Edit1"}));
  }

  void fileDialogs() {
    for (QFileDialog* dialog : {FormMain->OpenDialog1(), FormMain->SaveDialog1()}) {
      QCOMPARE(dialog->parentWidget(), FormMain);
      QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
      QCOMPARE(dialog->nameFilters(), (QStringList{"LOG (*.LOG)", "All files (*)"}));
      // The list of types reads as the labels alone, the first one chosen.
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      QVERIFY(types != nullptr);
      QStringList labels;
      for (int i = 0; i < types->count(); ++i) labels << types->itemText(i);
      QCOMPARE(labels, (QStringList{"LOG", "All files"}));
      QCOMPARE(types->currentIndex(), 0);
      QCOMPARE(dialog->defaultSuffix(), QStringLiteral("LOG"));
      QCOMPARE(dialog->font(), FormMain->font());
    }
    QCOMPARE(FormMain->OpenDialog1()->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(FormMain->OpenDialog1()->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(FormMain->SaveDialog1()->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(FormMain->SaveDialog1()->fileMode(), QFileDialog::AnyFile);
    QVERIFY(FormMain->SaveDialog1()->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(FormMain->OpenDialog1()->minimumSize(), FormMain->OpenDialog1()->maximumSize());
    QVERIFY(FormMain->SaveDialog1()->minimumSize() != FormMain->SaveDialog1()->maximumSize());
  }

  void browse_data() {
    QTest::addColumn<int>("button");        // 2 browses for the source, 3 for the target
    QTest::addColumn<QString>("typed");     // typed into the dialog's file name box
    QTest::addColumn<bool>("confirm");      // OK, or Cancel
    QTest::addColumn<QString>("expected");  // the file the box then names; empty: unchanged
    QTest::newRow("source by name") << 2 << "dives.LOG" << true << "dives.LOG";
    QTest::newRow("source without extension") << 2 << "dives" << true << "dives.LOG";
    QTest::newRow("source by full path") << 2 << "@/dives.LOG" << true << "dives.LOG";
    QTest::newRow("source cancelled") << 2 << "dives.LOG" << false << "";
    QTest::newRow("new target") << 3 << "repaired.LOG" << true << "repaired.LOG";
    QTest::newRow("target without extension") << 3 << "repaired" << true << "repaired.LOG";
    QTest::newRow("existing target, not asked") << 3 << "dives.LOG" << true << "dives.LOG";
    QTest::newRow("target cancelled") << 3 << "repaired.LOG" << false << "";
    // The suffix only where no file answers to the name, as on a disk that ignores case.
    QTest::newRow("source, suffix in another case") << 2 << "Example" << true << "Example.log";
    QTest::newRow("target, suffix in another case") << 3 << "Example" << true << "Example.log";
    QTest::newRow("source, suffix in its own case first") << 2 << "Both" << true << "Both.LOG";
    QTest::newRow("target, suffix in its own case first") << 3 << "Both" << true << "Both.LOG";
    QTest::newRow("source named without extension") << 2 << "plain" << true << "plain";
    QTest::newRow("target named without extension") << 3 << "plain" << true << "plain";
    // No existence checks in the save dialog: the repair reports what cannot be written.
    QTest::newRow("target in a missing folder")
        << 3 << "@/nowhere/repaired.LOG" << true << "nowhere/repaired.LOG";
    QTest::newRow("target in a missing folder, no extension")
        << 3 << "@/nowhere/repaired" << true << "nowhere/repaired.LOG";
  }
  // Confirming puts the chosen file's full path into the box, cancelling leaves the box;
  // neither dialog asks anything on the way.
  void browse() {
    QFETCH(int, button);
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(QString, expected);
    testlog::ScratchFolder folder;
    for (const char* name : {"dives.LOG", "Example.log", "Both.LOG", "Both.log", "plain"})
      testlog::WriteFile(folder / name, testlog::LogBytes(SampleDives()));
    const QString base = TextOf(folder.path());
    typed.replace(QLatin1Char('@'), base);

    QLineEdit* box = button == 2 ? FormMain->Edit1 : FormMain->Edit2;
    QFileDialog* expectedDialog = button == 2 ? FormMain->OpenDialog1() : FormMain->SaveDialog1();
    box->setText(QStringLiteral("as typed before"));
    QWidget* shownDialog = nullptr;
    bool asked = false;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      auto* dialog = static_cast<QFileDialog*>(window);
      shownDialog = dialog;
      dialog->setDirectory(base);
      TypeName(dialog, typed);
      formtest::WhenModal question(formtest::Is<QMessageBox>, [&](QWidget* box) {
        asked = true;
        static_cast<QMessageBox*>(box)->done(QMessageBox::Yes);
      });
      if (confirm) Confirm(dialog);
      else dialog->reject();
    });
    QTest::mouseClick(button == 2 ? FormMain->Button2 : FormMain->Button3, Qt::LeftButton);
    QVERIFY(answer.fired());
    QCOMPARE(shownDialog, expectedDialog);
    QVERIFY(!asked);
    QVERIFY(expectedDialog->isHidden());
    QCOMPARE(box->text(), expected.isEmpty() ? QStringLiteral("as typed before")
                                             : QDir::toNativeSeparators(base + "/" + expected));
  }

  void openRefuses_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("missing file") << "missing.LOG";
    QTest::newRow("missing folder") << "nowhere/dives.LOG";
    QTest::newRow("missing in every case") << "missing";
  }
  // The open dialog does not take a file that is not there: it stays open, whether it
  // refuses the Open button or says so in a message of its own.
  void openRefuses() {
    QFETCH(QString, typed);
    testlog::ScratchFolder folder;
    testlog::WriteFile(folder / "dives.LOG", testlog::LogBytes(SampleDives()));
    FormMain->Edit1->setText(QStringLiteral("before"));
    bool stillOpen = false;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      auto* dialog = static_cast<QFileDialog*>(window);
      dialog->setDirectory(TextOf(folder.path()));
      TypeName(dialog, typed);
      formtest::WhenModal refusal(formtest::Is<QMessageBox>, [&](QWidget* box) {
        static_cast<QMessageBox*>(box)->done(QMessageBox::Ok);
      });
      Confirm(dialog);
      QCoreApplication::processEvents();
      stillOpen = dialog->isVisible();
      dialog->reject();
    });
    QTest::mouseClick(FormMain->Button2, Qt::LeftButton);
    QVERIFY(answer.fired());
    QVERIFY(stillOpen);
    QCOMPARE(FormMain->Edit1->text(), QStringLiteral("before"));
  }

  void browseStartsFromLastReturned_data() { BothBrowseButtons(); }
  // Nothing at first; then the file the dialog returned last, not what the box holds, and
  // not what was typed into a dialog that was cancelled.
  void browseStartsFromLastReturned() {
    QFETCH(int, button);
    testlog::ScratchFolder folder;
    testlog::WriteFile(folder / "first.LOG", testlog::LogBytes(SampleDives()));
    testlog::WriteFile(folder / "second.LOG", testlog::LogBytes(SampleDives()));
    const QString base = TextOf(folder.path());
    QPushButton* browse = button == 2 ? FormMain->Button2 : FormMain->Button3;
    QLineEdit* box = button == 2 ? FormMain->Edit1 : FormMain->Edit2;

    QStringList startedWith;
    auto run = [&](const QString& typed, bool confirm) {
      formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
        auto* dialog = static_cast<QFileDialog*>(window);
        startedWith << dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        if (!typed.isEmpty()) {
          dialog->setDirectory(base);
          TypeName(dialog, typed);
        }
        if (confirm) Confirm(dialog);
        else dialog->reject();
      });
      QTest::mouseClick(browse, Qt::LeftButton);
      QVERIFY(answer.fired());
    };
    run(QStringLiteral("first.LOG"), true);
    box->setText(base + QStringLiteral("/second.LOG"));
    run(QStringLiteral("second.LOG"), false);
    run(QString(), false);
    QCOMPARE(startedWith, (QStringList{"", "first.LOG", "first.LOG"}));
    QCOMPARE(box->text(), base + QStringLiteral("/second.LOG"));
  }

  void browseStartsInTheBoxFolder_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("inBox");    // @ is the folder, with logs/ in it
    QTest::addColumn<QString>("startIn");  // the folder the dialog shows first; empty: as always
    QTest::addColumn<QString>("source");   // for the save dialog: the source box's text
    for (int button : {2, 3}) {
      const char* side = button == 2 ? "open" : "save";
      QTest::addRow("%s, an existing log", side) << button << "@/logs/dives.LOG"
                                                 << "@/logs"
                                                 << "";
      QTest::addRow("%s, a file not there yet", side) << button << "@/logs/new.LOG"
                                                      << "@/logs"
                                                      << "";
      QTest::addRow("%s, a missing folder", side) << button << "@/nowhere/dives.LOG"
                                                  << ""
                                                  << "";
      QTest::addRow("%s, an empty box", side) << button << ""
                                              << ""
                                              << "";
    }
    // The target's box empty: the save dialog starts beside the source, so that a bare
    // name typed in it lands there, not in the working folder.
    QTest::newRow("save, an empty box, a source") << 3 << ""
                                                  << "@/logs"
                                                  << "@/logs/dives.LOG";
    QTest::newRow("save, an empty box, a source in a missing folder") << 3 << ""
                                                                      << ""
                                                                      << "@/nowhere/dives.LOG";
    QTest::newRow("save, a name in its box, a source") << 3 << "@/new.LOG"
                                                       << "@"
                                                       << "@/logs/dives.LOG";
    // A bare name in the box is a file beside the source, as the repair would write it.
    QTest::newRow("save, a bare name in its box, a source") << 3 << "new.LOG"
                                                            << "@/logs"
                                                            << "@/logs/dives.LOG";
    QTest::newRow("open, a name without its extension") << 2 << "@/logs/dives"
                                                        << "@/logs"
                                                        << "";
  }
  // Before a dialog has returned a file, it opens in the folder of the file its box names
  // (the program started with a log, say), where that folder exists; else where it would.
  void browseStartsInTheBoxFolder() {
    QFETCH(int, button);
    QFETCH(QString, inBox);
    QFETCH(QString, startIn);
    QFETCH(QString, source);
    testlog::ScratchFolder folder;
    fs::create_directory(folder / "logs");
    testlog::WriteFile(folder / "logs" / "dives.LOG", testlog::LogBytes(SampleDives()));
    const QString base = TextOf(folder.path());
    QLineEdit* box = button == 2 ? FormMain->Edit1 : FormMain->Edit2;
    QFileDialog* dialog = button == 2 ? FormMain->OpenDialog1() : FormMain->SaveDialog1();
    const QString usual = dialog->directory().absolutePath();
    box->setText(QString(inBox).replace(QLatin1Char('@'), base));
    if (button == 3) FormMain->Edit1->setText(QString(source).replace(QLatin1Char('@'), base));
    QString shown;
    QString offered;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      auto* open = static_cast<QFileDialog*>(window);
      shown = open->directory().absolutePath();
      offered = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      open->reject();
    });
    QTest::mouseClick(button == 2 ? FormMain->Button2 : FormMain->Button3, Qt::LeftButton);
    QVERIFY(answer.fired());
    QCOMPARE(shown, startIn.isEmpty() ? usual : QString(startIn).replace(QLatin1Char('@'), base));
    QCOMPARE(offered, QString());  // the folder only: the box's text is not handed over
  }

  // Once the save dialog has returned a file, it starts from that file, wherever the
  // source is and whatever its box holds.
  void saveDialogStartsWhereItsFileWas() {
    testlog::ScratchFolder folder;
    fs::create_directory(folder / "logs");
    fs::create_directory(folder / "repaired");
    testlog::WriteFile(folder / "logs" / "dives.LOG", testlog::LogBytes(SampleDives()));
    const QString base = TextOf(folder.path());
    FormMain->Edit1->setText(base + QStringLiteral("/logs/dives.LOG"));
    QStringList shown;
    auto browse = [&](const QString& typed) {
      formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
        auto* dialog = static_cast<QFileDialog*>(window);
        shown << dialog->directory().absolutePath();
        if (typed.isEmpty()) {
          dialog->reject();
        } else {
          TypeName(dialog, typed);
          Confirm(dialog);
        }
      });
      QTest::mouseClick(FormMain->Button3, Qt::LeftButton);
      QVERIFY(answer.fired());
    };
    browse(base + QStringLiteral("/repaired/dives.LOG"));
    FormMain->Edit2->clear();
    browse(QString());
    QCOMPARE(shown,
             (QStringList{base + QStringLiteral("/logs"), base + QStringLiteral("/repaired")}));
  }

  // The details view's Size and Type columns in Czech, where Qt's Czech leaves "bytes" and
  // "Folder" in English.
  void czechFileColumns() {
    testlog::ScratchFolder folder;
    testlog::WriteFile(folder / "one.LOG", "x");
    testlog::WriteFile(folder / "three.LOG", "xyz");
    testlog::WriteFile(folder / "ten.LOG", "0123456789");
    fs::create_directory(folder / "stare logy");
    QMap<QString, QStringList> rows;
    bool listed = false;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      auto* dialog = static_cast<QFileDialog*>(window);
      dialog->setNameFilter(QStringLiteral("* (*)"));
      dialog->setDirectory(TextOf(folder.path()));
      auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      QAbstractItemModel* shown = details->model();
      // The sizes and types come from the folder's listing, read in the background.
      listed = QTest::qWaitFor(
          [&] {
            if (shown->rowCount(details->rootIndex()) != 4) return false;
            for (int row = 0; row < 4; ++row)
              if (shown->index(row, 2, details->rootIndex()).data().toString().isEmpty())
                return false;
            return true;
          },
          5000);
      for (int row = 0; row < shown->rowCount(details->rootIndex()); ++row) {
        const QModelIndex name = shown->index(row, 0, details->rootIndex());
        rows[name.data().toString()] = {
            shown->index(row, 1, details->rootIndex()).data().toString(),
            shown->index(row, 2, details->rootIndex()).data().toString()};
      }
      dialog->reject();
    });
    QTest::mouseClick(FormMain->Button3, Qt::LeftButton);
    QVERIFY(answer.fired());
    QVERIFY2(listed, "the dialog never listed the folder with its types");
    QCOMPARE(rows.value(QStringLiteral("stare logy")).value(1), QString::fromUtf8("Složka"));
    QCOMPARE(rows.value(QStringLiteral("one.LOG")).value(0), QString::fromUtf8("1 bajt"));
    QCOMPARE(rows.value(QStringLiteral("three.LOG")).value(0), QString::fromUtf8("3 bajty"));
    QCOMPARE(rows.value(QStringLiteral("ten.LOG")).value(0), QString::fromUtf8("10 bajtů"));
  }

  // The dialogs are made by the first browse, not with the window, and then kept.
  void dialogsMadeOnFirstUse() {
    QVERIFY(FormMain->findChildren<QFileDialog*>().isEmpty());
    QList<QWidget*> shown;
    for (QPushButton* browse : {FormMain->Button2, FormMain->Button2, FormMain->Button3}) {
      formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
        shown << window;
        static_cast<QFileDialog*>(window)->reject();
      });
      QTest::mouseClick(browse, Qt::LeftButton);
      QVERIFY(answer.fired());
    }
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], shown[1]);
    QCOMPARE(shown[0], FormMain->OpenDialog1());
    QCOMPARE(shown[2], FormMain->SaveDialog1());
    QCOMPARE(FormMain->findChildren<QFileDialog*>().size(), 2);
  }

  void byteNameTravelsBoxToBox_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("copy and paste") << "clipboard";
    QTest::newRow("typed again") << "typed";
  }
  // A log whose name is not UTF-8, given to the program, shows with a replacement sign;
  // copied into the second box, the same text still names that file, so the repair is done
  // in place: no new file whose name only looks alike.
  void byteNameTravelsBoxToBox() {
    QFETCH(QString, how);
    testlog::ScratchFolder scratch;
    const fs::path source = Under(scratch.path(), QByteArray("Ponor\xF9.LOG"));
    testlog::WriteFile(source, testlog::LogBytes(SampleDives()));
    program_.Restart(source);
    QVERIFY(FormMain->Edit1->text().contains(QChar::ReplacementCharacter));
    if (how == "clipboard") {
      FormMain->Edit1->selectAll();
      FormMain->Edit1->copy();
      FormMain->Edit2->setFocus();
      FormMain->Edit2->paste();
    } else {
      Type(FormMain->Edit2, FormMain->Edit1->text());
    }
    QCOMPARE(FormMain->Edit2->text(), FormMain->Edit1->text());
    Conversation conversation;
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(conversation.said, QStringList{"box: Hotovo"});
    QCOMPARE(testlog::FolderEntries(scratch.path()), std::vector<std::string>{"Ponor\xF9.LOG"});
    QVERIFY(testlog::ReadFile(source) ==
            testlog::LogBytes(testlog::WeatherExchanged(SampleDives())));
  }

  // Two logs whose names are not UTF-8 and show alike, both given to the source box (one to
  // the program, one dropped): the text typed into the target box could mean either, so it
  // names neither, and nothing is written.
  void lookAlikeNamesNameNeither() {
    testlog::ScratchFolder scratch;
    const fs::path first = Under(scratch.path(), QByteArray("Ponor\xF9.LOG"));
    const fs::path second = Under(scratch.path(), QByteArray("Ponor\xFA.LOG"));
    const std::string log = testlog::LogBytes(SampleDives());
    testlog::WriteFile(first, log);
    testlog::WriteFile(second, log);
    QCOMPARE(TextOf(first), TextOf(second));
    program_.Restart(first);
    QVERIFY(DropOn(FormMain->Edit1, {FileUrl(second)}));
    Type(FormMain->Edit2, FormMain->Edit1->text());
    Conversation conversation;
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(conversation.said,
             (QStringList{QString::fromUtf8("FormHlaska Chyba: Chyba při zápisu dat"),
                          "box: Nelze zapsat opraveny soubor"}));
    QVERIFY(testlog::ReadFile(first) == log);
    QVERIFY(testlog::ReadFile(second) == log);
    QCOMPARE(testlog::FolderEntries(scratch.path()),
             (std::vector<std::string>{"Ponor\xF9.LOG", "Ponor\xFA.LOG"}));
  }

  // --help and --version answer on standard output and open no window, as the command line
  // does; an option the program does not know, or a second name, is a usage error.
  void programArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // what standard output begins with
    QTest::addColumn<QString>("err");  // all of standard error
    const QString help = QStringLiteral("\nNapoveda: weather-fix --help\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "weather-fix - oprava"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "weather-fix 1.0.2.0\n"
                               << "";
    QTest::newRow("a name after --") << QStringList{"--", "--help", "A.LOG"} << 1 << ""
                                     << "weather-fix: cekam nejvyse jedno jmeno logu" + help;
    QTest::newRow("two names") << QStringList{"A.LOG", "B.LOG"} << 1 << ""
                               << "weather-fix: cekam nejvyse jedno jmeno logu" + help;
    QTest::newRow("an unknown option") << QStringList{"--hlep"} << 1 << ""
                                       << "weather-fix: neznamy prepinac --hlep" + help;
    QTest::newRow("--help with a name")
        << QStringList{"--help", "A.LOG"} << 1 << ""
        << "weather-fix: tento prepinac nebere jmena souboru" + help;
  }
  void programArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    program.start(QStringLiteral(WEATHER_FIX_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString said = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(out.isEmpty() ? said.isEmpty() : said.startsWith(out), qPrintable(said));
    for (const QString& line : said.split(QLatin1Char('\n')))
      QVERIFY2(line.size() <= 79, qPrintable(line));
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
  }

  void repair_data() {
    QTest::addColumn<Source>("source");        // what source.LOG in the folder holds
    QTest::addColumn<QString>("typedSource");  // @ is the folder; empty leaves the box empty
    QTest::addColumn<QString>("typedTarget");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("repaired");    // the file that must hold the repaired log
    QTest::addColumn<QStringList>("folder");  // everything in the folder afterwards
    const QString readError = QString::fromUtf8("FormHlaska Chyba: Chyba při čtení dat");
    const QString writeError = QString::fromUtf8("FormHlaska Chyba: Chyba při zápisu dat");
    const QString noFiles = "box: Nejsou uvedeny soubory s ponory k oprave";
    const QString cannotOpen = "box: Nelze otevrit puvodni soubor";
    const QString czech = QString::fromUtf8("opravený potápění.LOG");
    QTest::newRow("repair") << Source::Good << "@/source.LOG"
                            << "@/target.LOG" << QStringList{"box: Hotovo"} << "target.LOG"
                            << QStringList{"source.LOG", "target.LOG"};
    QTest::newRow("in place") << Source::Good << "@/source.LOG"
                              << "@/source.LOG" << QStringList{"box: Hotovo"} << "source.LOG"
                              << QStringList{"source.LOG"};
    QTest::newRow("Czech target name")
        << Source::Good << "@/source.LOG"
        << "@/" + czech << QStringList{"box: Hotovo"} << czech << QStringList{czech, "source.LOG"};
    QTest::newRow("name used as typed")
        << Source::Good << "@/source.LOG"
        << "@/target.LOG " << QStringList{"box: Hotovo"} << "target.LOG "
        << QStringList{"source.LOG", "target.LOG "};
    // A bare target goes beside the source, with ".LOG" where it has no dot; a source
    // without an extension is its log.
    QTest::newRow("bare target") << Source::Good << "@/source.LOG"
                                 << "K2" << QStringList{"box: Hotovo"} << "K2.LOG"
                                 << QStringList{"K2.LOG", "source.LOG"};
    QTest::newRow("bare target ending in a dot")
        << Source::Good << "@/source.LOG"
        << "K2." << QStringList{"box: Hotovo"} << "K2." << QStringList{"K2.", "source.LOG"};
    QTest::newRow("source without extension")
        << Source::Good << "@/source"
        << "@/target.LOG" << QStringList{"box: Hotovo"} << "target.LOG"
        << QStringList{"source.LOG", "target.LOG"};
    QTest::newRow("both boxes empty")
        << Source::Good << ""
        << "" << QStringList{noFiles} << "" << QStringList{"source.LOG"};
    QTest::newRow("no target") << Source::Good << "@/source.LOG"
                               << "" << QStringList{noFiles} << "" << QStringList{"source.LOG"};
    QTest::newRow("no source") << Source::Good << ""
                               << "@/target.LOG" << QStringList{noFiles} << ""
                               << QStringList{"source.LOG"};
    QTest::newRow("blanks are a name")
        << Source::Good << "   "
        << "@/target.LOG" << QStringList{cannotOpen} << "" << QStringList{"source.LOG"};
    QTest::newRow("missing source")
        << Source::Good << "@/missing.LOG"
        << "@/target.LOG" << QStringList{cannotOpen} << "" << QStringList{"source.LOG"};
    QTest::newRow("truncated source")
        << Source::Truncated << "@/source.LOG"
        << "@/target.LOG" << QStringList{readError, cannotOpen} << "" << QStringList{"source.LOG"};
    QTest::newRow("source without dives")
        << Source::NoDives << "@/source.LOG"
        << "@/target.LOG" << QStringList{readError, cannotOpen} << "" << QStringList{"source.LOG"};
    // A text that stands for bytes that are not text, which no one gave the window: spelt
    // out it would name another file that only looks alike, so it names none.
    const QString lookAlike = QStringLiteral("Ponor") + QChar(QChar::ReplacementCharacter) + ".LOG";
    QTest::newRow("source that only looks like a name")
        << Source::Good << "@/" + lookAlike << "@/target.LOG" << QStringList{cannotOpen} << ""
        << QStringList{"source.LOG"};
    QTest::newRow("target that only looks like a name")
        << Source::Good << "@/source.LOG"
        << "@/" + lookAlike << QStringList{writeError, "box: Nelze zapsat opraveny soubor"} << ""
        << QStringList{"source.LOG"};
    QTest::newRow("target that only looks like a name, unreadable source")
        << Source::Truncated << "@/source.LOG"
        << "@/" + lookAlike << QStringList{readError, cannotOpen} << ""
        << QStringList{"source.LOG"};
    // Longer than a path may be: the plain message alone, and nothing written.
    const QString tooLong = QString(5000, QLatin1Char('x'));
    QTest::newRow("source name too long")
        << Source::Good << "@/" + tooLong + ".LOG"
        << "@/target.LOG" << QStringList{cannotOpen} << "" << QStringList{"source.LOG"};
    QTest::newRow("target name too long")
        << Source::Good << "@/source.LOG"
        << "@/" + tooLong + ".LOG" << QStringList{writeError, "box: Nelze zapsat opraveny soubor"}
        << "" << QStringList{"source.LOG"};
    QTest::newRow("target cannot be written")
        << Source::Good << "@/source.LOG"
        << "@/nowhere/target.LOG" << QStringList{writeError, "box: Nelze zapsat opraveny soubor"}
        << "" << QStringList{"source.LOG"};
  }
  // Type both names, click "Opravit", read the answers, look at the files.
  void repair() {
    QFETCH(Source, source);
    QFETCH(QString, typedSource);
    QFETCH(QString, typedTarget);
    QFETCH(QStringList, said);
    QFETCH(QString, repaired);
    QFETCH(QStringList, folder);
    testlog::ScratchFolder scratch;
    const std::string good = testlog::LogBytes(SampleDives());
    const std::string bytes = source == Source::Good        ? good
                              : source == Source::Truncated ? good.substr(0, good.size() - 30)
                                                            : testlog::LogBytes({});
    testlog::WriteFile(scratch / "source.LOG", bytes);
    const QString base = TextOf(scratch.path());

    Conversation conversation;
    Type(FormMain->Edit1, QString(typedSource).replace(QLatin1Char('@'), base));
    Type(FormMain->Edit2, QString(typedTarget).replace(QLatin1Char('@'), base));
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);

    QCOMPARE(conversation.said, said);
    // Qt's override cursor is the core's cursor: the arrow over the dialog, and none once
    // the repair is over.
    for (Qt::CursorShape shape : conversation.cursorsInDialog) QCOMPARE(shape, Qt::ArrowCursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QStringList entries;
    for (const std::string& entry : testlog::FolderEntries(scratch.path()))
      entries << QFile::decodeName(QByteArray::fromStdString(entry));
    QCOMPARE(entries, folder);
    if (!repaired.isEmpty()) {
      std::string where;
      const std::string written = testlog::ReadFile(NativePath(base + "/" + repaired));
      QVERIFY2(testlog::SameBytes(
                   written, testlog::LogBytes(testlog::WeatherExchanged(SampleDives())), &where),
               where.c_str());
    }
    if (source != Source::Good || repaired != "source.LOG")
      QVERIFY(testlog::ReadFile(scratch / "source.LOG") == bytes);  // the source untouched
  }

  void repairedLogIsAnInformation_data() {
    QTest::addColumn<QString>("press");  // how the information's OK is pressed
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Space") << "Space";
    QTest::newRow("mouse") << "mouse";
  }
  // A log repaired before is never repaired back from the window: a second repair of it only
  // says, in the own dialog's information, when it was repaired, that it stays as it was and
  // what repairs it all the same; the log, its folder and the memory stay as they were, and
  // no plain message follows, whether OK is pressed by Enter, Space or the mouse; and so
  // again the next time.
  void repairedLogIsAnInformation() {
    QFETCH(QString, press);
    testlog::ScratchFolder scratch;
    const std::string repaired = testlog::LogBytes(testlog::WeatherExchanged(SampleDives()));
    testlog::WriteFile(scratch / "dives.LOG", testlog::LogBytes(SampleDives()));
    const QString name = TextOf(scratch / "dives.LOG");
    Conversation conversation;
    Type(FormMain->Edit1, name);
    Type(FormMain->Edit2, name);
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QVERIFY(testlog::ReadFile(scratch / "dives.LOG") == repaired);
    const auto remembered = MemoryFiles();
    QVERIFY(!remembered.empty());

    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    const QString information =
        QString::fromUtf8(
            "FormHlaska Informace: Tento log už byl tímto programem opraven (naposledy %1) a "
            "zůstává, jak byl. Znovu jej opraví příkaz weather-fix-cli --again.")
            .arg(today);
    conversation.answers = QStringList{press, press};
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(conversation.said, (QStringList{"box: Hotovo", information, information}));
    QVERIFY(conversation.answers.isEmpty());
    QVERIFY(testlog::ReadFile(scratch / "dives.LOG") == repaired);
    QCOMPARE(testlog::FolderEntries(scratch.path()), std::vector<std::string>{"dives.LOG"});
    QVERIFY(MemoryFiles() == remembered);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  // The information's text, with the longest day, fits the own dialog's label in its font:
  // three lines at most, inside the label.
  void informationFitsTheDialog() {
    QString text;
    QRect needed;
    int lineSpacing = 0;
    formtest::WhenModal answer([](QWidget* window) { return window == FormHlaska; },
                               [&](QWidget*) {
                                 const QLabel* label = FormHlaska->LabelCo;
                                 text = label->text();
                                 const QFontMetrics metrics(label->font());
                                 lineSpacing = metrics.lineSpacing();
                                 needed = metrics.boundingRect(
                                     QRect(QPoint(0, 0), label->size()),
                                     int(label->alignment()) | Qt::TextWordWrap, text);
                                 FormHlaska->ButtonOk->click();
                               });
    // Noon of 28.12.2026 UTC, the same day on every clock.
    const RepeatAnswer given =
        AskInWindow({.repairedBefore = 65535, .when = 1798459200, .newDives = 0});
    QVERIFY(answer.fired());
    QCOMPARE(given, RepeatAnswer::Leave);
    QVERIFY2(text.contains("28.12.2026") && text.contains("weather-fix-cli --again"),
             qPrintable(text));
    QVERIFY2(needed.width() <= FormHlaska->LabelCo->width() &&
                 needed.height() <= FormHlaska->LabelCo->height() &&
                 needed.height() <= 3 * lineSpacing,
             qPrintable(QStringLiteral("needs %1 x %2, %3 a line")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(lineSpacing)));
  }

  void addedDivesAloneAreRepaired_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Ano") << "Ano";
    QTest::newRow("Ne") << "Ne";
  }
  // A log with dives added after its repair: the question names the new ones; "Ano" repairs
  // only them, "Ne" leaves the log and the memory as they were and says no "Hotovo". Neither
  // swaps a remembered dive back.
  void addedDivesAloneAreRepaired() {
    QFETCH(QString, answer);
    testlog::ScratchFolder scratch;
    std::vector<ponor> dives = SampleDives();
    testlog::WriteFile(scratch / "dives.LOG", testlog::LogBytes(dives));
    const QString name = TextOf(scratch / "dives.LOG");
    Conversation conversation;
    Type(FormMain->Edit1, name);
    Type(FormMain->Edit2, name);
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    std::vector<ponor> grown = testlog::WeatherExchanged(dives);
    std::vector<ponor> added = SampleDives();
    for (ponor& dive : added) dive.diveNumber += 100;  // other dives of the same weather
    grown.insert(grown.end(), added.begin(), added.end());
    testlog::WriteFile(scratch / "dives.LOG", testlog::LogBytes(grown));
    const auto remembered = MemoryFiles();

    conversation.answers = QStringList{answer};
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(conversation.said.size(), answer == "Ano" ? 3 : 2);
    QVERIFY2(conversation.said[1].startsWith(QString::fromUtf8("FormHlaska Otázka: ")) &&
                 conversation.said[1].endsWith(
                     QString::fromUtf8("Log má i nové ponory (2). Opravit jen ty nové?")),
             qPrintable(conversation.said[1]));
    std::vector<ponor> expected = testlog::WeatherExchanged(dives);
    if (answer == "Ano") {
      QCOMPARE(conversation.said[2], QStringLiteral("box: Hotovo"));
      for (const ponor& dive : testlog::WeatherExchanged(added)) expected.push_back(dive);
    } else {
      expected = grown;
      QVERIFY(MemoryFiles() == remembered);
    }
    std::string where;
    QVERIFY2(testlog::SameBytes(testlog::ReadFile(scratch / "dives.LOG"),
                                testlog::LogBytes(expected), &where),
             where.c_str());
  }

  // A repair whose folder cannot be synced stands, but may not have reached the disk (a
  // stick pulled): after "Hotovo" the own dialog warns of it, with the system's reason and
  // how to look.
  void folderThatCannotBeSynced() {
    testlog::ScratchFolder scratch;
    testlog::WriteFile(scratch / "dives.LOG", testlog::LogBytes(SampleDives()));
    const QString name = TextOf(scratch / "dives.LOG");
    Conversation conversation;
    Type(FormMain->Edit1, name);
    Type(FormMain->Edit2, name);
    qputenv("WEATHER_FIX_FAULTS", "folder-sync");  // read by the faults linked in, at every call
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    qunsetenv("WEATHER_FIX_FAULTS");
    QCOMPARE(conversation.said.size(), 2);
    QCOMPARE(conversation.said[0], QStringLiteral("box: Hotovo"));
    const QString warning = conversation.said[1];
    QVERIFY2(warning.startsWith(
                 QString::fromUtf8("FormHlaska Výstraha: Oprava možná nedošla na disk")) &&
                 warning.contains("(Input/output error)") && warning.contains("--dry-run"),
             qPrintable(warning));
    QVERIFY(testlog::ReadFile(scratch / "dives.LOG") ==
            testlog::LogBytes(testlog::WeatherExchanged(SampleDives())));
  }

  // What did not stop the repair comes after "Hotovo", in one warning of the own dialog: a
  // memory of repairs that cannot be used (a file where its folder should be) says why.
  void warningsAfterTheOutcome() {
    testlog::ScratchFolder scratch;
    testlog::WriteFile(scratch / "dives.LOG", testlog::LogBytes(SampleDives()));
    testlog::WriteFile(scratch / "state", "no folder");
    qputenv("XDG_STATE_HOME", QFile::encodeName(TextOf(scratch / "state")));
    const QString name = TextOf(scratch / "dives.LOG");
    Conversation conversation;
    Type(FormMain->Edit1, name);
    Type(FormMain->Edit2, name);
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(conversation.said.size(), 2);
    QCOMPARE(conversation.said[0], QStringLiteral("box: Hotovo"));
    QVERIFY2(conversation.said[1].startsWith(
                 QString::fromUtf8("FormHlaska Výstraha: Upozornění k opravě:\nPaměť oprav: ")) &&
                 conversation.said[1].endsWith("Not a directory"),
             qPrintable(conversation.said[1]));
    QVERIFY(testlog::ReadFile(scratch / "dives.LOG") ==
            testlog::LogBytes(testlog::WeatherExchanged(SampleDives())));

    // A note of the save, said of the log (repaired in place: the source and the target).
    qputenv("XDG_STATE_HOME", QFile::encodeName(memory_->path()));
    testlog::WriteFile(scratch / "linked.LOG", testlog::LogBytes(SampleDives()));
    fs::create_hard_link(scratch / "linked.LOG", scratch / "other name.LOG");
    FormMain->Edit1->clear();
    FormMain->Edit2->clear();
    Type(FormMain->Edit1, TextOf(scratch / "linked.LOG"));
    Type(FormMain->Edit2, TextOf(scratch / "linked.LOG"));
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(
        conversation.said.mid(2),
        (QStringList{"box: Hotovo", QString::fromUtf8("FormHlaska Výstraha: Upozornění k opravě:\n"
                                                      "Log: the log has 2 names; the other 1 "
                                                      "keeps the log as it was")}));
  }

  void keysOnAFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (const char* button : {"Button1", "Button2", "Button3"}) {
      QTest::addRow("%s Return", button) << button << int(Qt::Key_Return) << int(Qt::NoModifier);
      QTest::addRow("%s keypad Enter", button)
          << button << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
      QTest::addRow("%s Space", button) << button << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
  }
  // Return, keypad Enter and Space, typed to the window, press the focused button as a
  // click does; after its dialog the focus is back on the button.
  void keysOnAFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto* pressed = FormMain->findChild<QPushButton*>(button);
    QFileDialog* dialog = button == "Button2"   ? FormMain->OpenDialog1()
                          : button == "Button3" ? FormMain->SaveDialog1()
                                                : nullptr;
    FormMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FormMain));
    pressed->setFocus(Qt::TabFocusReason);
    Conversation conversation;
    QWidget* shown = nullptr;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      shown = window;
      static_cast<QFileDialog*>(window)->reject();
    });
    QTest::keyClick(FormMain->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (dialog == nullptr) {
      QCOMPARE(conversation.said, QStringList{NoFiles});
      QVERIFY(!answer.fired());
    } else {
      QVERIFY(answer.fired());
      QCOMPARE(shown, dialog);
      QVERIFY(conversation.said.isEmpty());
    }
    QCOMPARE(QApplication::focusWidget(), pressed);
  }

  void enterInABoxDoesNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (const char* box : {"Edit1", "Edit2"}) {
      QTest::addRow("%s Return", box) << box << int(Qt::Key_Return) << int(Qt::NoModifier);
      QTest::addRow("%s keypad Enter", box) << box << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
  }
  // The window has no default button: Enter in a box repairs nothing and opens nothing.
  void enterInABoxDoesNothing() {
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto* typedInto = FormMain->findChild<QLineEdit*>(box);
    FormMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FormMain));
    typedInto->setFocus(Qt::TabFocusReason);
    Conversation conversation;
    formtest::WhenModal unexpected(
        [](QWidget*) { return true; },
        [](QWidget* window) { static_cast<QDialog*>(window)->reject(); });
    QTest::keyClick(FormMain->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY2(PostedEventsHandled(), "the events the key posted were not handled within 5 s");
    QVERIFY(conversation.said.isEmpty());
    QVERIFY(!unexpected.fired());
    QCOMPARE(QApplication::focusWidget(), typedInto);
  }

  void nothingLeftOnScreenAfterABrowse_data() { BothBrowseButtons(); }
  // The user types a log's name into the dialog, its suggestion list comes up, Return
  // ends the dialog from that list: the box names the log, no window but the main one is
  // on screen, and the focus is on the button again. Twice, as the dialog is kept.
  void nothingLeftOnScreenAfterABrowse() {
    QFETCH(int, button);
    testlog::ScratchFolder folder;
    testlog::WriteFile(folder / "dives.LOG", testlog::LogBytes(SampleDives()));
    const QString base = TextOf(folder.path());
    QPushButton* browse = button == 2 ? FormMain->Button2 : FormMain->Button3;
    QLineEdit* box = button == 2 ? FormMain->Edit1 : FormMain->Edit2;
    const QStringList before = VisibleWindows();
    for (int run = 1; run <= 2; ++run) {
      FormMain->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(FormMain));
      browse->setFocus(Qt::TabFocusReason);
      box->clear();
      bool listed = false;
      bool focused = false;
      bool completed = false;
      bool suggested = false;
      QString typed;  // what the name box held when the completion was awaited
      formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
        auto* dialog = static_cast<QFileDialog*>(window);
        dialog->setDirectory(base);
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        // Suggestions come from the folder's listing, which is read in the background.
        listed = QTest::qWaitFor(
            [&] { return details->model()->rowCount(details->rootIndex()) > 0; }, 5000);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Keys go to the name box once it has the focus, as a user's do: while it has none,
        // the dialog writes the name of the file that the typed letters select into it, and
        // the rest of the keys land after that name ("dives.LOG.LO").
        focused = QTest::qWaitForWindowActive(dialog) &&
                  QTest::qWaitFor([&] { return name->hasFocus(); }, 5000);
        name->clear();
        QTest::keyClicks(name, QStringLiteral("dives.LO"));
        // The suggestions come from the completer's own view of the folder, which may be
        // read after the keys were typed, as a user on a busy machine sees it: the next key
        // brings the list up once it is there.
        QCompleter* completer = name->completer();
        completed = QTest::qWaitFor([&] { return completer->completionCount() > 0; }, 10000);
        typed = name->text();
        QTest::keyClicks(name, QStringLiteral("G"));
        QAbstractItemView* suggestions = completer->popup();
        suggested = QTest::qWaitFor([&] { return suggestions->isVisible(); }, 5000);
        QTest::keyClick(suggestions, Qt::Key_Return);
        if (dialog->isVisible()) dialog->reject();  // keeps a failing run from hanging
      });
      QTest::keyClick(FormMain->windowHandle(), Qt::Key_Space);
      QVERIFY(answer.fired());
      QVERIFY2(listed, "the dialog never listed the folder");
      QVERIFY2(focused, "the name box never had the focus");
      QVERIFY2(completed,
               qPrintable(
                   QStringLiteral("the name was never completed; the box held \"%1\"").arg(typed)));
      QVERIFY(suggested);
      QCOMPARE(box->text(), QDir::toNativeSeparators(base + QStringLiteral("/dives.LOG")));
      QCOMPARE(VisibleWindows(), before);
      QCOMPARE(QApplication::focusWidget(), browse);
    }
  }

  void czechFileDialogs_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("accept");
    QTest::newRow("open") << 2 << QString::fromUtf8("Otevřít");
    QTest::newRow("save") << 3 << QString::fromUtf8("Uložit");
  }
  // Qt's own texts in Czech, where Qt's Czech translation is installed.
  void czechFileDialogs() {
    QFETCH(int, button);
    QFETCH(QString, accept);
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_cs.qm")))
      QSKIP("Qt's Czech translation (qtbase_cs.qm) is not installed");
    QStringList texts;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      auto* buttons = window->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      for (QAbstractButton* shown : buttons->buttons()) texts << shown->text().remove('&');
      texts << window->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text().remove('&');
      static_cast<QFileDialog*>(window)->reject();
    });
    QTest::mouseClick(button == 2 ? FormMain->Button2 : FormMain->Button3, Qt::LeftButton);
    QVERIFY(answer.fired());
    QStringList czech{accept, QString::fromUtf8("Zrušit"), QString::fromUtf8("Název souboru:")};
    texts.sort();
    czech.sort();
    QCOMPARE(texts, czech);
  }

  void fileDialogsReadWhole_data() { BothBrowseButtons(); }
  // A folder of logs as a diver keeps them, at the size the dialog opens with: every
  // column shows its texts whole, nothing scrolls sideways, the side panel's places read
  // whole.
  void fileDialogsReadWhole() {
    QFETCH(int, button);
    testlog::ScratchFolder folder;
    testlog::WriteFile(folder / "denik-2023-chorvatsko.LOG",
                       testlog::LogBytes(SampleDives()) + std::string(20000, '\0'));
    testlog::WriteFile(folder / "elba.LOG", testlog::LogBytes(SampleDives()));
    fs::create_directory(folder / "stare logy");
    QStringList cut;
    bool listed = false;
    formtest::WhenModal answer(formtest::Is<QFileDialog>, [&](QWidget* window) {
      auto* dialog = static_cast<QFileDialog*>(window);
      dialog->setDirectory(TextOf(folder.path()));
      auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      auto* panel = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
      listed = QTest::qWaitFor(
          [&] { return details->model()->rowCount(details->rootIndex()) == 3; }, 5000);
      QCoreApplication::processEvents();
      QHeaderView* header = details->header();
      for (int column = 0; column < header->count(); ++column) {
        const int needed =
            std::max(static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column),
                     header->sectionSizeHint(column));
        if (header->sectionSize(column) < needed)
          cut << QStringLiteral("column %1: %2 < %3")
                     .arg(column)
                     .arg(header->sectionSize(column))
                     .arg(needed);
      }
      if (header->length() > details->viewport()->width())
        cut << QStringLiteral("columns %1 > %2")
                   .arg(header->length())
                   .arg(details->viewport()->width());
      for (int row = 0; row < panel->model()->rowCount(); ++row) {
        const QModelIndex place = panel->model()->index(row, 0);
        if (panel->sizeHintForIndex(place).width() > panel->viewport()->width())
          cut << QStringLiteral("place ") + place.data().toString();
      }
      dialog->reject();
    });
    QTest::mouseClick(button == 2 ? FormMain->Button2 : FormMain->Button3, Qt::LeftButton);
    QVERIFY(answer.fired());
    QVERIFY2(listed, "the dialog never listed the folder");
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
  }

  // The repair's answer in Qt's box, under the window's caption and in its font, and as
  // wide as the window, whose title bar holds that caption.
  void answerBoxLooksLikeTheWindow() {
    QString text;
    QString caption;
    QFont font;
    int width = 0;
    formtest::WhenModal answer(formtest::Is<QMessageBox>, [&](QWidget* window) {
      auto* box = static_cast<QMessageBox*>(window);
      text = box->text();
      caption = box->windowTitle();
      font = box->font();
      width = box->width();
      box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QVERIFY(answer.fired());
    QCOMPARE(QStringLiteral("box: ") + text, NoFiles);
    QCOMPARE(caption, FormMain->windowTitle());
    QCOMPARE(font, FormMain->font());
    QVERIFY2(width >= FormMain->width(), qPrintable(QString::number(width)));
  }

  void sourceGivenToTheProgram_data() {
    QTest::addColumn<QByteArray>("name");  // the file's name, as bytes
    QTest::newRow("plain") << QByteArray("dives.LOG");
    QTest::newRow("Czech in UTF-8") << QString::fromUtf8("potápění.LOG").toUtf8();
    QTest::newRow("bytes that are not UTF-8") << QByteArray("pot\xE1p\xECn\xED.LOG");
  }
  // `weather-fix FILE`: the window opens with FILE in the source box, shown as the file
  // system's name decodes, and a repair reads that very file.
  void sourceGivenToTheProgram() {
    QFETCH(QByteArray, name);
    testlog::ScratchFolder scratch;
    const fs::path source = Under(scratch.path(), name);
    testlog::WriteFile(source, testlog::LogBytes(SampleDives()));
    program_.Restart(source);
    QCOMPARE(FormMain->Edit1->text(), TextOf(source));
    QCOMPARE(FormMain->Edit2->text(), QString());

    Conversation conversation;
    Type(FormMain->Edit2, TextOf(scratch / "target.LOG"));
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(conversation.said, QStringList{"box: Hotovo"});
    QVERIFY(testlog::ReadFile(scratch / "target.LOG") ==
            testlog::LogBytes(testlog::WeatherExchanged(SampleDives())));
  }

  void dropAFile_data() {
    QTest::addColumn<int>("box");          // 1 the source, 2 the target
    QTest::addColumn<QByteArray>("name");  // the dropped file's name, as bytes
    const QByteArray czech = QString::fromUtf8("opravený potápění.LOG").toUtf8();
    const QByteArray notUtf8("pot\xE1p\xECn\xED.LOG");
    QTest::newRow("source") << 1 << czech;
    QTest::newRow("source, not UTF-8") << 1 << notUtf8;
    QTest::newRow("target") << 2 << czech;
  }
  // A file dragged from a file manager and dropped onto a box replaces the box's text with
  // the file's native name, and the repair uses that file.
  void dropAFile() {
    QFETCH(int, box);
    QFETCH(QByteArray, name);
    testlog::ScratchFolder scratch;
    const fs::path dropped = Under(scratch.path(), name);
    const fs::path other = scratch / (box == 1 ? "target.LOG" : "source.LOG");
    const fs::path source = box == 1 ? dropped : other;
    const fs::path target = box == 1 ? other : dropped;
    testlog::WriteFile(source, testlog::LogBytes(SampleDives()));
    if (box == 2) testlog::WriteFile(target, "an older repair");
    QLineEdit* onto = box == 1 ? FormMain->Edit1 : FormMain->Edit2;
    QLineEdit* typed = box == 1 ? FormMain->Edit2 : FormMain->Edit1;
    onto->setText(QStringLiteral("as typed before"));

    QVERIFY(DropOn(onto, {FileUrl(dropped)}));
    QCOMPARE(onto->text(), TextOf(dropped));
    Conversation conversation;
    Type(typed, TextOf(other));
    QTest::mouseClick(FormMain->Button1, Qt::LeftButton);
    QCOMPARE(conversation.said, QStringList{"box: Hotovo"});
    QVERIFY(testlog::ReadFile(target) ==
            testlog::LogBytes(testlog::WeatherExchanged(SampleDives())));
  }

  void dropRefused_data() {
    QTest::addColumn<QStringList>("urls");  // @ is the folder
    QTest::newRow("two files") << QStringList{"file://@/a.LOG", "file://@/b.LOG"};
    QTest::newRow("a web address") << QStringList{"https://example.org/dives.LOG"};
    QTest::newRow("a file on another host") << QStringList{"file://server/dives.LOG"};
  }
  // Only one local file is a name for a box: anything else is refused, the box unchanged.
  void dropRefused() {
    QFETCH(QStringList, urls);
    testlog::ScratchFolder scratch;
    testlog::WriteFile(scratch / "a.LOG", testlog::LogBytes(SampleDives()));
    testlog::WriteFile(scratch / "b.LOG", testlog::LogBytes(SampleDives()));
    QList<QUrl> addresses;
    for (const QString& url : urls)
      addresses << QUrl(QString(url).replace(QLatin1Char('@'), TextOf(scratch.path())));
    for (QLineEdit* box : {FormMain->Edit1, FormMain->Edit2}) {
      box->setText(QStringLiteral("as typed before"));
      QVERIFY(!DropOn(box, addresses));
      QCOMPARE(box->text(), QStringLiteral("as typed before"));
    }
  }

 private:
  // Every file of the memory of repairs, by name, with its bytes.
  std::map<std::string, std::string> MemoryFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(NativePath(memory_->path())))
      if (entry.is_regular_file()) files[entry.path().string()] = testlog::ReadFile(entry.path());
    return files;
  }

  formtest::RunningProgram program_;
  std::optional<QTemporaryDir> memory_;
};

QTEST_MAIN(TestFormMain)
#include "test_form_main.moc"
