// The camera library's plain C face: camera listing and selection, and pan,
// tilt and zoom of either the serial VISCA camera or a UVC camera.
#include "Vorkel.h"

#include "UVCDev.h"
#include "device_listing.h"
#include "text_utf.h"

#include "PtzComController.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#define VORKEL_EXPORT __attribute__((visibility("default")))

using vorkel::UVCDev;

namespace {

constexpr size_t kNameUnits = 256;
constexpr size_t kListUnits = 65536;
const char16_t kViscaCameraName[] = u"VISCA Protocol";

// Module state, in the order it comes to life. Unloading destroys it in the
// reverse order: the name and its lock, then the VISCA controller (its timer
// and serial link), then the UVC camera.
std::shared_ptr<UVCDev> uvcCamera;
std::shared_ptr<PtzComController> ptzController;
std::u16string currentCameraName;
std::mutex cameraNameLock;
bool viscaMode = false;
char16_t cameraNameBuffer[kNameUnits];
char16_t cameraListBuffer[kListUnits];

// Runs an export's body; any exception becomes the export's failure value.
template <class Result, class Body>
Result guarded(Result failure, Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// A UVC camera for the name; a name without a UTF-8 form opens nothing.
std::shared_ptr<UVCDev> openUvcCamera(const std::u16string& name)
{
    std::string utf8;
    if (!vorkel::toUtf8(name, utf8))
        return nullptr;
    return std::make_shared<UVCDev>(std::move(utf8));
}

void setCurrentName(const std::u16string& name)
{
    std::lock_guard<std::mutex> lock(cameraNameLock);
    currentCameraName = name;
}

void stopViscaLoop()
{
    if (viscaMode)
        ptzController->stopTimer();
}

// A new controller for the VISCA camera; the old one's link closes and its
// I/O thread ends before the new port is opened.
template <class... Port>
void replaceViscaController(Port... port)
{
    ptzController.reset();
    viscaMode = false;
    ptzController = std::make_shared<PtzComController>(port...);
}

// One axis as each kind of camera reads and moves it.
struct Axis {
    int32_t (PtzComController::*viscaGet)() const; // current position in library units
    void (PtzComController::*viscaSet)(int32_t);   // target x 14, the other targets kept
    int32_t (UVCDev::*uvcGet)(bool*);
    void (UVCDev::*uvcSet)(int32_t);
};
constexpr Axis kPan{&PtzComController::getPan, &PtzComController::setPan, &UVCDev::ptzGetPan, &UVCDev::ptzSetPan};
constexpr Axis kTilt{&PtzComController::getTilt, &PtzComController::setTilt, &UVCDev::ptzGetTilt,
                     &UVCDev::ptzSetTilt};
constexpr Axis kZoom{&PtzComController::getZoom, &PtzComController::setZoom, &UVCDev::ptzGetZoom,
                     &UVCDev::ptzSetZoom};

int32_t getAxis(const Axis& axis, uint8_t* bOk)
{
    if (bOk)
        *bOk = 0;
    if (viscaMode) {
        bool connected = ptzController->isConnected();
        if (bOk)
            *bOk = connected ? 1 : 0;
        return connected ? ((*ptzController).*axis.viscaGet)() : 0;
    }
    std::shared_ptr<UVCDev> camera = uvcCamera; // kept alive for the call
    if (!camera || !camera->isValid())
        return 0;
    bool ok = false;
    int32_t value = ((*camera).*axis.uvcGet)(&ok);
    if (bOk)
        *bOk = ok ? 1 : 0;
    return value;
}

void setAxis(const Axis& axis, int32_t val)
{
    if (viscaMode) {
        ((*ptzController).*axis.viscaSet)(val); // sent by a later tick of the loop
        return;
    }
    if (std::shared_ptr<UVCDev> camera = uvcCamera)
        ((*camera).*axis.uvcSet)(val);
}

} // namespace

extern "C" {

VORKEL_EXPORT const char16_t* GetCameras()
{
    cameraListBuffer[0] = 0;
    cameraListBuffer[1] = 0;
    return guarded<const char16_t*>(cameraListBuffer, [] {
        std::vector<std::u16string> names;
        vorkel::listVideoInputNames(names);
        names.push_back(kViscaCameraName);
        size_t p = 0;
        for (const std::u16string& name : names) {
            if (name.empty())
                continue;
            if (p + name.size() + 1 >= kListUnits - 1)
                break; // the first name that does not fit ends the list
            std::copy(name.begin(), name.end(), cameraListBuffer + p);
            p += name.size();
            cameraListBuffer[p++] = 0;
        }
        cameraListBuffer[p] = 0;
        return static_cast<const char16_t*>(cameraListBuffer);
    });
}

VORKEL_EXPORT const char16_t* GetCamera()
{
    return guarded<const char16_t*>(u"", [] {
        std::lock_guard<std::mutex> lock(cameraNameLock);
        size_t n = std::min(currentCameraName.size(), kNameUnits - 1);
        std::fill(std::copy_n(currentCameraName.begin(), n, cameraNameBuffer), cameraNameBuffer + kNameUnits, 0);
        return static_cast<const char16_t*>(cameraNameBuffer);
    });
}

VORKEL_EXPORT uint8_t SetCamera(const char16_t* camName)
{
    if (!camName)
        return 0;
    return guarded<uint8_t>(0, [camName]() -> uint8_t {
        const std::u16string name(camName);
        uvcCamera = openUvcCamera(name);
        setCurrentName(name);
        stopViscaLoop();
        if (uvcCamera && uvcCamera->isValid()) {
            viscaMode = false;
            return 1;
        }
        if (name == kViscaCameraName) {
            // A controller never opens its port again: one whose port did not
            // open or whose link was lost (an adapter unplugged) gives way to
            // a new one that chooses the port afresh, so the camera comes
            // back once it is there. A working link is kept as it is.
            if (!ptzController || !ptzController->isConnected())
                replaceViscaController();
            ptzController->startTimer();
            viscaMode = true;
            return 1;
        }
        return 0;
    });
}

VORKEL_EXPORT uint8_t SetCamera2(const char16_t* camName, int32_t com_port)
{
    if (!camName)
        return 0;
    return guarded<uint8_t>(0, [camName, com_port]() -> uint8_t {
        const std::u16string name(camName);
        setCurrentName(name);
        stopViscaLoop();
        if (name == kViscaCameraName) {
            replaceViscaController(com_port);
            ptzController->startTimer();
            viscaMode = true;
            return 1;
        }
        uvcCamera = openUvcCamera(name);
        return 0;
    });
}

VORKEL_EXPORT int32_t GetPan(uint8_t* bOk)
{
    return guarded<int32_t>(0, [bOk] { return getAxis(kPan, bOk); });
}

VORKEL_EXPORT int32_t GetTilt(uint8_t* bOk)
{
    return guarded<int32_t>(0, [bOk] { return getAxis(kTilt, bOk); });
}

VORKEL_EXPORT int32_t GetZoom(uint8_t* bOk)
{
    return guarded<int32_t>(0, [bOk] { return getAxis(kZoom, bOk); });
}

VORKEL_EXPORT void SetPan(int32_t val)
{
    guarded<int>(0, [val] { return setAxis(kPan, val), 0; });
}

VORKEL_EXPORT void SetTilt(int32_t val)
{
    guarded<int>(0, [val] { return setAxis(kTilt, val), 0; });
}

VORKEL_EXPORT void SetZoom(int32_t val)
{
    guarded<int>(0, [val] { return setAxis(kZoom, val), 0; });
}

VORKEL_EXPORT uint8_t TestCameraConnection()
{
    return guarded<uint8_t>(0, []() -> uint8_t {
        if (viscaMode)
            return 1;
        if (!uvcCamera)
            return 0;
        if (uvcCamera->checkConnection())
            return 1;
        uvcCamera.reset();
        return 0;
    });
}

} // extern "C"
