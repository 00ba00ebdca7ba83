// The HID access layer: hidapi (hidraw backend) plus what the device classes
// need that hidapi's public functions do not report: for an open device its
// report byte lengths, its blocking mode, its report descriptor and a system
// handle (a file descriptor on its hidraw node). Devices opened through this
// layer must be closed through it.
//
// Where the descriptor comes from: hidapi's hid_get_report_descriptor when the
// hidapi in the process has it (0.14 and later), else the hidraw node's sysfs
// attribute /sys/class/hidraw/<node>/device/report_descriptor, which anyone
// may read.
#pragma once

#include "HidReportDescriptor.h"

#include <hidapi/hidapi.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The library's own HID functions beside hidapi's.

// Opens the first device with exactly these ids and this interface number
// (-1: any). When outPath is given it receives a malloc'ed copy of the
// matching entry's path (freed by the caller), even when the open then fails.
hid_device *hid_open_interface(unsigned short vendorId, unsigned short productId, int interfaceNumber,
                               char **outPath);

// hid_read_timeout with no limit on a blocking device, 100 ms on a non-blocking one.
int hid_read_bounded(hid_device *device, unsigned char *buffer, size_t length);

// HIDIOCGFEATURE on the device's system handle: byte 0 of buffer holds the
// report id; receiveLength bytes come back into buffer. Bytes returned or -1.
int hid_get_feature_report_sized(hid_device *device, unsigned char *buffer, size_t sendLength,
                                 size_t receiveLength);

namespace hidaccess {

// Makes the layer's process state exist. Objects with static storage that use
// the layer call it from their constructor, so the layer outlives them.
void ensureReady();

// hidapi's hidraw backend keeps process-wide state (its last error text) that
// hid_init, hid_exit, hid_enumerate, hid_open_path and hid_close replace
// without a lock. The library makes those calls only through these functions
// (and openPath and close), which take one library-wide lock for the call
// alone. Reads and writes on an open device do not touch that state and never
// wait for the lock.
int initLibrary();
int exitLibrary();
hid_device_info *enumerate(unsigned short vendorId, unsigned short productId);

// hid_open_path, then records the device's descriptor, lengths and mode.
hid_device *openPath(const char *path);
void close(hid_device *device);

int setNonBlocking(hid_device *device, int nonblock);
bool isBlocking(hid_device *device);

// One input report in the form the device classes work with (as Windows'
// ReadFile gives it): byte 0 is the report id, 0 on a device that numbers no
// reports (hidraw leaves that byte out), and the bytes from the report's end to
// `length` are zeroed, so a short report never shows bytes of an earlier one.
// Waits as hid_read_bounded. The report's bytes with the id byte, 0 when none
// came, or -1.
int readInputReport(hid_device *device, unsigned char *buffer, size_t length);

// True when the device's reports carry a report id (its descriptor has Report
// ID items); false also when the descriptor is unknown.
bool numbersReports(hid_device *device);

// hid_write, padding a shorter buffer with zeros to the output report length
// (hidraw sends what it is given). When it fails and error is given, error
// receives hid_write's errno (write()'s on the hidraw node).
int write(hid_device *device, const unsigned char *data, size_t length, int *error = nullptr);

size_t inputReportLength(hid_device *device);
size_t outputReportLength(hid_device *device);

// The parsed report descriptor; false when none could be read or parsed.
bool descriptorInfo(hid_device *device, HidDescriptorInfo &info);

// A descriptor opened on the device's hidraw node (opened on first use, closed
// with the device); -1 when the node cannot be opened.
int systemHandle(hid_device *device);

// The text of the last system-handle failure.
std::string lastError(hid_device *device);

// Reads /<classRoot>/<node>/device/report_descriptor for a path /dev/<node>.
bool readSysfsReportDescriptor(const std::string &classRoot, const char *devicePath,
                               std::vector<uint8_t> &descriptor);

}  // namespace hidaccess
