#pragma once
// The whole program on simulated hardware: Zelmic under a virtual X display,
// the simulated hidapi preloaded into it with a Condor array steered through
// its script file, and a simulated VISCA camera on a pty mapped as COM1.
// Keys are typed into the window the way a user types them (XTEST).
//
// Every process the rig starts is stopped and reaped by its destructor, and
// dies with the rig's process if that one dies first.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SimViscaCamera.h"

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = vorkel::sim::Bytes;

// A child process with its own environment; output (stdout and stderr) goes
// to a file. Stopped (SIGTERM, then SIGKILL) and reaped on destruction.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& outputFile, int passFdAs3 = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // Exit code (128 + signal when killed), or nothing while it still runs
    // at the end of the wait.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    bool running();
    void stop(std::chrono::milliseconds grace = 3000ms);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The environment of this process without the variables the rig sets itself.
std::vector<std::string> baseEnvironment();

// Runs a tool to its end, at most `timeout`; its exit code (-1 on timeout) and output.
struct ToolResult {
    int code = -1;
    std::string output;
};
ToolResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   std::chrono::milliseconds timeout);

// A fresh X server of its own (Xvfb picks a free display number).
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& logFile);
    const std::string& name() const { return name_; }   // ":N", empty when it did not start
    pid_t pid() const { return server_ ? server_->pid() : -1; }
private:
    std::string startServer(const std::string& logFile);
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

struct PtzPoint {
    int32_t p = 0, t = 0, z = 0;
    bool operator==(const PtzPoint&) const = default;
};
using Presets = std::array<PtzPoint, 7>;

Presets defaultPresets();
// Seven presets that differ on every axis, so each move names its sector.
Presets distinctPresets();
Presets mirrored(Presets presets);
std::string toString(const PtzPoint& point);
inline void PrintTo(const PtzPoint& point, std::ostream* out) { *out << toString(point); }

// The two packets of an absolute move as the camera library sends them for a
// point in camera-library units (14 VISCA units each).
Bytes panTiltPacket(const PtzPoint& point);
Bytes zoomPacket(const PtzPoint& point);
bool isPanTiltMove(const Bytes& packet);

// Settings file text, and the presets read back from one.
std::string settingsText(const std::string& micName, const Presets& presets, int responsiveness);
std::optional<std::string> iniValue(const std::string& text, const std::string& key);
std::optional<Presets> presetsOf(const std::string& text);

class Rig {
public:
    static constexpr const char* kArrayPath = "/dev/hidraw0";
    static constexpr const char* kArrayName = "Condor";

    // The desktop the program runs on: a window manager (openbox) or none,
    // and the keyboard layout (setxkbmap's name; empty: the server's US).
    struct Desktop {
        bool windowManager = false;
        std::string layout;
    };

    Rig() : Rig(Desktop{}) {}
    explicit Rig(const Desktop& desktop);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Empty when the rig is ready, else what is missing.
    const std::string& problem() const { return problem_; }

    vorkel::sim::SimViscaCamera& camera() { return *camera_; }

    // The array's script line after "add PATH product=...", e.g. "sector=5".
    void setArray(const std::string& keys);
    void writeSettings(const Presets& presets, int responsiveness = 0, const std::string& micName = kArrayName);
    std::string settingsPath() const;
    std::string readSettings() const;

    // Starts Zelmic and waits for its main window; false (and problem() says
    // why) when it does not come up.
    bool start(std::chrono::milliseconds timeout = 60s);
    // Starts another Zelmic with the same user folders.
    std::unique_ptr<ChildProcess> startAnother(const std::string& outputFile);
    bool running();
    // Types one key (xdotool key name: "space", "2", "Right", "F10") into the
    // main window.
    bool key(const std::string& name);
    // Runs xdotool on the rig's display (keys and pointer as they come, to
    // whatever window has them); true when it succeeded.
    bool xdotool(const std::vector<std::string>& args);
    const std::string& windowId() const { return window_; }
    // The main window's position on the screen.
    std::optional<std::pair<int, int>> windowPosition();
    // How many windows of the program are shown (menus and dialogs included).
    int programWindowsShown();
    // Waits until `count` windows of the program are shown; whether they are.
    bool waitForWindowsShown(int count, std::chrono::milliseconds timeout = 20s);
    // The program's shown windows other than the main window (menus,
    // dialogs, the log), each with its place and size on the screen.
    struct WindowBox {
        std::string id;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<WindowBox> otherWindowsShown();
    // Closes the main window with its Exit shortcut; the exit code, or
    // nothing when it did not end in time.
    std::optional<int> closeWindow(std::chrono::milliseconds timeout = 30s);
    // Sends the program a signal, as a shutdown or logout (SIGTERM), Ctrl+C
    // (SIGINT) or a closed terminal (SIGHUP) does; the exit code, or nothing
    // when it did not end in time.
    std::optional<int> endWithSignal(int signal, std::chrono::milliseconds timeout = 30s);
    // Zelmic's output so far; sanitizer reports found in it, if any.
    std::string programOutput() const;
    std::string sanitizerReports() const;

    // Waits until the camera has received, at or after packet index `from`,
    // the absolute move to `point` (pan/tilt packet directly followed by the
    // zoom packet). Returns the index just after the zoom packet.
    std::optional<std::size_t> waitForMove(const PtzPoint& point, std::size_t from,
                                           std::chrono::milliseconds timeout = 20s);
    std::size_t packetCount() const;
    // Every such move at or after `from`, each as the index just after it.
    std::vector<std::size_t> movesTo(const PtzPoint& point, std::size_t from) const;
    std::size_t panTiltMovesAfter(std::size_t from) const;
    // Last packets on the line and the program's output, for failure messages.
    std::string describe() const;

    const std::string& folder() const { return root_; }
    pid_t programPid() const { return program_ ? program_->pid() : -1; }
    // A library to preload ahead of the simulated hidapi, with variables for
    // it (for a bench that watches the array's reports); before start().
    void preloadAhead(const std::string& library, const std::vector<std::string>& env);
    std::vector<std::string> programEnvironment() const;
    // Another build of Zelmic to run (its libraries beside it); before start().
    void setProgram(const std::string& path) { programPath_ = path; }
    // The command-line arguments of the next start().
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    const VirtualDisplay& display() const { return *display_; }

private:
    // The environment for a tool run on the rig's display.
    std::vector<std::string> displayEnvironment() const;
    // The program's shown windows, as xdotool lists them.
    std::vector<std::string> programWindowIds();
    std::optional<WindowBox> windowBox(const std::string& id);

    std::string root_, configHome_, runtimeDir_, script_, sanitizerSupp_;
    std::string problem_;
    std::unique_ptr<vorkel::sim::ScopedComPortMap> portMap_;
    std::unique_ptr<vorkel::sim::SimViscaCamera> camera_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::unique_ptr<ChildProcess> program_;
    std::string window_;
    Clock::time_point started_ = Clock::now();
    std::string keysTyped_;   // each key with its time, for describe()
    std::string preloadAhead_;
    std::vector<std::string> extraEnv_;
    std::string programPath_;
    std::vector<std::string> arguments_;
};

}  // namespace e2e
