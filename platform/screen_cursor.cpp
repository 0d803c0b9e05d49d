// The cursor seam: one presenter, installed at start-up.
#include "platform/screen_cursor.h"

#include <utility>

namespace platform {
namespace {
CursorPresenter& Presenter() {
  static CursorPresenter presenter;
  return presenter;
}
}  // namespace

CursorPresenter SetCursorPresenter(CursorPresenter presenter) {
  return std::exchange(Presenter(), std::move(presenter));
}

void SetScreenCursor(ScreenCursor cursor) {
  if (Presenter()) Presenter()(cursor);
}

}  // namespace platform
