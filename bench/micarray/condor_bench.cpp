// Prints the tracking worker's cycle time against 10 + max(period - 50, 1) + 40 ms
// for periods 50, 250 and 1000, and the CPU time libHidApi.so uses per minute of
// tracking at 250 ms, with a simulated array that answers at once.
// Usage: condor_bench [seconds of CPU measurement, default 15]
#include "CondorMic.h"
#include "OpenLibrary.h"
#include "hidapi_sim.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// g_lock guards both vectors below: the worker's callback appends to them while main counts, reads
// and clears them.
std::mutex g_lock;
std::vector<Clock::time_point> g_times;
std::vector<double> g_workerCpu;  // the worker thread's CPU seconds at each callback

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so the figure is per-thread CPU time,
// not process-wide.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The direction is ignored; each call marks one finished cycle with its wall time and the worker's
// CPU time so far.
void onDirection(int) {
    double cpu = threadCpuSeconds();  // the callback runs on the worker
    std::lock_guard<std::mutex> lk(g_lock);
    g_times.push_back(Clock::now());
    g_workerCpu.push_back(cpu);
}

// main polls this count to know when enough cycles have been recorded.
size_t callbacks() {
    std::lock_guard<std::mutex> lk(g_lock);
    return g_times.size();
}

// RUSAGE_SELF sums all threads of the process, so this includes the simulator's threads and main's
// polling as well as the worker.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    // A missing, zero, negative or unparsable argument (atof gives 0) falls back to 15 seconds.
    double cpuSpan = argc > 1 ? std::atof(argv[1]) : 15.0;
    if (cpuSpan <= 0) cpuSpan = 15.0;
    void *lib = openBesideProgram("libHidApi.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load libHidApi.so: %s\n", dlerror());
        return 1;
    }
    // The entry points are found by their mangled names, so these casts hold only while the
    // signatures match the CondorMic typedefs.
    auto setMicrophone = reinterpret_cast<CondorMic::SetMicrophoneFn>(dlsym(lib, "_ZN9CondorMic13SetMicrophoneEPKDs"));
    auto startTracking = reinterpret_cast<CondorMic::StartTrackingFn>(dlsym(lib, "_ZN9CondorMic13StartTrackingEPFviEj"));
    auto stopTracking = reinterpret_cast<CondorMic::StopTrackingFn>(dlsym(lib, "_ZN9CondorMic12StopTrackingEv"));
    if (!setMicrophone || !startTracking || !stopTracking) {
        std::fprintf(stderr, "libHidApi.so lacks the CondorMic exports\n");
        return 1;
    }
    // The simulated device must exist before SetMicrophone selects it by product name.
    hidsim_command("add /sim/bench product=Condor input=9 output=9 sector=3");
    if (!setMicrophone(u"Condor")) {
        std::fprintf(stderr, "cannot select the simulated array\n");
        return 1;
    }

    std::printf("period_ms  cycles  mean_cycle_ms  min_ms  max_ms  formula_ms  overhead_ms\n");
    for (unsigned period : {50u, 250u, 1000u}) {
        // Cycle counts keep each run a few seconds: at 1000 ms, 8 cycles of about 1050 ms; at 50
        // ms, 40 cycles of about 51 ms.
        size_t cycles = period == 1000 ? 8 : period == 250 ? 16 : 40;
        {
            std::lock_guard<std::mutex> lk(g_lock);
            g_times.clear();
        }
        startTracking(onDirection, period);
        while (callbacks() < cycles + 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopTracking();
        std::vector<double> gaps;
        {
            std::lock_guard<std::mutex> lk(g_lock);
            // Only the first cycles gaps are used; callbacks that land before stopTracking returns
            // are ignored.
            for (size_t i = 1; i <= cycles; ++i)
                gaps.push_back(std::chrono::duration<double, std::milli>(g_times[i] - g_times[i - 1]).count());
        }
        double mean = 0;
        for (double g : gaps) mean += g;
        mean /= double(gaps.size());
        // Worked: period 250 gives 10 + 200 + 40 = 250 ms; period 50 gives 10 + max(0, 1) + 40 =
        // 51 ms.
        double formula = 10.0 + std::max(double(period) - 50.0, 1.0) + 40.0;
        std::printf("%9u  %6zu  %13.2f  %6.2f  %6.2f  %10.0f  %11.2f\n", period, cycles, mean,
                    *std::min_element(gaps.begin(), gaps.end()), *std::max_element(gaps.begin(), gaps.end()),
                    formula, mean - formula);
    }

    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_times.clear();
        // The period runs also filled g_workerCpu; clearing it here makes the front entry the
        // first callback at 250 ms.
        g_workerCpu.clear();
    }
    double before = cpuSeconds();
    auto start = Clock::now();
    startTracking(onDirection, 250);
    std::this_thread::sleep_for(std::chrono::duration<double>(cpuSpan));
    stopTracking();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = cpuSeconds() - before;
    std::printf("cpu at 250 ms, whole process (simulator included): %.1f ms over %.1f s = %.1f ms per minute\n",
                cpu * 1e3, wall, cpu * 1e3 * 60.0 / wall);
    std::lock_guard<std::mutex> lk(g_lock);
    // A span needs two callbacks; worker CPU between the first and last, divided by size - 1
    // cycles, gives the per-cycle cost.
    if (g_times.size() >= 2) {
        double span = std::chrono::duration<double>(g_times.back() - g_times.front()).count();
        double worker = g_workerCpu.back() - g_workerCpu.front();
        std::printf("cpu at 250 ms, worker thread only: %.1f ms over %zu cycles (%.1f s) = %.1f ms per minute, %.3f ms a cycle\n",
                    worker * 1e3, g_times.size() - 1, span, worker * 1e3 * 60.0 / span,
                    worker * 1e3 / double(g_times.size() - 1));
    }
    // Unloaded only after tracking has been stopped.
    dlclose(lib);
    return 0;
}
