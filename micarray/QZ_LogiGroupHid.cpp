#include "QZ_LogiGroupHid.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kMuteReport = 0x09;
constexpr uint8_t kTelephonyOutputs[] = {0x09, 0x17, 0x18, 0x20};  // in the order the reset writes them
constexpr uint8_t kTelephonyInput = 0x08;
constexpr uint8_t kFeatureValueReport = 0x30;
constexpr uint8_t kStateReport = 0x31;
constexpr uint8_t kTextReport = 0x32;
// A text report is the id, the field byte and 8 UTF-16 units of 2 bytes each: 1 + 1 + 16 = 18.
constexpr size_t kTextReportLength = 18;
constexpr size_t kUnitsPerReport = 8;
// Set in the field byte of a text's last report only.
constexpr uint8_t kLastChunk = 0x80;

constexpr uint16_t kTelephonyPage = 0x0B;
constexpr uint16_t kUCDisplayPage = 0xFF99;
constexpr uint16_t kCameraPage = 0x0C;
constexpr uint16_t kCameraProduct = 0x0858;

}  // namespace

QZ_LogiGroupHid::QZ_LogiGroupHid(uint16_t productId, const ReportLayout &layout)
    : HidDevice(kLogiGroupVendorId, productId, layout) {}

QZ_LogiGroupHid::QZ_LogiGroupHid(uint16_t productId, uint16_t usagePage)
    : HidDevice(kLogiGroupVendorId, productId, usagePage, uint16_t(0)) {}

QZ_LogiGroupHid::QZ_LogiGroupHid(uint16_t productId, uint16_t usagePage, const ReportLayout &layout)
    : HidDevice(kLogiGroupVendorId, productId, usagePage, layout) {}

// Two-byte output report: the id and one value byte.
bool QZ_LogiGroupHid::writeShortReport(uint8_t reportId, uint8_t value) {
    const uint8_t report[2] = {reportId, value};
    return writeReport(report, sizeof report);
}

QZ_LogiGroupCameraHid::QZ_LogiGroupCameraHid() : QZ_LogiGroupHid(kCameraProduct, kCameraPage) {}

QZ_LogiGroupSpeakTelephonyHid::QZ_LogiGroupSpeakTelephonyHid() : QZ_LogiGroupHid(0, kTelephonyPage) {}

QZ_LogiGroupSpeakTelephonyHid::QZ_LogiGroupSpeakTelephonyHid(const ReportLayout &layout)
    : QZ_LogiGroupHid(0, kTelephonyPage, layout) {}

void QZ_LogiGroupSpeakTelephonyHid::resetOutputs() {
    for (uint8_t id : kTelephonyOutputs) writeShortReport(id, 0);
}

bool QZ_LogiGroupSpeakTelephonyHid::setMuteReport(uint8_t value) { return writeShortReport(kMuteReport, value); }

QZ_LogiGroupSpeakUCDisplayHid::QZ_LogiGroupSpeakUCDisplayHid() : QZ_LogiGroupHid(0, kUCDisplayPage) {}

QZ_LogiGroupSpeakUCDisplayHid::QZ_LogiGroupSpeakUCDisplayHid(const ReportLayout &layout)
    : QZ_LogiGroupHid(0, kUCDisplayPage, layout) {}

// Found by layout alone: product 0 and usage page 0 accept any entry that passes the check.
QZ_LogiGroupOpenCallDisplayHid::QZ_LogiGroupOpenCallDisplayHid(const ReportLayout &layout)
    : QZ_LogiGroupHid(0, layout) {}

void QZ_LogiGroupOpenCallDisplayHid::resetOutputs() {
    setDisplayState(1);
    // Each field gets an empty text, which goes out as a single space.
    for (uint8_t field : {5, 1, 2, 3, 4}) sendText(field, std::u16string());
}

// displayState records only a state the device accepted.
bool QZ_LogiGroupOpenCallDisplayHid::setDisplayState(uint8_t state) {
    if (!writeShortReport(kStateReport, state)) return false;
    displayState = state;
    return true;
}

bool QZ_LogiGroupOpenCallDisplayHid::sendText(uint8_t field, const std::u16string &text) {
    // An empty text is sent as one space plus the terminating unit.
    if (text.empty()) return sendUnits(field, u" ", 1);
    return sendUnits(field, text.data(), text.size());
}

bool QZ_LogiGroupOpenCallDisplayHid::sendText(uint8_t field, const char *text, size_t maxLength) {
    // The scan stops at a 0 byte or at maxLength, so text need not be terminated.
    if (!text || maxLength == 0) return false;
    size_t length = 0;
    while (length < maxLength && text[length] != 0) ++length;
    // Each byte is a unit of its own with a high byte of 0.
    std::u16string units(length, u'\0');
    for (size_t i = 0; i < length; ++i) units[i] = char16_t(static_cast<unsigned char>(text[i]));
    return sendUnits(field, units.data(), length);
}

bool QZ_LogiGroupOpenCallDisplayHid::sendUnits(uint8_t field, const char16_t *units, size_t count) {
    const size_t total = count + 1;  // the terminating 0 unit travels too
    uint8_t report[kTextReportLength];
    report[0] = kTextReport;
    // Ten units plus the terminator make 11. They go out as 8 units, then 3 units padded with
    // zeros, and only the second report carries the 0x80 flag.
    for (size_t k = 0; k < total; k += kUnitsPerReport) {
        size_t chunk = std::min(total - k, kUnitsPerReport);
        // Field numbers keep 7 bits so the last-chunk flag can use the high bit.
        report[1] = uint8_t(field & 0x7F);
        if (k + chunk >= total) report[1] |= kLastChunk;
        std::memset(report + 2, 0, sizeof report - 2);
        for (size_t i = 0; i < chunk; ++i) {
            // Positions past count carry the terminating 0 unit.
            char16_t unit = k + i < count ? units[k + i] : 0;
            // Each unit is written low byte first.
            report[2 + 2 * i] = uint8_t(unit & 0xFF);
            report[3 + 2 * i] = uint8_t(unit >> 8);
        }
        // A failed chunk ends the text, and chunks already sent stay sent.
        if (!writeReport(report, sizeof report)) return false;
    }
    return true;
}

bool QZ_LogiGroupOpenCallDisplayHid::readFeatureValue(uint16_t &value) {
    value = 0;
    uint8_t report[3] = {kFeatureValueReport, 0, 0};
    // A result under 3, including -1, leaves value at 0.
    if (readFeatureReport(report, sizeof report) < 3) return false;
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    value = uint16_t(report[1] | (report[2] << 8));
    return true;
}

QZ_LogiGroupHidFactory &QZ_LogiGroupHidFactory::instance() {
    static QZ_LogiGroupHidFactory factory;
    return factory;
}

const ReportLayout &QZ_LogiGroupHidFactory::telephonyLayout() {
    // The layout check needs each of these ids on its report type, checked in this order.
    static const ReportLayout layout = {
        {0x20, HidP_Output}, {0x09, HidP_Output}, {0x17, HidP_Output}, {0x18, HidP_Output}, {0x08, HidP_Input}};
    return layout;
}

const ReportLayout &QZ_LogiGroupHidFactory::callDisplayLayout() {
    static const ReportLayout layout = {{0x30, HidP_Feature}, {0x31, HidP_Output}, {0x32, HidP_Output}};
    return layout;
}

std::shared_ptr<QZ_LogiGroupSpeakTelephonyHid> QZ_LogiGroupHidFactory::createTelephony() {
    auto device = std::make_shared<QZ_LogiGroupSpeakTelephonyHid>(telephonyLayout());
    device->resetOutputs();
    return device;
}

std::shared_ptr<QZ_LogiGroupOpenCallDisplayHid> QZ_LogiGroupHidFactory::createCallDisplay() {
    auto device = std::make_shared<QZ_LogiGroupOpenCallDisplayHid>(callDisplayLayout());
    device->resetOutputs();
    return device;
}

std::shared_ptr<QZ_LogiGroupSpeakUCDisplayHid> QZ_LogiGroupHidFactory::createUCDisplay() {
    auto device = std::make_shared<QZ_LogiGroupSpeakUCDisplayHid>();
    device->resetOutputs();
    return device;
}

// The factory returns a device object even when no interface opened. Writes to a closed device
// fail, and the object is kept regardless.
QZ_LogiGroupPhone::QZ_LogiGroupPhone() {
    QZ_LogiGroupHidFactory &factory = QZ_LogiGroupHidFactory::instance();
    telephony = factory.createTelephony();
    telephony->resetOutputs();
    display = factory.createCallDisplay();
    display->resetOutputs();
}

QZ_LogiGroupPhone::~QZ_LogiGroupPhone() {
    telephony.reset();
    display.reset();
}

void QZ_LogiGroupPhone::setListener(const std::shared_ptr<HidDeviceListener> &newListener) {
    listener = newListener;
}

void QZ_LogiGroupPhone::pollInput() {
    if (!telephony) return;
    // The buffer has the telephony interface's input report length. On a closed device that length
    // is 0, and readReport returns 0 at once.
    std::vector<uint8_t> buffer(telephony->inputLength(), 0);
    telephony->readReportRun(buffer.data(), int(buffer.size()), [this, &buffer](int n) {
        // Only id 0x08 reports with at least one data byte are handled.
        if (n >= 2 && buffer[0] == kTelephonyInput) handleInput(buffer[1]);
    });
}

void QZ_LogiGroupPhone::handleInput(uint8_t bits) {
    // Held for the whole report, so the listener outlives every call of it.
    std::shared_ptr<HidDeviceListener> heard = listener.lock();
    auto tell = [&heard](int32_t code) {
        if (heard) heard->onDeviceEvent(code);
    };
    if (bits & 0x10) {
        // Bit 0x10 flips mute on each report that carries it: an unmuted phone reports Muted and a
        // muted one Unmuted.
        tell(muted ? HidDeviceListener::Unmuted : HidDeviceListener::Muted);
        muted = muted ? 0 : 1;
    }
    // A held button is told once, at its press.
    auto pressEdge = [&](uint8_t bit, uint8_t &pressed, int32_t code) {
        if ((bits & bit) && !pressed) tell(code);
        pressed = (bits & bit) ? 1 : 0;
    };
    pressEdge(0x20, flashPressed, HidDeviceListener::Flash);
    // bit7Pressed is updated before the hook step, so a hook release in the same report sees it.
    pressEdge(0x80, bit7Pressed, HidDeviceListener::GroupInputBit7);
    // Hook changes come only from reports with bit 0x02 set. Bit 0x01 then selects off-hook when
    // set and on-hook when clear.
    if (bits & 0x02) {
        if (bits & 0x01) {
            if (!offHook) tell(HidDeviceListener::HookSwitchOn);
            offHook = 1;
        } else {
            // A hook release while bit 0x80 is held is not told. With offHook set, bits 0x82 clear
            // offHook silently.
            if (offHook && !bit7Pressed) tell(HidDeviceListener::HookSwitchOff);
            offHook = 0;
        }
    }
}

bool QZ_LogiGroupPhone::setText(uint8_t field, std::u16string &kept, const std::u16string &text) {
    // The kept text changes only after the display accepted the new one.
    if (!display || !display->sendText(field, text)) return false;
    kept = text;
    return true;
}

bool QZ_LogiGroupPhone::setText(uint8_t field, std::u16string &kept, const std::string &text) {
    // The display gets the bytes up to the first 0, each widened unsigned, while kept stores every
    // byte. Byte 0xE9 is sent as 0x00E9 but kept as 0xFFE9.
    if (!display || !display->sendText(field, text.data(), text.size())) return false;
    // Widened as signed bytes, every byte of the string, also those after a 0.
    kept.assign(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) kept[i] = char16_t(int16_t(static_cast<signed char>(text[i])));
    return true;
}

bool QZ_LogiGroupPhone::setText1(const std::u16string &text) { return setText(1, text1, text); }
bool QZ_LogiGroupPhone::setText2(const std::u16string &text) { return setText(2, text2, text); }
bool QZ_LogiGroupPhone::setText3(const std::u16string &text) { return setText(3, text3, text); }
bool QZ_LogiGroupPhone::setText4(const std::u16string &text) { return setText(4, text4, text); }
bool QZ_LogiGroupPhone::setText5(const std::u16string &text) { return setText(5, text5, text); }
bool QZ_LogiGroupPhone::setText3(const std::string &text) { return setText(3, text3, text); }
bool QZ_LogiGroupPhone::setText4(const std::string &text) { return setText(4, text4, text); }
bool QZ_LogiGroupPhone::setText5(const std::string &text) { return setText(5, text5, text); }

// Any field outside 1 to 5 gets a shared empty string.
const std::u16string &QZ_LogiGroupPhone::getText(int field) const {
    static const std::u16string none;
    switch (field) {
    case 1: return text1;
    case 2: return text2;
    case 3: return text3;
    case 4: return text4;
    case 5: return text5;
    default: return none;
    }
}

bool QZ_LogiGroupPhone::sendKept(uint8_t field) { return display->sendText(field, getText(field)); }

bool QZ_LogiGroupPhone::state(uint8_t displayState) { return display->setDisplayState(displayState); }

bool QZ_LogiGroupPhone::showState1() {
    // Each step runs only if the one before it succeeded, and the flags change only when all of
    // them did. A failed step leaves the flags as they were, while earlier writes stay on the
    // display.
    if (!bothDevices() || !sendKept(1) || !sendKept(2) || !state(1)) return false;
    offHook = 0;
    inState4 = 0;
    return true;
}

bool QZ_LogiGroupPhone::clearAndShowState1() {
    // Fields 3 to 5 are sent empty, which also empties their kept texts, before fields 1 and 2 are
    // sent again.
    if (!bothDevices() || !setText3(u"") || !setText4(u"") || !setText5(u"") || !sendKept(1) || !sendKept(2) ||
        !state(1))
        return false;
    inState3 = 0;
    return true;
}

bool QZ_LogiGroupPhone::resetAll() {
    if (!bothDevices()) return false;
    // The reset writes go unchecked; only the clearing decides the result.
    telephony->resetOutputs();
    if (!clearAndShowState1()) return false;
    offHook = muted = inState3 = inState4 = inState5 = 0;
    return true;
}

bool QZ_LogiGroupPhone::showState3() {
    if (!bothDevices() || !sendKept(3) || !sendKept(4) || !state(3)) return false;
    inState3 = 1;
    return true;
}

bool QZ_LogiGroupPhone::showState4() {
    if (!bothDevices() || !sendKept(3) || !sendKept(4) || !state(4)) return false;
    inState4 = 1;
    offHook = 1;
    return true;
}

bool QZ_LogiGroupPhone::showState5() {
    if (!bothDevices() || !sendKept(3) || !sendKept(4) || !state(5)) return false;
    inState3 = inState4 = 0;
    inState5 = offHook = 1;
    return true;
}

bool QZ_LogiGroupPhone::state3To5() {
    if (!bothDevices() || !setText5(u"") || !state(5)) return false;
    inState3 = 0;
    inState5 = offHook = 1;
    return true;
}

bool QZ_LogiGroupPhone::state4To5() {
    if (!bothDevices() || !setText5(u"") || !state(5)) return false;
    inState4 = 0;
    inState5 = offHook = 1;
    return true;
}

bool QZ_LogiGroupPhone::refreshState5() {
    if (!display) return false;
    // Outside display state 5 nothing is sent and the call succeeds. In state 5 the display passes
    // through state 4 with texts 3 and 4, then returns to 5.
    if (display->getDisplayState() != 5) return true;
    return state(4) && sendKept(3) && sendKept(4) && state(5);
}

bool QZ_LogiGroupPhone::showState7() {
    // Mute is written off before state 7, and the call, hook and mute flags are all cleared.
    if (!bothDevices() || !telephony->setMuteReport(0) || !state(7)) return false;
    inState5 = offHook = muted = 0;
    return true;
}

bool QZ_LogiGroupPhone::showRefused() {
    // The refusal text is sent directly, so field 5's kept text stays unchanged.
    if (!bothDevices() || !display->sendText(5, std::u16string(u"Refused")) || !state(7)) return false;
    inState4 = offHook = 0;
    return true;
}

bool QZ_LogiGroupPhone::setMuted(uint8_t value) {
    if (!bothDevices() || !telephony->setMuteReport(value)) return false;
    // muted follows the written value, so the next 0x10 input in handleInput reports the change
    // from it.
    muted = value;
    return true;
}
