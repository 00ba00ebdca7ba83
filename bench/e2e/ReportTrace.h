#pragma once
// The array reports that the trace library (HidReportTrace.cpp) logged: one
// line each, its steady-clock time in nanoseconds and the sector it named.
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace reporttrace {

using Clock = std::chrono::steady_clock;

struct Report {
    Clock::time_point at;
    int sector;
};

inline std::vector<Report> readTrace(const std::string& file) {
    std::vector<Report> reports;
    std::ifstream in(file);
    long long ns = 0;
    int sector = 0;
    while (in >> ns >> sector)
        reports.push_back({Clock::time_point(std::chrono::nanoseconds(ns)), sector});
    return reports;
}

}  // namespace reporttrace
