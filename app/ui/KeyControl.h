#pragma once
#include <cstdint>

// The decision table of the main window's keyboard control: which of its
// cases a key-down takes, given the window's state. The window carries the
// decision out (it owns the camera, the presets and the tracking switch).
namespace KeyControl {

constexpr int kPanTiltStep = 5;
constexpr int kZoomStep = 500;
constexpr uint32_t kRateLimitMs = 100;

enum class TAction {
  None,       // not ours: the key passes untouched
  Nudge,      // move the camera by (dp, dt, dz) from the base point
  StartStop,  // switch automatic tracking
  Sector,     // choose sector `sector`; with `store`, first take the camera's position as its preset
  Step,       // step to sector `sector` (-1: at the end of the row, nothing more)
};

struct TInput {
  int key = 0;           // Qt::Key
  bool keypad = false;   // from the numeric pad
  bool ctrl = false;
  bool ready = false;    // more than the rate limit since the last nudge
  bool trackingActive = false;
  int currentDirection = -1;
};

struct TDecision {
  TAction action = TAction::None;
  int dp = 0;
  int dt = 0;
  int dz = 0;
  int sector = -1;
  bool store = false;
};

// More than the rate limit since the last nudge. Measured as the unsigned
// difference, so the wrap of the 32-bit tick count (every 49.7 days of
// uptime) does not lock the keys out until the count catches up again.
inline bool IsReady(uint32_t ANow, uint32_t ALastHandled) {
  return static_cast<uint32_t>(ANow - ALastHandled) > kRateLimitMs;
}

TDecision Classify(const TInput& AInput);

}  // namespace KeyControl
