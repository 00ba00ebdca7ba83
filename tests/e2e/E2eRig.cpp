/*
 * Runs end-to-end tests of a GUI program against simulated hardware on a private X server.
 * ChildProcess forks and execs each helper with a chosen environment, output file and optional
 * inherited descriptor 3, then reaps it; runTool and VirtualDisplay use it to run xdotool and
 * Xvfb. Rig owns one temporary folder and sets up, in order, the simulated array script, the COM
 * port map and camera, the display, the keyboard layout and an optional window manager; the first
 * failure is kept in problem_ and makes start() refuse. Once start() has found the window, keys
 * and window queries drive it. Meanwhile, packets the camera received are matched against packets
 * built from preset points, and settings files are written and parsed in the program's hex preset
 * format.
 */
#include "E2eRig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// An anchored pattern, since xdotool --name matches by regular expression: a window whose title
// only contains this text does not count.
constexpr const char* kWindowTitle = "^Tandrel Tracker$";

// Variables the rig sets for its children; inherited values would steer them
// to the wrong display, folders or libraries.
bool isRigVariable(const std::string& entry) {
    // Matches only the exact name followed by '=': "DISPLAY=:1" is a rig variable, while
    // "DISPLAYS=x" and a bare "DISPLAY" with no '=' are kept.
    static const char* const names[] = {"DISPLAY",         "WAYLAND_DISPLAY", "LD_PRELOAD",   "HIDSIM_SCRIPT",
                                        "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "ASAN_OPTIONS",
                                        "TSAN_OPTIONS",    "LSAN_OPTIONS",    "VORKEL_COMPORT_DIR",
                                        "VORKEL_SERIAL_SYSFS", "QT_NO_GLIB",  "XAUTHORITY"};
    for (const char* name : names) {
        const std::size_t n = std::strlen(name);
        if (entry.size() > n && entry.compare(0, n, name) == 0 && entry[n] == '=') return true;
    }
    return false;
}

// Yields empty text when the file is missing or unreadable. Callers use it for logs that may not
// exist yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text goes to a sibling ".new" file that rename() then puts in place in one step. A reader
// such as the simulator or the program never sees a half-written file. If the write fails, the old
// file stays as it was.
bool writeFileAtomically(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// An unset variable reads as empty, so the caller's "NAME=" entry is then set to nothing rather
// than left out.
std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Four nibbles, high first, of the value times 14, cut to 16 bits. For example, 1 gives 14 =
// 0x000E, so 0,0,0,E; -1 gives 0xFFF2, so F,F,F,2.
void appendNibbles(Bytes& packet, int32_t value) {
    const auto v = static_cast<uint16_t>(static_cast<uint32_t>(value) * 14u);
    for (int shift = 12; shift >= 0; shift -= 4) packet.push_back(static_cast<uint8_t>((v >> shift) & 0x0F));
}

}  // namespace

// --- processes -------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& outputFile, int passFdAs3) {
    // Everything the child needs is made before fork: it only calls
    // async-signal-safe functions, then exec.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The child's stdout and stderr both go, appended, to outputFile; stdin reads from /dev/null.
    // Both descriptors are close-on-exec here, so only the dup2 copies survive the exec.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // When either file fails to open, no process is forked and pid_ is left as it was.
    if (out < 0 || in < 0) {
        if (out >= 0) ::close(out);
        if (in >= 0) ::close(in);
        return;
    }
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Never outlive the test: a crashed or killed test takes its children along.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect; a changed parent pid catches that
        // case.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // dup2(3, 3) would leave the close-on-exec flag set, so a descriptor already at 3 has the
        // flag cleared instead. A dup2 onto 3 from another number clears it by itself.
        if (passFdAs3 == 3) ::fcntl(3, F_SETFD, 0);
        else if (passFdAs3 >= 0) ::dup2(passFdAs3, 3);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
    // A failed fork is stored as -1, so every later pid_ <= 0 check treats it as "no process".
    if (pid_ < 0) pid_ = -1;
}

ChildProcess::~ChildProcess() { stop(); }

// Polls waitpid every 10 ms until the deadline; a timeout of 0 checks once. The exit status is
// cached in status_, so later calls return it without waiting again.
std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A normal exit gives its code; death by a signal gives 128 plus the signal number.
            // SIGKILL, which is 9, gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        // waitpid failing, for example because the child was already reaped, is recorded as status
        // -1.
        if (r < 0) {
            status_ = -1;
            return status_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

// Also reaps the child when it has just ended, which fills status_.
bool ChildProcess::running() { return pid_ > 0 && !waitExit(0ms); }

// SIGTERM first, then SIGKILL if the child is still alive after the grace period. The final wait
// reaps it so no zombie is left. A child already reaped is left alone.
void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGTERM);
    if (waitExit(grace)) return;
    ::kill(pid_, SIGKILL);
    waitExit(10s);
}

// Copies the test's own environment, minus every rig variable. Callers then add their own values
// for those.
std::vector<std::string> baseEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!isRigVariable(*e)) env.emplace_back(*e);
    return env;
}

ToolResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   std::chrono::milliseconds timeout) {
    // mkstemp gives a unique output file. The child reopens it by name in append mode, so the
    // descriptor is closed here. When no file can be made, a default ToolResult is returned.
    char name[] = "/tmp/zelmic-e2e-tool-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {};
    ::close(fd);
    ToolResult result;
    {
        // Leaving this scope stops a tool that outlived the timeout. The output is therefore read
        // only after the tool can no longer write.
        ChildProcess tool(argv, env, name);
        if (auto code = tool.waitExit(timeout)) result.code = *code;
    }
    result.output = readFile(name);
    ::unlink(name);
    return result;
}

VirtualDisplay::VirtualDisplay(const std::string& logFile) {
    // X servers that start at the same moment can take each other's socket
    // while they look for a free display number: the rig's servers start one
    // at a time, and one that does not answer is started again.
    const int lock = ::open("/tmp/zelmic-e2e-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // After 60 s without the lock the server is started anyway. Closing the descriptor at the end
    // releases the lock.
    if (lock >= 0) {
        const auto deadline = Clock::now() + 60s;
        while (::flock(lock, LOCK_EX | LOCK_NB) != 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    }
    // At most three servers are tried. Each retry discards the previous server, and a display
    // counts only once xdotool can query it.
    for (int attempt = 0; attempt < 3 && name_.empty(); ++attempt) {
        server_.reset();
        const std::string display = startServer(logFile);
        if (display.empty()) continue;
        std::vector<std::string> env = baseEnvironment();
        env.push_back("DISPLAY=" + display);
        if (runTool({"/usr/bin/xdotool", "getmouselocation"}, env, 10s).code == 0) name_ = display;
    }
    if (name_.empty()) server_.reset();
    if (lock >= 0) ::close(lock);
}

// The pipe's write end becomes the server's descriptor 3, which -displayfd 3 names. Closing the
// rig's own copy means read() sees end-of-file if the server dies.
std::string VirtualDisplay::startServer(const std::string& logFile) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    // -noreset: by default the server resets when its last client leaves and
    // drops any client still connecting meanwhile, so the program, starting
    // just as the rig's check disconnects, could be turned away.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0",
                                 "1024x768x24"},
        baseEnvironment(), logFile, fds[1]);
    ::close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    const auto deadline = Clock::now() + 20s;
    // Reads until a newline arrives or 20 s pass, waking every 100 ms to check the deadline.
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[32];
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        // 0 means end-of-file, because the server closed or died; it ends the wait early.
        if (n <= 0) break;
        number.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    const auto nl = number.find('\n');
    // "1\n" gives ":1". No newline, or a newline as the first character, gives empty, which the
    // caller treats as a failed start.
    return nl != std::string::npos && nl > 0 ? ":" + number.substr(0, nl) : std::string();
}

// --- presets and packets -----------------------------------------------------

Presets defaultPresets() {
    // Seven pans spread left to right, with tilt and zoom at 0.
    Presets presets;
    const int32_t pans[] = {-70, -40, -20, 0, 20, 40, 70};
    for (std::size_t i = 0; i < presets.size(); ++i) presets[i] = {pans[i], 0, 0};
    return presets;
}

Presets distinctPresets() {
    // No value repeats between presets, and the signs alternate. A preset read back into the wrong
    // slot, or with its pan mirrored, therefore differs from what was written.
    return {{{-301, 11, 1100}, {-202, -12, 1200}, {-103, 13, 1300}, {4, -14, 1400},
             {105, 15, 1500},  {206, -16, 1600},  {307, 17, 1700}}};
}

Presets mirrored(Presets presets) {
    // Only the pan changes sign; tilt and zoom stay as given.
    for (auto& point : presets) point.p = -point.p;
    return presets;
}

std::string toString(const PtzPoint& point) {
    return "(" + std::to_string(point.p) + "," + std::to_string(point.t) + "," + std::to_string(point.z) + ")";
}

Bytes panTiltPacket(const PtzPoint& point) {
    // 6 header bytes, 4 nibbles of pan, 4 of tilt and the terminator make 15 bytes, the length
    // isPanTiltMove requires.
    Bytes packet{0x81, 0x01, 0x06, 0x02, 0x18, 0x14};
    appendNibbles(packet, point.p);
    appendNibbles(packet, point.t);
    packet.push_back(0xFF);
    return packet;
}

Bytes zoomPacket(const PtzPoint& point) {
    Bytes packet{0x81, 0x01, 0x04, 0x47};
    appendNibbles(packet, point.z);
    packet.push_back(0xFF);
    return packet;
}

bool isPanTiltMove(const Bytes& packet) {
    // Checks only the length and the first four bytes, so it counts a pan-tilt move to any point.
    return packet.size() == 15 && packet[0] == 0x81 && packet[1] == 0x01 && packet[2] == 0x06 && packet[3] == 0x02;
}

std::string settingsText(const std::string& micName, const Presets& presets, int responsiveness) {
    std::string hex;
    char digits[3];
    auto put = [&](uint8_t b) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        hex += digits;
    };
    // 16 bytes per preset: pan, tilt and zoom as 4-byte little-endian values, then 01 00 00 00. A
    // zoom of 1100 (0x44C) is written as "4C040000", and 224 hex digits hold seven presets.
    for (const auto& point : presets) {
        for (int32_t v : {point.p, point.t, point.z})
            for (int i = 0; i < 4; ++i) put(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        put(1);
        put(0), put(0), put(0);
    }
    // The key names, including "micriphone", are written exactly as the program reads them.
    return "[Hardware]\ncamera=VISCA Protocol\nmicriphone=" + micName + "\ncomport=1\n\n[preset]\nresponsiveness=" +
           std::to_string(responsiveness) + "\npreset=" + hex + "\n";
}

// Ignores [sections] and takes the first line that begins with key followed by '='. A trailing
// '\r' is dropped first, so files with CRLF line endings read the same.
std::optional<std::string> iniValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

std::optional<Presets> presetsOf(const std::string& text) {
    const auto hex = iniValue(text, "preset");
    // Only 224 hex digits, the length settingsText writes, are accepted; anything else gives
    // nullopt.
    if (!hex || hex->size() != 224) return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < hex->size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex->substr(i, 2), nullptr, 16)));
    auto int32At = [&](std::size_t at) {
        uint32_t v = 0;
        // Shifts bytes in from the highest address down, so bytes[at] ends as the low byte. This
        // matches settingsText's little-endian order.
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
        return static_cast<int32_t>(v);
    };
    Presets presets;
    for (std::size_t i = 0; i < presets.size(); ++i)
        presets[i] = {int32At(16 * i), int32At(16 * i + 4), int32At(16 * i + 8)};
    return presets;
}

// --- the rig ---------------------------------------------------------------

Rig::Rig(const Desktop& desktop) : programPath_(E2E_ZELMIC_PROGRAM) {
    // Each setup step below stores the first failure in problem_ and returns, leaving later
    // members unset; start() then refuses to run.
    char tmpl[] = "/tmp/zelmic-e2e-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        problem_ = "no temporary folder";
        return;
    }
    root_ = tmpl;
    configHome_ = root_ + "/config";
    runtimeDir_ = root_ + "/runtime";
    script_ = root_ + "/arrays.txt";
    std::filesystem::create_directories(configHome_ + "/Tandrel/Tracker");
    ::mkdir(runtimeDir_.c_str(), 0700);
    // The simulator script must exist before the program starts, because programEnvironment points
    // HIDSIM_SCRIPT at it.
    setArray("sector=3");
    portMap_ = std::make_unique<vorkel::sim::ScopedComPortMap>();
    try {
        camera_ = std::make_unique<vorkel::sim::SimViscaCamera>();
    } catch (const std::exception& e) {
        problem_ = std::string("simulated camera: ") + e.what();
        return;
    }
    // The camera has to be mapped as COM1, since settingsText always writes comport=1.
    if (!camera_->mapAs(1)) {
        problem_ = "COM1 could not be mapped to the simulated camera";
        return;
    }
    display_ = std::make_unique<VirtualDisplay>(root_ + "/xvfb.log");
    if (display_->name().empty()) {
        problem_ = "Xvfb did not start: " + readFile(root_ + "/xvfb.log");
        return;
    }
    const std::vector<std::string> env = displayEnvironment();
    // An empty layout leaves the server's default keyboard.
    if (!desktop.layout.empty() &&
        runTool({"/usr/bin/setxkbmap", "-layout", desktop.layout}, env, 20s).code != 0) {
        problem_ = "setxkbmap could not switch the keyboard to " + desktop.layout;
        return;
    }
    if (desktop.windowManager) {
        if (::access("/usr/bin/openbox", X_OK) != 0) {
            problem_ = "no window manager here (openbox; scripts/setup installs it)";
            return;
        }
        windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                                        env, root_ + "/openbox.log");
        // It manages the screen once it answers for the desktops.
        const auto deadline = Clock::now() + 30s;
        bool managing = false;
        // Stops early if openbox exits; the loop then ends with managing false and its log is
        // reported.
        while (!managing && Clock::now() < deadline && windowManager_->running()) {
            managing = runTool({"/usr/bin/xdotool", "get_desktop"}, env, 10s).code == 0;
            if (!managing) std::this_thread::sleep_for(100ms);
        }
        if (!managing) problem_ = "openbox did not start: " + readFile(root_ + "/openbox.log");
    }
}

// Stops the program first, with 5 s for a clean exit, then tears down the helpers in reverse order
// of setup. ZELMIC_E2E_KEEP keeps the folder for inspection.
Rig::~Rig() {
    if (program_) program_->stop(5s);
    program_.reset();
    windowManager_.reset();
    display_.reset();
    camera_.reset();
    portMap_.reset();
    std::error_code ignored;
    if (!root_.empty() && !std::getenv("ZELMIC_E2E_KEEP")) std::filesystem::remove_all(root_, ignored);
}

void Rig::setArray(const std::string& keys) {
    // Replaces the whole script with one "add" line, so each call describes the array afresh
    // rather than adding another.
    writeFileAtomically(script_, std::string("add ") + kArrayPath + " product=\"" + kArrayName + "\" " + keys + "\n");
}

void Rig::writeSettings(const Presets& presets, int responsiveness, const std::string& micName) {
    writeFileAtomically(settingsPath(), settingsText(micName, presets, responsiveness));
}

std::string Rig::settingsPath() const { return configHome_ + "/Tandrel/Tracker/Zelmic.preset"; }

std::string Rig::readSettings() const { return readFile(settingsPath()); }

// The rig variables were stripped by baseEnvironment and are set here once each. The serial
// variables are passed through from the test's own environment.
std::vector<std::string> Rig::programEnvironment() const {
    std::vector<std::string> env = baseEnvironment();
    env.push_back("DISPLAY=" + (display_ ? display_->name() : std::string()));
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_CONFIG_HOME=" + configHome_);
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir_);
    env.push_back("VORKEL_COMPORT_DIR=" + envValue("VORKEL_COMPORT_DIR"));
    env.push_back("VORKEL_SERIAL_SYSFS=" + envValue("VORKEL_SERIAL_SYSFS"));
    // A library set by preloadAhead is loaded before the HID simulator, with a ':' between them.
    env.push_back("LD_PRELOAD=" + (preloadAhead_.empty() ? "" : preloadAhead_ + ":") + E2E_HIDAPI_SIM);
    env.push_back("HIDSIM_SCRIPT=" + script_);
    // Preloading puts the simulator ahead of the sanitizer runtime.
    const std::string asan = envValue("ASAN_OPTIONS");
    // The caller's own sanitizer options come first, and the rig's are appended after a ':'.
    env.push_back("ASAN_OPTIONS=" + (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0:detect_leaks=" +
                  E2E_DETECT_LEAKS);
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + E2E_LSAN_SUPPRESSIONS);
    env.push_back(std::string("TSAN_OPTIONS=second_deadlock_stack=1:suppressions=") + E2E_TSAN_SUPPRESSIONS);
    // Extra variables from preloadAhead go last.
    env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
    return env;
}

// Takes effect only for programs started after this call, since start() and startAnother read
// these when they build the environment.
void Rig::preloadAhead(const std::string& library, const std::vector<std::string>& env) {
    preloadAhead_ = library;
    extraEnv_ = env;
}

// started_ is the zero point for the millisecond times in keysTyped_ and describe().
bool Rig::start(std::chrono::milliseconds timeout) {
    if (!problem_.empty()) return false;
    started_ = Clock::now();
    std::vector<std::string> argv{programPath_};
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    program_ = std::make_unique<ChildProcess>(argv, programEnvironment(), root_ + "/zelmic.log");
    if (!program_->started()) {
        problem_ = "Zelmic did not start";
        return false;
    }
    const std::vector<std::string> env = displayEnvironment();
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Ending before the window showed is reported with both the program's and the X server's
        // output.
        if (!program_->running()) {
            problem_ = "Zelmic ended before its window showed:\n" + programOutput() + "\nX server on " +
                       display_->name() + ":\n" + readFile(root_ + "/xvfb.log");
            return false;
        }
        const ToolResult found =
            runTool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", kWindowTitle}, env, 10s);
        if (found.code == 0 && !found.output.empty()) {
            // Keeps the first matching window id; the xdotool calls below act on it.
            window_ = found.output.substr(0, found.output.find('\n'));
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    problem_ = "no Zelmic window within the time:\n" + programOutput();
    return false;
}

// A second instance with the same environment but none of arguments_, writing to its own file. The
// caller owns it and must stop it.
std::unique_ptr<ChildProcess> Rig::startAnother(const std::string& outputFile) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{programPath_}, programEnvironment(), outputFile);
}

bool Rig::running() { return program_ && program_->running(); }

std::vector<std::string> Rig::displayEnvironment() const {
    std::vector<std::string> env = baseEnvironment();
    env.push_back("DISPLAY=" + display_->name());
    return env;
}

// Focuses the program's window and waits for that before sending the key. Every attempt is logged
// with its time since start and whether it worked.
bool Rig::key(const std::string& name) {
    if (window_.empty()) return false;
    const std::vector<std::string> env = displayEnvironment();
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
    const bool typed = runTool({"/usr/bin/xdotool", "windowfocus", "--sync", window_, "key", name}, env, 10s).code == 0;
    keysTyped_ += "  " + std::to_string(at) + " ms " + name + (typed ? "\n" : " (xdotool failed)\n");
    return typed;
}

// Runs arbitrary xdotool commands and logs them like key() does; unlike key(), it needs no window
// found.
bool Rig::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env = displayEnvironment();
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
    std::string line;
    for (const auto& arg : args) line += " " + arg;
    const bool done = runTool(argv, env, 10s).code == 0;
    keysTyped_ += "  " + std::to_string(at) + " ms xdotool" + line + (done ? "\n" : " (failed)\n");
    return done;
}

// Reads the "Position: x,y" and "Geometry: WxH" lines of getwindowgeometry. A tool failure or
// either line missing gives nullopt.
std::optional<Rig::WindowBox> Rig::windowBox(const std::string& id) {
    const std::vector<std::string> env = displayEnvironment();
    const ToolResult result = runTool({"/usr/bin/xdotool", "getwindowgeometry", id}, env, 10s);
    WindowBox box{id};
    const auto at = result.output.find("Position: ");
    const auto size = result.output.find("Geometry: ");
    if (result.code != 0 || at == std::string::npos || size == std::string::npos ||
        std::sscanf(result.output.c_str() + at, "Position: %d,%d", &box.x, &box.y) != 2 ||
        std::sscanf(result.output.c_str() + size, "Geometry: %dx%d", &box.width, &box.height) != 2)
        return std::nullopt;
    return box;
}

std::optional<std::pair<int, int>> Rig::windowPosition() {
    if (window_.empty()) return std::nullopt;
    const auto box = windowBox(window_);
    if (!box) return std::nullopt;
    return std::pair{box->x, box->y};
}

// Lists the visible windows of the program's process, one id per non-empty output line. Without a
// program, or when the search fails, the list is empty.
std::vector<std::string> Rig::programWindowIds() {
    if (!program_) return {};
    const std::vector<std::string> env = displayEnvironment();
    const ToolResult result =
        runTool({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(program_->pid())}, env, 10s);
    std::vector<std::string> ids;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

int Rig::programWindowsShown() { return static_cast<int>(programWindowIds().size()); }

bool Rig::waitForWindowsShown(int count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (programWindowsShown() != count && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    return programWindowsShown() == count;
}

std::vector<Rig::WindowBox> Rig::otherWindowsShown() {
    std::vector<WindowBox> boxes;
    for (const std::string& id : programWindowIds()) {
        if (id == window_) continue;
        if (auto box = windowBox(id)) boxes.push_back(*box);
    }
    return boxes;
}

std::optional<int> Rig::closeWindow(std::chrono::milliseconds timeout) {
    if (!program_) return std::nullopt;
    // Closing goes through a key press, so it needs the window found by start().
    if (!key("alt+F4")) return std::nullopt;
    return program_->waitExit(timeout);
}

// No wait happens when sending the signal fails.
std::optional<int> Rig::endWithSignal(int signal, std::chrono::milliseconds timeout) {
    if (!program_ || ::kill(program_->pid(), signal) != 0) return std::nullopt;
    return program_->waitExit(timeout);
}

std::string Rig::programOutput() const { return readFile(root_ + "/zelmic.log"); }

std::string Rig::sanitizerReports() const {
    const std::string output = programOutput();
    // The marks are tried in this order, not by where they occur. An AddressSanitizer error is
    // returned even when another report comes earlier in the output. At most 6000 characters are
    // returned from the mark on.
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                             "ERROR: ThreadSanitizer", "runtime error:"}) {
        if (const auto at = output.find(mark); at != std::string::npos) return output.substr(at, 6000);
    }
    return {};
}

// Polls the camera's packets every 20 ms. The result is the index just past the first matching
// pair at or after from.
std::optional<std::size_t> Rig::waitForMove(const PtzPoint& point, std::size_t from,
                                             std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto found = movesTo(point, from);
        if (!found.empty()) return found.front();
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

std::vector<std::size_t> Rig::movesTo(const PtzPoint& point, std::size_t from) const {
    const auto packets = camera_->packets();
    const Bytes panTilt = panTiltPacket(point), zoom = zoomPacket(point);
    std::vector<std::size_t> found;
    // A move counts only as a pan-tilt packet directly followed by the zoom packet for the same
    // point. With packets [x, PT, Z] and from 0, the match at 1 gives 3, a position the next
    // search can start from.
    for (std::size_t i = from; i + 1 < packets.size(); ++i)
        if (packets[i] == panTilt && packets[i + 1] == zoom) found.push_back(i + 2);
    return found;
}

std::size_t Rig::packetCount() const { return camera_->packets().size(); }

std::size_t Rig::panTiltMovesAfter(std::size_t from) const {
    const auto packets = camera_->packets();
    std::size_t count = 0;
    for (std::size_t i = from; i < packets.size(); ++i) count += isPanTiltMove(packets[i]) ? 1 : 0;
    return count;
}

std::string Rig::describe() const {
    std::string text = "keys typed:\n" + keysTyped_ + "last packets to the camera, the position loop's inquiries left out:\n";
    if (camera_) {
        // Packets with the time they arrived, so stalls on the line show.
        const auto events = camera_->events();
        std::vector<std::pair<std::size_t, const vorkel::sim::SimViscaCamera::Event*>> received;
        std::size_t index = 0, inquiries = 0;
        for (const auto& e : events) {
            if (!e.received) continue;
            // These two exact packets are left out of the list but counted. The index still counts
            // them, so numbering follows all received packets.
            const bool inquiry = e.bytes == Bytes{0x81, 0x09, 0x06, 0x12, 0xFF} || e.bytes == Bytes{0x81, 0x09, 0x04, 0x47, 0xFF};
            inquiries += inquiry;
            if (!inquiry) received.emplace_back(index, &e);
            ++index;
        }
        // Shows at most the last 40 packets that are not inquiries.
        for (std::size_t i = received.size() > 40 ? received.size() - 40 : 0; i < received.size(); ++i) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(received[i].second->at - started_).count();
            text += "  [" + std::to_string(received[i].first) + "] " + std::to_string(ms) + " ms " +
                    vorkel::sim::toHex(received[i].second->bytes) + "\n";
        }
        text += "  (" + std::to_string(inquiries) + " inquiries in all)\n";
    }
    if (display_ && !display_->name().empty()) {
        const std::vector<std::string> env = displayEnvironment();
        // The "." pattern matches any window name, so every visible window on the display is
        // listed.
        text += "windows shown: " +
                runTool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", ".", "getwindowname", "%@"}, env, 5s).output;
    }
    std::string output = programOutput();
    // Keeps the last 4000 characters of the output, marked with a leading "...".
    if (output.size() > 4000) output = "..." + output.substr(output.size() - 4000);
    return text + "Zelmic's output:\n" + output;
}

}  // namespace e2e
