#pragma once
// What the main-window tests share: a private settings folder, the messages
// the default error handler would show, and a way to answer the modal
// hardware dialog.
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "HardwareForm.h"
#include "ZelmicApplication.h"

// Runs AAction while the modal hardware dialog is expected to come up; hands
// the dialog to AInspect and returns whether one came and went.
template <class TInspect>
bool WhileModal(const std::function<void()>& AAction, TInspect AInspect) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<TformHardware*>(QApplication::activeModalWidget())) {
      poll.stop();
      seen = true;
      AInspect(dialog);
    }
  });
  poll.start();
  AAction();
  return QTest::qWaitFor([&] { return seen; }, 3000) &&
         QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 3000);
}

// The settings file goes to a folder of the test's own; error messages are
// collected instead of shown.
struct TWindowTestEnvironment {
  QTemporaryDir config;
  QStringList errors;

  bool Setup() {
    if (!config.isValid()) return false;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    TZelmicApplication::SetErrorSink([this](const QString& m) { errors.append(m); });
    return true;
  }
};
