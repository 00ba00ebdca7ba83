// Fuzz target for what the camera sends: bytes are cut into packets as the
// link does and handed to an engine that runs commands on a real pty.
#include "VISCAControl.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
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

// A queued absolute move answered in order; an inquiry answered with a
// position; an error in the middle of a command; replies joined and split;
// a position inquiry with unasked packets (Network Change, broadcast) between
// its answers; line noise, header-like bytes among it, before acknowledgements,
// completions, position answers, a Network Change, an error, and a version
// answer whose data hold header-like bytes themselves.
std::vector<std::string> FuzzSeeds() {
    return {
        std::string("\x01\x05\x10\x20\x90\x41\xff\x90\x51\xff\x90\x41\xff\x90\x51\xff", 16),
        std::string("\x01\x04\x00\x00\x90\x50\x01\x02\x03\x04\x0f\x0e\x0d\x0c\xff"
                    "\x90\x50\x00\x00\x01\x02\xff", 22),
        std::string("\x02\x05\x7f\x01\x0c\x03\x00\x90\x41\xff\x90\x60\x02\xff\x90\x51\xff", 17),
        std::string("\x00\x90\x51\xff\x90\x41\x90\x51\xff\xff\x00\x90", 12),
        std::string("\x01\x05\x00\x00\x90\x38\xff\x90\x50\x01\x02\x03\x04\x0f\x0e\x0d\x0c\xff"
                    "\x88\x38\xff\x88\x30\x02\xff\x90\x50\x00\x00\x01\x02\xff", 32),
        std::string("\x01\x06\x10\x20\xd8\x0e\x90\x41\xff\xd8\x0e\x90\x51\xff\x88\x90\x41\xff"
                    "\xa0\xb0\x12\x90\x51\xff", 24),
        std::string("\x01\x05\x00\x00\xf1\xc2\x90\x88\xd8\x90\x50\x01\x02\x03\x04\x0f\x0e\x0d\x0c\xff"
                    "\xd8\x0e\x90\x38\xff\x07\xff\x88\x90\x50\x00\x00\x01\x02\xff", 35),
        std::string("\x02\x02\x00\x00\x09\x01\x05\xd8\x0e\x90\x50\x88\x90\xd8\x0f\xa0\x00\x02\xff"
                    "\x88\x90\x61\x41\xff", 24),
    };
}
