#pragma once

#include <cstdint>
#include <deque>

class TBeholder;

// Turns the stream of reported directions into one steady direction: a new
// direction is accepted once it is the newest report (Responsiveness + 1) * 4 + 1
// times in a row. GUI thread only.
class TSimleStack {
public:
    static constexpr int Capacity = 20;

    // ABeholder is not owned; its Responsiveness is read at every Direction().
    explicit TSimleStack(TBeholder *ABeholder);

    // Appends a report, dropping the oldest beyond Capacity.
    void AddDirection(int32_t ADirection);
    // The accepted direction (3 until another is accepted). Consumes nothing.
    int32_t Direction();

    int Count() const { return static_cast<int>(FStack.size()); }

private:
    std::deque<int32_t> FStack;
    int32_t FLastDirection = 3;
    TBeholder *FBeholder;
};
