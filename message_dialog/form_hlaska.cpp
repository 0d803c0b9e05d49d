// The message dialog window: its layout, filling it in by kind, and the countdown.
#include "message_dialog/form_hlaska.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

#include "message_dialog/hlaska_pictures.h"
#include "platform/qt/cp1250_qt.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/guarded_application.h"
#include "platform/screen_cursor.h"
#include "platform/qt/window_parts.h"

TFormHlaska* FormHlaska = nullptr;

HlaskaGauge::HlaskaGauge(QWidget* parent) : QWidget(parent) {}

void HlaskaGauge::setValue(int value) {
  value_ = std::clamp(value, 0, HlaskaGaugeFull);
  update();
}

void HlaskaGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // In the screen's pixels, like the rest of the dialog: the frame is one pixel wide.
  const qreal ratio = devicePixelRatioF();
  painter.scale(1 / ratio, 1 / ratio);
  const QRect whole(0, 0, qRound(width() * ratio), qRound(height() * ratio));
  painter.fillRect(whole, Qt::black);
  const QRect inner = whole.adjusted(1, 1, -1, -1);
  const int filled = inner.width() * value_ / HlaskaGaugeFull;
  painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), QColor(255, 0, 0));
  painter.fillRect(QRect(inner.left() + filled, inner.top(), inner.width() - filled,
                         inner.height()),
                   QColor(0, 128, 0));
}

namespace {

// The dialog is laid out in the screen's own pixels and, unlike the main window, not
// scaled to the screen's text size. Qt scales every window of a screen by its device pixel
// ratio (at 120 dots per inch or QT_SCALE_FACTOR, say); here each place and size is divided
// by that ratio first, so that the dialog shows at its pixel sizes whatever the ratio
// (within a pixel where the ratio does not divide them).
class ScreenPixels {
 public:
  ScreenPixels() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ratio_ = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    logicalDpi_ = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  }
  qreal ratio() const { return ratio_; }
  int at(int pixels) const { return qRound(pixels / ratio_); }
  QSize size(QSize pixels) const { return QSize(at(pixels.width()), at(pixels.height())); }
  // Edges rounded, so that controls that meet in pixels still meet.
  QRect rect(QRect pixels) const {
    return QRect(QPoint(at(pixels.left()), at(pixels.top())),
                 QPoint(at(pixels.left() + pixels.width()) - 1, at(pixels.top() + pixels.height()) - 1));
  }
  // A font `pixels` high on the screen.
  void setPixelHeight(QFont& font, int pixels) const {
    if (ratio_ == 1.0)
      font.setPixelSize(pixels);
    else
      font.setPointSizeF(pixels / ratio_ * 72.0 / logicalDpi_);
  }
  // A picture drawn pixel for pixel.
  QPixmap picture(QPixmap pixels) const {
    pixels.setDevicePixelRatio(ratio_);
    return pixels;
  }

 private:
  qreal ratio_ = 1.0;
  qreal logicalDpi_ = 96.0;
};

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
  const ScreenPixels pixels;
  setFixedSize(pixels.size(QSize(403, 102)));
  setWindowTitle(QStringLiteral("FormHlaska"));  // every showing replaces it

  QPalette silver = palette();
  silver.setColor(QPalette::Window, HlaskaSilver);
  setPalette(silver);
  setAutoFillBackground(true);
  // 11 pixels whatever the screen's text size: the dialog is laid out in pixels.
  QFont font = platform::ClassicDialogFont();
  pixels.setPixelHeight(font, 11);
  setFont(font);

  const QPixmap question = pixels.picture(HlaskaQuestionMark());
  const QPixmap exclamation = pixels.picture(HlaskaExclamationMark());
  const auto pictureAt = [&](int left, int top) {
    return pixels.rect(QRect(QPoint(left, top), HlaskaPictureSize));
  };

  // Each button takes Return while it has the focus; "&Ano" or "&OK" is the default button
  // that takes it otherwise.
  ButtonOk = platform::MakeButton(this, "ButtonOk", "&OK", pixels.rect(QRect(161, 72, 75, 25)));
  // The text is a placeholder that every showing replaces.
  LabelCo = platform::MakeLabel(this, "LabelCo", "LabelCo", pixels.rect(QRect(52, 4, 297, 49)),
                                Qt::AlignHCenter | Qt::AlignTop);
  LabelCo->setWordWrap(true);
  ImageVyk2 = MakePicture(this, "ImageVyk2", exclamation, pictureAt(356, 4));
  ImageVyk1 = MakePicture(this, "ImageVyk1", exclamation, pictureAt(4, 4));
  ImageOt2 = MakePicture(this, "ImageOt2", question, pictureAt(356, 4));
  ImageOt1 = MakePicture(this, "ImageOt1", question, pictureAt(4, 4));
  ButtonNe = platform::MakeButton(this, "ButtonNe", "&Ne", pixels.rect(QRect(248, 72, 75, 25)));
  ButtonAno = platform::MakeButton(this, "ButtonAno", "&Ano", pixels.rect(QRect(76, 72, 75, 25)));
  GaugeHlaska = new HlaskaGauge(this);
  GaugeHlaska->setObjectName(QStringLiteral("GaugeHlaska"));
  GaugeHlaska->setGeometry(pixels.rect(QRect(48, 60, 305, 5)));
  TimerHlaska = new QTimer(this);
  TimerHlaska->setObjectName(QStringLiteral("TimerHlaska"));
  TimerHlaska->setInterval(1000);

  setTabOrder(ButtonAno, ButtonOk);
  setTabOrder(ButtonOk, ButtonNe);

  connect(ButtonOk, &QPushButton::clicked, this, [this] { done(HlaskaResultOk); });
  connect(ButtonAno, &QPushButton::clicked, this, [this] { done(HlaskaResultYes); });
  connect(ButtonNe, &QPushButton::clicked, this, [this] { done(HlaskaResultNo); });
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
