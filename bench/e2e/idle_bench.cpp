// Idle bench (prints figures, checks nothing): Zelmic tracking a talker who
// stays in one sector, on the simulated array and camera the end-to-end tests
// use, beside another build of Zelmic doing the same and a bare Qt window,
// all measured over the same minute. For each: CPU time per thread (ms per
// minute, from /proc/<pid>/task/*/schedstat, or stat's clock ticks where the
// kernel keeps no schedstat), wake-ups per second
// (voluntary context switches, from .../status) and the CPU its own X server
// spends on it; then the ratios of this build to the other, and the packets
// each camera received and the array reports each program read, kind by kind.
// Usage: idle_bench [seconds (default 60)] [other Zelmic program]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "E2eRig.h"
#include "ProcStats.h"
#include "ReportTrace.h"

using namespace e2e;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One program under measurement: its process and its X server.
struct Subject {
    explicit Subject(std::string name) : label(std::move(name)) {}
    std::string label;
    pid_t pid = -1, server = -1;
    std::unique_ptr<Rig> rig;   // none for the bare window
    std::string trace;          // the array reports it read
    std::map<pid_t, procstats::ThreadSample> threads0, threads1;
    long long server0 = 0, server1 = 0;
    std::size_t events0 = 0;

    void sampleStart() {
        threads0 = procstats::sampleThreads(pid);
        server0 = procstats::cpuNs(server);
        if (rig) events0 = rig->camera().events().size();
    }
    void sampleEnd() {
        threads1 = procstats::sampleThreads(pid);
        server1 = procstats::cpuNs(server);
    }
};

struct Row {
    double cpuMsPerMin = 0, wakeupsPerSec = 0;
};

// Per thread, labelled so that two builds of one program line up: "main"
// for the main thread, else the thread's name, numbered in creation order
// where several share it.
std::map<std::string, Row> threadRows(const Subject& s, double seconds) {
    std::map<std::string, Row> rows;
    std::map<std::string, int> seen;
    for (const auto& [tid, end] : s.threads1) {
        const auto start = s.threads0.find(tid);
        const long long ns = end.cpuNs - (start == s.threads0.end() ? 0 : start->second.cpuNs);
        const long long wakeups = end.wakeups - (start == s.threads0.end() ? 0 : start->second.wakeups);
        std::string label = tid == s.pid ? std::string("main") : end.name;
        if (tid != s.pid && seen[end.name]++ > 0) label += " #" + std::to_string(seen[end.name]);
        rows[label] = {double(ns) / 1e6 * 60 / seconds, double(wakeups) / seconds};
    }
    return rows;
}

Row total(const std::map<std::string, Row>& rows) {
    Row sum;
    for (const auto& [label, row] : rows) sum.cpuMsPerMin += row.cpuMsPerMin, sum.wakeupsPerSec += row.wakeupsPerSec;
    return sum;
}

double serverMsPerMin(const Subject& s, double seconds) {
    return double(s.server1 - s.server0) / 1e6 * 60 / seconds;
}

std::string kindOf(const Bytes& packet) {
    if (isPanTiltMove(packet)) return "pan/tilt move";
    if (packet.size() >= 4 && packet[0] == 0x81 && packet[1] == 0x01 && packet[2] == 0x04 && packet[3] == 0x47)
        return "zoom move";
    if (packet.size() >= 2 && packet[0] == 0x81 && packet[1] == 0x09) return "inquiry " + vorkel::sim::toHex(packet);
    return "other " + vorkel::sim::toHex(packet);
}

// The packets a camera received from `from` on, cut after each FF, with the
// time their last byte arrived, grouped by kind.
std::map<std::string, std::vector<Clock::time_point>> packetsByKind(const Subject& s, Clock::time_point until) {
    std::map<std::string, std::vector<Clock::time_point>> kinds;
    const auto events = s.rig->camera().events();
    Bytes pending;
    for (std::size_t i = s.events0; i < events.size(); ++i) {
        if (!events[i].received || events[i].at > until) continue;
        for (const uint8_t b : events[i].bytes) {
            pending.push_back(b);
            if (b == 0xFF) {
                kinds[kindOf(pending)].push_back(events[i].at);
                pending.clear();
            }
        }
    }
    return kinds;
}

std::vector<Clock::time_point> reportTimes(const std::string& file, Clock::time_point from, Clock::time_point until) {
    std::vector<Clock::time_point> times;
    for (const reporttrace::Report& r : reporttrace::readTrace(file))
        if (r.at >= from && r.at <= until) times.push_back(r.at);
    return times;
}

std::string gaps(const std::vector<Clock::time_point>& times) {
    if (times.size() < 2) return "";
    std::vector<double> g;
    for (std::size_t i = 1; i < times.size(); ++i) g.push_back(ms(times[i] - times[i - 1]));
    char text[96];
    std::snprintf(text, sizeof text, "gap median %6.1f  min %6.1f  max %6.1f ms", median(g),
                  *std::min_element(g.begin(), g.end()), *std::max_element(g.begin(), g.end()));
    return text;
}

bool startTracking(Subject& s, const std::string& program) {
    s.rig = std::make_unique<Rig>();
    Rig& rig = *s.rig;
    if (!rig.problem().empty()) {
        std::fprintf(stderr, "idle_bench: %s: %s\n", s.label.c_str(), rig.problem().c_str());
        return false;
    }
    if (!program.empty()) rig.setProgram(program);
    s.trace = rig.folder() + "/reports.txt";
    rig.preloadAhead(E2E_HID_TRACE_LIBRARY, {"E2E_HID_TRACE=" + s.trace});
    const Presets presets = distinctPresets();
    rig.writeSettings(presets);
    rig.setArray("sector=3");
    if (!rig.start() || !rig.key("space") || !rig.waitForMove(presets[3], 0)) {
        std::fprintf(stderr, "idle_bench: %s: tracking did not start\n%s\n", s.label.c_str(), rig.describe().c_str());
        return false;
    }
    s.pid = rig.programPid();
    s.server = rig.display().pid();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const std::string otherProgram = argc > 2 ? argv[2] : "";

    // Rigs are made one after the other: each maps its camera as COM1 through
    // this process's environment, which a program takes when it starts.
    std::vector<Subject> subjects;
    subjects.emplace_back("this build");
    if (!startTracking(subjects.back(), "")) return 1;
    if (!otherProgram.empty()) {
        subjects.emplace_back("other build");
        if (!startTracking(subjects.back(), otherProgram)) return 1;
    }

    // The yardstick, on an X server of its own like each Zelmic.
    char folder[] = "/tmp/zelmic-idle-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    VirtualDisplay bareDisplay(std::string(folder) + "/xvfb.log");
    std::vector<std::string> env = baseEnvironment();
    env.push_back("DISPLAY=" + bareDisplay.name());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back(std::string("XDG_RUNTIME_DIR=") + folder);
    ::chmod(folder, 0700);
    ChildProcess bare({IDLE_BARE_WINDOW}, env, std::string(folder) + "/bare.log");
    for (int i = 0; i < 100; ++i) {
        if (runTool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Idle yardstick$"}, env, 10s).code == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    subjects.emplace_back("bare Qt window");
    subjects.back().pid = bare.pid();
    subjects.back().server = bareDisplay.pid();

    // Past start-up and the first moves: the quiet state.
    std::this_thread::sleep_for(5s);
    const auto t0 = Clock::now();
    for (auto& s : subjects) s.sampleStart();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (auto& s : subjects) s.sampleEnd();
    const auto t1 = Clock::now();
    const double measured = ms(t1 - t0) / 1000;

    std::printf("Idle: Zelmic tracking a talker who stays in sector 4 (simulated Condor array, simulated VISCA\n"
                "camera on a pty, each program on an X server of its own), %.1f s, all at once.\n", measured);
    if (!otherProgram.empty()) std::printf("other build: %s\n", otherProgram.c_str());
    std::vector<std::map<std::string, Row>> rows;
    std::set<std::string> labels;
    for (const auto& s : subjects) {
        rows.push_back(threadRows(s, measured));
        for (const auto& [label, row] : rows.back()) labels.insert(label);
    }
    std::printf("\n%-22s", "thread");
    for (const auto& s : subjects) std::printf(" | %-25s", s.label.c_str());
    std::printf("\n%-22s", "");
    for (std::size_t i = 0; i < subjects.size(); ++i) std::printf(" | %9s %15s", "CPU ms/min", "wake-ups/s");
    std::printf("\n");
    const auto printRow = [&](const std::string& name, const std::vector<Row>& values) {
        std::printf("%-22s", name.c_str());
        for (const Row& r : values) std::printf(" | %9.1f %15.1f", r.cpuMsPerMin, r.wakeupsPerSec);
        std::printf("\n");
    };
    for (const auto& label : labels) {
        std::vector<Row> values;
        for (const auto& r : rows) values.push_back(r.count(label) ? r.at(label) : Row{});
        printRow(label, values);
    }
    std::vector<Row> totals, servers;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        totals.push_back(total(rows[i]));
        servers.push_back({serverMsPerMin(subjects[i], measured), 0});
    }
    printRow("whole program", totals);
    std::printf("%-22s", "its X server");
    for (const Row& r : servers) std::printf(" | %9.1f %15s", r.cpuMsPerMin, "");
    std::printf("\n");

    const Row& bareTotal = totals.back();
    if (subjects.size() == 3) {
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("\nthis build / other build:\n");
        std::printf("  CPU %.2f, above the bare window %.2f; wake-ups %.2f; X server CPU %.2f; program and X server %.2f\n",
                    ratio(totals[0].cpuMsPerMin, totals[1].cpuMsPerMin),
                    ratio(totals[0].cpuMsPerMin - bareTotal.cpuMsPerMin, totals[1].cpuMsPerMin - bareTotal.cpuMsPerMin),
                    ratio(totals[0].wakeupsPerSec, totals[1].wakeupsPerSec),
                    ratio(servers[0].cpuMsPerMin, servers[1].cpuMsPerMin),
                    ratio(totals[0].cpuMsPerMin + servers[0].cpuMsPerMin, totals[1].cpuMsPerMin + servers[1].cpuMsPerMin));
    }

    std::printf("\nwhat each camera received and each program read from the array over the same time:\n");
    for (const auto& s : subjects) {
        if (!s.rig) continue;
        std::printf("%s:\n", s.label.c_str());
        for (const auto& [kind, times] : packetsByKind(s, t1))
            std::printf("  %-34s %4zu  %s\n", kind.c_str(), times.size(), gaps(times).c_str());
        const auto reports = reportTimes(s.trace, t0, t1);
        std::printf("  %-34s %4zu  %s\n", "array reports", reports.size(), gaps(reports).c_str());
        std::printf("  still running: %s\n", s.rig->running() ? "yes" : "no");
    }
    bare.stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
