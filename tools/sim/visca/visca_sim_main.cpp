// visca_sim: a simulated VISCA camera on a pseudo-terminal, for running the
// real program against. Prints "PTY <path>" first, then "RX <hex>" for every
// packet received and "TX <hex>" for every reply, one line each.
#include "ComPortMap.h"
#include "SimViscaCamera.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

using vorkel::sim::SimViscaCamera;

namespace {

// Set by the signal handler and read by the main loop every 20 ms; sig_atomic_t keeps the
// handler's store well-defined.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

void usage() {
    std::fprintf(stderr,
                 "usage: visca_sim [--com N] [--path-file FILE] [--silent|--ack-only|--error]\n"
                 "                 [--join] [--split] [--pan P] [--tilt T] [--zoom Z]\n"
                 "                 [--completion-delay MS]\n"
                 "  --com N        link COM<N> in the port map folder ($VORKEL_COMPORT_DIR) to the pty\n"
                 "  --path-file F  also write the pty path to F\n"
                 "  --completion-delay MS  complete each command MS after acknowledging it\n");
}

}  // namespace

int main(int argc, char** argv) {
    int com = 0;
    std::string pathFile;
    SimViscaCamera::Mode mode = SimViscaCamera::Mode::Normal;
    bool join = false, split = false;
    int pan = 0, tilt = 0, zoom = 0, completionDelay = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as this option's value, or prints usage and exits with status 2
        // when none is left.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // atoi gives 0 for non-numeric text, and a COM number of 0 maps nothing.
        if (a == "--com") com = std::atoi(value());
        else if (a == "--path-file") pathFile = value();
        else if (a == "--silent") mode = SimViscaCamera::Mode::Silent;
        else if (a == "--ack-only") mode = SimViscaCamera::Mode::AckOnly;
        else if (a == "--error") mode = SimViscaCamera::Mode::Error;
        else if (a == "--join") join = true;
        else if (a == "--split") split = true;
        else if (a == "--pan") pan = std::atoi(value());
        else if (a == "--tilt") tilt = std::atoi(value());
        else if (a == "--zoom") zoom = std::atoi(value());
        else if (a == "--completion-delay") completionDelay = std::atoi(value());
        else {
            usage();
            return 2;
        }
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    SimViscaCamera camera;
    camera.setMode(mode);
    camera.setJoinReplies(join);
    camera.setSplitReplies(split);
    camera.setCompletionDelay(std::chrono::milliseconds(completionDelay));
    // Values outside the int16_t range wrap on the cast.
    camera.setPosition(static_cast<int16_t>(pan), static_cast<int16_t>(tilt), static_cast<int16_t>(zoom));
    // A failed mapping exits with 1 before any PTY line is printed.
    if (com > 0 && !camera.mapAs(com)) {
        std::fprintf(stderr, "visca_sim: cannot map COM%d\n", com);
        return 1;
    }
    // Shared by the observer, on the camera's thread, and the loop below, so RX and TX lines never
    // mix within a line.
    std::mutex out;
    camera.setPacketObserver([&](const vorkel::sim::Bytes& p) {
        std::lock_guard<std::mutex> guard(out);
        std::printf("RX %s\n", vorkel::sim::toHex(p).c_str());
        std::fflush(stdout);
    });
    // The path file is written before the PTY line is printed.
    if (!pathFile.empty()) std::ofstream(pathFile) << camera.path() << "\n";
    std::printf("PTY %s\n", camera.path().c_str());
    std::fflush(stdout);

    // printed indexes the event log, which nothing here clears, so each TX event is printed once;
    // received events are skipped because the observer already printed them as RX.
    std::size_t printed = 0;
    while (!stopRequested) {
        ::usleep(20000);
        auto events = camera.events();
        std::lock_guard<std::mutex> guard(out);
        for (; printed < events.size(); ++printed) {
            if (!events[printed].received) std::printf("TX %s\n", vorkel::sim::toHex(events[printed].bytes).c_str());
        }
        std::fflush(stdout);
    }
    // Removes the COM link on the normal stop path; the camera closes its pty when main returns.
    if (com > 0) vorkel::unmapComPort(com);
    return 0;
}
