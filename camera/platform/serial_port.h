#pragma once
// Linux serial-port helpers under the VISCA link.
#include <string>
#include <vector>

namespace vorkel {

// Serial devices listed under a tty class folder (normally /sys/class/tty):
// ttyUSB*, ttyACM*, then ttyS* that sit on real hardware, each group by number.
bool listSerialDevices(const std::string& ttyClassDir, std::vector<std::string>& devices,
                       std::string& error);

// Takes the device for this process alone; errno-style code, 0 on success.
int lockSerialDevice(int fd);
// Read settings of the open port; false when the device refuses them.
bool setSerialTimeouts(int fd);
// Writes all of data within msPerByte * size + msConstant; returns the bytes
// written and sets errorCode (0 when the bound ended a short write).
int boundedWrite(int fd, const unsigned char* data, int size, int msPerByte, int msConstant,
                 int& errorCode);

}  // namespace vorkel
