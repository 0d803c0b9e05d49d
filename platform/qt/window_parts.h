// Pieces the windows are built from: controls placed in pixels, and a window centred on
// the screen.
#pragma once

#include <QSize>
#include <QColor>
#include <QRect>

#include <string_view>

class QLabel;
class QPushButton;
class QScreen;
class QWidget;

namespace platform {

// A place as the toolkit-free layouts give it (left, top, width, height in pixels).
template <typename Place>
QRect RectOf(const Place& place) {
  return QRect(place.left, place.top, place.width, place.height);
}

// A colour as the toolkit-free layouts give it.
template <typename Colour>
QColor ColourOf(const Colour& colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

// A button at `place` with `text` in Windows-1250 (an "&" marks its accelerator). Space, Return and
// keypad Enter press it while it has the focus, as buttons do on the desktop the windows come from;
// whether it is also a window's default button is the window's business.
QPushButton* MakeButton(QWidget* parent, std::string_view name, std::string_view text, QRect place);

// A fixed label at `place`: plain text in Windows-1250 (no markup), aligned as given, cut
// at its edges.
QLabel* MakeLabel(QWidget* parent, std::string_view name, std::string_view text, QRect place,
                  Qt::Alignment alignment);

// Moves a window so that its frame is centred on the primary screen's available area.
// Call it once the window knows its final size (from showEvent, say: before it is mapped,
// so that the window manager is handed a placed window). Before the window system has
// framed the window, its frame is taken to be that of another of the program's windows
// on the screen.
void CentreOnScreen(QWidget* window);

// Moves a window so that its frame's top-left corner stands at `place`, given in the
// screen's own pixels (a position is not scaled with the screen's text size), or as near
// to it as keeps the whole window, frame and title bar, on the screen's available area
// (the frame as for CentreOnScreen).
void PlaceOnScreen(QWidget* window, QPoint place);

// `wanted`, made no larger than lets the window with its frame (as for CentreOnScreen) fit
// on the available area of the screen its parent stands on (else the primary screen's):
// a dialog sized for its contents may be taller than a small or scaled screen.
QSize FitOnScreen(const QWidget* window, QSize wanted);

// The screen's available area in its scaled units, cut to what whole screen pixels hold:
// at a scale such as 1.5 the area's 683 units are 1024.5 pixels, and a window that fills
// them would reach one pixel past the screen's edge.
QRect WholePixelsArea(const QScreen* screen);

}  // namespace platform
