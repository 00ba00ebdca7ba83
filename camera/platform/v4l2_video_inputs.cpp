#include "v4l2_video_inputs.h"

#include "v4l2_port.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <linux/videodev2.h>

namespace vorkel {
namespace {

constexpr int32_t kArcSecondsPerDegree = 3600;

std::string fixedText(const __u8* text, size_t size)
{
    const char* chars = reinterpret_cast<const char*>(text);
    return std::string(chars, strnlen(chars, size));
}

// Whether the driver made this card name from the USB product string, as
// uvcvideo does: the product, then ": " and the USB interface's name when the
// device has one, all cut to the card field's room (a cut may fall inside a
// UTF-8 sequence of the product, never inside one of the interface's name).
bool cardMadeFromProduct(const std::string& card, const std::string& product, size_t room)
{
    if (product.empty())
        return false;
    if (product.size() >= room)
        return card.size() == room && product.compare(0, room, card) == 0;
    if (card.compare(0, product.size(), product) != 0)
        return false;
    const std::string rest = card.substr(product.size());
    return rest.empty() || rest.compare(0, 2, ": ") == 0 || (rest == ":" && card.size() == room);
}

bool queryVideoInput(const std::string& node, VideoInput& device)
{
    V4l2Port& port = v4l2Port();
    int fd = port.open(node);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    bool ok = v4l2Ioctl(fd, VIDIOC_QUERYCAP, &cap);
    port.close(fd);
    if (!ok)
        return false;
    __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
        return false;
    device.node = node;
    device.card = fixedText(cap.card, sizeof cap.card);
    device.busInfo = fixedText(cap.bus_info, sizeof cap.bus_info);
    device.hasProduct = port.usbProduct(node, device.product);
    if (!device.hasProduct)
        device.product.clear();
    // A card name the driver composed from the product string, with the
    // interface's name or cut to fit, names the camera by its product: it is
    // listed under that, and must open by it.
    if (device.hasProduct && cardMadeFromProduct(device.card, device.product, sizeof cap.card - 1))
        device.card = device.product;
    return true;
}

uint32_t absoluteControl(int32_t property)
{
    switch (property) {
    case CameraControlPan: return V4L2_CID_PAN_ABSOLUTE;
    case CameraControlTilt: return V4L2_CID_TILT_ABSOLUTE;
    case CameraControlZoom: return V4L2_CID_ZOOM_ABSOLUTE;
    default: return 0;
    }
}

uint32_t relativeControl(int32_t id)
{
    switch (id) {
    case PanRelative: return V4L2_CID_PAN_SPEED;
    case TiltRelative: return V4L2_CID_TILT_SPEED;
    case ZoomRelative: return V4L2_CID_ZOOM_CONTINUOUS;
    default: return 0;
    }
}

int32_t unitsPerValue(int32_t property)
{
    return property == CameraControlZoom ? 1 : kArcSecondsPerDegree;
}

// Device value to the caller's unit, to the nearest whole degree for pan/tilt.
int32_t fromDevice(int32_t property, int32_t value)
{
    return static_cast<int32_t>(std::lround(static_cast<double>(value) / unitsPerValue(property)));
}

// Caller's value to the device's; a degree count whose arc-seconds do not fit
// 32 bits goes out as the nearest value that does.
int32_t toDevice(int32_t property, int32_t value)
{
    int64_t scaled = static_cast<int64_t>(value) * unitsPerValue(property);
    if (scaled > INT32_MAX)
        return INT32_MAX;
    if (scaled < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

bool queryControl(int fd, uint32_t id, v4l2_queryctrl& query)
{
    query = v4l2_queryctrl{};
    query.id = id;
    return id != 0 && v4l2Ioctl(fd, VIDIOC_QUERYCTRL, &query) && !(query.flags & V4L2_CTRL_FLAG_DISABLED);
}

bool getControl(int fd, uint32_t id, int32_t& value)
{
    v4l2_control control{};
    control.id = id;
    if (id == 0 || !v4l2Ioctl(fd, VIDIOC_G_CTRL, &control))
        return false;
    value = control.value;
    return true;
}

// Every value goes out within the range the device reports for the control:
// uvcvideo rounds to the step in unsigned arithmetic before it clamps, and
// compares an unsigned control (zoom_absolute) as unsigned, so a value below
// the range can land at its top. Within the range the value goes out as given.
bool setControl(int fd, uint32_t id, int32_t value)
{
    v4l2_queryctrl query;
    if (queryControl(fd, id, query) && query.minimum <= query.maximum)
        value = std::clamp(value, query.minimum, query.maximum);
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return id != 0 && v4l2Ioctl(fd, VIDIOC_S_CTRL, &control);
}

} // namespace

bool readVideoInputProperty(const VideoInput& device, const std::string& name, std::string& value)
{
    if (name == "FriendlyName") {
        value = device.card;
        return true;
    }
    if (name == "Description" && device.hasProduct) {
        value = device.product;
        return true;
    }
    if (name == "DevicePath" && !device.busInfo.empty()) {
        value = device.busInfo;
        return true;
    }
    return false;
}

VideoInputEnumerator::VideoInputEnumerator(std::vector<VideoInput> devices) : devices(std::move(devices)) {}

bool VideoInputEnumerator::next(VideoInput& device)
{
    if (position >= devices.size())
        return false;
    device = devices[position++];
    return true;
}

int32_t createCategoryEnumerator(DeviceCategory category, std::unique_ptr<VideoInputEnumerator>& out)
{
    out.reset();
    if (category != DeviceCategory::VideoInput)
        return kResultInvalidCategory;
    std::vector<VideoInput> devices;
    for (const std::string& node : v4l2Port().nodes()) {
        VideoInput device;
        if (queryVideoInput(node, device))
            devices.push_back(std::move(device));
    }
    if (devices.empty())
        return kResultNotFound;
    out = std::make_unique<VideoInputEnumerator>(std::move(devices));
    return kResultOk;
}

std::unique_ptr<V4l2CaptureFilter> V4l2CaptureFilter::open(const std::string& node)
{
    int fd = v4l2Port().open(node);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<V4l2CaptureFilter>(new V4l2CaptureFilter(fd));
}

V4l2CaptureFilter::~V4l2CaptureFilter() { v4l2Port().close(fd); }

bool V4l2CaptureFilter::getRange(int32_t property, int32_t& min, int32_t& max, int32_t& step, int32_t& def,
                                 int32_t& flags)
{
    v4l2_queryctrl query;
    if (!queryControl(fd, absoluteControl(property), query))
        return false;
    min = fromDevice(property, query.minimum);
    max = fromDevice(property, query.maximum);
    step = std::max(1, fromDevice(property, query.step));
    def = fromDevice(property, query.default_value);
    flags = kCameraControlFlagsManual;
    return true;
}

bool V4l2CaptureFilter::get(int32_t property, int32_t& value, int32_t& flags)
{
    int32_t raw;
    if (!getRaw(property, raw))
        return false;
    value = fromDevice(property, raw);
    flags = kCameraControlFlagsManual;
    return true;
}

bool V4l2CaptureFilter::set(int32_t property, int32_t value, int32_t /*flags: V4L2 has no automatic mode here*/)
{
    return setRaw(property, toDevice(property, value));
}

bool V4l2CaptureFilter::getRaw(int32_t property, int32_t& value)
{
    return getControl(fd, absoluteControl(property), value);
}

bool V4l2CaptureFilter::setRaw(int32_t property, int32_t value)
{
    return setControl(fd, absoluteControl(property), value);
}

bool V4l2CaptureFilter::answers()
{
    v4l2_capability cap{};
    return v4l2Ioctl(fd, VIDIOC_QUERYCAP, &cap);
}

bool V4l2CaptureFilter::relativeSupported(int32_t id)
{
    v4l2_queryctrl query;
    return queryControl(fd, relativeControl(id), query);
}

bool V4l2CaptureFilter::relativeGet(int32_t id, int32_t& value) { return getControl(fd, relativeControl(id), value); }

bool V4l2CaptureFilter::relativeSet(int32_t id, int32_t value) { return setControl(fd, relativeControl(id), value); }

} // namespace vorkel
