// Report objects that address a device's buttons and indicators by HID usage
// page and usage instead of by byte and bit. A report crosses the HID layer as
// the report id in byte 0 followed by `length` payload bytes; masks and
// payloads here are the payload only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class HidDevice;
class HidLibraryInit;

using ByteVector = std::vector<uint8_t>;

// Byte-wise operations; And and Or stop at the shorter input.
ByteVector maskAnd(const ByteVector &a, const ByteVector &b);
ByteVector maskOr(const ByteVector &a, const ByteVector &b);
ByteVector maskNot(const ByteVector &a);

// One usage a report carries: the payload bits that turning it on sets.
struct ReportItem {
    ReportItem(uint16_t usagePage, uint16_t usage, ByteVector mask)
        : usagePage(usagePage), usage(usage), mask(std::move(mask)) {}

    uint16_t usagePage;
    uint16_t usage;
    ByteVector mask;
};

class InputReport {
public:
    // The payload length is the device's input report length less the id byte.
    InputReport(const std::shared_ptr<HidDevice> &device, uint8_t reportId);
    InputReport(const InputReport &) = default;
    InputReport(InputReport &&other) noexcept;
    InputReport &operator=(const InputReport &) = default;
    InputReport &operator=(InputReport &&) = default;
    virtual ~InputReport() = default;

    bool hasUsage(uint16_t usagePage, uint16_t usage) const;
    // True when `received` (id byte first) is this report and carries the
    // usage; isSet then tells whether every bit of the usage is set in it.
    bool testUsage(const ByteVector &received, uint16_t usagePage, uint16_t usage, bool &isSet) const;

    void addItem(ReportItem item) { items.push_back(std::move(item)); }
    const std::vector<ReportItem> &reportItems() const { return items; }
    uint8_t id() const { return reportId; }
    uint32_t payloadLength() const { return length; }

private:
    std::vector<ReportItem> items;
    uint8_t reportId;
    HidLibraryInit *hidLibrary;
    uint32_t length;
};

class OutputReport {
public:
    // The payload length is the device's output report length less the id
    // byte; the payload starts as that many zero bytes.
    OutputReport(const std::shared_ptr<HidDevice> &device, uint8_t reportId);
    OutputReport(const OutputReport &) = default;
    OutputReport(OutputReport &&other) noexcept;
    OutputReport &operator=(const OutputReport &) = default;
    OutputReport &operator=(OutputReport &&) = default;
    virtual ~OutputReport() = default;

    bool hasUsage(uint16_t usagePage, uint16_t usage) const;
    // Sets or clears the usage's bits and writes the report. True without a
    // write when no item carries the usage; on a failed write the payload
    // keeps what the device last accepted.
    bool setUsage(uint16_t usagePage, uint16_t usage, bool on);
    // The same change to the payload without a write: it reaches the device
    // with the next write of this report.
    void stageUsage(uint16_t usagePage, uint16_t usage, bool on);
    // Writes an all-zero payload.
    void clearReport();
    // Writes the report id followed by `bytes`.
    bool sendPayload(const ByteVector &bytes);

    void addItem(ReportItem item) { items.push_back(std::move(item)); }
    const std::vector<ReportItem> &reportItems() const { return items; }
    const ByteVector &currentPayload() const { return payload; }
    uint8_t id() const { return reportId; }
    uint32_t payloadLength() const { return length; }
    std::shared_ptr<HidDevice> targetDevice() const { return device.lock(); }

private:
    // Steps shared by setUsage and stageUsage: the payload with the usage's
    // items applied, and whether any item matched.
    bool applyUsage(uint16_t usagePage, uint16_t usage, bool on, ByteVector &result);

    std::weak_ptr<HidDevice> device;
    std::vector<ReportItem> items;
    ByteVector payload;
    uint8_t reportId;
    uint32_t length;
    HidLibraryInit *hidLibrary;
};
