// Zelmic: turns a PTZ camera towards the talker that a Condor microphone
// array reports. One instance per user; a second start ends at once.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "MainZelmicForm.h"
#include "TerminationSignals.h"
#include "Utils.h"
#include "ZelmicApplication.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!IsSingleInstance(QString::fromLatin1(kInstanceMutexName))) return 0;  // silently
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "Zelmic needs a display: none is set (DISPLAY or WAYLAND_DISPLAY).\n"
                 "Start it from a desktop session, or under a virtual one with xvfb-run.\n");
    return 1;
  }
  TZelmicApplication app(argc, argv);
  // The main window alone ends the program, also while the manual is open.
  app.setQuitOnLastWindowClosed(false);
  int result = 0;
  {
    auto window = std::make_unique<TZelmicWindow>();
    QObject::connect(window.get(), &TZelmicWindow::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // A shutdown or logout ends the program like closing its window does, so
    // presets stored since the last save are not lost.
    TTerminationSignals termination([&window] { window->close(); });
    window->show();
    // The program's window takes the focus as it starts, so the first
    // activation comes also where no window manager hands it over.
    window->activateWindow();
    result = app.exec();
  }  // the window goes first: tracking stops and the libraries are unloaded
  return result;
}
