// The one narrow door through which the camera library reaches V4L2: device
// nodes, their sysfs product string, open/close and ioctl. Everything above it
// (listing, UVCDev) is written against this interface, so a scripted fake
// camera can stand in for the kernel.
#pragma once

#include <string>
#include <vector>

namespace vorkel {

class V4l2Port {
public:
    virtual ~V4l2Port() = default;
    // Paths of the video4linux nodes ("/dev/video0", ...), in node order.
    virtual std::vector<std::string> nodes() = 0;
    // The USB product string of the device behind node; false when sysfs has none.
    virtual bool usbProduct(const std::string& node, std::string& product) = 0;
    // open(2) read/write, non-blocking, close-on-exec; -1 with errno on failure.
    virtual int open(const std::string& node) = 0;
    virtual int close(int fd) = 0;
    // ioctl(2); -1 with errno on failure.
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
};

// The port in use: the process's override when one is installed, else the
// system's. A test program may define the C function
//   vorkel::V4l2Port* vorkel_v4l2_test_port();
// with default visibility; a library copy that finds it uses its port.
V4l2Port& v4l2Port();

// Installs (or, with nullptr, removes) an override for code linked statically.
void setV4l2Port(V4l2Port* port);

// ioctl through the current port, repeated while interrupted. True on success.
bool v4l2Ioctl(int fd, unsigned long request, void* arg);

} // namespace vorkel
