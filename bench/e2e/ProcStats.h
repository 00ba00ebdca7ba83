#pragma once
// What /proc says about a process and its threads: CPU time (user + system:
// nanoseconds from schedstat where the kernel keeps it, else clock ticks from
// stat), voluntary context switches (each one a sleep that some event had to
// end: a wake-up), and fields of status.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace procstats {

struct ThreadSample {
    std::string name;
    long long cpuNs = 0;
    long long wakeups = 0;
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// user + system time in clock ticks from a stat file (process or thread).
inline long long cpuTicksOf(const std::string& statPath) {
    const std::string text = readText(statPath);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stoll(f);
        if (i == 15) {
            stime = std::stoll(f);
            break;
        }
    }
    return utime + stime;
}

inline long long cpuTicks(pid_t pid) { return cpuTicksOf("/proc/" + std::to_string(pid) + "/stat"); }

inline double ticksToMs(long long ticks) { return 1000.0 * double(ticks) / double(::sysconf(_SC_CLK_TCK)); }

// CPU time of a process or thread folder (/proc/<pid> or .../task/<tid>).
inline long long cpuNsOf(const std::string& folder) {
    std::istringstream schedstat(readText(folder + "/schedstat"));
    long long ns = -1;
    if (schedstat >> ns && ns > 0) return ns;
    return static_cast<long long>(ticksToMs(cpuTicksOf(folder + "/stat")) * 1e6);
}

inline long long cpuNs(pid_t pid) { return cpuNsOf("/proc/" + std::to_string(pid)); }

// A numeric field of a status file ("VmRSS", "voluntary_ctxt_switches"), -1 when absent.
inline long long statusFieldOf(const std::string& statusPath, const std::string& key) {
    std::istringstream in(readText(statusPath));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    return -1;
}

inline long long statusField(pid_t pid, const std::string& key) {
    return statusFieldOf("/proc/" + std::to_string(pid) + "/status", key);
}

// Every thread of the process, by thread id.
inline std::map<pid_t, ThreadSample> sampleThreads(pid_t pid) {
    std::map<pid_t, ThreadSample> threads;
    std::error_code ec;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string task = entry.path().string();
        ThreadSample sample;
        sample.name = readText(task + "/comm");
        while (!sample.name.empty() && sample.name.back() == '\n') sample.name.pop_back();
        sample.cpuNs = cpuNsOf(task);
        sample.wakeups = statusFieldOf(task + "/status", "voluntary_ctxt_switches");
        threads[static_cast<pid_t>(std::stol(entry.path().filename().string()))] = sample;
    }
    return threads;
}

}  // namespace procstats
