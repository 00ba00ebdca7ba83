#pragma once
// COM port names ("COM1" .. ) mapped to Linux serial devices.
//
// The map is a folder of symbolic links com1, com2, ... each pointing at a
// device (like Wine's dosdevices). The folder is $VORKEL_COMPORT_DIR when set,
// else $XDG_CONFIG_HOME/Tandrel/comports (XDG_CONFIG_HOME defaults to ~/.config).
// A COM name without a link in the folder is the n-th port of the system's own
// list (USB adapters ttyUSB*, then ttyACM*, then ttyS* backed by real hardware,
// each by number), so with one USB serial adapter COM1 and "Auto" both find it.
#include <string>
#include <vector>

namespace vorkel {

inline constexpr const char* kComPortMapEnv = "VORKEL_COMPORT_DIR";
// Folder that stands for /sys/class/tty, for tests that need a fixed system list.
inline constexpr const char* kSerialSysfsEnv = "VORKEL_SERIAL_SYSFS";

struct ComPortEntry {
    std::string comName;   // "COM3"
    std::string device;    // "/dev/ttyUSB0"
};

std::string comPortMapFolder();

// "COM7" (any letter case) gives 7; anything else, "COM0" and negative numbers give 0.
int comPortNumber(const std::string& name);

// The system's serial devices, in the order described above. Returns false
// (with an error text) when the tty class folder cannot be read.
bool systemSerialPorts(std::vector<std::string>& devices, std::string& error);

// The device a port name opens: a COM name through the map or its default,
// any other name unchanged. Empty when a COM name leads to no device.
std::string resolveComPort(const std::string& name);

// Every COM name that leads to an existing device, by number, each device once.
bool listComPorts(std::vector<ComPortEntry>& ports, std::string& error);

// Creates or replaces the link com<n> in the map folder (creating the folder).
bool mapComPort(int n, const std::string& device, std::string* error = nullptr);
bool unmapComPort(int n);

}  // namespace vorkel
