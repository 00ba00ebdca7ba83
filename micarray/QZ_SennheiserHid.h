// Telephony headsets (vendor 1395): a telephony interface whose indicators
// (Ring, Off-Hook, Mute) follow the call state and whose buttons (Hook
// Switch, Flash, Phone Mute) become listener events, and a consumer-control
// interface. Reports, bytes and bits are not known in advance: they come from
// the device's button capabilities and are addressed by usage page and usage.
#pragma once

#include "HidDevice.h"
#include "HidDeviceListener.h"
#include "HidReports.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint16_t kSennheiserVendorId = 0x1395;

namespace hidusage {
constexpr uint16_t kLedPage = 0x08;
constexpr uint16_t kLedMute = 0x09;
constexpr uint16_t kLedOffHook = 0x17;
constexpr uint16_t kLedRing = 0x18;
constexpr uint16_t kLedMicrophone = 0x21;
constexpr uint16_t kLedOnLine = 0x2A;
constexpr uint16_t kTelephonyPage = 0x0B;
constexpr uint16_t kHookSwitch = 0x20;
constexpr uint16_t kFlash = 0x21;
constexpr uint16_t kPhoneMute = 0x2F;
constexpr uint16_t kConsumerPage = 0x0C;
constexpr uint16_t kVolumeIncrement = 0xE9;
constexpr uint16_t kVolumeDecrement = 0xEA;
}  // namespace hidusage

class QZ_SennheiserHid : public HidDevice {
public:
    // Opens the first vendor-1395 interface with this usage page and usage (0: any).
    QZ_SennheiserHid(uint16_t usagePage, uint16_t usage);
    // Switches every indicator off (all output reports written as zeros)
    // before the handle closes; a device that is not open writes nothing.
    ~QZ_SennheiserHid() override;

    // Fills the report vectors from the button capabilities; false when the
    // device is not open or its report descriptor cannot be read or parsed.
    // Only appends: a second call adds every item again. The device must be
    // held by a shared pointer.
    virtual bool buildReports();
    // Writes every output report as zeros; failures are ignored.
    virtual void resetOutputs();

    bool hasInputUsage(uint16_t usagePage, uint16_t usage) const;
    bool hasOutputUsage(uint16_t usagePage, uint16_t usage) const;
    // The first input report that recognises `received` answers.
    bool testInputUsage(const ByteVector &received, uint16_t usagePage, uint16_t usage, bool &isSet) const;
    // Writes through the first output report carrying the usage whose write
    // succeeds; false when none does or none carries it.
    bool setOutputUsage(uint16_t usagePage, uint16_t usage, bool on);
    // Changes every output report carrying the usage without writing.
    void stageOutputUsage(uint16_t usagePage, uint16_t usage, bool on);

    const std::vector<OutputReport> &outputs() const { return outputReports; }
    const std::vector<InputReport> &inputs() const { return inputReports; }

private:
    std::vector<OutputReport> outputReports;
    std::vector<InputReport> inputReports;
};

class QZ_SennheiserTelephonyHid : public QZ_SennheiserHid {
public:
    QZ_SennheiserTelephonyHid();
    ~QZ_SennheiserTelephonyHid() override = default;
};

class QZ_SennheiserConsumerHid : public QZ_SennheiserHid {
public:
    QZ_SennheiserConsumerHid();
    ~QZ_SennheiserConsumerHid() override = default;
};

class QZ_SennheiserHidFactory {
public:
    static QZ_SennheiserHidFactory &instance();

    // An open interface carrying every usage the controller needs, with all
    // outputs switched off; empty when there is none.
    std::shared_ptr<QZ_SennheiserTelephonyHid> createTelephony();
    std::shared_ptr<QZ_SennheiserConsumerHid> createConsumer();

    QZ_SennheiserHidFactory(const QZ_SennheiserHidFactory &) = delete;
    QZ_SennheiserHidFactory &operator=(const QZ_SennheiserHidFactory &) = delete;

private:
    QZ_SennheiserHidFactory() = default;
};

// Drives a headset's indicators by call state and reports its buttons to a
// listener. Used from one thread at a time; pollInput runs only when called.
class QZ_SennheiserPhone {
public:
    QZ_SennheiserPhone();
    ~QZ_SennheiserPhone();

    QZ_SennheiserPhone(const QZ_SennheiserPhone &) = delete;
    QZ_SennheiserPhone &operator=(const QZ_SennheiserPhone &) = delete;

    // Kept as a weak reference: an expired listener is skipped.
    void setListener(const std::shared_ptr<HidDeviceListener> &newListener);
    // Handles the reports the telephony interface sends until none comes
    // within a read (about 200 ms) or the read fails, at most
    // HidDevice::kMaxReportsPerRun of them: while the headset keeps
    // reporting, each call returns after its share and the rest wait, in
    // order, for the next call, which carries on with the same flags.
    void pollInput();

    // Each false when there is no telephony interface or a write failed; the
    // flags change only when every write succeeded.
    bool indicateRinging();
    bool indicateRingingStopped();
    bool indicateOutgoing();
    bool indicateConnected();
    bool indicateAnswered();
    bool indicateActive();
    bool setMuted(bool on);
    bool resetAll();

    bool isOffHook() const { return offHook != 0; }
    bool isMuted() const { return muted != 0; }
    bool isMuteByHost() const { return muteByHost != 0; }
    bool isRinging() const { return ringing != 0; }
    bool isOutgoing() const { return outgoing != 0; }
    bool isConnected() const { return connected != 0; }

    const std::shared_ptr<QZ_SennheiserTelephonyHid> &telephonyDevice() const { return telephony; }
    const std::shared_ptr<QZ_SennheiserConsumerHid> &consumerDevice() const { return consumer; }

private:
    struct IndicatorWrite {
        uint16_t usage;
        bool on;
    };
    // Writes the LED usages in order; the first failure ends the walk.
    bool writeIndicators(std::initializer_list<IndicatorWrite> writes);
    void handleReport(const ByteVector &report, HidDeviceListener *target);

    std::shared_ptr<QZ_SennheiserTelephonyHid> telephony;
    std::shared_ptr<QZ_SennheiserConsumerHid> consumer;
    uint8_t offHook = 0;
    uint8_t muted = 0;
    uint8_t muteByHost = 0;
    uint8_t ringing = 0;
    uint8_t outgoing = 0;
    uint8_t connected = 0;
    std::weak_ptr<HidDeviceListener> listener;
};
