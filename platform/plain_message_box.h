// The platform's plain message box: a message, one OK button, modal, centred on the
// screen, with the application's title (the platform's default) as its caption.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Shows the message and returns when the user has pressed OK.
void ShowPlainMessage(const QString& text);

// Test hook: while an observer is installed, ShowPlainMessage hands it the text and
// returns at once instead of showing the box, so tests never block on it. Returns the
// observer installed before; an empty one shows the box again.
using PlainMessageObserver = std::function<void(const QString& text)>;
PlainMessageObserver SetPlainMessageObserver(PlainMessageObserver observer);

}  // namespace platform
