// What the conference-device classes (headsets, conference systems,
// speakerphones) report to their client.
#pragma once

#include <cstdint>

class HidDeviceListener {
public:
    // Event codes passed to onDeviceEvent.
    enum : int32_t {
        HookSwitchOn = 0,
        Flash = 1,
        HookSwitchOff = 2,
        GroupInputBit7 = 3,  // input bit 7 of a Logitech Group telephony report
        Muted = 4,
        Unmuted = 5,
    };

    virtual ~HidDeviceListener() = default;
    // Runs on the thread that processes the device's input.
    virtual void onDeviceEvent(int32_t code) = 0;
};
