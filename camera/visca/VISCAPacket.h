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

// Cuts received bytes into packets at each terminator 0xFF. A packet that
// reaches 32 bytes without one is dropped, and so is everything up to and
// including its terminator; nothing is ever written past the 32 bytes.
class VISCAPacketCollector {
public:
    // True when byte completed a packet, which packet() then holds until the next add.
    bool add(uint8_t byte) {
        if (complete_) {
            packet_.clear();
            complete_ = false;
        }
        if (discarding_) {
            discarding_ = byte != 0xFF;
            return false;
        }
        packet_.bytes[packet_.byteCount++] = byte;
        if (byte == 0xFF) return complete_ = true;
        if (packet_.byteCount == VISCAPacket::capacity) {
            packet_.clear();
            discarding_ = true;
        }
        return false;
    }
    const VISCAPacket& packet() const { return packet_; }
    void clear() {
        packet_.clear();
        discarding_ = complete_ = false;
    }

private:
    VISCAPacket packet_;
    bool discarding_ = false;
    bool complete_ = false;
};
