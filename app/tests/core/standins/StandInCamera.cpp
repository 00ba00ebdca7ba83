// A stand-in for the camera library: the eleven exports with a recorded call
// log, so tests can see what the device binding passes. Built with
// STANDIN_OMIT_TEST_CONNECTION it lacks one export.
#include <cstdint>
#include <mutex>
#include <string>

namespace {

// Serialises the call log for Record, StandInCamera_Calls and StandInCamera_Reset.
std::mutex lock;
// Each call is appended with a trailing ";", for example "SetCamera(Desk Cam);SetPan(5);".
std::string calls;
// Last name accepted by SetCamera or SetCamera2. It is empty until then, so GetCamera returns an
// empty string.
std::u16string camera;
int32_t position[3] = {0, 0, 0};
uint8_t okByte = 2;  // any non-zero byte means true
// Each name ends in a NUL and the literal adds one more, so the list ends with two NULs.
const char16_t cameraList[] = u"Desk Cam\0VISCA Protocol\0";

// Units at or above 128 become '?', and null gives an empty string, so the log stays ASCII.
std::string Narrow(const char16_t *text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

void Record(const std::string &call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls += call + ";";
}

bool Known(const char16_t *name)
{
    const std::u16string n = name ? name : u"";
    return n == u"Desk Cam" || n == u"VISCA Protocol";
}

// Axis 0, 1 and 2 are pan, tilt and zoom. bOk receives okByte only when it is non-null, and reads
// are not logged.
int32_t Get(int axis, uint8_t *bOk)
{
    if (bOk)
        *bOk = okByte;
    return position[axis];
}

} // namespace

extern "C" {

const char16_t *GetCameras() { Record("GetCameras"); return cameraList; }
const char16_t *GetCamera() { Record("GetCamera"); return camera.c_str(); }

uint8_t SetCamera(const char16_t *name)
{
    Record("SetCamera(" + Narrow(name) + ")");
    // A refused name is still logged and leaves the camera unchanged.
    if (!Known(name))
        return 0;
    camera = name;
    return 1;
}

uint8_t SetCamera2(const char16_t *name, int32_t port)
{
    // The port is only logged and plays no part in the choice.
    Record("SetCamera2(" + Narrow(name) + "," + std::to_string(port) + ")");
    if (!Known(name))
        return 0;
    camera = name;
    return 1;
}

int32_t GetPan(uint8_t *bOk) { return Get(0, bOk); }
int32_t GetTilt(uint8_t *bOk) { return Get(1, bOk); }
int32_t GetZoom(uint8_t *bOk) { return Get(2, bOk); }
void SetPan(int32_t v) { Record("SetPan(" + std::to_string(v) + ")"); position[0] = v; }
void SetTilt(int32_t v) { Record("SetTilt(" + std::to_string(v) + ")"); position[1] = v; }
void SetZoom(int32_t v) { Record("SetZoom(" + std::to_string(v) + ")"); position[2] = v; }

#ifndef STANDIN_OMIT_TEST_CONNECTION
uint8_t TestCameraConnection() { Record("TestCameraConnection"); return 7; }
#endif

// Test controls.
const char *StandInCamera_Calls()
{
    // The static copy keeps the returned pointer valid after the lock is released, until the next
    // call. The log is not cleared.
    static std::string copy;
    std::lock_guard<std::mutex> guard(lock);
    copy = calls;
    return copy.c_str();
}
void StandInCamera_Reset()
{
    std::lock_guard<std::mutex> guard(lock);
    // Only the log is cleared; camera, position and okByte keep their values.
    calls.clear();
}
void StandInCamera_SetOkByte(uint8_t value) { okByte = value; }

}
