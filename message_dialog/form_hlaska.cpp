// The message dialog window: its layout, filling it in by kind, and the countdown.
#include "message_dialog/form_hlaska.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <array>

#include "message_dialog/form_hlaska_layout.h"
#include "message_dialog/hlaska_pictures.h"
#include "platform/qt/cp1250_qt.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/guarded_application.h"
#include "platform/screen_cursor.h"
#include "platform/qt/window_parts.h"

TFormHlaska* FormHlaska = nullptr;

namespace layout = form_hlaska_layout;

HlaskaGauge::HlaskaGauge(QWidget* parent) : QWidget(parent) {}

void HlaskaGauge::setValue(int value) {
  value_ = std::clamp(value, 0, HlaskaGaugeFull);
  update();
}

void HlaskaGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Scaled with the rest of the dialog: the frame is one laid-out pixel wide.
  const QRect whole = rect();
  painter.fillRect(whole, platform::ColourOf(layout::GaugeFrame));
  const int frame = layout::GaugeFrameWidth;
  const QRect inner = whole.adjusted(frame, frame, -frame, -frame);
  const int filled = layout::GaugeFilledWidth(inner.width(), value_);
  painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()),
                   platform::ColourOf(layout::GaugeFilled));
  painter.fillRect(
      QRect(inner.left() + filled, inner.top(), inner.width() - filled, inner.height()),
      platform::ColourOf(layout::GaugeEmpty));
}

namespace {

// The silver ground is the dialog's own, so are the colours that read on it: black text on
// silver buttons, as on the desktop it was laid out for, whatever the desktop's theme (light
// text of a dark theme on silver is unreadable). Every role is set, so a palette the
// application gets later changes none of them.
QPalette SilverPalette() {
  const QColor silver = platform::ColourOf(layout::Silver);
  const QColor grey(128, 128, 128);
  QPalette fixed(Qt::black, silver, Qt::white, grey, QColor(160, 160, 160), Qt::black, Qt::white,
                 Qt::white, silver);
  fixed.setColor(QPalette::Midlight, QColor(223, 223, 223));
  fixed.setColor(QPalette::Shadow, Qt::black);
  fixed.setColor(QPalette::Highlight, QColor(0, 0, 128));
  fixed.setColor(QPalette::HighlightedText, Qt::white);
  fixed.setColor(QPalette::Link, QColor(0, 0, 255));
  fixed.setColor(QPalette::LinkVisited, QColor(128, 0, 128));
  fixed.setColor(QPalette::AlternateBase, silver);
  fixed.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  fixed.setColor(QPalette::ToolTipText, Qt::black);
  fixed.setColor(QPalette::PlaceholderText, grey);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    fixed.setColor(QPalette::Disabled, role, grey);
  return fixed;
}

QLabel* MakePicture(QWidget* parent, const char* name, const QPixmap& picture, QRect place) {
  auto* image = new QLabel(parent);
  image->setObjectName(QString::fromLatin1(name));
  image->setGeometry(place);
  image->setPixmap(picture);
  return image;
}

}  // namespace

TFormHlaska::TFormHlaska(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FormHlaska"));
  setModal(true);
  // Laid out in pixels at 96 dots per inch and scaled as a whole, as the rest of the
  // program is, by the screen's scale (its device pixel ratio): at 150 % or 200 % it is as
  // large beside the main window as at 100 %, as Windows shows a program of its time.
  setFixedSize(layout::ClientWidth, layout::ClientHeight);
  setWindowTitle(
      platform::Cp1250ToQString(layout::PlaceholderCaption));  // every showing replaces it

  setPalette(SilverPalette());
  setAutoFillBackground(true);
  // 11 laid-out pixels, scaled with the rest.
  QFont font = platform::ClassicDialogFont(layout::FontFace);
  font.setPixelSize(layout::FontPixels);
  setFont(font);

  const QPixmap question = HlaskaQuestionMark();
  const QPixmap exclamation = HlaskaExclamationMark();
  const auto place = [](const layout::Place& laidOut) { return platform::RectOf(laidOut); };
  const auto makeButton = [&](layout::ButtonIndex index) {
    const layout::Button& button = layout::Buttons[index];
    QPushButton* made = platform::MakeButton(this, button.name, button.text, place(button.place));
    connect(made, &QPushButton::clicked, this, [this, result = button.result] { done(result); });
    return made;
  };

  // Created in the order of declaration. Each button takes Return while it has the focus;
  // "&Ano" or "&OK" is the default button that takes it otherwise.
  ButtonOk = makeButton(layout::ButtonOk);
  // The text is a placeholder that every showing replaces.
  LabelCo = platform::MakeLabel(this, "LabelCo", layout::PlaceholderText, place(layout::LabelCo),
                                Qt::AlignHCenter | Qt::AlignTop);
  LabelCo->setWordWrap(true);
  ImageVyk2 = MakePicture(this, "ImageVyk2", exclamation, place(layout::PictureRight));
  ImageVyk1 = MakePicture(this, "ImageVyk1", exclamation, place(layout::PictureLeft));
  ImageOt2 = MakePicture(this, "ImageOt2", question, place(layout::PictureRight));
  ImageOt1 = MakePicture(this, "ImageOt1", question, place(layout::PictureLeft));
  ButtonNe = makeButton(layout::ButtonNe);
  ButtonAno = makeButton(layout::ButtonAno);
  GaugeHlaska = new HlaskaGauge(this);
  GaugeHlaska->setObjectName(QStringLiteral("GaugeHlaska"));
  GaugeHlaska->setGeometry(place(layout::Gauge));
  TimerHlaska = new QTimer(this);
  TimerHlaska->setObjectName(QStringLiteral("TimerHlaska"));
  TimerHlaska->setInterval(layout::TimerIntervalMs);

  std::array<QPushButton*, layout::ButtonCount> inTabOrder{};
  inTabOrder[layout::Buttons[layout::ButtonAno].tabOrder] = ButtonAno;
  inTabOrder[layout::Buttons[layout::ButtonOk].tabOrder] = ButtonOk;
  inTabOrder[layout::Buttons[layout::ButtonNe].tabOrder] = ButtonNe;
  for (std::size_t i = 1; i < inTabOrder.size(); ++i) setTabOrder(inTabOrder[i - 1], inTabOrder[i]);

  connect(TimerHlaska, &QTimer::timeout, this, platform::Guarded([this] { TimerHlaskaTimer(); }));
}

int TFormHlaska::ShowMessage(const QString& text, std::uint8_t kind) {
  LabelCo->setText(text);
  const HlaskaLook look = HlaskaLookFor(kind);
  setWindowTitle(platform::Cp1250ToQString(look.caption));

  ButtonAno->setVisible(look.showYes);
  ButtonOk->setVisible(look.showOk);
  ButtonNe->setVisible(look.showNo);
  ImageOt1->setVisible(look.showQuestionMarks);
  ImageOt2->setVisible(look.showQuestionMarks);
  ImageVyk1->setVisible(look.showExclamationMarks);
  ImageVyk2->setVisible(look.showExclamationMarks);
  // Both "&Ano" and "&OK" are default buttons; only the one that shows can take Enter.
  QPushButton* defaultButton = look.defaultResult == HlaskaResultYes ? ButtonAno : ButtonOk;
  ButtonAno->setDefault(defaultButton == ButtonAno);
  ButtonOk->setDefault(defaultButton == ButtonOk);
  ButtonNe->setDefault(false);
  defaultButton->setFocus(Qt::OtherFocusReason);

  if (HlaskaAutoClose) {
    GaugeHlaska->setValue(HlaskaGaugeFull);
    GaugeHlaska->show();
    TimerHlaska->start();
    HlaskaCountdown = HlaskaCountdownStart;
  } else {
    GaugeHlaska->hide();
    TimerHlaska->stop();
  }

  // Callers show the dialog under the hourglass; the arrow shows while it is open and
  // stays after it closes.
  platform::SetScreenCursor(platform::ScreenCursor::Arrow);
  return exec();
}

void TFormHlaska::TimerHlaskaTimer() {
  int gauge = 0;
  if (!HlaskaTick(gauge)) {
    GaugeHlaska->setValue(gauge);
    GaugeHlaska->repaint();
    return;
  }
  // A press does what the user's click does: the dialog ends with that button's result.
  (ButtonNe->isVisibleTo(this) ? ButtonNe : ButtonOk)->click();
}

void TFormHlaska::reject() {}

void TFormHlaska::done(int result) {
  // The countdown belongs to one showing; a hidden dialog has nothing to press.
  TimerHlaska->stop();
  QDialog::done(result);
}

void TFormHlaska::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  platform::CentreOnScreen(this);
}

HlaskaPresenter InstallFormHlaskaPresenter() {
  return SetHlaskaPresenter([](const std::string& text, HlaskaKind kind) {
    if (FormHlaska == nullptr) return HlaskaResultOk;
    return FormHlaska->ShowMessage(platform::Cp1250ToQString(text), kind);
  });
}
