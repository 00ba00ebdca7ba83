// Latency of the VISCA engine and position loop against an instantly answering
// simulated camera on a pseudo-terminal. Prints percentiles in microseconds.
#include "PtzComController.h"
#include "SimViscaCamera.h"
#include "VISCAControl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace std::chrono;
using vorkel::sim::SimViscaCamera;

namespace {

// Polls cond every 20 microseconds until it holds. It returns false once the timeout (two seconds
// by default) has passed, so a camera that stays silent ends a measuring loop instead of hanging
// it.
template <class Cond>
bool spinUntil(Cond cond, milliseconds timeout = milliseconds(2000)) {
    auto end = steady_clock::now() + timeout;
    while (!cond()) {
        if (steady_clock::now() > end) return false;
        std::this_thread::sleep_for(microseconds(20));
    }
    return true;
}

// The samples come by value, so sorting them leaves the caller's vector as it was. A quantile's
// index is q times the count, capped at the last element: with 1000 samples, p50 is element 500
// and p99 is element 990.
void report(const char* what, std::vector<double> us) {
    if (us.empty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    std::printf("%-44s n=%zu  p50=%.0f us  p99=%.0f us  max=%.0f us\n", what, us.size(), at(0.5), at(0.99),
                us.back());
}

// The interval b - a in microseconds, keeping the fraction below one microsecond.
double usBetween(steady_clock::time_point a, steady_clock::time_point b) {
    return duration_cast<nanoseconds>(b - a).count() / 1000.0;
}

// Time of the first packet the camera received after t0.
bool firstReceivedAfter(const SimViscaCamera& camera, steady_clock::time_point t0, steady_clock::time_point& at) {
    for (const auto& e : camera.events()) {
        if (e.received && e.at >= t0) {
            at = e.at;
            return true;
        }
    }
    // On false, at is left untouched and the caller keeps polling.
    return false;
}

// Only the kind is set; every other field keeps VISCACommand's default.
VISCACommand command(int32_t kind) {
    VISCACommand c;
    c.kind = kind;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument sets the number of rounds, with a floor of 10, so a non-numeric argument
    // (atoi gives 0) still runs 10 rounds.
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    // The camera is mapped as number 1, the same port number the controller below is built with.
    camera.mapAs(1);

    std::vector<double> queueToWire, completionToNext, tickToWire;
    {
        VISCAControl engine(camera.path());
        if (!engine.isConnected()) {
            std::fprintf(stderr, "cannot open the simulated camera\n");
            return 1;
        }
        for (int i = 0; i < rounds; ++i) {
            // The camera's log is emptied so that only this round's packets are scanned.
            camera.clearReceived();
            auto t0 = steady_clock::now();
            VISCACommand move = command(PtzAbsoluteMove);
            move.panPosition = static_cast<int16_t>(i);
            engine.queueCommand(move);
            // A round with no reply within two seconds ends the loop, and the samples gathered so
            // far are still reported.
            if (!spinUntil([&] { return engine.replyCount() > 0; })) break;
            engine.clearReplies();
            auto events = camera.events();
            steady_clock::time_point first{}, completion{}, next{};
            int received = 0;
            // The first received packet is the move. An outgoing packet that ends in 0xFF, sent
            // while only one packet has arrived, is the completion if its second-to-last byte has
            // high nibble 5 (for example 0x51 & 0xF0 = 0x50). The second received packet is the
            // engine's next command.
            for (const auto& e : events) {
                if (e.received && ++received == 1) first = e.at;
                if (!e.received && received == 1 && e.bytes.size() >= 2 && (e.bytes.back() == 0xFF) &&
                    (e.bytes[e.bytes.size() - 2] & 0xF0) == 0x50) {
                    completion = e.at;
                }
                if (e.received && received == 2) next = e.at;
            }
            queueToWire.push_back(usBetween(t0, first));
            // A round adds a sample only if a completion was seen and a later packet followed it;
            // a zero time_since_epoch means no completion was found.
            if (completion.time_since_epoch().count() && next > completion)
                completionToNext.push_back(usBetween(completion, next));
        }

        // Round trips: one position inquiry (two packets, two answers) after another.
        const int trips = rounds;
        auto start = steady_clock::now();
        for (int i = 0; i < trips; ++i) {
            engine.queueCommand(command(PtzPositionInquiry));
            if (!spinUntil([&] { return engine.replyCount() > 0; })) break;
            engine.clearReplies();
        }
        double seconds = duration<double>(steady_clock::now() - start).count();
        report("queueCommand -> first byte at the camera", queueToWire);
        report("completion sent -> next packet at the camera", completionToNext);
        std::printf("%-44s %.0f per second (%d position inquiries, 2 packets each)\n", "command round trips",
                    trips / seconds, trips);
    }
    {
        // In the second phase, a controller on port 1 drives the same camera through its position
        // loop, with each tick called by hand.
        PtzComController controller(1);
        for (int i = 0; i < rounds / 4; ++i) {
            camera.clearReceived();
            // Only odd rounds change the pan target, so ticks alternate between a new target and
            // an unchanged one.
            if (i % 2) controller.setPan(i);
            auto t0 = steady_clock::now();
            controller.tick();
            steady_clock::time_point at;
            // Waits for the first packet received at or after t0, which is the one this tick
            // caused.
            if (!spinUntil([&] { return firstReceivedAfter(camera, t0, at); })) break;
            tickToWire.push_back(usBetween(t0, at));
            // Let the command finish so the next tick starts on an idle engine.
            spinUntil([&] { return controller.holder->ptzInterface->replyCount() > 0; });
        }
        report("tick -> first byte at the camera", tickToWire);
    }
    return 0;
}
