#pragma once
#include <cstdint>

struct VISCAPacket {
    static constexpr int capacity = 32;
    uint8_t bytes[capacity] = {};
    // Outgoing: header plus payload (the link adds the terminator and counts it).
    // Received: every byte including the terminator 0xFF.
    int32_t byteCount = 0;

    void clear() { *this = VISCAPacket{}; }
};
