// A device of the Condor's vendor (1DE7) whose HID interface 4 holds a
// one-byte state: a 6-bit value and a flag in bit 7, read with a query
// request and set with a set request, each answered by one input report.
// No lock, no thread.
#pragma once

#include "HidDevice.h"

#include <cstdint>
#include <vector>

constexpr uint16_t kPhnxVendorId = 0x1DE7;
constexpr int kPhnxInterface = 4;

class QZ_PhnxHid : public HidDevice {
public:
    // Opens the device and reads its state once.
    explicit QZ_PhnxHid(int32_t productId);

    // True when the device answered; the query then keeps the state it reported.
    bool queryState();
    bool sendState();

    // Query first; on failure the value or flag kept before.
    int32_t getValue();
    bool getFlag();
    // Sent as the low 8 bits of flag OR value: the value is not masked.
    bool setValue(int32_t newValue);
    bool setFlag(bool set);

private:
    bool request(uint8_t command, uint8_t argument, size_t needed);

    int32_t value = 0;
    int32_t flag = 0;
    std::vector<uint8_t> buffer;  // one output report long
};
