/*
 * Wraps one hidapi device handle for the device classes. Each constructor picks a device by
 * enumeration, interface or path and hands the opened handle to adopt, which records the input and
 * output report lengths and switches the handle to non-blocking reads. A read that reports an
 * error, or a write that fails with ENODEV or EIO, closes the handle. After that isOpen is false,
 * and reads give 0, writes false and feature reads -1 without touching the device. The
 * layout-checked constructors open each candidate once to test its report ids, then open it again
 * to keep it.
 */
#include "HidDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

HidLibraryInit::HidLibraryInit() { hidaccess::initLibrary(); }

HidLibraryInit *HidLibraryInit::instance() {
    // A function-local static: its first creation is safe against two threads,
    // and it has nothing to release at unload.
    static HidLibraryInit init;
    return &init;
}

HidDevice::HidDevice(uint16_t vendorId, uint16_t productId, const ReportLayout &layout) {
    // A usage page of 0 lets entries of any usage page through the layout check.
    openLayoutChecked(vendorId, productId, 0, layout);
}

HidDevice::HidDevice(uint16_t vendorId, uint16_t productId, uint16_t usagePage, const ReportLayout &layout) {
    openLayoutChecked(vendorId, productId, usagePage, layout);
}

HidDevice::HidDevice(uint16_t vendorId, uint16_t productId, uint16_t usagePage, uint16_t usage) {
    hidLibrary = HidLibraryInit::instance();
    hid_device_info *list = hidaccess::enumerate(vendorId, productId);
    for (hid_device_info *e = list; e; e = e->next) {
        // A zero usage page or usage matches any value, and entries without a path are passed over
        // because they are opened by path. The first match ends the search whether or not its open
        // succeeds, and devicePath is set either way.
        if ((usagePage && e->usage_page != usagePage) || (usage && e->usage != usage) || !e->path) continue;
        adopt(hidaccess::openPath(e->path));
        devicePath = e->path;
        break;
    }
    // The list is freed only after the entry's path has been copied into devicePath.
    hid_free_enumeration(list);
}

HidDevice::HidDevice(uint16_t vendorId, uint16_t productId, int32_t interfaceNumber) {
    hidLibrary = HidLibraryInit::instance();
    char *path = nullptr;
    // The call hands back the path it opened through `path`, allocated for the caller to release
    // with free. Nothing is copied when it comes back null.
    adopt(hid_open_interface(vendorId, productId, interfaceNumber, &path));
    if (path) {
        devicePath = path;
        std::free(path);
    }
}

HidDevice::HidDevice(const char *path) {
    if (!path) return;
    adopt(hidaccess::openPath(path));
    // Unlike the enumerating constructors, devicePath stays empty when the open fails.
    if (handle) devicePath = path;
}

HidDevice::~HidDevice() { closeHandle(); }

void HidDevice::openLayoutChecked(uint16_t vendorId, uint16_t productId, uint16_t usagePage,
                                  const ReportLayout &layout) {
    hidLibrary = HidLibraryInit::instance();
    hid_device_info *list = hidaccess::enumerate(vendorId, productId);
    for (hid_device_info *e = list; e; e = e->next) {
        if ((usagePage && e->usage_page != usagePage) || !e->path) continue;
        // The check handle only reads the descriptor. It is closed before the kept handle is
        // opened, so this code never holds the device twice.
        hid_device *check = hidaccess::openPath(e->path);
        if (!check) continue;
        bool passed = checkReportLayout(check, layout);
        hidaccess::close(check);
        if (!passed) continue;
        adopt(hidaccess::openPath(e->path));
        devicePath = e->path;
        break;
    }
    hid_free_enumeration(list);
}

// A null device leaves the handle null and the lengths as they were, which is 0 from construction.
// Non-blocking mode lets a read come back with 0 when nothing waits, and readTwice and
// readReportRun take that as the end of input.
void HidDevice::adopt(hid_device *device) {
    handle = device;
    if (!handle) return;
    inputReportLength = unsigned(hidaccess::inputReportLength(handle));
    outputReportLength = unsigned(hidaccess::outputReportLength(handle));
    hidaccess::setNonBlocking(handle, 1);
}

// The handle is nulled, so a second call does nothing. The destructor relies on this after a read
// or write has already closed the device.
void HidDevice::closeHandle() {
    if (!handle) return;
    hidaccess::close(handle);
    handle = nullptr;
}

int HidDevice::readReport(uint8_t *buffer, int length) {
    return readTwice(buffer, length, hidaccess::readInputReport);
}

void HidDevice::readReportRun(uint8_t *buffer, int length, const std::function<void(int)> &handle) {
    // The cap counts reports handed on, so at most 32 handler calls happen. A read of 0 or a
    // closed device ends the run sooner. If the handler closes the device, the next readReport
    // returns 0 and the run ends.
    for (int taken = 0; taken < kMaxReportsPerRun; ++taken) {
        int n = readReport(buffer, length);
        if (n <= 0) return;
        handle(n);
    }
}

int HidDevice::readReportAsDelivered(uint8_t *buffer, int length) {
    return readTwice(buffer, length, hid_read_bounded);
}

// A negative result closes the handle and is reported as 0, so callers see a lost device as no
// report and find the loss through isOpen. A 0 gets one more try for a report arriving between the
// reads. Reads of 0 then 5 return 5; 0 then 0 return 0.
int HidDevice::readTwice(uint8_t *buffer, int length, int (*read)(hid_device *, unsigned char *, size_t)) {
    if (!handle || !buffer || length <= 0) return 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int n = read(handle, buffer, size_t(length));
        if (n < 0) {
            closeHandle();
            return 0;
        }
        if (n > 0) return n;
    }
    return 0;
}

bool HidDevice::writeReport(const uint8_t *buffer, int length) {
    if (!handle || !buffer || length <= 0) return false;
    int error = 0;
    // error receives the errno of a failed write.
    if (hidaccess::write(handle, buffer, size_t(length), &error) > 0) return true;
    // hidraw fails a write with ENODEV once the device behind the handle has
    // gone (EIO when the transfer to it fails), and that handle never works
    // again, even when the device comes back on the same node. Close it as a
    // failed read would, so that its owner opens the device anew. Any other
    // failure leaves the device open.
    if (error == ENODEV || error == EIO) closeHandle();
    return false;
}

int HidDevice::readFeatureReport(uint8_t *buffer, int length) {
    // A failed feature read never closes the device. The hidapi result, -1 included, is returned
    // as it is.
    if (!handle || !buffer || length <= 0) return -1;
    return hid_get_feature_report(handle, buffer, size_t(length));
}

int HidDevice::readFeatureReportSized(uint8_t *buffer, int sendLength, int receiveLength) {
    if (!handle || !buffer || sendLength <= 0 || receiveLength <= 0) return -1;
    return hid_get_feature_report_sized(handle, buffer, size_t(sendLength), size_t(receiveLength));
}

bool HidDevice::checkReportLayout(hid_device *checkHandle, const ReportLayout &layout) {
    HidDescriptorInfo info;
    if (!checkHandle || !hidaccess::descriptorInfo(checkHandle, info)) return false;
    return checkReportLayout(info, layout);
}

// Entries whose report type lies past HidP_Feature are skipped rather than indexing past caps, and
// an empty layout passes. For example, layout {0x30, Feature} fails when no feature capability
// carries id 0x30, whatever the other types carry.
bool HidDevice::checkReportLayout(const HidDescriptorInfo &info, const ReportLayout &layout) {
    for (const ReportLayoutEntry &entry : layout) {
        if (entry.reportType > HidP_Feature) continue;
        const std::vector<HidCapability> &caps = info.caps[entry.reportType];
        if (std::none_of(caps.begin(), caps.end(),
                         [&entry](const HidCapability &cap) { return cap.reportId == entry.reportId; }))
            return false;
    }
    return true;
}
