/*
 * Keeps the speakerphone's state byte in step with its telephony reports. processInput turns
 * reports into listener events and, when the state changes, writes a 3-byte state report back.
 * setState writes a state of the caller's choosing. The same `report` array serves as both read
 * and write buffer.
 */
#include "QZ_JabraSpeak410Hid.h"

namespace {
constexpr uint8_t kStateReport = 0x03;
constexpr uint16_t kTelephonyPage = 0x0B;
}  // namespace

// Opens the first telephony-page interface on any product id of the vendor.
QZ_JabraSpeak410Hid::QZ_JabraSpeak410Hid() : HidDevice(kJabraVendorId, 0, kTelephonyPage, uint16_t(0)) {
    if (isOpen()) writeReport(report, sizeof report);
    processInput();
}

QZ_JabraSpeak410Hid::~QZ_JabraSpeak410Hid() {
    if (!isOpen()) return;
    const uint8_t idle[3] = {kStateReport, 0x00, 0x00};
    writeReport(idle, sizeof idle);
}

void QZ_JabraSpeak410Hid::writeState(uint8_t value) {
    report[0] = kStateReport;
    report[1] = value;
    report[2] = 0;
    if (isOpen()) writeReport(report, sizeof report);
}

void QZ_JabraSpeak410Hid::setState(uint8_t newState) {
    state = newState;
    writeState(newState ? 1 : 0);
}

void QZ_JabraSpeak410Hid::processInput() {
    readReportRun(report, sizeof report, [this](int) {
        // Reports of any id count; only byte 1 matters.
        if (report[1] == 1) {
            if (listener) listener->onDeviceEvent(HidDeviceListener::HookSwitchOn);
            if (state == 0) writeState(1);
            state = 1;
        } else if (report[1] == 0) {
            if (listener) listener->onDeviceEvent(HidDeviceListener::Flash);
            if (state != 0) writeState(0);
            state = 0;
        }
    });
}
