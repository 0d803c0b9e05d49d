// The application-wide screen cursor as the core sees it. The core only says which cursor
// it wants; whoever runs the program installs the presenter that shows it (Qt's override
// cursor in the window, nothing on the command line, a recorder in tests).
#pragma once

#include <functional>

namespace platform {

enum class ScreenCursor {
  Hourglass,  // busy: loading or saving
  Default,    // whatever the widgets under the mouse ask for; removes every busy cursor
  Arrow,      // the normal arrow, forced while a message dialog shows
};

using CursorPresenter = std::function<void(ScreenCursor)>;

// Installs the presenter; an empty one makes SetScreenCursor do nothing. Returns the
// presenter installed before, so a test can put it back.
CursorPresenter SetCursorPresenter(CursorPresenter presenter);

void SetScreenCursor(ScreenCursor cursor);

}  // namespace platform
