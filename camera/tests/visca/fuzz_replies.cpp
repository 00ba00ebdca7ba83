// Fuzz target for what the camera sends: bytes are cut into packets as the
// link does and handed to an engine that runs commands on a real pty.
// Built with libFuzzer under Clang; otherwise a driver runs the given files
// and a fixed set of random inputs.
#include "VISCAControl.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = name;
    }
    void drain() const {
        char buf[512];
        while (::read(master, buf, sizeof buf) > 0) {
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Pty pty;
    VISCAControl engine(pty.path);
    std::size_t i = 0;
    // First byte: how many commands to queue; then three bytes for each.
    if (size > 0) {
        int n = data[i++] & 0x0F;
        for (int k = 0; k < n && i + 2 < size; ++k, i += 3) {
            VISCACommand c;
            c.kind = data[i] % 18 - 1;
            c.panSpeed = static_cast<int8_t>(data[i + 1]);
            c.tiltSpeed = static_cast<int8_t>(data[i + 2]);
            c.zoomSpeed = static_cast<int8_t>(data[i + 1] ^ data[i + 2]);
            c.panPosition = static_cast<int16_t>(data[i + 1] << 8 | data[i + 2]);
            engine.queueCommand(c);
        }
    }
    VISCAPacketCollector collector;
    for (; i < size; ++i) {
        if (collector.add(data[i])) engine.handleReply(collector.packet());
    }
    while (engine.replyCount() > 0) engine.takeOldestReply();
    pty.drain();   // before the port closes, which would wait for unread output
    return 0;
}

#ifndef VISCA_LIBFUZZER
int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    // Bytes a camera plausibly sends, mixed with anything at all.
    const uint8_t likely[] = {0x90, 0x41, 0x42, 0x50, 0x51, 0x60, 0x02, 0x0F, 0xFF, 0x00};
    std::mt19937 random(20261212);
    for (int round = 0; round < 1000; ++round) {
        std::vector<uint8_t> bytes(random() % 160);
        for (auto& b : bytes) b = random() % 3 ? likely[random() % sizeof likely] : static_cast<uint8_t>(random());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::puts("1000 random inputs handled");
    return 0;
}
#endif
