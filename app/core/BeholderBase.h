#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QObject;

// One camera position in camera-library units.
struct TPtzPoint {
    int32_t p = 0;        // pan
    int32_t t = 0;        // tilt
    int32_t z = 0;        // zoom
    bool Enabled = true;  // kept for the stored form; nothing reads it
};

// The presets, indexed by direction 0..6.
using TPtzDirections7 = std::array<TPtzPoint, 7>;

inline constexpr int kDirectionCount = 7;

// Raised by the room picture when a sector (0..6) is clicked.
using TClickDirectionEvent = std::function<void(QObject *Sender, uint8_t ADirection)>;

// What the camera-moving code needs of a device binding.
class TBeholderBase {
public:
    virtual ~TBeholderBase() = default;
    virtual int32_t GetPan(bool &bOk) = 0;
    virtual int32_t GetTilt(bool &bOk) = 0;
    virtual int32_t GetZoom(bool &bOk) = 0;
    virtual void SetPan(int32_t val) = 0;
    virtual void SetTilt(int32_t val) = 0;
    virtual void SetZoom(int32_t val) = 0;
    virtual int32_t GetLastDirection() = 0;
};

// Default pan of a direction: -70, -40, -20, 0, 20, 40, 70; 0 for any other index.
int32_t DefaultPan(int index);
// p, t, z 0 and Enabled true.
void InitPtzPoint(TPtzPoint &point);
void DefaultPtzDirections(TPtzDirections7 &presets);
TPtzDirections7 DefaultPtzDirections();

// A device-name list (names each ended by NUL, one more NUL after the last)
// as text with one line per name, each ended by CR LF. Null gives "".
QString DeviceListToLines(const char16_t *list);
