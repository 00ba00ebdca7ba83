/*
 * Finds a UVC camera by friendly name among the V4L2 video inputs, or walks all of them when no
 * name is given. For each camera it checks which absolute and relative pan/tilt/zoom controls
 * really work, and binds a callable for each one that does into the PtzOperations table. The
 * public ptz methods run those callables under opsLock, and only while the device is valid. Valid
 * means the table has both directions on every axis plus a stop. Presets live in their own map,
 * guarded by presetLock.
 */
#include "UVCDev.h"

#include "text_utf.h"
#include "../platform/v4l2_video_inputs.h"

#include <climits>

namespace vorkel {
namespace {

// Adds in 64 bits and clamps to the int32_t range, so INT32_MAX + 1 gives INT32_MAX instead of
// wrapping.
int32_t saturatedSum(int32_t a, int32_t b)
{
    int64_t sum = static_cast<int64_t>(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

constexpr int32_t kRelativeSpeed = 3;

} // namespace

bool PtzOperations::isComplete() const
{
    return right && left && up && down && zoomInc && zoomDec && stop;
}

// Trace for max = 250: bound 10 gives step 10, bound 100 gives step 100, and bound 1000 ends the
// loop with a result of 100. The bound is 64-bit so that multiplying it past INT32_MAX cannot
// overflow.
int32_t stepFromMaximum(int32_t max)
{
    int32_t step = 1;
    for (int64_t bound = 10; max > bound; bound *= 10)
        step *= 10;
    return step;
}

UVCDev::UVCDev(std::string name) : deviceName(std::move(name))
{
    std::unique_ptr<VideoInputEnumerator> devices;
    if (createCategoryEnumerator(DeviceCategory::VideoInput, devices) == kResultOk) {
        const std::u16string wanted = utf8ToWide(deviceName);
        VideoInput device;
        while (devices->next(device)) {
            // This runs before any check, so moniker names the last device enumerated even if that
            // device is skipped.
            moniker = device.node;
            std::string friendly;
            if (!readVideoInputProperty(device, "FriendlyName", friendly))
                continue;
            if (!deviceName.empty() && utf8ToWide(friendly) != wanted)
                continue;

            baseFilter = V4l2CaptureFilter::open(device.node);
            ops.stop = [this] { ptzStop(); };
            if (baseFilter) {
                cameraControl = baseFilter;
                // The absolute probes run first. The relative probes may then replace the forward
                // and backward callables with speed moves.
                probeAbsolute(CameraControlPan);
                probeAbsolute(CameraControlTilt);
                probeAbsolute(CameraControlZoom);
                propertySet = baseFilter;
                probeRelative(PanRelative);
                probeRelative(TiltRelative);
                probeRelative(ZoomRelative);
            }
            // When a name is given, the first camera with that name ends the walk.
            if (!deviceName.empty())
                break;
            if (ops.isComplete())
                deviceNames.push_back(utf8ToWide(friendly));
        }
    }
    // Validity comes only from the completeness of the table, not from whether any device was
    // matched.
    valid = ops.isComplete();
}

UVCDev::~UVCDev()
{
    cameraControl.reset();
    propertySet.reset();
    baseFilter.reset();
    moniker.clear();
    presets.clear();
}

namespace {

// Where one axis lives in the operation table.
struct AxisMembers {
    int32_t PtzOperations::*min;
    int32_t PtzOperations::*max;
    int32_t PtzOperations::*step;
    std::function<void(int32_t)> PtzOperations::*by;
    std::function<bool(int32_t&)> PtzOperations::*read;
    std::function<void(int32_t)> PtzOperations::*write;
    std::function<void()> PtzOperations::*forward;
    std::function<void()> PtzOperations::*backward;
};

const AxisMembers& axisMembers(int32_t property)
{
    using P = PtzOperations;
    static const AxisMembers pan{&P::panMin, &P::panMax, &P::panStep, &P::panBy,
                                 &P::readPan, &P::writePan, &P::right, &P::left};
    static const AxisMembers tilt{&P::tiltMin, &P::tiltMax, &P::tiltStep, &P::tiltBy,
                                  &P::readTilt, &P::writeTilt, &P::up, &P::down};
    static const AxisMembers zoom{&P::zoomMin, &P::zoomMax, &P::zoomStep, &P::zoomBy,
                                  &P::readZoom, &P::writeZoom, &P::zoomInc, &P::zoomDec};
    return property == CameraControlPan ? pan : property == CameraControlTilt ? tilt : zoom;
}

int32_t propertyOfRelative(int32_t id)
{
    return id == PanRelative ? CameraControlPan : id == TiltRelative ? CameraControlTilt : CameraControlZoom;
}

} // namespace

void UVCDev::probeAbsolute(int32_t property)
{
    // The current value goes back as the device reported it: through whole
    // degrees it could move the camera by up to half a degree.
    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0, current = 0;
    // An axis counts only if its range and its current value can be read and that value can be
    // written back. The write-back shows the control really takes sets.
    if (!cameraControl->getRange(property, min, max, step, def, flags) ||
        !cameraControl->getRaw(property, current) || !cameraControl->setRaw(property, current))
        return;

    const AxisMembers& axis = axisMembers(property);
    ops.*axis.min = min;
    ops.*axis.max = max;
    // The step comes from the range maximum alone; min and the step the device reports are not
    // used here.
    ops.*axis.step = stepFromMaximum(max);
    ops.*axis.by = [this, property](int32_t delta) { stepControl(property, delta); };
    ops.*axis.read = [this, property](int32_t& value) {
        int32_t unusedFlags;
        return getControl(property, value, unusedFlags);
    };
    ops.*axis.write = [this, property](int32_t value) { setControl(property, value); };
    int32_t PtzOperations::*stepField = axis.step;
    // The member pointer is captured instead of the step value, so each call reads the step held
    // in ops at that moment.
    ops.*axis.forward = [this, property, stepField] { stepControl(property, ops.*stepField); };
    ops.*axis.backward = [this, property, stepField] { stepControl(property, -(ops.*stepField)); };
}

void UVCDev::probeRelative(int32_t id)
{
    // Setting speed 0 both stops the axis and shows that relative sets are accepted. Only then are
    // the speed moves bound.
    if (!propertySet->relativeSupported(id) || !setRelative(id, 0))
        return;
    const AxisMembers& axis = axisMembers(propertyOfRelative(id));
    ops.*axis.forward = [this, id] { setRelative(id, kRelativeSpeed); };
    ops.*axis.backward = [this, id] { setRelative(id, -kRelativeSpeed); };
}

bool UVCDev::checkConnection() const
{
    // A camera unplugged and plugged in again is present by name, but the node
    // held here stays dead: nothing would ever answer it again.
    if (baseFilter && !baseFilter->answers())
        return false;
    std::unique_ptr<VideoInputEnumerator> devices;
    if (createCategoryEnumerator(DeviceCategory::VideoInput, devices) != kResultOk)
        return false;
    const std::u16string wanted = utf8ToWide(deviceName);
    VideoInput device;
    while (devices->next(device)) {
        std::string friendly;
        if (readVideoInputProperty(device, "FriendlyName", friendly) && utf8ToWide(friendly) == wanted)
            return true;
    }
    return false;
}

int32_t UVCDev::readAxis(const std::function<bool(int32_t&)>& reader, bool* ok)
{
    // ok is cleared first so that every early return below reports failure. The value returned in
    // those cases is 0.
    if (ok)
        *ok = false;
    std::lock_guard<std::mutex> lock(opsLock);
    if (!valid || !reader)
        return 0;
    int32_t value = 0;
    if (!reader(value))
        return 0;
    if (ok)
        *ok = true;
    return value;
}

void UVCDev::runLocked(const std::function<void()>& member)
{
    std::lock_guard<std::mutex> lock(opsLock);
    if (valid && member)
        member();
}

template <class Arg>
void UVCDev::runLocked(const std::function<void(Arg)>& member, Arg arg)
{
    std::lock_guard<std::mutex> lock(opsLock);
    // Nothing runs when the callable was never bound by a probe or the device is not valid.
    if (valid && member)
        member(arg);
}

int32_t UVCDev::ptzGetPan(bool* ok) { return readAxis(ops.readPan, ok); }
int32_t UVCDev::ptzGetTilt(bool* ok) { return readAxis(ops.readTilt, ok); }
int32_t UVCDev::ptzGetZoom(bool* ok) { return readAxis(ops.readZoom, ok); }
void UVCDev::ptzSetPan(int32_t value) { runLocked(ops.writePan, value); }
void UVCDev::ptzSetTilt(int32_t value) { runLocked(ops.writeTilt, value); }
void UVCDev::ptzSetZoom(int32_t value) { runLocked(ops.writeZoom, value); }
void UVCDev::ptzPanBy(int32_t delta) { runLocked(ops.panBy, delta); }
void UVCDev::ptzTiltBy(int32_t delta) { runLocked(ops.tiltBy, delta); }
void UVCDev::ptzZoomBy(int32_t delta) { runLocked(ops.zoomBy, delta); }
void UVCDev::ptzRight() { runLocked(ops.right); }
void UVCDev::ptzLeft() { runLocked(ops.left); }
void UVCDev::ptzUp() { runLocked(ops.up); }
void UVCDev::ptzDown() { runLocked(ops.down); }
void UVCDev::ptzZoomInc() { runLocked(ops.zoomInc); }
void UVCDev::ptzZoomDec() { runLocked(ops.zoomDec); }

void UVCDev::ptzStop()
{
    // Stop works through the relative controls alone and holds opsLock for all three sets. Each
    // setRelative call fails quietly when its control is not there.
    std::lock_guard<std::mutex> lock(opsLock);
    if (!valid || !propertySet)
        return;
    setRelative(ZoomRelative, 0);
    setRelative(PanRelative, 0);
    setRelative(TiltRelative, 0);
}

void UVCDev::ptzHome()
{
    // Each axis takes and releases opsLock on its own, so other calls may run between the three
    // writes.
    ptzSetPan(0);
    ptzSetTilt(0);
    ptzSetZoom(0);
}

void UVCDev::storePreset(uint8_t number, int32_t pan, int32_t tilt, int32_t zoom)
{
    std::lock_guard<std::mutex> lock(presetLock);
    presets[number] = {pan, tilt, zoom};
}

bool UVCDev::saveCurrentPreset(uint8_t number)
{
    if (!valid || !ops.readPan || !ops.readTilt || !ops.readZoom)
        return false;
    int32_t pan = 0, tilt = 0, zoom = 0;
    ops.readPan(pan);
    ops.readTilt(tilt);
    ops.readZoom(zoom);
    storePreset(number, pan, tilt, zoom);
    return true;
}

bool UVCDev::recallPreset(uint8_t number)
{
    if (!valid || !ops.writePan || !ops.writeTilt || !ops.writeZoom)
        return false;
    std::array<int32_t, 3> position;
    {
        // The position is copied under presetLock and the lock is released before the camera
        // writes, so slow device I/O never holds the preset map.
        std::lock_guard<std::mutex> lock(presetLock);
        auto found = presets.find(number);
        if (found == presets.end())
            return false;
        position = found->second;
    }
    ops.writePan(position[0]);
    ops.writeTilt(position[1]);
    ops.writeZoom(position[2]);
    return true;
}

void UVCDev::getPresets(PresetMap& out)
{
    // Passing the member map itself does nothing.
    if (&out == &presets)
        return;
    std::lock_guard<std::mutex> lock(presetLock);
    out = presets;
}

void UVCDev::setPresets(const PresetMap& in)
{
    if (&in == &presets)
        return;
    std::lock_guard<std::mutex> lock(presetLock);
    presets = in;
}

bool UVCDev::getControl(int32_t property, int32_t& value, int32_t& flags)
{
    return cameraControl && cameraControl->get(property, value, flags);
}

bool UVCDev::setControl(int32_t property, int32_t value)
{
    return cameraControl && cameraControl->set(property, value, kCameraControlFlagsManual);
}

bool UVCDev::stepControl(int32_t property, int32_t delta)
{
    int32_t current = 0, flags = 0;
    if (!getControl(property, current, flags))
        return false;
    // A new value is the current value plus the delta, clamped to int32_t.
    return cameraControl->set(property, saturatedSum(current, delta), kCameraControlFlagsManual);
}

bool UVCDev::setRelative(int32_t id, int32_t value)
{
    return propertySet && propertySet->relativeSet(id, value);
}

bool UVCDev::stepRelative(int32_t id, int32_t delta)
{
    int32_t current = 0;
    if (!propertySet || !propertySet->relativeGet(id, current))
        return false;
    // Reads the current relative value and sets it plus the delta, clamped the same way.
    return setRelative(id, saturatedSum(current, delta));
}

std::u16string UVCDev::utf8ToWide(const std::string& text) { return vorkel::utf8ToWide(text); }

} // namespace vorkel
