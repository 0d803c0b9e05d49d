// The window side of the screen-cursor seam: Qt's application-wide override cursor.
#pragma once

namespace platform {

// Installs the presenter that shows the core's cursor requests as Qt override cursors:
// Hourglass pushes the wait cursor, Default removes every override cursor, and Arrow
// replaces every override by the arrow, which stays until Default. Needs a QGuiApplication.
void InstallQtCursorPresenter();

}  // namespace platform
