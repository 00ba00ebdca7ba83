// Base of every HID device class of the library: owns one open device of the
// HID access layer with its report lengths.
#pragma once

#include "platform/HidAccess.h"

#include <cstdint>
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
    // At most two bounded reads; a read error closes the device. Bytes read or 0.
    int readReport(uint8_t *buffer, int length);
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
    hid_device *handle = nullptr;
    HidLibraryInit *hidLibrary = nullptr;
    unsigned inputReportLength = 0;
    unsigned outputReportLength = 0;
    std::string devicePath;

private:
    void openLayoutChecked(uint16_t vendorId, uint16_t productId, uint16_t usagePage, const ReportLayout &layout);
    void adopt(hid_device *device);
    void closeHandle();
};
