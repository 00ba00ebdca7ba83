/*
 * Wraps hidapi so that each open hid_device has a Record in one process-wide registry, keyed by
 * the device pointer. The Record holds the device's path, its blocking mode, its parsed report
 * descriptor, a hidraw file descriptor opened on demand and the last error text. openPath creates
 * the record after hid_open_path, and close removes it before hid_close. A query on a device
 * without a record falls back to defaults: blocking, length 0, no report ids, handle -1. One mutex
 * guards the map and the other serialises hidapi's state-changing calls. hid_read_timeout,
 * hid_write and the feature ioctl run outside both.
 */
#include "HidAccess.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>

#if HID_API_VERSION < HID_API_MAKE_VERSION(0, 14, 0)
// With weak linkage the address is null when the hidapi in the process lacks the function, so
// readDescriptor tests it before calling it.
extern "C" int hid_get_report_descriptor(hid_device *dev, unsigned char *buf, size_t buf_size)
    __attribute__((weak));
#else
#pragma weak hid_get_report_descriptor
#endif

namespace {

// A read on a non-blocking device waits up to this long instead of returning at once.
constexpr int kNonBlockingReadMs = 100;
// Upper bound on descriptor bytes from either source; a longer sysfs attribute is cut to this
// size.
constexpr size_t kMaxDescriptor = 4096;
const char kSysClassHidraw[] = "/sys/class/hidraw";

struct Record {
    std::string path;
    bool blocking = true;  // hidapi opens devices in blocking mode
    // False when the descriptor could not be read or parsed; info then stays default, so the
    // report lengths read as 0 and no report ids are assumed.
    bool hasInfo = false;
    HidDescriptorInfo info;
    int fd = -1;
    std::string lastError;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<hid_device *, Record> devices;
    // Serialises the hidapi calls that touch its process-wide state.
    std::mutex hidapiLock;

    // Closes hidraw descriptors still held at process exit; hid_close is not called here.
    ~Registry() {
        for (auto &[dev, rec] : devices)
            if (rec.fd >= 0) ::close(rec.fd);
    }
};

// A function-local static is built on first use, which lets ensureReady fix its construction
// before that of static objects that call it.
Registry &registry() {
    static Registry r;
    return r;
}

// Prefers hidapi's descriptor and falls back to sysfs when the function is absent or returns no
// bytes.
bool readDescriptor(hid_device *device, const char *path, std::vector<uint8_t> &out) {
    out.clear();
    if (hid_get_report_descriptor) {
        out.resize(kMaxDescriptor);
        int n = hid_get_report_descriptor(device, out.data(), out.size());
        if (n > 0) {
            out.resize(size_t(n));
            return true;
        }
        out.clear();
    }
    return hidaccess::readSysfsReportDescriptor(kSysClassHidraw, path, out);
}

}  // namespace

hid_device *hid_open_interface(unsigned short vendorId, unsigned short productId, int interfaceNumber,
                               char **outPath) {
    if (outPath) *outPath = nullptr;
    hid_device_info *list = hidaccess::enumerate(vendorId, productId);
    hid_device *device = nullptr;
    for (hid_device_info *e = list; e; e = e->next) {
        // hid_enumerate treats 0 as any id, so this check keeps only entries whose ids equal the
        // arguments exactly.
        if (e->vendor_id != vendorId || e->product_id != productId) continue;
        if (interfaceNumber != -1 && e->interface_number != interfaceNumber) continue;
        if (e->path) {
            device = hidaccess::openPath(e->path);
            if (outPath) *outPath = strdup(e->path);
        }
        // The first matching entry ends the search even when it has no path; the result is then
        // null.
        break;
    }
    // The path was already copied by strdup, so nothing from the list is used after it is freed.
    hid_free_enumeration(list);
    return device;
}

int hid_read_bounded(hid_device *device, unsigned char *buffer, size_t length) {
    return hid_read_timeout(device, buffer, length, hidaccess::isBlocking(device) ? -1 : kNonBlockingReadMs);
}

int hid_get_feature_report_sized(hid_device *device, unsigned char *buffer, size_t sendLength,
                                 size_t receiveLength) {
    if (!device || !buffer || sendLength == 0 || receiveLength == 0) return -1;
    // One buffer carries the report id out and the report back; the ioctl
    // length encodes at most 14 bits.
    if (receiveLength > 0x3FFF) return -1;
    int fd = hidaccess::systemHandle(device);
    if (fd < 0) return -1;
    // The ioctl sends byte 0 as the report id and fills buffer with up to receiveLength bytes,
    // returning the count.
    int n = ::ioctl(fd, HIDIOCGFEATURE(receiveLength), buffer);
    if (n < 0) {
        // The errno text is taken before locking, so later calls cannot change errno first.
        std::string text = std::strerror(errno);
        Registry &r = registry();
        std::lock_guard<std::mutex> lk(r.lock);
        auto it = r.devices.find(device);
        if (it != r.devices.end()) it->second.lastError = text;
        return -1;
    }
    return n;
}

namespace hidaccess {

void ensureReady() { registry(); }

int initLibrary() {
    std::lock_guard<std::mutex> lk(registry().hidapiLock);
    return hid_init();
}

int exitLibrary() {
    std::lock_guard<std::mutex> lk(registry().hidapiLock);
    return hid_exit();
}

hid_device_info *enumerate(unsigned short vendorId, unsigned short productId) {
    std::lock_guard<std::mutex> lk(registry().hidapiLock);
    return hid_enumerate(vendorId, productId);
}

hid_device *openPath(const char *path) {
    if (!path) return nullptr;
    hid_device *device = nullptr;
    {
        std::lock_guard<std::mutex> lk(registry().hidapiLock);
        // The lock is held only for the open; descriptor reading and parsing run unlocked.
        device = hid_open_path(path);
    }
    if (!device) return nullptr;
    Record rec;
    rec.path = path;
    std::vector<uint8_t> descriptor;
    if (readDescriptor(device, path, descriptor))
        rec.hasInfo = parseReportDescriptor(descriptor.data(), descriptor.size(), rec.info);
    Registry &r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    // A pointer reused by hidapi after an earlier close replaces any stale record.
    r.devices[device] = std::move(rec);
    return device;
}

void close(hid_device *device) {
    if (!device) return;
    int fd = -1;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lk(r.lock);
        auto it = r.devices.find(device);
        // The record goes before hid_close frees the pointer, so a concurrent lookup cannot find a
        // freed device.
        if (it != r.devices.end()) {
            fd = it->second.fd;
            r.devices.erase(it);
        }
    }
    if (fd >= 0) ::close(fd);
    std::lock_guard<std::mutex> lk(registry().hidapiLock);
    hid_close(device);
}

int setNonBlocking(hid_device *device, int nonblock) {
    int result = hid_set_nonblocking(device, nonblock);
    // The mode is recorded only when hidapi accepted the change.
    if (result == 0) {
        Registry &r = registry();
        std::lock_guard<std::mutex> lk(r.lock);
        auto it = r.devices.find(device);
        if (it != r.devices.end()) it->second.blocking = nonblock == 0;
    }
    return result;
}

bool isBlocking(hid_device *device) {
    Registry &r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.devices.find(device);
    // Unknown devices count as blocking, hidapi's default.
    return it == r.devices.end() || it->second.blocking;
}

int write(hid_device *device, const unsigned char *data, size_t length, int *error) {
    // Example: output length 9 and a 5-byte call send a zeroed 9-byte buffer; hid_write's 9 is
    // reported as 5. With length 0 or length at least 9, data is sent as given.
    size_t padded = outputReportLength(device);
    std::vector<unsigned char> buffer;
    if (data && length > 0 && length < padded) {
        buffer.assign(padded, 0);
        std::memcpy(buffer.data(), data, length);
    }
    errno = 0;
    int n = buffer.empty() ? hid_write(device, data, length) : hid_write(device, buffer.data(), buffer.size());
    if (error) *error = n < 0 ? errno : 0;
    // The caller asked for `length` bytes; the padding is ours.
    return n < 0 || buffer.empty() ? n : int(std::min(size_t(n), length));
}

int readInputReport(hid_device *device, unsigned char *buffer, size_t length) {
    if (!device || !buffer || length == 0) return -1;
    // hidraw includes the id byte only on devices that use report ids, so other devices read one
    // byte further in.
    size_t offset = numbersReports(device) ? 0 : 1;
    unsigned char spare = 0;
    // A one-byte buffer on a device without ids has room for the id only: the
    // report is still taken (and cut, as hidraw cuts a report that does not fit).
    unsigned char *target = length > offset ? buffer + offset : &spare;
    int n = hid_read_bounded(device, target, length > offset ? length - offset : 1);
    if (n <= 0) return n;
    // Example: no ids, length 8, a 5-byte report: got is 6, byte 0 becomes 0 and bytes 6 and 7 are
    // zeroed.
    size_t got = std::min(length, size_t(n) + offset);
    if (offset) buffer[0] = 0;
    std::fill(buffer + got, buffer + length, 0);
    return int(got);
}

bool numbersReports(hid_device *device) {
    Registry &r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.devices.find(device);
    return it != r.devices.end() && it->second.hasInfo && it->second.info.usesReportIds;
}

static size_t reportLength(hid_device *device, HIDP_REPORT_TYPE type) {
    Registry &r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.devices.find(device);
    return it == r.devices.end() || !it->second.hasInfo ? 0 : it->second.info.reportByteLength[type];
}

size_t inputReportLength(hid_device *device) { return reportLength(device, HidP_Input); }
size_t outputReportLength(hid_device *device) { return reportLength(device, HidP_Output); }

bool descriptorInfo(hid_device *device, HidDescriptorInfo &info) {
    Registry &r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.devices.find(device);
    if (it == r.devices.end() || !it->second.hasInfo) return false;
    info = it->second.info;
    return true;
}

int systemHandle(hid_device *device) {
    Registry &r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.devices.find(device);
    if (it == r.devices.end()) return -1;
    Record &rec = it->second;
    // The node is opened once and cached; after a failure fd stays -1, so the next call tries
    // again.
    if (rec.fd < 0) {
        rec.fd = ::open(rec.path.c_str(), O_RDWR | O_CLOEXEC);
        if (rec.fd < 0) rec.lastError = std::strerror(errno);
    }
    return rec.fd;
}

std::string lastError(hid_device *device) {
    Registry &r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.devices.find(device);
    return it == r.devices.end() ? std::string() : it->second.lastError;
}

bool readSysfsReportDescriptor(const std::string &classRoot, const char *devicePath,
                               std::vector<uint8_t> &descriptor) {
    descriptor.clear();
    if (!devicePath) return false;
    std::string path = devicePath;
    const std::string dev = "/dev/";
    // Only /dev/<name> with no further slash or dot name is accepted, so the node cannot reach
    // outside classRoot; /dev/hidraw3 reads classRoot/hidraw3/device/report_descriptor.
    if (path.compare(0, dev.size(), dev) != 0) return false;
    std::string node = path.substr(dev.size());
    if (node.empty() || node.find('/') != std::string::npos || node == "." || node == "..") return false;
    std::ifstream in(classRoot + "/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in) return false;
    descriptor.resize(kMaxDescriptor);
    in.read(reinterpret_cast<char *>(descriptor.data()), std::streamsize(descriptor.size()));
    // gcount gives the bytes actually read, so an empty attribute returns false.
    descriptor.resize(size_t(in.gcount()));
    return !descriptor.empty();
}

}  // namespace hidaccess
