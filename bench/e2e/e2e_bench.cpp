// End-to-end bench (prints figures, checks nothing): Zelmic on the simulated
// array and camera, tracking on.
//  1. Over many changes of the talker's sector: the time from the array's
//     first report of the new sector (as the device library reads it) to the
//     first move packet towards the new preset on the camera's line, beside
//     the floor that the design sets: the reports still needed after the
//     first one, the 600 ms TimerPTZ and the 500 ms position loop.
//  2. Zelmic's CPU time and resident memory over a quiet window with tracking
//     and the position loop running.
// Usage: e2e_bench [changes (default 40)] [idle seconds (default 60)] [another Zelmic program]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include "E2eRig.h"
#include "ProcStats.h"
#include "ReportTrace.h"

using namespace e2e;
using procstats::cpuTicks;
using reporttrace::readTrace;

namespace {

constexpr double kTimerPtzMs = 600, kLoopMs = 500, kPeriodMs = 250;
constexpr int kReportsNeeded = 5;   // responsiveness "High"

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

void printRow(const char* name, const std::vector<double>& v) {
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    std::printf("  %-34s min %7.1f  p10 %7.1f  median %7.1f  mean %7.1f  p90 %7.1f  max %7.1f ms\n", name,
                percentile(v, 0), percentile(v, 0.1), percentile(v, 0.5), mean, percentile(v, 0.9), percentile(v, 1));
}

}  // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int idleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    Rig rig;
    if (!rig.problem().empty()) {
        std::fprintf(stderr, "e2e_bench: %s\n", rig.problem().c_str());
        return 1;
    }
    if (argc > 3) rig.setProgram(argv[3]);
    const std::string trace = rig.folder() + "/reports.txt";
    rig.preloadAhead(E2E_HID_TRACE_LIBRARY, {"E2E_HID_TRACE=" + trace});
    const Presets presets = distinctPresets();
    rig.writeSettings(presets);
    int sector = 3;
    rig.setArray("sector=3");
    if (!rig.start() || !rig.key("space") || !rig.waitForMove(presets[3], 0)) {
        std::fprintf(stderr, "e2e_bench: tracking did not start\n%s\n", rig.describe().c_str());
        return 1;
    }

    std::printf("Zelmic end to end (simulated Condor array, simulated VISCA camera on a pty)\n");
    std::printf("sector changes: %d\n", changes);
    std::mt19937 random(1234);
    std::vector<double> latency;
    for (int i = 0; i < changes; ++i) {
        int next;
        do next = int(random() % 7); while (next == sector);
        // Changes fall at random phases of the worker, the tick and the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
        const std::size_t from = rig.packetCount();
        const auto changedAt = Clock::now();
        rig.setArray("sector=" + std::to_string(next));
        if (!rig.waitForMove(presets[size_t(next)], from, 20s)) {
            std::fprintf(stderr, "e2e_bench: no move to sector %d\n%s\n", next, rig.describe().c_str());
            return 1;
        }
        sector = next;
        // First report of the new sector, first move packet with its pan.
        std::optional<Clock::time_point> reported, moved;
        for (const auto& r : readTrace(trace))
            if (r.at >= changedAt && r.sector == next) { reported = r.at; break; }
        const Bytes want = panTiltPacket(presets[size_t(next)]);
        for (const auto& e : rig.camera().events())
            if (e.received && e.at >= changedAt && isPanTiltMove(e.bytes) &&
                std::equal(want.begin() + 6, want.begin() + 10, e.bytes.begin() + 6)) {
                moved = e.at;
                break;
            }
        if (reported && moved) latency.push_back(ms(*moved - *reported));
    }

    // The worker's real period between reports while tracking.
    const auto reports = readTrace(trace);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < reports.size(); ++i) gaps.push_back(ms(reports[i].at - reports[i - 1].at));
    const double period = percentile(gaps, 0.5);
    const double runs = (kReportsNeeded - 1) * period;
    std::printf("report period: median %.1f ms (nominal %.0f), %zu reports\n", period, kPeriodMs, reports.size());

    std::printf("\nfirst report of the new sector -> first move packet on the line (%zu samples)\n", latency.size());
    printRow("measured", latency);
    // Floor: the remaining %d reports, then waiting for the next TimerPTZ
    // tick (uniform over 600 ms) and the next loop tick (over 500 ms).
    std::printf("  floor: %d more reports = %.0f ms, + TimerPTZ alignment 0..%.0f (mean %.0f) + loop alignment 0..%.0f (mean %.0f)\n",
                kReportsNeeded - 1, runs, kTimerPtzMs, kTimerPtzMs / 2, kLoopMs, kLoopMs / 2);
    const double floorMin = runs, floorMean = runs + kTimerPtzMs / 2 + kLoopMs / 2, floorMax = runs + kTimerPtzMs + kLoopMs;
    std::printf("  floor                              min %7.1f  mean %7.1f  max %7.1f ms\n", floorMin, floorMean, floorMax);
    // Tracking re-sends its preset on every tick, so the loop alternates a
    // move with an inquiry: a new target can wait one more loop tick.
    std::printf("  floor with one move per two loop ticks: mean %.1f, max %.1f ms\n", runs + kTimerPtzMs / 2 + kLoopMs,
                runs + kTimerPtzMs + 2 * kLoopMs);
    std::vector<double> overhead;
    for (double l : latency) overhead.push_back(l - runs);
    printRow("above the reports alone", overhead);
    const double mean = latency.empty() ? 0 : std::accumulate(latency.begin(), latency.end(), 0.0) / double(latency.size());
    std::printf("  mean above the floor's mean: %+.1f ms (with the alternation: %+.1f ms)\n", mean - floorMean,
                mean - (runs + kTimerPtzMs / 2 + kLoopMs));

    // Quiet: tracking on, one talker, the position loop polling.
    const pid_t pid = rig.programPid();
    const long long ticks0 = cpuTicks(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long long ticks1 = cpuTicks(pid);
    const double seconds = ms(Clock::now() - t0) / 1000;
    const double cpu = double(ticks1 - ticks0) / double(::sysconf(_SC_CLK_TCK));
    std::printf("\nidle %.1f s, tracking on, position loop running:\n", seconds);
    std::printf("  CPU %.2f s = %.2f %% of one core\n", cpu, 100 * cpu / seconds);
    std::printf("  resident %lld kB (peak %lld kB)\n", procstats::statusField(pid, "VmRSS"), procstats::statusField(pid, "VmHWM"));
    std::printf("  still running: %s\n", rig.running() ? "yes" : "no");
    return 0;
}
