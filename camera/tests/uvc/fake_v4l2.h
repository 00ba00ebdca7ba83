// A scripted V4L2 world for tests: cameras with capability texts, controls and
// failures, reached only through the library's V4l2Port.
#pragma once

#include "v4l2_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/videodev2.h>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vorkel::testing {

constexpr int32_t kArcSeconds = 3600;

struct FakeControl {
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 1;
    int32_t value = 0;
    bool failQuery = false;
    bool failGet = false;
    bool failSet = false;
    bool isUnsigned = false; // uvcvideo's data type: zoom_absolute is unsigned
};

// What uvcvideo makes of a value written to an integer control: it rounds to
// the step in unsigned 32-bit arithmetic, then clamps, comparing as unsigned
// for an unsigned control. A value far below the range can so come out at
// its top.
inline int32_t uvcStoredValue(const FakeControl& control, int32_t value)
{
    uint32_t step = control.step == 0 ? 1u : static_cast<uint32_t>(control.step);
    uint32_t offset = static_cast<uint32_t>(value) - static_cast<uint32_t>(control.min);
    int32_t rounded = static_cast<int32_t>(static_cast<uint32_t>(control.min) + (offset + step / 2) / step * step);
    if (control.isUnsigned) {
        uint32_t u = static_cast<uint32_t>(rounded);
        return static_cast<int32_t>(std::clamp(u, static_cast<uint32_t>(control.min), static_cast<uint32_t>(control.max)));
    }
    return std::clamp(rounded, control.min, control.max);
}

// The card name uvcvideo gives a camera: the USB product string, then ": "
// and the name of the USB interface when the device has one, in a 32-byte
// field (so at most 31 bytes). The product is cut at a byte, possibly inside
// a UTF-8 sequence; the interface name is converted character by character,
// and one whose UTF-8 form does not fit whole is left out while later
// shorter ones still go in.
inline std::string uvcCardName(const std::string& product, const std::optional<std::string>& interfaceName)
{
    constexpr size_t room = 31;
    std::string card = product.substr(0, room);
    if (!interfaceName)
        return card;
    card += std::string(": ").substr(0, room - card.size());
    const std::string& text = *interfaceName;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (card.size() + length <= room)
            card += text.substr(i, length);
        i += length;
    }
    return card;
}

struct FakeCamera {
    std::string node;
    std::string card;           // as the driver gives it (uvcCardName for uvcvideo's)
    std::string busInfo = "usb-0000:00:14.0-1";
    std::optional<std::string> product;
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    int opensAllowed = -1; // how many opens succeed; -1 for no limit
    std::map<uint32_t, FakeControl> controls;
    uint64_t serial = 0;   // set by the port: which plug-in this is
};

// Which controls a scripted camera offers.
enum Axes : unsigned {
    AbsPan = 1, AbsTilt = 2, AbsZoom = 4, RelPan = 8, RelTilt = 16, RelZoom = 32,
    AllAbsolute = AbsPan | AbsTilt | AbsZoom, AllRelative = RelPan | RelTilt | RelZoom,
};

inline FakeCamera makeCamera(std::string node, std::string card, unsigned axes)
{
    FakeCamera camera;
    camera.node = std::move(node);
    camera.card = std::move(card);
    if (axes & AbsPan)
        camera.controls[V4L2_CID_PAN_ABSOLUTE] = {-170 * kArcSeconds, 170 * kArcSeconds, kArcSeconds, 10 * kArcSeconds};
    if (axes & AbsTilt)
        camera.controls[V4L2_CID_TILT_ABSOLUTE] = {-30 * kArcSeconds, 90 * kArcSeconds, kArcSeconds, -5 * kArcSeconds};
    if (axes & AbsZoom) {
        camera.controls[V4L2_CID_ZOOM_ABSOLUTE] = {100, 500, 1, 120};
        camera.controls[V4L2_CID_ZOOM_ABSOLUTE].isUnsigned = true;
    }
    if (axes & RelPan)
        camera.controls[V4L2_CID_PAN_SPEED] = {-10, 10, 1, 0};
    if (axes & RelTilt)
        camera.controls[V4L2_CID_TILT_SPEED] = {-10, 10, 1, 0};
    if (axes & RelZoom)
        camera.controls[V4L2_CID_ZOOM_CONTINUOUS] = {-7, 7, 1, 0};
    return camera;
}

// A camera as uvcvideo names it, from its USB product string and the name of
// its USB interface (none when the device gives none).
inline FakeCamera makeUvcCamera(std::string node, const std::string& product,
                                const std::optional<std::string>& interfaceName, unsigned axes)
{
    FakeCamera camera = makeCamera(std::move(node), uvcCardName(product, interfaceName), axes);
    camera.product = product;
    return camera;
}

// One VIDIOC_S_CTRL as the library sent it (the camera keeps uvcStoredValue).
struct ControlWrite {
    std::string node;
    uint32_t id;
    int32_t value;
    bool operator==(const ControlWrite&) const = default;
};

// How a test failure shows a write.
inline void PrintTo(const ControlWrite& write, std::ostream* out)
{
    *out << "{" << write.node << ", 0x" << std::hex << write.id << std::dec << ", " << write.value << "}";
}

class FakeV4l2Port final : public V4l2Port {
public:
    void add(FakeCamera camera)
    {
        std::lock_guard<std::mutex> lock(mutex);
        cameras.push_back(std::move(camera));
        cameras.back().serial = nextSerial++;
    }

    // The camera is unplugged: it leaves the node list, and every handle open
    // on it fails with ENODEV from then on, also when a camera plugged in
    // later gets the same node.
    void unplug(const std::string& node)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(cameras, [&](const FakeCamera& c) { return c.node == node; });
    }

    FakeControl& control(const std::string& node, uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return find(node)->controls.at(id);
    }

    std::vector<ControlWrite> takeWrites()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(writes, {});
    }

    size_t openHandles()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handles.size();
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        cameras.clear();
        writes.clear();
        closeObserver = nullptr;
    }

    std::vector<std::string> nodes() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> paths;
        for (auto& c : cameras)
            paths.push_back(c.node);
        return paths;
    }

    bool usbProduct(const std::string& node, std::string& product) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        FakeCamera* camera = find(node);
        if (!camera || !camera->product)
            return false;
        product = *camera->product;
        return true;
    }

    int open(const std::string& node) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        FakeCamera* camera = find(node);
        if (!camera || camera->opensAllowed == 0) {
            errno = camera ? EACCES : ENOENT;
            return -1;
        }
        if (camera->opensAllowed > 0)
            --camera->opensAllowed;
        int fd = nextFd++;
        handles[fd] = camera->serial;
        return fd;
    }

    // Called (without the port's lock) whenever a handle is closed.
    void setCloseObserver(std::function<void()> observer)
    {
        std::lock_guard<std::mutex> lock(mutex);
        closeObserver = std::move(observer);
    }

    int close(int fd) override
    {
        std::function<void()> observer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (handles.erase(fd) == 0) {
                errno = EBADF;
                return -1;
            }
            observer = closeObserver;
        }
        if (observer)
            observer();
        return 0;
    }

    int ioctl(int fd, unsigned long request, void* arg) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto handle = handles.find(fd);
        if (handle == handles.end())
            return fail(EBADF);
        FakeCamera* camera = findPlugged(handle->second);
        if (!camera)
            return fail(ENODEV);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            *cap = v4l2_capability{};
            copyText(cap->driver, sizeof cap->driver, "uvcvideo");
            copyText(cap->card, sizeof cap->card, camera->card);
            copyText(cap->bus_info, sizeof cap->bus_info, camera->busInfo);
            cap->device_caps = camera->deviceCaps;
            cap->capabilities = camera->deviceCaps | V4L2_CAP_DEVICE_CAPS | V4L2_CAP_META_CAPTURE;
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto* query = static_cast<v4l2_queryctrl*>(arg);
            auto c = camera->controls.find(query->id);
            if (c == camera->controls.end() || c->second.failQuery)
                return fail(EINVAL);
            query->type = V4L2_CTRL_TYPE_INTEGER;
            query->minimum = c->second.min;
            query->maximum = c->second.max;
            query->step = c->second.step;
            query->default_value = 0;
            query->flags = 0;
            return 0;
        }
        case VIDIOC_G_CTRL: {
            auto* control = static_cast<v4l2_control*>(arg);
            auto c = camera->controls.find(control->id);
            if (c == camera->controls.end() || c->second.failGet)
                return fail(EINVAL);
            control->value = c->second.value;
            return 0;
        }
        case VIDIOC_S_CTRL: {
            auto* control = static_cast<v4l2_control*>(arg);
            auto c = camera->controls.find(control->id);
            if (c == camera->controls.end() || c->second.failSet)
                return fail(EINVAL);
            writes.push_back({camera->node, control->id, control->value});
            c->second.value = uvcStoredValue(c->second, control->value);
            control->value = c->second.value; // the driver hands back what it set
            return 0;
        }
        default:
            return fail(ENOTTY);
        }
    }

private:
    // As the kernel fills its fixed text fields: cut to fit, NUL only when room.
    static void copyText(__u8* field, size_t size, const std::string& text)
    {
        std::memcpy(field, text.data(), std::min(size, text.size()));
    }

    static int fail(int error)
    {
        errno = error;
        return -1;
    }

    FakeCamera* find(const std::string& node)
    {
        for (auto& c : cameras)
            if (c.node == node)
                return &c;
        return nullptr;
    }

    FakeCamera* findPlugged(uint64_t serial)
    {
        for (auto& c : cameras)
            if (c.serial == serial)
                return &c;
        return nullptr;
    }

    std::mutex mutex;
    std::vector<FakeCamera> cameras;
    std::map<int, uint64_t> handles; // open handle -> the plug-in it was opened on
    uint64_t nextSerial = 1;
    std::vector<ControlWrite> writes;
    std::function<void()> closeObserver;
    int nextFd = 1000;
};

} // namespace vorkel::testing
