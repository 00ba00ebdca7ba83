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
  // The physical key: its XKB keycode as the window system reports it, 0
  // when there is none (keys made up by the program or a test).
  uint32_t scanCode = 0;
  bool alt = false;
};

// XKB keycodes (Linux input codes plus 8) of the main keyboard's digits 1
// to 7, the same keys whatever the layout: what X servers and Wayland
// compositors on Linux report as a key event's native scan code.
constexpr uint32_t kScanCodeDigit1 = 10;
constexpr uint32_t kScanCodeDigit7 = 16;

// The sector 0..6 that a key chooses, -1 for none. The main keyboard's digit
// keys count by their place, whatever the layout and Shift make of them (an
// AZERTY layout gives "&" for the 1 key); the keypad's digits count as the
// keypad gives them, so with Num Lock off they are navigation keys.
int SectorOf(const TInput& AInput);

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
