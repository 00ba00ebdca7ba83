// The HID interfaces of a Logitech Group conference system (vendor 046D):
// camera, telephony interface and displays, the factory that creates them,
// and the controller that drives the telephony interface together with the
// call display. No class here takes a lock or starts a thread: a controller
// and its devices are used from one thread at a time.
#pragma once

#include "HidDevice.h"
#include "HidDeviceListener.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr uint16_t kLogiGroupVendorId = 0x046D;

class QZ_LogiGroupHid : public HidDevice {
public:
    QZ_LogiGroupHid(uint16_t productId, const ReportLayout &layout);
    // Any usage on the page.
    QZ_LogiGroupHid(uint16_t productId, uint16_t usagePage);
    QZ_LogiGroupHid(uint16_t productId, uint16_t usagePage, const ReportLayout &layout);
    ~QZ_LogiGroupHid() override = default;

    // Puts the device's outputs into their idle state; failures are ignored.
    virtual void resetOutputs() {}

    // Writes the two-byte report (id, value); true when written.
    bool writeShortReport(uint8_t reportId, uint8_t value);
};

class QZ_LogiGroupCameraHid : public QZ_LogiGroupHid {
public:
    QZ_LogiGroupCameraHid();
};

class QZ_LogiGroupSpeakTelephonyHid : public QZ_LogiGroupHid {
public:
    QZ_LogiGroupSpeakTelephonyHid();
    explicit QZ_LogiGroupSpeakTelephonyHid(const ReportLayout &layout);

    // Writes 0 to the output reports 09, 17, 18 and 20, in this order.
    void resetOutputs() override;
    bool setMuteReport(uint8_t value);
};

class QZ_LogiGroupSpeakUCDisplayHid : public QZ_LogiGroupHid {
public:
    QZ_LogiGroupSpeakUCDisplayHid();
    explicit QZ_LogiGroupSpeakUCDisplayHid(const ReportLayout &layout);
};

class QZ_LogiGroupOpenCallDisplayHid : public QZ_LogiGroupHid {
public:
    explicit QZ_LogiGroupOpenCallDisplayHid(const ReportLayout &layout);

    // State 1 and five blank fields.
    void resetOutputs() override;

    // Report 31; the kept state changes only when it was written.
    bool setDisplayState(uint8_t state);
    uint8_t getDisplayState() const { return displayState; }

    // Sends a text to field 1 to 5 in reports 32 of eight UTF-16 units each,
    // the text's terminating 0 unit included; bit 7 of the field byte marks
    // the last report. An empty text is sent as one space.
    bool sendText(uint8_t field, const std::u16string &text);
    // The same for the bytes before the first 0 (at most maxLength), each a
    // unit of its own; an empty text is sent as it is. False for a null text
    // or a maxLength of 0.
    bool sendText(uint8_t field, const char *text, size_t maxLength);

    // Feature report 30: byte 1 plus byte 2 times 256. The value is 0 when
    // the read fails.
    bool readFeatureValue(uint16_t &value);

private:
    bool sendUnits(uint8_t field, const char16_t *units, size_t count);

    uint8_t displayState = 1;
};

// Creates the devices as shared objects and resets their outputs. A device
// object comes back also when no device matched; it is then not open.
class QZ_LogiGroupHidFactory {
public:
    static QZ_LogiGroupHidFactory &instance();

    std::shared_ptr<QZ_LogiGroupSpeakTelephonyHid> createTelephony();
    std::shared_ptr<QZ_LogiGroupOpenCallDisplayHid> createCallDisplay();
    std::shared_ptr<QZ_LogiGroupSpeakUCDisplayHid> createUCDisplay();

    // The reports each device must offer.
    static const ReportLayout &telephonyLayout();
    static const ReportLayout &callDisplayLayout();

private:
    QZ_LogiGroupHidFactory() = default;
};

// Drives the telephony interface (hook, mute, flash) and the call display
// (numbered states, five text fields). pollInput turns the telephony input
// report into listener events; the client decides when to run it.
class QZ_LogiGroupPhone {
public:
    QZ_LogiGroupPhone();
    ~QZ_LogiGroupPhone();

    QZ_LogiGroupPhone(const QZ_LogiGroupPhone &) = delete;
    QZ_LogiGroupPhone &operator=(const QZ_LogiGroupPhone &) = delete;

    // Kept as a weak reference: a listener that is gone hears nothing.
    void setListener(const std::shared_ptr<HidDeviceListener> &newListener);

    // Reads telephony input reports until none comes within two reads, at
    // most HidDevice::kMaxReportsPerRun of them: while the system keeps
    // reporting, each call returns after its share and the rest wait, in
    // order, for the next call, which carries on with the same flags.
    void pollInput();

    // Each sends its text to the display and keeps it only when sent.
    bool setText1(const std::u16string &text);
    bool setText2(const std::u16string &text);
    bool setText3(const std::u16string &text);
    bool setText4(const std::u16string &text);
    bool setText5(const std::u16string &text);
    // 8-bit texts: every byte of the string is kept, widened as a signed
    // 8-bit value (0xE9 is kept as the unit 0xFFE9). False for an empty string.
    bool setText3(const std::string &text);
    bool setText4(const std::string &text);
    bool setText5(const std::string &text);

    bool showState1();
    bool clearAndShowState1();
    bool resetAll();
    bool showState3();
    bool showState4();
    bool showState5();
    bool state3To5();
    bool state4To5();
    bool refreshState5();
    bool showState7();
    bool showRefused();
    bool setMuted(uint8_t value);

    const std::shared_ptr<QZ_LogiGroupSpeakTelephonyHid> &getTelephony() const { return telephony; }
    const std::shared_ptr<QZ_LogiGroupOpenCallDisplayHid> &getDisplay() const { return display; }
    // The text kept for field 1 to 5 (empty for any other number).
    const std::u16string &getText(int field) const;
    uint8_t getOffHook() const { return offHook; }
    uint8_t getFlashPressed() const { return flashPressed; }
    uint8_t getBit7Pressed() const { return bit7Pressed; }
    uint8_t getMuted() const { return muted; }
    uint8_t getInState3() const { return inState3; }
    uint8_t getInState4() const { return inState4; }
    uint8_t getInState5() const { return inState5; }

private:
    bool bothDevices() const { return telephony && display; }
    bool setText(uint8_t field, std::u16string &kept, const std::u16string &text);
    bool setText(uint8_t field, std::u16string &kept, const std::string &text);
    bool sendKept(uint8_t field);
    bool state(uint8_t displayState);
    void handleInput(uint8_t bits);

    std::shared_ptr<QZ_LogiGroupSpeakTelephonyHid> telephony;
    std::shared_ptr<QZ_LogiGroupOpenCallDisplayHid> display;
    std::u16string text1, text2, text3, text4, text5;
    uint8_t offHook = 0;
    uint8_t flashPressed = 0;
    uint8_t bit7Pressed = 0;
    uint8_t muted = 0;
    uint8_t inState3 = 0, inState4 = 0, inState5 = 0;
    std::weak_ptr<HidDeviceListener> listener;
};
