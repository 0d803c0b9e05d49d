// FormHlaska as the user meets it: what each kind shows, which button ends it with which
// result, that Escape and closing do nothing, the arrow cursor, the pictures, the gauge and
// the auto-close countdown.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "message_dialog/form_hlaska.h"
#include "message_dialog/hlaska.h"
#include "message_dialog/hlaska_pictures.h"
#include "platform/qt/cp1250_qt.h"
#include "platform/qt/cursor_qt.h"
#include "platform/screen_cursor.h"
#include "support/modal_window.h"

namespace {

// The bytes F8, E8 and ED are single Windows-1250 letters; eachKind expects them on screen as
// "Chyba při čtení dat", so the round trip through the dialog also covers the decoding.
const char* const ReadError = "Chyba p\xF8i \xE8ten\xED dat";  // Windows-1250

// Matches by identity with the global pointer, not by type, so another TFormHlaska, such as the
// one darkThemeKeepsItReadable makes, is not taken for the shared dialog.
bool IsFormHlaska(QWidget* widget) { return widget == FormHlaska; }

// What the dialog shows while it is open, read as the user sees it.
struct Shown {
  QString caption;
  QString text;
  QStringList buttons;   // visible buttons, by name
  QStringList pictures;  // visible pictures, by name
  QString defaultButton;
  QString focus;
  bool gaugeVisible = false;
  bool timerActive = false;
};

// Must run while the dialog is open: isVisible() is false for a child of a hidden window, so both
// lists would come back empty afterwards. The names come in the fixed order Ano, OK, Ne and Ot1,
// Ot2, Vyk1, Vyk2, and the expected lists must use the same order.
Shown Look(const TFormHlaska& form) {
  Shown shown;
  shown.caption = form.windowTitle();
  shown.text = form.LabelCo->text();
  for (QPushButton* button : {form.ButtonAno, form.ButtonOk, form.ButtonNe}) {
    if (button->isVisible()) shown.buttons << button->objectName();
    // A hidden button that still carries the default flag is not reported, as Enter is judged by
    // what the user can see.
    if (button->isVisible() && button->isDefault()) shown.defaultButton = button->objectName();
  }
  for (QLabel* picture : {form.ImageOt1, form.ImageOt2, form.ImageVyk1, form.ImageVyk2})
    if (picture->isVisible()) shown.pictures << picture->objectName();
  // focusWidget() is the window's own record of its focus child, so it answers even when the test
  // window is not the active one on the desktop.
  if (form.focusWidget() != nullptr) shown.focus = form.focusWidget()->objectName();
  shown.gaugeVisible = form.GaugeHlaska->isVisible();
  shown.timerActive = form.TimerHlaska->isActive();
  return shown;
}

// The object name is the key, the same string that Look() reports and the data tables hold. An
// unknown name gives null.
QPushButton* ButtonNamed(const TFormHlaska& form, const QString& name) {
  return form.findChild<QPushButton*>(name);
}

// The bounding box of the pixels that are not silver (192, 192, 192).
QRect SignBox(const QImage& image) {
  // A default QRect is null, and uniting it with a pixel's rectangle yields just that rectangle,
  // so the first sign pixel starts the box. An image that is silver throughout returns the null
  // box, with width and height 0.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != QColor(192, 192, 192)) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

// All tests but the palette and gauge ones work on one shared dialog, so state set by one test
// would reach the next; init() and cleanup() reset it. ShowHlaska does not return until the dialog
// has ended, which is why the tests set up their WhenModal answer before calling it.
class TestFormHlaska : public QObject {
  Q_OBJECT

 private slots:
  // form_ owns the dialog and the global FormHlaska is a bare pointer to it, valid until
  // cleanupTestCase().
  void initTestCase() {
    form_ = std::make_unique<TFormHlaska>();
    FormHlaska = form_.get();
    InstallFormHlaskaPresenter();
  }
  void cleanupTestCase() {
    // Taken down in the reverse order of the setup: the presenter and the global pointer are
    // cleared before the dialog is destroyed, so the global never points at a dead object.
    SetHlaskaPresenter(nullptr);
    FormHlaska = nullptr;
    form_.reset();
  }
  void init() {
    HlaskaAutoClose = false;
    // A fresh watchdog for each test, so that a firing in one test is not counted against the
    // next.
    watchdog_.emplace();
  }
  void cleanup() {
    HlaskaAutoClose = false;
    // countdown() slows this timer to a day. Without the reset, timerTicksTheCountdown(), which
    // runs after it, would wait its 5 seconds in vain for a tick.
    FormHlaska->TimerHlaska->setInterval(1000);
    // A failed check returns from its test at once, so arrowCursorWhileAndAfter() may leave the
    // presenter and override cursors behind; they are removed here whatever the outcome.
    platform::SetCursorPresenter(nullptr);
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
    // The watchdog's findings are copied before reset() destroys it, and QFAIL comes last because
    // it returns from the function.
    const bool fired = watchdog_->fired();
    const QString caption = watchdog_->caption();
    watchdog_.reset();
    if (fired) QFAIL(qPrintable("a modal window stayed open unanswered: " + caption));
  }

  // Qt Test runs the slots in the order they are declared, so this one sees the dialog before its
  // first showing has changed anything.
  void asCreated() {
    const TFormHlaska& form = *FormHlaska;
    QVERIFY(form.isHidden());
    QCOMPARE(form.size(), QSize(403, 102));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.isModal());
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(192, 192, 192));
    // QFont::family() gives the family that was asked for, not the one the system put in its
    // place, so this holds on a machine without the font too.
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 11);
    QVERIFY(!form.TimerHlaska->isActive());
    QCOMPARE(form.TimerHlaska->interval(), 1000);

    struct Place {
      QWidget* widget;
      QRect geometry;
    };
    // Rectangles are x, y, width, height within the parent. The question and exclamation pictures
    // share the same two places, which works because no kind shows both pairs. The gauge's 305 by
    // 5 is the size gaugePainting() uses.
    const std::vector<Place> places = {
        {form.LabelCo, {52, 4, 297, 49}},   {form.ImageOt1, {4, 4, 41, 57}},
        {form.ImageOt2, {356, 4, 41, 57}},  {form.ImageVyk1, {4, 4, 41, 57}},
        {form.ImageVyk2, {356, 4, 41, 57}}, {form.GaugeHlaska, {48, 60, 305, 5}},
        {form.ButtonAno, {76, 72, 75, 25}}, {form.ButtonOk, {161, 72, 75, 25}},
        {form.ButtonNe, {248, 72, 75, 25}},
    };
    for (const Place& place : places) {
      // The message names the widget that is out of place, which a bare comparison inside a loop
      // would not.
      QVERIFY2(place.widget->geometry() == place.geometry, qPrintable(place.widget->objectName()));
    }
    QCOMPARE(form.ButtonAno->text(), QStringLiteral("&Ano"));
    QCOMPARE(form.ButtonOk->text(), QStringLiteral("&OK"));
    QCOMPARE(form.ButtonNe->text(), QStringLiteral("&Ne"));
    QCOMPARE(form.LabelCo->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(form.LabelCo->wordWrap());
    // Tab order: Ano, OK, Ne; nothing else takes the focus.
    QWidgetList order;
    // The focus chain is a ring that also holds widgets that take no focus, hence the policy
    // filter and the loop that ends on coming back to its start. Visibility plays no part, so OK
    // is listed between Ano and Ne although a question does not show it.
    QWidget* widget = form.ButtonAno;
    do {
      if (widget->focusPolicy() & Qt::TabFocus) order << widget;
      widget = widget->nextInFocusChain();
    } while (widget != form.ButtonAno);
    QCOMPARE(order, (QWidgetList{form.ButtonAno, form.ButtonOk, form.ButtonNe}));
  }

  // The lists are in the order Look() collects them. Warning and error differ in the caption
  // alone. Kind 200 still fits the std::uint8_t that ShowHlaska is given, so it arrives unchanged
  // and tests the fallback to info.
  void eachKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("defaultButton");
    const QStringList yesNo{"ButtonAno", "ButtonNe"};
    const QStringList ok{"ButtonOk"};
    const QStringList questionMarks{"ImageOt1", "ImageOt2"};
    const QStringList exclamationMarks{"ImageVyk1", "ImageVyk2"};
    QTest::newRow("question") << 0 << QString::fromUtf8("Otázka") << yesNo << questionMarks
                              << "ButtonAno";
    QTest::newRow("warning") << 1 << QString::fromUtf8("Výstraha") << ok << exclamationMarks
                             << "ButtonOk";
    QTest::newRow("error") << 2 << QString::fromUtf8("Chyba") << ok << exclamationMarks
                           << "ButtonOk";
    QTest::newRow("info") << 3 << QString::fromUtf8("Informace") << ok << QStringList{}
                          << "ButtonOk";
    QTest::newRow("kind above info shows as info")
        << 200 << QString::fromUtf8("Informace") << ok << QStringList{} << "ButtonOk";
  }
  // Every button that shows ends the dialog with its own result; Enter takes the default.
  void eachKind() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, pictures);
    QFETCH(QString, defaultButton);
    const QMap<QString, int> results{
        {"ButtonAno", HlaskaResultYes}, {"ButtonOk", HlaskaResultOk}, {"ButtonNe", HlaskaResultNo}};

    // A press ends the dialog, so each one needs a showing of its own: a question is shown three
    // times (ButtonAno, ButtonNe, Enter), the other kinds twice.
    for (const QString& press : buttons + QStringList{"Enter"}) {
      Shown shown;
      // The handler runs while ShowHlaska below is still waiting. It takes the snapshot before it
      // presses, as afterwards the dialog is hidden and nothing in it counts as visible.
      formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
        shown = Look(*FormHlaska);
        if (press == "Enter") QTest::keyClick(FormHlaska, Qt::Key_Return);
        else QTest::mouseClick(ButtonNamed(*FormHlaska, press), Qt::LeftButton);
      });
      const int result = ShowHlaska(ReadError, static_cast<std::uint8_t>(kind));
      QVERIFY(answer.fired());
      QVERIFY(FormHlaska->isHidden());
      QCOMPARE(shown.caption, caption);
      QCOMPARE(shown.text, QString::fromUtf8("Chyba při čtení dat"));
      QCOMPARE(shown.buttons, buttons);
      QCOMPARE(shown.pictures, pictures);
      QCOMPARE(shown.defaultButton, defaultButton);
      QCOMPARE(shown.focus, defaultButton);
      QVERIFY(!shown.gaugeVisible);
      QVERIFY(!shown.timerActive);
      // Enter is looked up under the default button's name: for a question that is ButtonAno, so
      // HlaskaResultYes is expected.
      QCOMPARE(result, results.value(press == "Enter" ? defaultButton : press));
    }
  }

  void acceleratorsPressTheirButtons_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("result");
    QTest::newRow("A answers yes") << 0 << 'A' << HlaskaResultYes;
    QTest::newRow("N answers no") << 0 << 'N' << HlaskaResultNo;
    QTest::newRow("O answers OK") << 2 << 'O' << HlaskaResultOk;
  }
  // Alt with the letter marked by & in the button's text. O is tried on an error because a
  // question does not show the OK button.
  void acceleratorsPressTheirButtons() {
    QFETCH(int, kind);
    QFETCH(char, letter);
    QFETCH(int, result);
    formtest::WhenModal answer(
        IsFormHlaska, [&](QWidget*) { QTest::keyClick(FormHlaska, letter, Qt::AltModifier); });
    QCOMPARE(ShowHlaska("Ot\xE1zka?", static_cast<std::uint8_t>(kind)), result);
  }

  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("tabs");  // Tab presses after the dialog opens on its default button
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result");
    // The flags travel through the table as int and are turned back into Qt types at the key
    // click.
    const int plain = Qt::NoModifier, keypad = Qt::KeypadModifier;
    QTest::newRow("question, Ne by Return")
        << 0 << 1 << int(Qt::Key_Return) << plain << HlaskaResultNo;
    QTest::newRow("question, Ne by keypad Enter")
        << 0 << 1 << int(Qt::Key_Enter) << keypad << HlaskaResultNo;
    // Tab passes over the hidden OK button, so from Ano one Tab lands on Ne and the second comes
    // round to Ano again.
    QTest::newRow("question, back on Ano")
        << 0 << 2 << int(Qt::Key_Return) << plain << HlaskaResultYes;
    QTest::newRow("question, Ne by Space")
        << 0 << 1 << int(Qt::Key_Space) << plain << HlaskaResultNo;
    QTest::newRow("error, OK by keypad Enter")
        << 2 << 0 << int(Qt::Key_Enter) << keypad << HlaskaResultOk;
  }
  // Return and keypad Enter, typed to the dialog, press whichever button has the focus.
  void enterPressesTheFocusedButton() {
    QFETCH(int, kind);
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);
    formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
      // Keys sent to the window handle take the window system's road and reach whichever widget
      // has the focus. A key click on the FormHlaska widget, as in eachKind(), goes to the dialog
      // itself and so would not test the focus.
      for (int i = 0; i < tabs; ++i) QTest::keyClick(FormHlaska->windowHandle(), Qt::Key_Tab);
      QTest::keyClick(FormHlaska->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });
    QCOMPARE(ShowHlaska("Smazat?", static_cast<std::uint8_t>(kind)), result);
    QVERIFY(answer.fired());
  }

  // A question first, then an info: a caption, a button or a picture left over from the question
  // would show up in the second snapshot.
  void aLaterShowingSetsEverythingAgain() {
    Shown second;
    formtest::WhenModal first(IsFormHlaska, [&](QWidget*) { FormHlaska->ButtonAno->click(); });
    QCOMPARE(ShowHlaska("Ulo\x9Eit?", hkQuestion), HlaskaResultYes);
    QVERIFY(first.fired());
    formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
      second = Look(*FormHlaska);
      FormHlaska->ButtonOk->click();
    });
    QCOMPARE(ShowHlaska("Hotovo", hkInfo), HlaskaResultOk);
    QCOMPARE(second.caption, QStringLiteral("Informace"));
    QCOMPARE(second.text, QStringLiteral("Hotovo"));
    QCOMPARE(second.buttons, QStringList{"ButtonOk"});
    QCOMPARE(second.pictures, QStringList{});
  }

  void onlyAButtonEndsIt() {
    bool openAfterEscape = false;
    bool openAfterClose = false;
    formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
      QTest::keyClick(FormHlaska, Qt::Key_Escape);
      // Handling the pending events first gives a close that was merely queued the time to happen,
      // so that the visibility read next is the settled one.
      QCoreApplication::processEvents();
      openAfterEscape = FormHlaska->isVisible();
      FormHlaska->close();  // what the window manager's close request does
      QCoreApplication::processEvents();
      openAfterClose = FormHlaska->isVisible();
      FormHlaska->ButtonNe->click();
    });
    // The answer No also shows that neither Escape nor the close request had already ended the
    // dialog with a result of its own.
    QCOMPARE(ShowHlaska("Smazat?", hkQuestion), HlaskaResultNo);
    QVERIFY(openAfterEscape);
    QVERIFY(openAfterClose);
  }

  void longTextIsCutNotGrown() {
    // One word of 2000 letters gives the label's word wrap no place to break, the hardest case for
    // a window that must keep its size.
    const std::string text(2000, 'x');
    QSize labelWhileOpen;
    QSize formWhileOpen;
    formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
      // The sizes are taken while the dialog is open and must equal those asCreated() finds before
      // the first showing.
      labelWhileOpen = FormHlaska->LabelCo->size();
      formWhileOpen = FormHlaska->size();
      FormHlaska->ButtonOk->click();
    });
    ShowHlaska(text, hkWarning);
    QCOMPARE(labelWhileOpen, QSize(297, 49));
    QCOMPARE(formWhileOpen, QSize(403, 102));
  }

  // Under the hourglass of a load, the dialog shows the arrow, and the arrow stays.
  void arrowCursorWhileAndAfter() {
    platform::InstallQtCursorPresenter();
    platform::SetScreenCursor(platform::ScreenCursor::Hourglass);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The starting shape is one that no check expects, so a handler that never ran cannot pass for
    // an arrow.
    Qt::CursorShape during = Qt::BlankCursor;
    formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
      during = QGuiApplication::overrideCursor()->shape();
      FormHlaska->ButtonOk->click();
    });
    ShowHlaska(ReadError, hkError);
    QCOMPARE(during, Qt::ArrowCursor);
    // The hourglass must not come back once the dialog has closed; Default then has to leave the
    // override stack empty, which Qt reports as a null cursor.
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  void darkThemeKeepsItReadable_data() {
    QTest::addColumn<bool>("darkFirst");  // the application dark before the dialog is made
    QTest::newRow("dark from the start") << true;
    QTest::newRow("dark once the dialog is there") << false;
  }
  // A dark desktop theme gives the application light text on dark buttons; the dialog's
  // silver ground is its own, and so are its black text and silver buttons.
  void darkThemeKeepsItReadable() {
    QFETCH(bool, darkFirst);
    // The arguments are window text, button, light, dark, mid, text, bright text, base and window:
    // text at 232 on buttons and windows at 53.
    const QPalette dark(QColor(232, 232, 232), QColor(53, 53, 53), QColor(90, 90, 90),
                        QColor(35, 35, 35), QColor(45, 45, 45), QColor(232, 232, 232), Qt::white,
                        QColor(42, 42, 42), QColor(53, 53, 53));
    // The palette belongs to the whole application, the shared dialog included, so it is kept here
    // and put back at the end.
    const QPalette before = QApplication::palette();
    std::unique_ptr<TFormHlaska> made;
    if (darkFirst) QApplication::setPalette(dark);
    // A dialog of its own, because the shared one was made long before and could not show the case
    // where the dark palette comes first.
    made = std::make_unique<TFormHlaska>();
    if (!darkFirst) QApplication::setPalette(dark);
    // Makes sure the dark palette really is in force; otherwise the checks below would pass
    // without testing anything.
    QCOMPARE(QApplication::palette().color(QPalette::WindowText), QColor(232, 232, 232));
    made->LabelCo->setText(QString::fromUtf8("Chyba při čtení dat"));
    // The darkest pixel is the text's; the ground is what lies left of it, inside the frame.
    auto inks = [](QWidget* widget) {
      // grab() paints the widget into a pixmap without showing it, so the dialog never has to be
      // opened here.
      const QImage image = widget->grab().toImage();
      int darkest = 255;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          darkest = std::min(darkest, qGray(image.pixel(x, y)));
      // For a button of 75 by 25 the ground is read at (4, 12), for the label of 297 by 49 at (4,
      // 24).
      return std::pair(darkest, qGray(image.pixel(4, image.height() / 2)));
    };
    for (QWidget* part : std::initializer_list<QWidget*>{made->LabelCo, made->ButtonAno,
                                                         made->ButtonOk, made->ButtonNe}) {
      const auto [text, ground] = inks(part);
      // Silver has a grey value of 192 and black 0, so the wanted look passes with room to spare.
      // A ground of 53 from the dark palette fails the second limit; light text on the label's
      // silver leaves nothing much darker than 192 and fails the first.
      QVERIFY2(
          text < 80 && ground > 150,
          qPrintable(
              QStringLiteral("%1: text %2 on %3").arg(part->objectName()).arg(text).arg(ground)));
    }
    QCOMPARE(made->palette().color(QPalette::Window), QColor(192, 192, 192));
    made.reset();
    QApplication::setPalette(before);
  }

  void pictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QSize>("signSize");
    for (const char* name : {"ImageOt1", "ImageOt2"})
      QTest::newRow(name) << name << QColor(0, 128, 0) << QSize(27, 49);
    for (const char* name : {"ImageVyk1", "ImageVyk2"})
      QTest::newRow(name) << name << QColor(255, 0, 0) << QSize(22, 51);
  }
  // One sign in one colour on silver, about as wide and high as the sign should be, centred.
  void pictures() {
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QFETCH(QSize, signSize);
    const auto* image = FormHlaska->findChild<QLabel*>(name);
    QVERIFY(image != nullptr);
    const QImage picture = image->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(41, 57));

    // The alpha byte is forced to opaque so that the values compare equal to QColor::rgb().
    // Exactly two colours are allowed, so smoothed edges with shades in between would fail.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y) | 0xFF000000u);
    QCOMPARE(colours, (QSet<QRgb>{QColor(192, 192, 192).rgb(), colour.rgb()}));

    const QRect box = SignBox(picture);
    // Two pixels of leeway either way: a sign expected at 27 wide may measure 25 to 29.
    QVERIFY2(qAbs(box.width() - signSize.width()) <= 2, qPrintable(QString::number(box.width())));
    QVERIFY2(qAbs(box.height() - signSize.height()) <= 2,
             qPrintable(QString::number(box.height())));
    // QRectF keeps the half pixel that QRect::center() would drop. A box from x 7 to 33 is 27 wide
    // and has its centre at 7 + 13.5 = 20.5, the middle of a picture 41 wide.
    const QPointF centre = QRectF(box).center();
    QVERIFY2(qAbs(centre.x() - 20.5) <= 1.5 && qAbs(centre.y() - 28.5) <= 1.5,
             qPrintable(QStringLiteral("centre %1, %2").arg(centre.x()).arg(centre.y())));
  }

  void gaugePainting_data() {
    // The frame leaves 305 - 2 = 303 columns inside, and the share is rounded down: 50 percent is
    // 151.5 and gives 151, 1 percent is 3.03 and gives 3. Values outside 0 to 100 paint like the
    // nearer end.
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("redColumns");
    QTest::newRow("full") << 100 << 303;
    QTest::newRow("half") << 50 << 151;
    QTest::newRow("one percent") << 1 << 3;
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("above the range") << 250 << 303;
    QTest::newRow("below the range") << -5 << 0;
  }
  // A black frame of one pixel; inside, red from the left for the value's share, then green.
  void gaugePainting() {
    QFETCH(int, value);
    QFETCH(int, redColumns);
    HlaskaGauge gauge(nullptr);
    gauge.resize(305, 5);
    gauge.setValue(value);
    const QImage image = gauge.grab().toImage();
    QCOMPARE(image.size(), QSize(305, 5));
    for (int x = 0; x < 305; ++x) {
      QCOMPARE(image.pixelColor(x, 0), QColor(Qt::black));
      QCOMPARE(image.pixelColor(x, 4), QColor(Qt::black));
    }
    for (int y = 0; y < 5; ++y) {
      QCOMPARE(image.pixelColor(0, y), QColor(Qt::black));
      QCOMPARE(image.pixelColor(304, y), QColor(Qt::black));
    }
    for (int y = 1; y < 4; ++y) {
      for (int x = 1; x < 304; ++x) {
        // x - 1 is the column counted from inside the frame. With 151 red columns, x 151 is the
        // last red one and x 152 the first green one.
        const QColor expected = x - 1 < redColumns ? QColor(255, 0, 0) : QColor(0, 128, 0);
        QVERIFY2(image.pixelColor(x, y) == expected, qPrintable(QStringLiteral("x %1").arg(x)));
      }
    }
  }

  void countdown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::newRow("question answers no") << 0 << HlaskaResultNo;
    QTest::newRow("warning answers OK") << 1 << HlaskaResultOk;
    QTest::newRow("error answers OK") << 2 << HlaskaResultOk;
    QTest::newRow("info answers OK") << 3 << HlaskaResultOk;
  }
  // The 31 ticks move the bar down from 100, the 32nd presses the button; the ticks are
  // driven directly so that the test does not wait 32 seconds, and the real timer is slowed
  // so that none of its ticks comes between. Two showings in a row, as the second must
  // start the count again.
  void countdown() {
    QFETCH(int, kind);
    QFETCH(int, result);
    FormHlaska->TimerHlaska->setInterval(24 * 3600 * 1000);
    // The values equal 3.3 times the ticks left, rounded to the nearest whole number with halves
    // going to the even one. With 30 left it is 99, with 29 it is 95.7 and so 96, with 25 it is
    // 82.5 and so 82, and with 15 it is 49.5 and so 50.
    const QList<int> expected{99, 96, 92, 89, 86, 82, 79, 76, 73, 69, 66, 63, 59, 56, 53, 50,
                              46, 43, 40, 36, 33, 30, 26, 23, 20, 16, 13, 10, 7,  3,  0};
    HlaskaAutoClose = true;
    for (int showing = 1; showing <= 2; ++showing) {
      Shown atOpen;
      // Starts at -1, which neither the gauge nor the count is expected to show, so a value that
      // was never read cannot pass.
      int gaugeAtOpen = -1;
      int countAtOpen = -1;
      QList<int> gauge;
      bool openAfter31 = false;
      formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
        atOpen = Look(*FormHlaska);
        gaugeAtOpen = FormHlaska->GaugeHlaska->value();
        countAtOpen = HlaskaCountdown;
        for (int tick = 1; tick <= 31; ++tick) {
          FormHlaska->TimerHlaskaTimer();
          gauge << FormHlaska->GaugeHlaska->value();
        }
        // After 31 ticks the bar stands at 0 but the dialog must still be open; it takes one more
        // tick to end it.
        openAfter31 = FormHlaska->isVisible();
        FormHlaska->TimerHlaskaTimer();  // the 32nd
      });
      const int got = ShowHlaska(ReadError, static_cast<std::uint8_t>(kind));
      QVERIFY(answer.fired());
      QVERIFY(atOpen.gaugeVisible);
      QVERIFY(atOpen.timerActive);
      QCOMPARE(gaugeAtOpen, 100);
      QCOMPARE(countAtOpen, 31);
      QCOMPARE(gauge, expected);
      QVERIFY(openAfter31);
      QCOMPARE(got, result);
      QVERIFY(FormHlaska->isHidden());
      // A timer left running would go on ticking against a hidden dialog and into the next
      // showing.
      QVERIFY(!FormHlaska->TimerHlaska->isActive());
    }
  }

  // The real timer drives the same countdown: its first tick moves the bar to 99.
  void timerTicksTheCountdown() {
    HlaskaAutoClose = true;
    int gaugeAfterTick = -1;
    formtest::WhenModal answer(IsFormHlaska, [&](QWidget*) {
      // The macro handles events while it waits, which lets the timer fire inside this handler. It
      // polls many times a second, so it meets the count at 30 before the next tick takes it on.
      // Both sides must have the same type, hence the explicit std::uint8_t.
      QTRY_COMPARE_WITH_TIMEOUT(HlaskaCountdown, std::uint8_t{30}, 5000);
      gaugeAfterTick = FormHlaska->GaugeHlaska->value();
      FormHlaska->ButtonOk->click();
    });
    QCOMPARE(ShowHlaska("Hotovo", hkInfo), HlaskaResultOk);
    QCOMPARE(gaugeAfterTick, 99);
  }

 private:
  std::unique_ptr<TFormHlaska> form_;
  // Optional, so that init() can build it and cleanup() destroy it around each test while the test
  // object lives on.
  std::optional<formtest::ModalWatchdog> watchdog_;
};

// Supplies main() with a QApplication, which must exist before initTestCase() creates the first
// widget.
QTEST_MAIN(TestFormHlaska)
#include "test_form_hlaska.moc"
