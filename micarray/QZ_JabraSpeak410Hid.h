// The telephony interface of a Jabra Speak 410 speakerphone (vendor 0B0E,
// usage page 0B): a one-byte state the class sets and the device reports,
// echoed back to the device when it changes. No lock, no thread.
#pragma once

#include "HidDevice.h"
#include "HidDeviceListener.h"

#include <cstdint>

constexpr uint16_t kJabraVendorId = 0x0B0E;

class QZ_JabraSpeak410Hid : public HidDevice {
public:
    // Opens the device, sends state 0 and takes the input already waiting
    // (one processInput: a device that keeps sending cannot hold it).
    QZ_JabraSpeak410Hid();
    // Sends state 0 to an open device.
    ~QZ_JabraSpeak410Hid() override;

    // Reads input reports until none comes within two reads, or the device
    // closes; at most kMaxReportsPerRun of them in one call (HidDevice): while
    // the device keeps sending, the rest wait, in order, for the next call. A
    // report with byte 1 = 1 is heard as event 0, one with byte 1 = 0 as
    // event 1; the device gets the new state when it changed.
    void processInput();

    // Any byte but 0 is sent as 1; `state` keeps the byte itself.
    void setState(uint8_t newState);
    uint8_t getState() const { return state; }

    // Not owned: the client keeps it alive while it is set (null: none).
    void setListener(HidDeviceListener *newListener) { listener = newListener; }

private:
    void writeState(uint8_t value);

    uint8_t report[3] = {0x03, 0x00, 0x00};
    uint8_t state = 0;
    HidDeviceListener *listener = nullptr;
};
