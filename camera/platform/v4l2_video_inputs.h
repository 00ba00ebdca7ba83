// Video-input devices as V4L2 shows them: the capture nodes with the texts the
// camera library names them by, and a capture filter that gives absolute
// (pan, tilt, zoom) and relative (speed) camera control on one open node.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorkel {

// Result codes of the enumeration, the values callers of the library compare.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultNotFound = static_cast<int32_t>(0x80040216u); // category with no device
constexpr int32_t kResultInvalidCategory = static_cast<int32_t>(0x80070057u);

enum class DeviceCategory { VideoInput };

// One video-capture node and what its capability query reported (UTF-8 bytes
// as the driver gives them).
struct VideoInput {
    std::string node;
    std::string card;           // "FriendlyName"
    std::string busInfo;        // "DevicePath"
    bool hasProduct = false;    // sysfs knows a USB product string
    std::string product;        // "Description"
};

// Reads one named property of a device; false when it has none.
// Names: "FriendlyName", "Description", "DevicePath".
bool readVideoInputProperty(const VideoInput& device, const std::string& name, std::string& value);

class VideoInputEnumerator {
public:
    explicit VideoInputEnumerator(std::vector<VideoInput> devices);
    // The next device, in node order; false after the last.
    bool next(VideoInput& device);

private:
    std::vector<VideoInput> devices;
    size_t position = 0;
};

// Lists the devices of a category afresh. kResultOk with an enumerator, or
// kResultNotFound when the category holds no device (enumerator left empty).
int32_t createCategoryEnumerator(DeviceCategory category, std::unique_ptr<VideoInputEnumerator>& out);

// Camera-control property numbers and relative-move ids, as the camera code
// above names its axes.
enum CameraControlProperty : int32_t { CameraControlPan = 0, CameraControlTilt = 1, CameraControlZoom = 3 };
enum CameraRelativeId : int32_t { PanRelative = 10, TiltRelative = 11, ZoomRelative = 13 };
constexpr int32_t kCameraControlFlagsManual = 2;

// One opened capture node. Pan and tilt are in whole degrees (V4L2 carries
// arc-seconds), zoom in the device's units; relative moves are the speed
// controls, where 0 stops.
class V4l2CaptureFilter {
public:
    static std::unique_ptr<V4l2CaptureFilter> open(const std::string& node);
    ~V4l2CaptureFilter();
    V4l2CaptureFilter(const V4l2CaptureFilter&) = delete;
    V4l2CaptureFilter& operator=(const V4l2CaptureFilter&) = delete;

    bool getRange(int32_t property, int32_t& min, int32_t& max, int32_t& step, int32_t& def, int32_t& flags);
    bool get(int32_t property, int32_t& value, int32_t& flags);
    bool set(int32_t property, int32_t value, int32_t flags);
    // The same in the device's own units (arc-seconds for pan and tilt), so a
    // value read can be written back exactly.
    bool getRaw(int32_t property, int32_t& value);
    bool setRaw(int32_t property, int32_t value);

    // The open node still answers: false once its device has gone, even when
    // a device of the same name has come back on a node of its own.
    bool answers();

    bool relativeSupported(int32_t id);
    bool relativeGet(int32_t id, int32_t& value);
    bool relativeSet(int32_t id, int32_t value);

private:
    explicit V4l2CaptureFilter(int fd) : fd(fd) {}
    int fd;
};

} // namespace vorkel
