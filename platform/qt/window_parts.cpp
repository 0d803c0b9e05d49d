// Buttons, labels and centring, written once for both windows.
#include "platform/qt/window_parts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/qt/cp1250_qt.h"

namespace platform {

QPushButton* MakeButton(QWidget* parent, std::string_view name, std::string_view text,
                        QRect place) {
  auto* button = new QPushButton(Cp1250ToQString(text), parent);
  button->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  button->setGeometry(place);
  // Qt presses a focused button on Return only when it is an auto-default button. Outside
  // a QDialog that makes no default button (Return in a text box still does nothing); in a
  // dialog the focused button takes Return, and the dialog's default button the rest.
  button->setAutoDefault(true);
  return button;
}

QLabel* MakeLabel(QWidget* parent, std::string_view name, std::string_view text, QRect place,
                  Qt::Alignment alignment) {
  auto* label = new QLabel(Cp1250ToQString(text), parent);
  label->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  label->setGeometry(place);
  label->setAlignment(alignment);
  label->setTextFormat(Qt::PlainText);
  return label;
}

namespace {

QMargins FrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inside = window->geometry();
  return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                  frame.right() - inside.right(), frame.bottom() - inside.bottom());
}

// The frame the window system puts around a window; before it has framed the window, the
// frame of another of the program's windows on the screen, by the same window manager.
QMargins FrameOf(const QWidget* window) {
  const QMargins own = FrameMargins(window);
  if (!own.isNull()) return own;
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != window && other->isVisible() && !FrameMargins(other).isNull())
      return FrameMargins(other);
  return own;
}

// Moves the window's client area so that its frame's top-left corner is `frameTopLeft`.
void MoveFrameTo(QWidget* window, QPoint frameTopLeft, const QMargins& frame) {
  // A window's position is its frame's while the window system knows the frame; before,
  // it is the client area's, and the frame goes around it.
  const bool framed = window->frameGeometry() != window->geometry();
  window->move(framed ? frameTopLeft : frameTopLeft + QPoint(frame.left(), frame.top()));
}

}  // namespace

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QMargins frame = FrameOf(window);
  QRect outer = QRect(QPoint(0, 0), window->size()).marginsAdded(frame);
  outer.moveCenter(screen->availableGeometry().center());
  MoveFrameTo(window, outer.topLeft(), frame);
}

void PlaceOnScreen(QWidget* window, QPoint place) {
  const QScreen* screen =
      window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const qreal ratio = screen->devicePixelRatio();
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameOf(window);
  const QSize outer = QRect(QPoint(0, 0), window->size()).marginsAdded(frame).size();
  const auto within = [](int wanted, int first, int room, int length) {
    return std::max(first, std::min(wanted, first + room - length));
  };
  const QPoint topLeft(
      within(qRound(place.x() / ratio), area.left(), area.width(), outer.width()),
      within(qRound(place.y() / ratio), area.top(), area.height(), outer.height()));
  // Where it already stands there, it is left alone: a window placed before it was made
  // has its frame put at that place by the window system, whatever the frame turns out.
  if (topLeft != window->frameGeometry().topLeft()) MoveFrameTo(window, topLeft, frame);
}

QSize FitOnScreen(const QWidget* window, QSize wanted) {
  const QWidget* parent = window->parentWidget();
  const QScreen* screen = parent != nullptr && parent->screen() != nullptr
                              ? parent->screen()
                              : QGuiApplication::primaryScreen();
  if (screen == nullptr) return wanted;
  const QMargins frame = FrameOf(window);
  const QSize room = WholePixelsArea(screen).size().shrunkBy(frame);
  return wanted.boundedTo(room);
}

QRect WholePixelsArea(const QScreen* screen) {
  const QRect area = screen->availableGeometry();
  const qreal ratio = screen->devicePixelRatio();
  const auto whole = [ratio](int length) {
    return static_cast<int>(std::floor(std::floor(length * ratio + 1e-9) / ratio + 1e-9));
  };
  return QRect(area.topLeft(), QSize(whole(area.width()), whole(area.height())));
}

}  // namespace platform
