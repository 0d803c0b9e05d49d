// The windowed program as a window test runs it, fresh for every test function: the two
// windows with FormMain shown, a watchdog for modal windows, and Qt's dialog settings kept
// away from the user's.
#pragma once

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <optional>

#include "app/form_main.h"
#include "app/start_up.h"
#include "dive_log/dive_ring.h"
#include "support/modal_window.h"

namespace formtest {

class RunningProgram {
 public:
  // From initTestCase. Qt's file dialog keeps its folders, history, view and column widths
  // in the user's QtProject.conf, shared by every Qt program, and takes them up when the
  // next dialog is built; here they go to a folder of the run's own, emptied at every
  // Start, so that no test reads what a user or an earlier test left there.
  void UseOwnQtSettings() {
    QVERIFY(settings_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
  }

  // From init: the windows, with `source` in the source box when given, FormMain on screen.
  void Start(const std::optional<std::filesystem::path>& source = std::nullopt) {
    QDir(settings_.path()).removeRecursively();
    QDir().mkpath(settings_.path());
    watchdog_.emplace();
    Restart(source);
  }

  // The windows made anew within a test, as `weather-fix SOURCE` starts them.
  void Restart(const std::optional<std::filesystem::path>& source = std::nullopt) {
    windows_.reset();
    windows_.emplace(source);
    QVERIFY(QTest::qWaitForWindowExposed(FormMain));
  }

  // From cleanup: the windows gone, the log released; a test fails that left a modal window
  // for the watchdog to close.
  void Stop() {
    windows_.reset();
    ReleaseLog();
    const bool fired = watchdog_->fired();
    const QString caption = watchdog_->caption();
    watchdog_.reset();
    if (fired) QFAIL(qPrintable("a modal window stayed open unanswered: " + caption));
  }

 private:
  QTemporaryDir settings_;
  std::optional<ModalWatchdog> watchdog_;
  std::optional<WindowedProgram> windows_;
};

}  // namespace formtest
