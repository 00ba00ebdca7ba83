#pragma once
// Threads of this process, for tests that check a library leaves none behind.
#include <dirent.h>

#include <chrono>
#include <thread>

namespace vorkel::testing {

inline int threadCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

// The thread count once it has come down to want, or the last count seen
// when the time is up. A joined thread can still be listed for a moment:
// the kernel wakes the joiner before it takes the thread's entry away, and
// on a busy machine that gap is long enough to be seen. A thread really
// left running never goes, so the wait changes no verdict.
inline int threadCountSettledAt(int want, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    int count = threadCount();
    while (count != want && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadCount();
    }
    return count;
}

} // namespace vorkel::testing
