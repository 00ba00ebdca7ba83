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
    case Qt::Key_Plus: if (!AInput.keypad) return false; ADecision.dz = kZoomStep; return true;
    case Qt::Key_Minus: if (!AInput.keypad) return false; ADecision.dz = -kZoomStep; return true;
    default: return false;
  }
}

}  // namespace

TDecision Classify(const TInput& AInput) {
  TDecision decision;
  if (AInput.ready && !AInput.trackingActive && !AInput.ctrl && NudgeOf(AInput, decision)) {
    decision.action = TAction::Nudge;
    return decision;
  }
  decision = TDecision{};
  if (AInput.key == Qt::Key_Space) {
    decision.action = TAction::StartStop;
    return decision;
  }
  if (AInput.key >= Qt::Key_1 && AInput.key <= Qt::Key_7 && AInput.ready) {
    decision.action = TAction::Sector;
    decision.sector = AInput.key - Qt::Key_1;
    decision.store = AInput.ctrl;
    return decision;
  }
  if ((AInput.key == Qt::Key_Left || AInput.key == Qt::Key_Right) && AInput.ready && AInput.ctrl &&
      AInput.currentDirection >= 0) {
    decision.action = TAction::Step;
    if (AInput.key == Qt::Key_Left && AInput.currentDirection > 0) decision.sector = AInput.currentDirection - 1;
    if (AInput.key == Qt::Key_Right && AInput.currentDirection < 6) decision.sector = AInput.currentDirection + 1;
  }
  return decision;
}

}  // namespace KeyControl
