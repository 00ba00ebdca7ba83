// One UVC camera, opened by its friendly name and driven through V4L2's
// camera controls: absolute pan/tilt/zoom and the relative (speed) moves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorkel {

class V4l2CaptureFilter;

// What a device turned out to support: each callable is empty until a probe
// binds it.
struct PtzOperations {
    std::function<void()> right;
    std::function<void()> left;
    std::function<void(int32_t)> panBy;
    std::function<void(int32_t)> tiltBy;
    std::function<void(int32_t)> zoomBy;
    std::function<bool(int32_t&)> readPan;
    std::function<bool(int32_t&)> readTilt;
    std::function<bool(int32_t&)> readZoom;
    std::function<void(int32_t)> writePan;
    std::function<void(int32_t)> writeTilt;
    std::function<void(int32_t)> writeZoom;
    std::function<void()> up;
    std::function<void()> down;
    std::function<void()> zoomInc;
    std::function<void()> zoomDec;
    std::function<void()> stop;
    int32_t panStep = -1;
    int32_t tiltStep = -1;
    int32_t zoomStep = -1;
    int32_t panMin = 0;
    int32_t panMax = 0;
    int32_t tiltMin = 0;
    int32_t tiltMax = 0;
    int32_t zoomMin = 0;
    int32_t zoomMax = 0;

    // Both ways on every axis, and a stop: what makes a camera usable.
    bool isComplete() const;
};

// The step of an axis's absolute moves from its range maximum: 1 up to 10,
// then the next lower power of ten (11..100 -> 10, 101..1000 -> 100,
// 1001..10000 -> 1000, ...).
int32_t stepFromMaximum(int32_t max);

using PresetMap = std::map<uint8_t, std::array<int32_t, 3>>;

class UVCDev {
public:
    // name: the friendly name in UTF-8; empty takes every camera in turn.
    explicit UVCDev(std::string name);
    virtual ~UVCDev();
    UVCDev(const UVCDev&) = delete;
    UVCDev& operator=(const UVCDev&) = delete;

    bool isValid() const { return valid; }
    // A camera of this name is present, and the node held still answers.
    bool checkConnection() const;

    int32_t ptzGetPan(bool* ok);
    int32_t ptzGetTilt(bool* ok);
    int32_t ptzGetZoom(bool* ok);
    void ptzSetPan(int32_t value);
    void ptzSetTilt(int32_t value);
    void ptzSetZoom(int32_t value);
    void ptzPanBy(int32_t delta);
    void ptzTiltBy(int32_t delta);
    void ptzZoomBy(int32_t delta);
    void ptzRight();
    void ptzLeft();
    void ptzUp();
    void ptzDown();
    void ptzZoomInc();
    void ptzZoomDec();
    void ptzStop();
    void ptzHome();

    void storePreset(uint8_t number, int32_t pan, int32_t tilt, int32_t zoom);
    bool saveCurrentPreset(uint8_t number);
    bool recallPreset(uint8_t number);
    void getPresets(PresetMap& out);
    void setPresets(const PresetMap& in);

    bool getControl(int32_t property, int32_t& value, int32_t& flags);
    bool setControl(int32_t property, int32_t value);
    bool stepControl(int32_t property, int32_t delta);
    bool setRelative(int32_t id, int32_t value);
    bool stepRelative(int32_t id, int32_t delta);

    static std::u16string utf8ToWide(const std::string& text);

    const PtzOperations& operations() const { return ops; }
    const std::vector<std::u16string>& collectedNames() const { return deviceNames; }

private:
    void probeAbsolute(int32_t property);
    void probeRelative(int32_t id);
    int32_t readAxis(const std::function<bool(int32_t&)>& reader, bool* ok);
    void runLocked(const std::function<void()>& member);
    template <class Arg>
    void runLocked(const std::function<void(Arg)>& member, Arg arg);

    std::vector<std::u16string> deviceNames;
    // The node last enumerated, the open node of the device taken, and the
    // absolute and relative control faces taken from it. Each is a reference
    // of its own: a walk over all cameras keeps the faces of an earlier
    // camera when a later one cannot be opened.
    std::string moniker;
    std::shared_ptr<V4l2CaptureFilter> cameraControl;
    std::shared_ptr<V4l2CaptureFilter> propertySet;
    std::shared_ptr<V4l2CaptureFilter> baseFilter;
    std::mutex presetLock;
    PresetMap presets;
    std::string deviceName;
    bool valid = false;
    PtzOperations ops;
    std::mutex opsLock;
};

} // namespace vorkel
