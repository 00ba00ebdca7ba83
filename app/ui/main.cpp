// Zelmic: turns a PTZ camera towards the talker that a Condor microphone
// array reports. One instance per user; a second start ends at once.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "MainZelmicForm.h"
#include "TerminationSignals.h"
#include "Utils.h"
#include "ZelmicApplication.h"

namespace {

bool IsSet(const char* AName) {
  const char* value = std::getenv(AName);
  return value != nullptr && *value != '\0';
}

bool HasWaylandDisplay() {
  if (IsSet("WAYLAND_DISPLAY")) return true;
  // Without the variable the client library tries "wayland-0".
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  return runtime != nullptr && *runtime != '\0' &&
         ::stat((std::string(runtime) + "/wayland-0").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Whether the window system the framework will use can be reached: without
// one it aborts the program. QT_QPA_PLATFORM may name several platforms
// ("wayland;xcb"), each with options after a colon; the framework takes the
// first that works. Platforms other than X11 and Wayland (offscreen, vnc,
// linuxfb...) need no display server.
bool HasDisplay() {
  const char* platforms = std::getenv("QT_QPA_PLATFORM");
  if (platforms == nullptr || *platforms == '\0') return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
  std::stringstream list{std::string(platforms)};
  std::string entry;
  while (std::getline(list, entry, ';')) {
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb") {
      if (IsSet("DISPLAY")) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (HasWaylandDisplay()) return true;
    } else if (!name.empty()) {
      return true;
    }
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
    TTerminationSignals termination([&window] { window->CloseOnSignal(); });
    window->show();
    // The program's window takes the focus as it starts, so the first
    // activation comes also where no window manager hands it over.
    window->activateWindow();
    result = app.exec();
  }  // the window goes first: tracking stops and the libraries are unloaded
  return result;
}
