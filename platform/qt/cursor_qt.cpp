// The core's cursor requests as Qt override cursors.
#include "platform/qt/cursor_qt.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/screen_cursor.h"

namespace platform {
namespace {

void RemoveEveryOverrideCursor() {
  while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}

void ShowCursor(ScreenCursor cursor) {
  switch (cursor) {
    case ScreenCursor::Hourglass: QGuiApplication::setOverrideCursor(Qt::WaitCursor); break;
    case ScreenCursor::Default: RemoveEveryOverrideCursor(); break;
    case ScreenCursor::Arrow:
      // The hourglass is not brought back when a message dialog closes: the arrow it
      // asked for stays until someone asks for the default cursor.
      RemoveEveryOverrideCursor();
      QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
      break;
  }
}

}  // namespace

void InstallQtCursorPresenter() { SetCursorPresenter(ShowCursor); }

}  // namespace platform
