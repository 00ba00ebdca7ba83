// Base of every HID device class of the library: owns one open device of the
// HID access layer with its report lengths.
#pragma once

#include "platform/HidAccess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ReportLayoutEntry {
    uint8_t reportId = 0;
    HIDP_REPORT_TYPE reportType = HidP_Input;
};

// The reports a device must offer, in the order they are checked.
using ReportLayout = std::vector<ReportLayoutEntry>;

// Initialises the HID access layer once per process. Never destroyed.
class HidLibraryInit {
public:
    static HidLibraryInit *instance();

private:
    HidLibraryInit();
};

class HidDevice : public std::enable_shared_from_this<HidDevice> {
public:
    // First enumerated device (0: any id) that passes the layout check.
    HidDevice(uint16_t vendorId, uint16_t productId, const ReportLayout &layout);
    // As above, among entries of this usage page (0: any).
    HidDevice(uint16_t vendorId, uint16_t productId, uint16_t usagePage, const ReportLayout &layout);
    // First enumerated device with this usage page and usage (0: any).
    HidDevice(uint16_t vendorId, uint16_t productId, uint16_t usagePage, uint16_t usage);
    // Through hid_open_interface (-1: any interface).
    HidDevice(uint16_t vendorId, uint16_t productId, int32_t interfaceNumber);
    explicit HidDevice(const char *devicePath);
    virtual ~HidDevice();

    HidDevice(const HidDevice &) = delete;
    HidDevice &operator=(const HidDevice &) = delete;

    bool isOpen() const { return handle != nullptr; }
    // At most two bounded reads; a read error closes the device. The report
    // comes with its id in byte 0 (0 when the device numbers no reports) and
    // zeros after it up to `length`. Bytes of the report with the id, or 0.
    int readReport(uint8_t *buffer, int length);
    // Input loops take reports a share at a time: a device that keeps
    // reporting (a chatty device, a stuck button) would otherwise hold the
    // caller's one thread for as long as it reports.
    static constexpr int kMaxReportsPerRun = 32;
    // Reads reports into `buffer` as readReport does and hands each to
    // `handle` with its length (which may use the device, or close it), until
    // a read gives 0, the device closes or kMaxReportsPerRun were taken. The
    // rest stay queued on the device, in order, for the next call.
    void readReportRun(uint8_t *buffer, int length, const std::function<void(int)> &handle);
    // A failure saying the device has gone (ENODEV, EIO) closes the device.
    bool writeReport(const uint8_t *buffer, int length);
    int readFeatureReport(uint8_t *buffer, int length);
    int readFeatureReportSized(uint8_t *buffer, int sendLength, int receiveLength);

    // True when every entry of the layout names a report id that a button or
    // value capability of its report type carries. checkHandle is a device
    // opened through the access layer for the check.
    static bool checkReportLayout(hid_device *checkHandle, const ReportLayout &layout);
    static bool checkReportLayout(const HidDescriptorInfo &info, const ReportLayout &layout);

    unsigned inputLength() const { return inputReportLength; }
    unsigned outputLength() const { return outputReportLength; }
    const std::string &path() const { return devicePath; }

protected:
    // As readReport, but the report as hidapi delivers it: without the id byte
    // on a device that numbers no reports, nothing past its own size touched.
    int readReportAsDelivered(uint8_t *buffer, int length);

    hid_device *handle = nullptr;
    HidLibraryInit *hidLibrary = nullptr;
    unsigned inputReportLength = 0;
    unsigned outputReportLength = 0;
    std::string devicePath;

private:
    void openLayoutChecked(uint16_t vendorId, uint16_t productId, uint16_t usagePage, const ReportLayout &layout);
    void adopt(hid_device *device);
    void closeHandle();
    int readTwice(uint8_t *buffer, int length, int (*read)(hid_device *, unsigned char *, size_t));
};
