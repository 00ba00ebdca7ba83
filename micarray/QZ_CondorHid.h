// The Condor microphone array: a HID device (1DE7:0053, interface 4) that
// answers a request report with an echo of it and the talker's sector.
#pragma once

#include "HidDevice.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

constexpr uint16_t kCondorVendorId = 0x1DE7;
constexpr uint16_t kCondorProductId = 0x0053;
constexpr int kCondorInterface = 4;

// Device path to product string, in ascending byte order of the path.
using CondorArrayMap = std::map<std::string, std::u16string>;

// Fills the map with the attached arrays' interface 4. A product string the
// HID layer cannot read is stored as the empty string.
void enumerateCondorArrays(CondorArrayMap &arrays);

class QZ_CondorHid : public HidDevice {
public:
    explicit QZ_CondorHid(const std::string &devicePath);
    ~QZ_CondorHid() override = default;

    // True when the reply held the echo; the sector number is then the byte
    // after the echo plus one (0 otherwise). `reply` receives the bytes read.
    // `before` is waited with the array's pause before the request, in one
    // sleep under the request lock: the tracking worker hands over its own
    // wait so that a cycle wakes it once.
    bool queryTalkerSector(int &sectorNumber, std::vector<uint8_t> &reply,
                           std::chrono::milliseconds before = std::chrono::milliseconds(0));
    // 1 when the byte after the echo of the F0 0D request is 1, 0 for any other
    // byte, -1 without an answer.
    int queryFlag0D(std::vector<uint8_t> &reply);
    // The talker's angle in degrees; true when it is not 0.
    bool queryTalkerAngle(int &angle);

    static int sectorToAngle(unsigned sectorNumber);

private:
    // One request and its reply under the request lock. Returns the position
    // of the byte after the echo in `reply`, or -1.
    int exchange(const uint8_t (&request)[8], const uint8_t (&echo)[6], std::vector<uint8_t> &reply,
                 std::chrono::milliseconds before = std::chrono::milliseconds(0));

    std::mutex requestLock;
};
