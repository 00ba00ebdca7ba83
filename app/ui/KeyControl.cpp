/*
 * Turns one key press into at most one control decision. Classify tries its rules in a fixed order
 * (nudge, start/stop, sector, step), and the first that matches wins. On the main keyboard the
 * sector comes from the physical scan code; on the keypad, or when the scan code is 0, it comes
 * from the key code.
 */
#include "KeyControl.h"

#include <Qt>

namespace KeyControl {

namespace {

bool NudgeOf(const TInput& AInput, TDecision& ADecision) {
  switch (AInput.key) {
    case Qt::Key_Left: ADecision.dp = -kPanTiltStep; return true;
    case Qt::Key_Right: ADecision.dp = kPanTiltStep; return true;
    case Qt::Key_Up: ADecision.dt = kPanTiltStep; return true;
    case Qt::Key_Down: ADecision.dt = -kPanTiltStep; return true;
    // Plus and minus on the main keyboard are not zoom keys.
    case Qt::Key_Plus: if (!AInput.keypad) return false; ADecision.dz = kZoomStep; return true;
    case Qt::Key_Minus: if (!AInput.keypad) return false; ADecision.dz = -kZoomStep; return true;
    default: return false;
  }
}

}  // namespace

int SectorOf(const TInput& AInput) {
  const bool digit = AInput.key >= Qt::Key_1 && AInput.key <= Qt::Key_7;
  // Keys 1 to 7 give sectors 0 to 6; any other key gives -1.
  if (AInput.keypad || AInput.scanCode == 0) return digit ? AInput.key - Qt::Key_1 : -1;
  if (AInput.scanCode >= kScanCodeDigit1 && AInput.scanCode <= kScanCodeDigit7)
    return static_cast<int>(AInput.scanCode - kScanCodeDigit1);
  return -1;
}

TDecision Classify(const TInput& AInput) {
  TDecision decision;
  // Alt with a key (and without Ctrl, which makes it AltGr) is a system key:
  // menus and the window manager take it, never this control.
  if (AInput.alt && !AInput.ctrl) return decision;
  if (AInput.ready && !AInput.trackingActive && !AInput.ctrl && NudgeOf(AInput, decision)) {
    decision.action = TAction::Nudge;
    return decision;
  }
  decision = TDecision{};
  if (AInput.key == Qt::Key_Space) {
    decision.action = TAction::StartStop;
    return decision;
  }
  // Ctrl turns choosing a sector into storing it.
  if (const int sector = SectorOf(AInput); sector >= 0 && AInput.ready) {
    decision.action = TAction::Sector;
    decision.sector = sector;
    decision.store = AInput.ctrl;
    return decision;
  }
  // At direction 0 with Left, or 6 with Right, the action is still Step but the sector stays -1.
  if ((AInput.key == Qt::Key_Left || AInput.key == Qt::Key_Right) && AInput.ready && AInput.ctrl &&
      AInput.currentDirection >= 0) {
    decision.action = TAction::Step;
    if (AInput.key == Qt::Key_Left && AInput.currentDirection > 0) decision.sector = AInput.currentDirection - 1;
    if (AInput.key == Qt::Key_Right && AInput.currentDirection < 6) decision.sector = AInput.currentDirection + 1;
  }
  return decision;
}

}  // namespace KeyControl
