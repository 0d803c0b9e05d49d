// The top-level handler: an exception that escapes a command is shown in the plain message
// box and the application goes on running.
#pragma once

#include <QApplication>

#include <exception>
#include <utility>

namespace platform {

// Shows the message of an exception that escaped a command (what() for a
// std::exception) in the plain message box.
void ReportEscapedException(std::exception_ptr exception) noexcept;

// Wraps a command so that no exception leaves it: connect a window's signals to the
// wrapped command, and an exception ends at the command's edge instead of unwinding
// through Qt's signal delivery.
template <typename Command>
auto Guarded(Command command) {
  return [command = std::move(command)]() noexcept {
    try {
      command();
    } catch (...) {
      ReportEscapedException(std::current_exception());
    }
  };
}

// The application object of the windowed program. Every event passes notify(); an
// exception thrown by an event handler ends there, is reported, and the event loop goes on.
// This is the last resort only: on its way to notify() the exception has unwound through
// Qt's own frames, which are built without exceptions and skip their clean-up (an input
// event leaks its points, for one). So every command of ours ends its exceptions itself,
// through Guarded, and none should ever get here.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
