/*
 * Builds one list of items per report id from the device's button capabilities and then addresses
 * bits only by usage page and usage. The factory opens an interface, builds its reports, refuses
 * it unless every required usage is present, and zeroes its outputs. The phone changes its flags
 * only after all of its LED writes succeed. pollInput reads reports in runs, and handleReport
 * turns Phone Mute, Hook Switch and Flash into listener events while staging, not writing, the
 * matching LEDs.
 */
#include "QZ_SennheiserHid.h"

#include "platform/HidButtonData.h"

using namespace hidusage;

namespace {

// Appends one item per button capability to the report of its id, creating
// the report at the first capability of that id.
template <class Report>
void addButtonItems(const HidDescriptorInfo &info, HIDP_REPORT_TYPE type, const std::shared_ptr<HidDevice> &device,
                    std::vector<Report> &reports) {
    for (const HidCapability &cap : info.caps[type]) {
        if (!cap.isButton) continue;
        // A call here gives each id at most one report, so the search direction only changes how
        // soon a match is found.
        auto report = reports.rbegin();
        while (report != reports.rend() && report->id() != cap.reportId) ++report;
        Report *target;
        if (report == reports.rend()) {
            reports.emplace_back(device, cap.reportId);
            // The pointer is taken after emplace_back, because a growing vector may move its
            // elements and would invalidate any earlier pointer.
            target = &reports.back();
        } else {
            target = &*report;
        }
        target->addItem(ReportItem(cap.usagePage, cap.usage, buttonMask(info, cap)));
    }
}

}  // namespace

QZ_SennheiserHid::QZ_SennheiserHid(uint16_t usagePage, uint16_t usage)
    : HidDevice(kSennheiserVendorId, 0, usagePage, usage) {}

QZ_SennheiserHid::~QZ_SennheiserHid() {
    // Through the handle itself: the reports reach the device through a weak
    // reference, which no longer resolves while the device is being destroyed.
    if (isOpen()) {
        for (const OutputReport &report : outputReports) {
            // The report id comes first, followed by payloadLength zero bytes. Example: id 2 with
            // a 3-byte payload writes {2, 0, 0, 0}.
            ByteVector zeros(size_t(report.payloadLength()) + 1, 0);
            zeros[0] = report.id();
            writeReport(zeros.data(), int(zeros.size()));
        }
    }
    outputReports.clear();
    inputReports.clear();
}

bool QZ_SennheiserHid::buildReports() {
    if (!isOpen()) return false;
    // Reports keep a reference to their device, so the device must be shared;
    // an object on the stack or inside another builds nothing.
    std::shared_ptr<HidDevice> self = weak_from_this().lock();
    if (!self) return false;
    HidDescriptorInfo info;
    if (!hidaccess::descriptorInfo(handle, info)) return false;
    addButtonItems(info, HidP_Output, self, outputReports);
    addButtonItems(info, HidP_Input, self, inputReports);
    return true;
}

void QZ_SennheiserHid::resetOutputs() {
    for (OutputReport &report : outputReports) report.clearReport();
}

bool QZ_SennheiserHid::hasInputUsage(uint16_t usagePage, uint16_t usage) const {
    for (const InputReport &report : inputReports)
        if (report.hasUsage(usagePage, usage)) return true;
    return false;
}

bool QZ_SennheiserHid::hasOutputUsage(uint16_t usagePage, uint16_t usage) const {
    for (const OutputReport &report : outputReports)
        if (report.hasUsage(usagePage, usage)) return true;
    return false;
}

bool QZ_SennheiserHid::testInputUsage(const ByteVector &received, uint16_t usagePage, uint16_t usage,
                                      bool &isSet) const {
    isSet = false;
    for (const InputReport &report : inputReports)
        if (report.testUsage(received, usagePage, usage, isSet)) return true;
    // Cleared again so that a report which set isSet without recognising the bytes leaves no stale
    // true.
    isSet = false;
    return false;
}

bool QZ_SennheiserHid::setOutputUsage(uint16_t usagePage, uint16_t usage, bool on) {
    for (OutputReport &report : outputReports)
        if (report.hasUsage(usagePage, usage) && report.setUsage(usagePage, usage, on)) return true;
    return false;
}

void QZ_SennheiserHid::stageOutputUsage(uint16_t usagePage, uint16_t usage, bool on) {
    // Unlike setOutputUsage, every carrier is changed, not only the first one.
    for (OutputReport &report : outputReports)
        if (report.hasUsage(usagePage, usage)) report.stageUsage(usagePage, usage, on);
}

QZ_SennheiserTelephonyHid::QZ_SennheiserTelephonyHid() : QZ_SennheiserHid(kTelephonyPage, 0) {}

QZ_SennheiserConsumerHid::QZ_SennheiserConsumerHid() : QZ_SennheiserHid(kConsumerPage, 0) {}

QZ_SennheiserHidFactory &QZ_SennheiserHidFactory::instance() {
    static QZ_SennheiserHidFactory factory;
    return factory;
}

std::shared_ptr<QZ_SennheiserTelephonyHid> QZ_SennheiserHidFactory::createTelephony() {
    // Made with make_shared so that buildReports can lock a shared reference. A failed build or a
    // missing usage drops the only reference.
    auto device = std::make_shared<QZ_SennheiserTelephonyHid>();
    if (!device->buildReports()) return nullptr;
    // On-Line and Microphone are driven by nothing here, but a headset that
    // lacks them is not the telephony interface this family knows.
    if (!device->hasOutputUsage(kLedPage, kLedMute) || !device->hasOutputUsage(kLedPage, kLedOffHook) ||
        !device->hasOutputUsage(kLedPage, kLedOnLine) || !device->hasOutputUsage(kLedPage, kLedRing) ||
        !device->hasOutputUsage(kLedPage, kLedMicrophone) || !device->hasInputUsage(kTelephonyPage, kPhoneMute) ||
        !device->hasInputUsage(kTelephonyPage, kHookSwitch))
        return nullptr;
    device->resetOutputs();
    return device;
}

std::shared_ptr<QZ_SennheiserConsumerHid> QZ_SennheiserHidFactory::createConsumer() {
    auto device = std::make_shared<QZ_SennheiserConsumerHid>();
    if (!device->buildReports()) return nullptr;
    if (!device->hasInputUsage(kConsumerPage, kVolumeIncrement) ||
        !device->hasInputUsage(kConsumerPage, kVolumeDecrement))
        return nullptr;
    device->resetOutputs();
    return device;
}

QZ_SennheiserPhone::QZ_SennheiserPhone() {
    QZ_SennheiserHidFactory &factory = QZ_SennheiserHidFactory::instance();
    telephony = factory.createTelephony();
    if (telephony) telephony->resetOutputs();
    consumer = factory.createConsumer();
    if (consumer) consumer->resetOutputs();
}

QZ_SennheiserPhone::~QZ_SennheiserPhone() {
    // Telephony is released before consumer. Where these are the last references, the telephony
    // outputs are zeroed first.
    telephony.reset();
    consumer.reset();
}

void QZ_SennheiserPhone::setListener(const std::shared_ptr<HidDeviceListener> &newListener) {
    listener = newListener;
}

bool QZ_SennheiserPhone::writeIndicators(std::initializer_list<IndicatorWrite> writes) {
    if (!telephony) return false;
    for (const IndicatorWrite &w : writes)
        if (!telephony->setOutputUsage(kLedPage, w.usage, w.on)) return false;
    return true;
}

bool QZ_SennheiserPhone::indicateRinging() {
    if (!writeIndicators({{kLedRing, true}})) return false;
    ringing = 1;
    return true;
}

bool QZ_SennheiserPhone::indicateRingingStopped() {
    // Writes that succeeded stay on the device even when a later one fails. Example: Ring switches
    // off, the Off-Hook write fails, and ringing stays 1.
    if (!writeIndicators({{kLedRing, false}, {kLedOffHook, false}})) return false;
    ringing = 0;
    return true;
}

bool QZ_SennheiserPhone::indicateOutgoing() {
    if (!writeIndicators({{kLedRing, false}, {kLedOffHook, true}})) return false;
    outgoing = 1;
    offHook = 1;
    return true;
}

bool QZ_SennheiserPhone::indicateConnected() {
    if (!writeIndicators({{kLedRing, false}, {kLedOffHook, true}})) return false;
    outgoing = 0;
    connected = 1;
    offHook = 1;
    return true;
}

bool QZ_SennheiserPhone::indicateAnswered() {
    if (!writeIndicators({{kLedRing, false}, {kLedOffHook, true}})) return false;
    ringing = 0;
    connected = 1;
    offHook = 1;
    return true;
}

bool QZ_SennheiserPhone::indicateActive() {
    if (!writeIndicators({{kLedRing, false}, {kLedOffHook, true}})) return false;
    outgoing = 0;
    connected = 1;
    ringing = 0;
    offHook = 1;
    return true;
}

bool QZ_SennheiserPhone::setMuted(bool on) {
    if (!writeIndicators({{kLedMute, on}})) return false;
    muted = on ? 1 : 0;
    // While muteByHost is 1, a Phone Mute press neither stages the Mute LED nor changes muted.
    muteByHost = on ? 1 : 0;
    return true;
}

bool QZ_SennheiserPhone::resetAll() {
    if (!telephony) return false;
    // resetOutputs ignores write failures, so this returns true once an interface exists.
    telephony->resetOutputs();
    offHook = muted = muteByHost = ringing = outgoing = connected = 0;
    return true;
}

void QZ_SennheiserPhone::pollInput() {
    if (!telephony) return;
    ByteVector buffer(telephony->inputLength(), 0);
    telephony->readReportRun(buffer.data(), int(buffer.size()), [this, &buffer](int n) {
        // Reports shorter than two bytes are skipped without being passed on.
        if (n < 2) return;
        // Held for the whole report, so the listener outlives every call it gets.
        std::shared_ptr<HidDeviceListener> target = listener.lock();
        handleReport(buffer, target.get());
    });
}

void QZ_SennheiserPhone::handleReport(const ByteVector &report, HidDeviceListener *target) {
    auto send = [target](int32_t code) {
        if (target) target->onDeviceEvent(code);
    };
    bool isSet = false;
    if (telephony->testInputUsage(report, kTelephonyPage, kPhoneMute, isSet) && isSet) {
        // The event toggles against the kept muted flag. Example: muted 0 and a host mute off
        // sends Muted, stages the LED on and sets muted to 1. With a host mute (muted 1,
        // muteByHost 1), every press sends Unmuted and muted stays 1.
        bool nowMuted = muted == 0;
        send(nowMuted ? HidDeviceListener::Muted : HidDeviceListener::Unmuted);
        if (muteByHost != 1) {
            telephony->stageOutputUsage(kLedPage, kLedMute, nowMuted);
            muted = nowMuted ? 1 : 0;
        }
    }
    if (telephony->testInputUsage(report, kTelephonyPage, kHookSwitch, isSet)) {
        if (isSet) {
            if (offHook == 0) send(HidDeviceListener::HookSwitchOn);
            offHook = 1;
        } else {
            // Events are sent only on a change of state, except that while ringing is 1 every
            // recognised report with the bit clear sends HookSwitchOff again.
            if (offHook == 1 || ringing == 1) send(HidDeviceListener::HookSwitchOff);
            offHook = 0;
        }
        telephony->stageOutputUsage(kLedPage, kLedOffHook, isSet);
    }
    if (telephony->testInputUsage(report, kTelephonyPage, kFlash, isSet) && isSet) {
        // A Flash press from on-hook is reported, and it takes the device off-hook as a hook press
        // would.
        if (offHook == 0) send(HidDeviceListener::Flash);
        offHook = 1;
        telephony->stageOutputUsage(kLedPage, kLedOffHook, true);
    }
}
