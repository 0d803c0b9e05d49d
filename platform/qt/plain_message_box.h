// The platform's plain message box: a message, one OK button, modal, centred on the
// screen, with the application's title as its caption.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

// Shows the message and returns when the user has pressed OK.
void ShowPlainMessage(const QString& text);

// The window whose caption is the application's title: the box takes its caption and its
// font, and is at least as wide as it, so that the caption reads whole on the box's title
// bar wherever it reads whole on the window's. Without one (the default, or after the window
// is gone) the caption is Qt's application display name and the font Qt's default.
// Returns the window set before.
QWidget* SetPlainMessageOwner(QWidget* owner);

// Test hook: while an observer is installed, ShowPlainMessage hands it the text and
// returns at once instead of showing the box, so tests never block on it. Returns the
// observer installed before; an empty one shows the box again.
using PlainMessageObserver = std::function<void(const QString& text)>;
PlainMessageObserver SetPlainMessageObserver(PlainMessageObserver observer);

}  // namespace platform
