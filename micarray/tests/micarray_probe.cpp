// A program that uses libHidApi.so the way Zelmic does and does not link the
// simulated hidapi: the preload test starts it with LD_PRELOAD and
// HIDSIM_SCRIPT and steers the simulated array from its own process.
// Usage: micarray_probe NAME STOP_DIRECTION
// Prints the microphone list, then one line per reported direction; ends
// when STOP_DIRECTION is reported (exit 0) or after 10 s (exit 1).
#include "CondorMic.h"
#include "OpenLibrary.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
std::atomic<int> g_stop{-100};
std::atomic<bool> g_done{false};

void onDirection(int direction) {
    std::printf("direction %d\n", direction);
    std::fflush(stdout);
    if (direction == g_stop.load()) g_done = true;
}
}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    g_stop = std::atoi(argv[2]);
    void *lib = openBesideProgram("libHidApi.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return 3;
    auto getMicrophones = reinterpret_cast<CondorMic::GetMicrophonesFn>(dlsym(lib, "_ZN9CondorMic14GetMicrophonesEv"));
    auto setMicrophone = reinterpret_cast<CondorMic::SetMicrophoneFn>(dlsym(lib, "_ZN9CondorMic13SetMicrophoneEPKDs"));
    auto startTracking = reinterpret_cast<CondorMic::StartTrackingFn>(dlsym(lib, "_ZN9CondorMic13StartTrackingEPFviEj"));
    auto stopTracking = reinterpret_cast<CondorMic::StopTrackingFn>(dlsym(lib, "_ZN9CondorMic12StopTrackingEv"));
    if (!getMicrophones || !setMicrophone || !startTracking || !stopTracking) return 4;

    std::string list;
    for (const char16_t *p = getMicrophones(); *p; ++p) list += *p < 128 ? char(*p) : '?';  // names end in NUL
    std::printf("microphones %s\n", list.c_str());
    std::fflush(stdout);

    std::u16string name(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    if (!setMicrophone(name.c_str()) || !startTracking(onDirection, 50)) return 5;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopTracking();
    dlclose(lib);
    return g_done ? 0 : 1;
}
