// The application object with the top-level exception handler.
#include "platform/qt/guarded_application.h"

#include <QString>

#include <cstdio>

#include "platform/escaped_exception.h"
#include "platform/qt/plain_message_box.h"

namespace platform {

void ReportEscapedException(std::exception_ptr exception) noexcept {
  if (!exception) return;
  try {
    ShowPlainMessage(QString::fromLocal8Bit(EscapedExceptionText(exception)));
  } catch (...) {
    // The box itself failed (out of memory, say): the handler must not throw, so the
    // message goes to standard error instead.
    std::fputs("weather-fix: an exception escaped a command\n", stderr);
  }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportEscapedException(std::current_exception());
    return false;
  }
}

}  // namespace platform
