/*
 * PtzInterfaceHolder owns one PTZInterface and turns position inquiries and moves into queued
 * commands, draining the replies to get the latest position. PtzComController runs a loop on a
 * thread timer whose static callback reaches the controller through the static activeController,
 * so only the most recently constructed controller is ticked. Each tick reads the reported
 * position and queues either the pending move or a position inquiry. While nothing is pending the
 * targets follow the reported position. The single-axis setters scale by unitFactor and keep the
 * other two targets.
 */
#include "PtzComController.h"

#include "thread_timer.h"

PtzComController* PtzComController::activeController = nullptr;
unsigned PtzComController::timerId = 0;

// ---- PtzInterfaceHolder

PtzInterfaceHolder::~PtzInterfaceHolder() = default;

bool PtzInterfaceHolder::open() {
    // The old interface is destroyed before the new one is made, so two never exist at once.
    ptzInterface.reset();
    ptzInterface.reset(createVISCAInterface());
    return true;
}

bool PtzInterfaceHolder::open(int comPort) {
    ptzInterface.reset();
    ptzInterface.reset(createVISCAInterface(comPort));
    return true;
}

void PtzInterfaceHolder::adopt(std::unique_ptr<PTZInterface> ptz) {
    ptzInterface.reset();
    ptzInterface = std::move(ptz);
}

void PtzInterfaceHolder::close() { ptzInterface.reset(); }

bool PtzInterfaceHolder::isConnected() const { return ptzInterface && ptzInterface->isConnected(); }

void PtzInterfaceHolder::queuePositionInquiry() {
    if (!isConnected()) return;
    VISCACommand c;
    c.kind = PtzPositionInquiry;
    ptzInterface->queueCommand(c);
}

void PtzInterfaceHolder::queueAbsoluteMove(int32_t pan, int32_t tilt, int32_t zoom) {
    if (!isConnected()) return;
    VISCACommand c;
    c.kind = PtzAbsoluteMove;
    // The cast keeps only the low 16 bits, e.g. 70000 becomes 4464.
    c.panPosition = static_cast<int16_t>(pan);
    c.tiltPosition = static_cast<int16_t>(tilt);
    c.zoomPosition = static_cast<int16_t>(zoom);
    ptzInterface->queueCommand(c);
}

bool PtzInterfaceHolder::readPosition(int32_t& pan, int32_t& tilt, int32_t& zoom) {
    if (!isConnected()) return false;
    // Every reply stored so far is taken and the newest position among them
    // counts. Replies pile up when a long move holds the inquiries back or the
    // camera sends something of its own; taking one a tick would leave the loop
    // that many ticks behind the camera for good.
    bool found = false;
    // The count is read once, so replies that arrive during the loop wait for the next call.
    for (int n = ptzInterface->replyCount(); n > 0; --n) {
        VISCACommand r = ptzInterface->takeOldestReply();
        // A failed inquiry (time-out, write failure, an answer not understood)
        // carries no position, only zeros or half of one; taking it would make
        // the next single-axis move send those.
        if (r.kind != PtzPositionInquiry || r.status == StatusFailed || r.status == StatusLinkLost) continue;
        pan = r.panPosition;
        tilt = r.tiltPosition;
        zoom = r.zoomPosition;
        found = true;
    }
    return found;
}

// ---- PtzComController

PtzComController::PtzComController() : holder(std::make_unique<PtzInterfaceHolder>()) {
    holder->open();
    // The newest controller takes over the timer; an earlier one is no longer ticked.
    activeController = this;
}

PtzComController::PtzComController(int comPort) : holder(std::make_unique<PtzInterfaceHolder>()) {
    holder->open(comPort);
    activeController = this;
}

PtzComController::PtzComController(std::unique_ptr<PTZInterface> ptz)
    : holder(std::make_unique<PtzInterfaceHolder>()) {
    holder->adopt(std::move(ptz));
    activeController = this;
}

PtzComController::~PtzComController() {
    // The timer stops first so that onTimer cannot reach a controller that is being torn down.
    stopTimer();
    holder.reset();
    activeController = nullptr;
}

void PtzComController::startTimer() {
    stopTimer();
    // timerId is process-wide, so stopping first keeps a restart from leaving a second timer
    // running.
    timerId = vorkel::setThreadTimer(timerPeriodMs, &PtzComController::onTimer);
}

void PtzComController::stopTimer() {
    if (timerId != 0) vorkel::killThreadTimer(timerId);
    timerId = 0;
}

void PtzComController::onTimer() {
    if (activeController) {
        activeController->tick();
        return;
    }
    // With no controller to drive, the timer removes itself.
    if (timerId != 0) vorkel::killThreadTimer(timerId);
    timerId = 0;
}

void PtzComController::tick() {
    if (!holder->isConnected()) return;
    // When no good position reply has arrived, the current values stay as they were.
    holder->readPosition(currentPan, currentTilt, currentZoom);
    // A move is never queued on two ticks in a row. After a target is set, tick 1 sends the move;
    // if another target is set before tick 2, tick 2 sends an inquiry and tick 3 sends the move.
    if (pending && !justSent) {
        holder->queueAbsoluteMove(targetPan, targetTilt, targetZoom);
        pending = false;
        justSent = true;
    } else {
        holder->queuePositionInquiry();
        justSent = false;
    }
    // The targets follow the reported position, so a later setPan moves only pan and leaves tilt
    // and zoom where the camera is.
    if (!pending) {
        targetPan = currentPan;
        targetTilt = currentTilt;
        targetZoom = currentZoom;
    }
}

void PtzComController::setTarget(int32_t pan, int32_t tilt, int32_t zoom) {
    targetPan = pan;
    targetTilt = tilt;
    targetZoom = zoom;
    pending = true;
}

void PtzComController::getPosition(int32_t& pan, int32_t& tilt, int32_t& zoom) const {
    pan = currentPan;
    tilt = currentTilt;
    zoom = currentZoom;
}

int32_t PtzComController::toVisca(int32_t value) {
    // The multiplication is unsigned so that it wraps modulo 2^32 instead of overflowing as a
    // signed value; e.g. -3 gives -42.
    return static_cast<int32_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(unitFactor));
}

void PtzComController::setPan(int32_t value) { setTarget(toVisca(value), targetTilt, targetZoom); }
void PtzComController::setTilt(int32_t value) { setTarget(targetPan, toVisca(value), targetZoom); }
void PtzComController::setZoom(int32_t value) { setTarget(targetPan, targetTilt, toVisca(value)); }
